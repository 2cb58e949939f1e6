#include "app/window/application_icon.h"

#include "app/window/theme.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

#include <gtest/gtest.h>

namespace hummingtide::testing {
namespace {

// The icon is the SVG as rendered into the executable: every size there, each the drawing itself
// (a missing or unreadable image would be an empty icon, or one scaled from another size).
TEST(ApplicationIcon, IsTheSvgAtEverySizeTheDesktopAndTheWindowAskFor) {
    const QIcon icon = makeApplicationIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 52, 64, 128, 256, 512}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The drawing is laid out on a 256-unit square.
        const auto at = [&](double x, double y) {
            return image.pixelColor(static_cast<int>(x * size / 256.0),
                                    static_cast<int>(y * size / 256.0));
        };
        EXPECT_EQ(at(2, 2).alpha(), 0) << "the corner outside the rounded square";
        EXPECT_EQ(at(128, 108).rgb(), accentColor().rgb()) << "the circle's centre";
        EXPECT_EQ(at(34, 128).rgb(), QColor(0x17, 0x1c, 0x12).rgb()) << "the square's ground";
    }
}

}  // namespace
}  // namespace hummingtide::testing
