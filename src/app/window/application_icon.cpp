#include "app/window/application_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace hummingtide {

QIcon makeApplicationIcon() {
    QIcon icon;
    // Every size the build rendered (src/app/CMakeLists.txt), each read for its size.
    for (const QFileInfo& image : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files)) {
        icon.addFile(image.filePath());
    }
    return icon;
}

}  // namespace hummingtide
