#pragma once

#include <QKeyEvent>
#include <QPaintEvent>
#include <QWidget>

namespace hummingtide {

// Draws the keyboard focus ring along the edges of `control`, over what the control drew, while
// it has the focus. The style's own focus marks vanish on the dark window or are turned off by
// its style sheets.
void paintFocusRing(QWidget& control);

// A button or check box that shows the focus ring, and that Enter presses as Space does (Qt
// keeps Enter for a dialog's default button; this window has none).
template <typename Control>
class WithFocusRing final : public Control {
  public:
    using Control::Control;

  protected:
    void paintEvent(QPaintEvent* event) override {
        Control::paintEvent(event);
        paintFocusRing(*this);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            this->click();
            return;
        }
        Control::keyPressEvent(event);
    }
};

}  // namespace hummingtide
