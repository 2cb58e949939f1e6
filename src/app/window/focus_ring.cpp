#include "app/window/focus_ring.h"

#include "app/window/theme.h"

#include <QPainter>
#include <QPen>

namespace hummingtide {

namespace {

constexpr int kRingWidth = 2;
constexpr int kCornerRadius = 6;  // the buttons' own

}  // namespace

void paintFocusRing(QWidget& control) {
    if (!control.hasFocus()) {
        return;
    }
    QPainter painter(&control);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Each ring stroked on the middle of its band.
    const qreal half = kRingWidth / 2.0;
    const QRectF outer = QRectF(control.rect()).adjusted(half, half, -half, -half);
    painter.setPen(QPen(focusRingOuterColor(), kRingWidth));
    painter.drawRoundedRect(outer, kCornerRadius, kCornerRadius);
    const QRectF inner = outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    painter.setPen(QPen(focusRingInnerColor(), kRingWidth));
    painter.drawRoundedRect(inner, kCornerRadius - kRingWidth, kCornerRadius - kRingWidth);
}

}  // namespace hummingtide
