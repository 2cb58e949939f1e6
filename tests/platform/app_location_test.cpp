#include "platform/macos/app_location.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace hummingtide {
namespace {

struct LocationCase {
    const char* name;
    std::string bundlePath;
    bool translocated;
    bool onReadOnlyVolume;
    AppLocation expected;
};

void PrintTo(const LocationCase& c, std::ostream* out) {
    *out << c.name;
}

class AppLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(AppLocationTest, TellsWhereNoRegistrationLasts) {
    const LocationCase& c = GetParam();
    EXPECT_EQ(appLocationOf(c.bundlePath, c.translocated, c.onReadOnlyVolume), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, AppLocationTest,
    ::testing::Values(
        LocationCase{"Applications", "/Applications/Hummingtide Helper.app", false, false,
                     AppLocation::installed},
        LocationCase{"UserApplications", "/Users/ana/Applications/Hummingtide Helper.app", false,
                     false, AppLocation::installed},
        // Moved out of the download by the Finder: quarantine remains, but nothing translocates.
        LocationCase{"DownloadsMovedByHand", "/Users/ana/Downloads/Hummingtide Helper.app", false,
                     false, AppLocation::installed},
        LocationCase{"MountedImage", "/Volumes/Hummingtide Helper/Hummingtide Helper.app", false,
                     true, AppLocation::diskImage},
        // An external drive the user installs applications on is written to, not an image.
        LocationCase{"ExternalDrive", "/Volumes/Work SSD/Applications/Hummingtide Helper.app",
                     false, false, AppLocation::installed},
        LocationCase{"ReadOnlyOutsideVolumes", "/Applications/Hummingtide Helper.app", false, true,
                     AppLocation::installed},
        LocationCase{"VolumesLookalike", "/VolumesX/Hummingtide Helper.app", false, true,
                     AppLocation::installed},
        LocationCase{"TranslocatedBySystem",
                     "/private/var/folders/x1/abc/T/d/Hummingtide Helper.app", true, true,
                     AppLocation::translocated},
        // Where the system's own answer is not to be had, the path tells.
        LocationCase{"TranslocatedByPath",
                     "/private/var/folders/x1/abc/T/AppTranslocation/4C3B-11EF/d/"
                     "Hummingtide Helper.app",
                     false, true, AppLocation::translocated},
        // Opened from the image before it was copied: the system translocates the image's copy.
        LocationCase{"TranslocatedFromImage", "/Volumes/Hummingtide Helper/Hummingtide Helper.app",
                     true, true, AppLocation::translocated}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hummingtide
