#include "platform/macos/app_location.h"

namespace hummingtide {

namespace {

// App Translocation runs the copy from a folder of this name under the user's temporary folder;
// the path is the fallback where the system's own answer is not to be had.
constexpr std::string_view kTranslocationFolder = "/AppTranslocation/";
constexpr std::string_view kVolumesFolder = "/Volumes/";

}  // namespace

AppLocation appLocationOf(std::string_view bundlePath, bool translocated, bool onReadOnlyVolume) {
    if (translocated || bundlePath.find(kTranslocationFolder) != std::string_view::npos) {
        return AppLocation::translocated;
    }
    if (bundlePath.starts_with(kVolumesFolder) && onReadOnlyVolume) {
        return AppLocation::diskImage;
    }
    return AppLocation::installed;
}

}  // namespace hummingtide
