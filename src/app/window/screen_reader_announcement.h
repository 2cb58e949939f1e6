#pragma once

#include <QString>

class QLabel;

namespace hummingtide {

// Shows `text` in `label` and, when that changes what it showed, tells screen readers so that
// they speak `spoken` without the user moving the focus there: the label's accessible name
// changes, and where Qt can ask for it (6.8 and later), a polite announcement goes out as well.
// Showing the same text again says nothing.
void showAndAnnounce(QLabel& label, const QString& text, const QString& spoken);

}  // namespace hummingtide
