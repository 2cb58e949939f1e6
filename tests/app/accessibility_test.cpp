// What a screen reader and a keyboard get from the real window, through Qt's accessibility
// interfaces (the tree AT-SPI and VoiceOver are built from) and key events; that a change of song
// is spoken is checked over the real accessibility bus (accessibility_test.sh).
#include "app/window/theme.h"
#include "launched_helper.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

// WCAG 2.2's relative luminance and contrast ratio.
double luminance(QColor colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

class AccessibilityTest : public LaunchedHelper {
  protected:
    static QAccessibleInterface& accessible(QObject& object) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&object);
        if (interface == nullptr) {
            ADD_FAILURE() << "no accessible interface";
            std::abort();
        }
        return *interface;
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
};

TEST_F(AccessibilityTest, EveryPartIsNamedWithItsRole) {
    fakes.player.play({.name = "Song Title", .artists = "Artist A"});
    launch();
    ASSERT_TRUE(songLineBecomes(QStringLiteral("Artist A\nSong Title")));

    QAccessibleInterface& frame = accessible(window());
    EXPECT_EQ(frame.role(), QAccessible::Window);
    EXPECT_EQ(frame.text(QAccessible::Name), QStringLiteral("Hummingtide Helper"));

    struct Part {
        const char* objectName;
        QAccessible::Role role;
        QString name;
    };
    const Part parts[] = {
        {"iconView", QAccessible::StaticText, QStringLiteral("Hummingtide logo")},
        {"titleLabel", QAccessible::StaticText, QStringLiteral("Hummingtide")},
        {"statusLabel", QAccessible::StaticText,
         QStringLiteral("Helper running \u00B7 No Spotify Web API")},
        // One sentence, not the two lines run together.
        {"songLabel", QAccessible::StaticText, QStringLiteral("Artist A \u2014 Song Title")},
        {"websiteButton", QAccessible::Button, QStringLiteral("Open Hummingtide")},
        {"hideButton", QAccessible::Button, QStringLiteral("Hide to menu bar")},
        {"startupCheckbox", QAccessible::CheckBox, QStringLiteral("Start at login")},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.objectName);
        auto* widget = window().findChild<QWidget*>(QString::fromLatin1(part.objectName));
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface& interface = accessible(*widget);
        EXPECT_EQ(interface.role(), part.role);
        EXPECT_EQ(interface.text(QAccessible::Name), part.name);
    }

    // Nothing that takes the focus goes unnamed.
    for (QWidget* widget : window().findChildren<QWidget*>()) {
        if (widget->focusPolicy() & Qt::TabFocus) {
            EXPECT_FALSE(accessible(*widget).text(QAccessible::Name).isEmpty())
                << widget->objectName().toStdString();
        }
    }
}

TEST_F(AccessibilityTest, TheCheckBoxStateFollowsTheLoginItem) {
    make();
    fakes.loginItems->reportedStatus = LoginItems::Status::enabled;
    launch();
    QAccessibleInterface& box = accessible(part<QCheckBox>("startupCheckbox"));
    EXPECT_TRUE(box.state().checked);
    delegate->hideWindow();
    fakes.loginItems->reportedStatus = LoginItems::Status::notRegistered;
    delegate->showWindow();
    EXPECT_FALSE(box.state().checked);
}

