#include "app/window/application_icon.h"

#include "app/window/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <initializer_list>

namespace hummingtide {

namespace {

// The drawing is laid out on a 256-unit square, as the SVG's view box.
constexpr qreal kDesignSize = 256.0;

QPainterPath wave(qreal baseline) {
    // Three arches of a quadratic curve, each reflecting the previous control point.
    QPainterPath path({56.0, baseline});
    path.quadTo({80.0, baseline - 20.0}, {104.0, baseline});
    path.quadTo({128.0, baseline + 20.0}, {152.0, baseline});
    path.quadTo({176.0, baseline - 20.0}, {200.0, baseline});
    return path;
}

}  // namespace

QPixmap applicationIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kDesignSize, size / kDesignSize);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x17, 0x1c, 0x12));
    painter.drawRoundedRect(QRectF(16.0, 16.0, 224.0, 224.0), 52.0, 52.0);

    const QColor accent = accentColor();
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(128.0, 108.0), 54.0, 54.0);

    painter.setBrush(Qt::NoBrush);
    QPen pen(accent, 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPath(wave(186.0));
    QColor fainter = accent;
    fainter.setAlphaF(0.5F);
    pen.setColor(fainter);
    painter.setPen(pen);
    painter.drawPath(wave(214.0));
    return pixmap;
}

QIcon makeApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 32, 52, 64, 128, 256, 512}) {
        icon.addPixmap(applicationIconPixmap(size));
    }
    return icon;
}

QIcon makeStatusItemIcon(const QColor& tint) {
    QIcon icon;
    for (const int size : {16, 22, 32, 44, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        // The symbol sits inside the square with the margin a menu-bar glyph has.
        const qreal diameter = size * 0.625;
        painter.drawEllipse(QPointF(size / 2.0, size / 2.0), diameter / 2.0, diameter / 2.0);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace hummingtide
