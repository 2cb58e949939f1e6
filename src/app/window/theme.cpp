#include "app/window/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace hummingtide {

namespace {

QColor grey(float white) {
    return QColor::fromRgbF(white, white, white, 1.0F);
}

}  // namespace

QColor accentColor() {
    return QColor::fromRgbF(184.0F / 255.0F, 1.0F, 90.0F / 255.0F, 1.0F);
}

QColor windowBackgroundColor() {
    return grey(0.07F);
}
QColor cardBackgroundColor() {
    return grey(0.14F);
}
QColor subtitleTextColor() {
    return grey(0.68F);
}
QColor footerTextColor() {
    return grey(0.55F);
}
QColor websiteButtonTextColor() {
    return QColor::fromRgbF(0.09F, 0.12F, 0.05F, 1.0F);
}
QColor neutralButtonColor() {
    return grey(0.30F);
}

QColor focusRingOuterColor() {
    return QColor(Qt::white);
}
QColor focusRingInnerColor() {
    return windowBackgroundColor();
}

double textScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 1.0;
    }
    // macOS reports 72 for every screen; its text is as designed.
    return std::max(1.0, screen->logicalDotsPerInchY() / 96.0);
}

int scaledLength(int designLength) {
    return static_cast<int>(std::lround(designLength * textScale()));
}

QFont systemFont(int pointSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Points of the window design are logical pixels, so sizes are pixel sizes.
    font.setPixelSize(scaledLength(pointSize));
    font.setWeight(weight);
    return font;
}

}  // namespace hummingtide