// Tab and Shift+Tab in the order on screen; Enter and Space press; mnemonics; Escape hides.
TEST_F(AccessibilityTest, EveryCommandWorksFromTheKeyboard) {
    launch();
    ASSERT_TRUE(processEventsUntil([] { return window().isActiveWindow(); }));
    auto& website = part<QPushButton>("websiteButton");
    auto& hide = part<QPushButton>("hideButton");
    auto& checkbox = part<QCheckBox>("startupCheckbox");
    website.setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focused(), &website);

    const std::vector<QWidget*> order{&website, &hide, &checkbox, &website};
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), order[i]) << "Tab " << i;
    }
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), order[i - 1]) << "Shift+Tab " << i;
    }

    // Space and Enter toggle the check box, each through the login item.
    checkbox.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&checkbox, Qt::Key_Space);
    EXPECT_TRUE(checkbox.isChecked());
    QTest::keyClick(&checkbox, Qt::Key_Return);
    EXPECT_FALSE(checkbox.isChecked());
    EXPECT_EQ(fakes.loginItems->calls, (std::vector<std::string>{"register", "unregister"}));

    // Enter on the website button, then its mnemonic, open the website.
    website.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&website, Qt::Key_Return);
    EXPECT_EQ(fakes.desktop->opened.size(), 1U);
    // A mnemonic presses its button as a click does, after showing it pressed for a moment.
    QTest::keyClick(&window(), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(processEventsUntil([&] { return fakes.desktop->opened.size() == 2U; }));
    QTest::keyClick(&window(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(processEventsUntil([&] { return checkbox.isChecked(); }));

    // Escape puts the window away as the hide button does; so does its mnemonic.
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_FALSE(window().isVisible());
    delegate->showWindow();
    ASSERT_TRUE(window().isVisible());
    QTest::keyClick(&window(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(processEventsUntil([] { return !window().isVisible(); }));
}

QString artifactsFolder() {
    const QString folder =
        QDir::current().absoluteFilePath(QStringLiteral("test-artifacts/window"));
    QDir().mkpath(folder);
    return folder;
}

// The most frequent colour in `area` of `picture`: a text's background.
QColor backgroundOf(const QImage& picture, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    return QColor::fromRgb(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
}

// The colour in `area` that stands out most from `background`: the core of a glyph's stroke.
QColor textOf(const QImage& picture, const QRect& area, QColor background) {
    QColor found = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = QColor::fromRgb(picture.pixel(x, y));
            if (contrast(pixel, background) > contrast(found, background)) {
                found = pixel;
            }
        }
    }
    return found;
}

// Measured on the window as drawn: every text against what lies behind it, and the focus ring
// against the window and against the button it is on.
TEST_F(AccessibilityTest, TextAndFocusRingContrastAsWcagAsks) {
    fakes.player.play({.name = "Song Title", .artists = "Artist A"});
    launch();
    ASSERT_TRUE(songLineBecomes(QStringLiteral("Artist A\nSong Title")));
    auto& website = part<QPushButton>("websiteButton");
    auto& hide = part<QPushButton>("hideButton");
    hide.setFocus(Qt::TabFocusReason);

    const QImage picture = window().grab().toImage();
    picture.save(artifactsFolder() + QStringLiteral("/focus-ring-100.png"));
    const qreal scale = picture.devicePixelRatio();
    const auto areaOf = [&](const QWidget& widget) {
        const QRect logical(widget.mapTo(&window(), QPoint(0, 0)), widget.size());
        return QRect(QPoint(qRound(logical.left() * scale), qRound(logical.top() * scale)),
                     QPoint(qRound((logical.right() + 1) * scale) - 1,
                            qRound((logical.bottom() + 1) * scale) - 1));
    };

    // Every text of the window is 12 px or smaller, so 4.5:1 is asked of each.
    for (const char* name : {"titleLabel", "subtitleLabel", "statusLabel", "songLabel",
                             "footerLabel", "websiteButton", "startupCheckbox"}) {
        SCOPED_TRACE(name);
        auto* widget = window().findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr);
        QRect area = areaOf(*widget);
        if (widget == &part<QCheckBox>("startupCheckbox")) {
            // Its text, past the indicator.
            area.setLeft(area.left() + area.width() / 3);
        }
        const QColor background = backgroundOf(picture, area);
        const QColor text = textOf(picture, area, background);
        EXPECT_GE(contrast(text, background), 4.5)
            << text.name().toStdString() << " on " << background.name().toStdString();
    }

    // The ring on the focused button: its light band on the window outside, its dark band on the
    // button's fill inside, each 3:1 at least; then on the accent button.
    for (QPushButton* button : {&hide, &website}) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->setFocus(Qt::TabFocusReason);
        const QImage shown = window().grab().toImage();
        const QRect area = areaOf(*button);
        const int middle = area.center().y();
        const auto colourAt = [&](const QImage& image, int x) {
            return QColor::fromRgb(image.pixel(x, middle));
        };
        const QColor outside = colourAt(shown, area.left() - 2);
        const QColor outerBand = colourAt(shown, area.left() + 1);
        const QColor innerBand = colourAt(shown, area.left() + 3);
        const QColor fill = colourAt(shown, area.left() + 8);
        // The better of the two bands against each neighbour.
        const auto ringAgainst = [&](QColor neighbour) {
            return std::max(contrast(outerBand, neighbour), contrast(innerBand, neighbour));
        };
        EXPECT_GE(ringAgainst(outside), 3.0);
        EXPECT_GE(ringAgainst(fill), 3.0);
        // Without the focus the ring's place is the button's fill: the ring is what changes.
        button->clearFocus();
        const QImage unfocused = window().grab().toImage();
        EXPECT_EQ(colourAt(unfocused, area.left() + 3), fill);
    }
    website.setFocus(Qt::TabFocusReason);
    window().grab().save(artifactsFolder() + QStringLiteral("/focus-ring-website-100.png"));
}

}  // namespace
}  // namespace hummingtide::testing
