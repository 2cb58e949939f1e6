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

// The system interface font at a size in points (logical pixels) and weight.
QFont systemFont(int pointSize, QFont::Weight weight = QFont::Normal);

}  // namespace hummingtide
