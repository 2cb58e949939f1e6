#pragma once

#include <QColor>
#include <QFont>

namespace hummingtide {

// The one accent colour: menu-bar symbol, heading, status line and the website button.
QColor accentColor();

// Dark window surfaces and text, as grey levels of the window design.
QColor windowBackgroundColor();   // white 0.07
QColor cardBackgroundColor();     // white 0.14
QColor subtitleTextColor();       // white 0.68
QColor footerTextColor();         // white 0.55
QColor websiteButtonTextColor();  // RGB 0.09, 0.12, 0.05
QColor neutralButtonColor();      // the dark appearance's plain push button

// Keyboard focus: a light ring with a dark one inside it, so that one of the two stands out
// against the window and against any fill the ring sits on.
QColor focusRingOuterColor();  // white
QColor focusRingInnerColor();  // the window background

// How much larger than designed the user wants text: the font resolution the system gives (a
// desktop's "large text" raises it) over the usual 96 dots per inch, never below 1. The window's
// text and the room made for it grow by this. Display scaling (a device pixel ratio) is not
// counted here: Qt applies it to everything already.
double textScale();
// A length of the window design (logical pixels), grown with the text.
int scaledLength(int designLength);

// The system interface font at a size in points (logical pixels of the design) and weight,
// grown by textScale().
QFont systemFont(int pointSize, QFont::Weight weight = QFont::Normal);

}  // namespace hummingtide
