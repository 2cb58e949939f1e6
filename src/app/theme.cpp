#include "app/theme.h"

#include <QApplication>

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

QFont systemFont(int pointSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Points of the window design are logical pixels, so sizes are pixel sizes.
    font.setPixelSize(pointSize);
    font.setWeight(weight);
    return font;
}

}  // namespace hummingtide
