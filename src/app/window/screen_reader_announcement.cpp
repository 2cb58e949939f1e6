#include "app/window/screen_reader_announcement.h"

#include <QAccessible>
#include <QLabel>
#include <QtGlobal>

namespace hummingtide {

void showAndAnnounce(QLabel& label, const QString& text, const QString& spoken) {
    if (label.text() == text) {
        return;  // a confirming reading: nothing for a screen reader to say
    }
    label.setText(text);
    // Sends the name-changed event itself.
    label.setAccessibleName(spoken);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (QAccessible::isActive()) {
        QAccessibleAnnouncementEvent announcement(&label, spoken);
        QAccessible::updateAccessibility(&announcement);
    }
#endif
}

}  // namespace hummingtide
