#include "app/system/url_opener.h"

#include <QDesktopServices>

namespace hummingtide {

// Whether a browser opened is not reported anywhere.
void DesktopUrlOpener::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

}  // namespace hummingtide
