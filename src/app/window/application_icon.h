#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace hummingtide {

// The application's own icon (the same drawing as packaging/hummingtide-helper.svg), painted in
// code so that no image plug-in is needed at run time.
QPixmap applicationIconPixmap(int size);
QIcon makeApplicationIcon();

// The menu-bar symbol: a filled circle in `tint` on a transparent square.
QIcon makeStatusItemIcon(const QColor& tint);

}  // namespace hummingtide
