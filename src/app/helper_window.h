#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QIcon;
class QLabel;
class QPushButton;

namespace hummingtide {

// The helper's one window and the controls the application works on after building it. The
// controls belong to the window; the window to whoever holds this value.
struct HelperWindow {
    std::unique_ptr<QWidget> window;
    QLabel* statusLabel = nullptr;
    QLabel* songLabel = nullptr;
    QCheckBox* startupCheckbox = nullptr;
    QPushButton* websiteButton = nullptr;
    QPushButton* hideButton = nullptr;
};

// Builds the fixed 440 x 370 dark window, centred and not yet shown. `applicationIcon` may be
// null: the header then keeps an empty 52 x 52 place.
HelperWindow buildHelperWindow(const QIcon& applicationIcon, bool startsAtLogin);

}  // namespace hummingtide
