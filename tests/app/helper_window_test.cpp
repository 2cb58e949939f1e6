#include "app/app_texts.h"
#include "app/window/theme.h"
#include "launched_helper.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>

namespace hummingtide::testing {
namespace {

class HelperWindowTest : public LaunchedHelper {
  protected:
    void SetUp() override {
        launch();
        helperWindow = &window();
        ASSERT_TRUE(processEventsUntil([&] { return helperWindow->isVisible(); }));
    }

    // Where `widget` lies in the window's own coordinates.
    QRect placeOf(const QWidget& widget) const {
        return QRect(widget.mapTo(helperWindow, QPoint(0, 0)), widget.size());
    }

    QWidget* helperWindow = nullptr;
};

TEST_F(HelperWindowTest, HasItsFixedSizeAndTitle) {
    EXPECT_EQ(helperWindow->size(), QSize(440, 370));
    EXPECT_EQ(helperWindow->minimumSize(), QSize(440, 370));
    EXPECT_EQ(helperWindow->maximumSize(), QSize(440, 370));
    EXPECT_EQ(helperWindow->windowTitle(), QStringLiteral("Hummingtide Helper"));
    EXPECT_FALSE(helperWindow->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(helperWindow->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(helperWindow->windowFlags() & Qt::WindowMinimizeButtonHint);
}

// As a title bar's Maximize or a double click on it would ask.
TEST_F(HelperWindowTest, MaximizingIsTakenBackAndKeepsTheSize) {
    helperWindow->showMaximized();
    EXPECT_TRUE(processEventsUntil([&] { return !helperWindow->isMaximized(); }));
    EXPECT_TRUE(helperWindow->isVisible());
    EXPECT_EQ(helperWindow->size(), QSize(440, 370));
    // Nothing else about its state is undone.
    helperWindow->showMinimized();
    processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(helperWindow->isMinimized());
}

TEST_F(HelperWindowTest, LaysOutHeaderCardButtonsCheckboxAndFooterOnTheInsets) {
    const QRect icon = placeOf(part<QWidget>("iconView"));
    const QRect card = placeOf(part<QWidget>("statusCard"));
    const QRect cardStack = placeOf(part<QWidget>("cardStack"));
    const QRect buttonRow = placeOf(part<QWidget>("buttonRow"));
    const QRect website = placeOf(part<QPushButton>("websiteButton"));
    const QRect hide = placeOf(part<QPushButton>("hideButton"));
    const QRect checkbox = placeOf(part<QCheckBox>("startupCheckbox"));
    const QRect footer = placeOf(part<QLabel>("footerLabel"));

    EXPECT_EQ(icon, QRect(26, 26, 52, 52));
    EXPECT_EQ(card.size(), QSize(388, 86));
    EXPECT_EQ(card.left(), 26);
    EXPECT_EQ(card.top(), icon.bottom() + 1 + 20);
    EXPECT_EQ(cardStack.left(), card.left() + 16);
    EXPECT_EQ(cardStack.width(), 356);
    EXPECT_NEAR(cardStack.center().y(), card.center().y(), 1);

    EXPECT_EQ(buttonRow.size(), QSize(388, 36));
    EXPECT_EQ(buttonRow.left(), 26);
    EXPECT_EQ(buttonRow.top(), card.bottom() + 1 + 20);
    EXPECT_EQ(website.size(), QSize(188, 36));
    EXPECT_EQ(hide.size(), QSize(188, 36));
    EXPECT_EQ(hide.left(), website.right() + 1 + 12);

    EXPECT_EQ(checkbox.left(), 26);
    EXPECT_EQ(checkbox.top(), buttonRow.bottom() + 1 + 20);
    EXPECT_EQ(footer.left(), 26);
    EXPECT_GE(footer.top(), checkbox.bottom() + 1 + 20);
    EXPECT_EQ(footer.bottom() + 1, 370 - 24);
}

struct TextCase {
    const char* objectName;
    QString text;
    int pixelSize;
    QFont::Weight weight;
    QColor colour;
};

TEST_F(HelperWindowTest, LabelsCarryTheirTextsFontsAndColours) {
    const TextCase cases[] = {
        {"titleLabel", QStringLiteral("Hummingtide"), 23, QFont::Bold, accentColor()},
        {"subtitleLabel", QStringLiteral("Linux playback helper"), 11, QFont::Normal,
         QColor(173, 173, 173)},
        {"statusLabel", QString::fromUtf8("Helper running \u00B7 No Spotify Web API"), 11,
         QFont::Bold, QColor(184, 255, 90)},
        {"songLabel", QStringLiteral("Play something in Spotify"), 12, QFont::Bold, Qt::white},
        {"footerLabel", QString::fromUtf8("Local only \u00B7 Lightweight \u00B7 Open source"), 10,
         QFont::Normal, QColor(140, 140, 140)},
    };
    for (const TextCase& expected : cases) {
        SCOPED_TRACE(expected.objectName);
        const QLabel& label = part<QLabel>(expected.objectName);
        EXPECT_EQ(label.text(), expected.text);
        EXPECT_EQ(label.font().pixelSize(), expected.pixelSize);
        EXPECT_EQ(label.font().weight(), expected.weight);
        EXPECT_EQ(label.palette().color(label.foregroundRole()).rgb(), expected.colour.rgb());
        EXPECT_TRUE(label.wordWrap());
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(QByteArray(kStatusText).size(), 36);
    EXPECT_EQ(QByteArray(kFooterText).size(), 40);
}

TEST_F(HelperWindowTest, ButtonsAndCheckboxCarryTheirTitlesAndFonts) {
    const QPushButton& website = part<QPushButton>("websiteButton");
    const QPushButton& hide = part<QPushButton>("hideButton");
    const QCheckBox& checkbox = part<QCheckBox>("startupCheckbox");
    // "&" marks each mnemonic (Alt+O, Alt+H, Alt+S); neither shown nor read out.
    EXPECT_EQ(website.text(), QStringLiteral("&Open Hummingtide"));
    EXPECT_EQ(hide.text(), QStringLiteral("&Hide to menu bar"));
    EXPECT_EQ(checkbox.text(), QStringLiteral("&Start at login"));
    for (const QPushButton* button : {&website, &hide}) {
        EXPECT_EQ(button->font().pixelSize(), 12);
        EXPECT_EQ(button->font().weight(), QFont::DemiBold);
    }
    EXPECT_EQ(checkbox.font().pixelSize(), 12);
    EXPECT_EQ(checkbox.font().weight(), QFont::Normal);
}

TEST_F(HelperWindowTest, IsDarkWithARoundedCardAndAnAccentWebsiteButton) {
    const QImage image = helperWindow->grab().toImage();
    const QRect card = placeOf(part<QWidget>("statusCard"));
    const QRect website = placeOf(part<QPushButton>("websiteButton"));
    const QRect hide = placeOf(part<QPushButton>("hideButton"));

    EXPECT_EQ(image.pixelColor(5, 5).rgb(), qRgb(18, 18, 18));
    // Right of the card's text, on its vertical centre: plain card fill.
    EXPECT_EQ(image.pixelColor(card.right() - 8, card.center().y()).rgb(), qRgb(36, 36, 36));
    // The corner is cut away by the 12-point radius.
    EXPECT_EQ(image.pixelColor(card.topLeft()).rgb(), qRgb(18, 18, 18));
    EXPECT_EQ(image.pixelColor(website.left() + 8, website.center().y()).rgb(), qRgb(184, 255, 90));
    EXPECT_EQ(image.pixelColor(hide.left() + 8, hide.center().y()).rgb(),
              neutralButtonColor().rgb());

    // The website button's title is drawn in the dark tint: its darkest pixel inside the
    // rounded corners is the tint itself.
    QColor darkest = Qt::white;
    for (int x = website.left() + 6; x <= website.right() - 6; ++x) {
        for (int y = website.top() + 6; y <= website.bottom() - 6; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < darkest.lightness()) {
                darkest = pixel;
            }
        }
    }
    EXPECT_EQ(darkest.rgb(), websiteButtonTextColor().rgb());
}

TEST_F(HelperWindowTest, ShowsTheApplicationIconOrAnEmptyPlaceOfTheSameSize) {
    const QLabel& icon = part<QLabel>("iconView");
    EXPECT_EQ(icon.size(), QSize(52, 52));
    // The test application has no icon of its own: the header keeps the place, empty.
    EXPECT_TRUE(icon.pixmap().isNull());
}

}  // namespace
}  // namespace hummingtide::testing
