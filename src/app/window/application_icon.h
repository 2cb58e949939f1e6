#pragma once

#include <QIcon>

namespace hummingtide {

// The application's own icon: packaging/hummingtide-helper.svg at every size the build renders.
QIcon makeApplicationIcon();

}  // namespace hummingtide
