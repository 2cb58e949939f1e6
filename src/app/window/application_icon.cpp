#include "app/window/application_icon.h"

#include <QSize>
#include <QString>

#include <initializer_list>

namespace hummingtide {

QIcon makeApplicationIcon() {
    QIcon icon;
    // As the build renders them (src/app/CMakeLists.txt).
    for (const int size : {16, 32, 52, 64, 128, 256, 512}) {
        icon.addFile(QStringLiteral(":/icon/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace hummingtide
