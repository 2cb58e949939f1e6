#include "app/window/helper_window.h"

#include "app/app_texts.h"
#include "app/qt_text.h"
#include "app/tray/status_item.h"
#include "app/window/focus_ring.h"
#include "app/window/screen_reader_announcement.h"
#include "app/window/song_line.h"
#include "app/window/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace hummingtide {

namespace {

constexpr int kWindowWidth = 440;
constexpr int kWindowHeight = 370;
constexpr int kIconSize = 52;
constexpr int kCardHeight = 86;
constexpr int kCardCornerRadius = 12;
constexpr int kCardSideInset = 16;
constexpr int kButtonRowHeight = 36;

// A plain view filled with the card colour and rounded corners.
class RoundedCard final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cardBackgroundColor());
        painter.drawRoundedRect(rect(), kCardCornerRadius, kCardCornerRadius);
    }
};

QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& colour,
                          const char* objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(objectName));
    // Song titles are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QPushButton* makePushButton(const QString& title, const char* objectName, const QColor& background,
                            const QColor& text) {
    auto* button = new WithFocusRing<QPushButton>(title);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFont(systemFont(12, QFont::DemiBold));
    // Equal shares of the row whatever the titles' lengths; the full row height.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // The focus shows as the ring drawn over the button, not as the style's outline.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2;"
                                         " border: none; border-radius: 6px; padding: 0 10px;"
                                         " outline: none; }"
                                         " QPushButton:pressed { background-color: %3; }")
                              .arg(background.name(), text.name(), background.darker(125).name()));
    return button;
}

// Dark surfaces for every widget of the window, including the checkbox drawn by the style.
QPalette darkPalette() {
    QPalette palette;
    const QColor white(Qt::white);
    palette.setColor(QPalette::Window, windowBackgroundColor());
    palette.setColor(QPalette::WindowText, white);
    palette.setColor(QPalette::Base, neutralButtonColor().darker(125));
    palette.setColor(QPalette::AlternateBase, cardBackgroundColor());
    palette.setColor(QPalette::Text, white);
    palette.setColor(QPalette::Button, neutralButtonColor());
    palette.setColor(QPalette::ButtonText, white);
    palette.setColor(QPalette::Light, neutralButtonColor().lighter(150));
    palette.setColor(QPalette::Midlight, neutralButtonColor().lighter(120));
    palette.setColor(QPalette::Mid, neutralButtonColor().darker(130));
    palette.setColor(QPalette::Dark, neutralButtonColor().darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, accentColor());
    palette.setColor(QPalette::HighlightedText, websiteButtonTextColor());
    palette.setColor(QPalette::ToolTipBase, cardBackgroundColor());
    palette.setColor(QPalette::ToolTipText, white);
    palette.setColor(QPalette::PlaceholderText, footerTextColor());
    return palette;
}

QWidget* makeHeaderRow(const QIcon& applicationIcon) {
    auto* iconView = new QLabel;
    iconView->setObjectName(QStringLiteral("iconView"));
    iconView->setFixedSize(kIconSize, kIconSize);
    iconView->setScaledContents(true);
    // Read as what it shows, once, rather than as an unnamed picture.
    iconView->setAccessibleName(QStringLiteral("Hummingtide logo"));
    if (!applicationIcon.isNull()) {
        iconView->setPixmap(applicationIcon.pixmap(QSize(kIconSize, kIconSize)));
    }

    auto* titleStack = new QWidget;
    titleStack->setObjectName(QStringLiteral("titleStack"));
    auto* titleLayout = new QVBoxLayout(titleStack);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(2);
    titleLayout->addWidget(makeWrappingLabel(
        QStringLiteral("Hummingtide"), systemFont(23, QFont::Bold), accentColor(), "titleLabel"));
    titleLayout->addWidget(makeWrappingLabel(fromUtf8(kPlatformSubtitle), systemFont(11),
                                             subtitleTextColor(), "subtitleLabel"));

    auto* headerRow = new QWidget;
    headerRow->setObjectName(QStringLiteral("headerRow"));
    auto* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(13);
    headerLayout->addWidget(iconView, 0, Qt::AlignVCenter);
    headerLayout->addWidget(titleStack, 1, Qt::AlignVCenter);
    return headerRow;
}

QWidget* makeStatusCard(QLabel* statusLabel, QLabel* songLabel) {
    auto* cardStack = new QWidget;
    cardStack->setObjectName(QStringLiteral("cardStack"));
    auto* stackLayout = new QVBoxLayout(cardStack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(9);
    stackLayout->addWidget(statusLabel);
    stackLayout->addWidget(songLabel);

    auto* statusCard = new RoundedCard;
    statusCard->setObjectName(QStringLiteral("statusCard"));
    statusCard->setFixedHeight(scaledLength(kCardHeight));
    auto* cardLayout = new QVBoxLayout(statusCard);
    cardLayout->setContentsMargins(kCardSideInset, 0, kCardSideInset, 0);
    cardLayout->addWidget(cardStack, 0, Qt::AlignVCenter);
    return statusCard;
}

QWidget* makeButtonRow(QPushButton* websiteButton, QPushButton* hideButton) {
    auto* buttonRow = new QWidget;
    buttonRow->setObjectName(QStringLiteral("buttonRow"));
    buttonRow->setFixedHeight(scaledLength(kButtonRowHeight));
    auto* rowLayout = new QHBoxLayout(buttonRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(websiteButton, 1);
    rowLayout->addWidget(hideButton, 1);
    return buttonRow;
}

// On Wayland the compositor places every window and move() does nothing; the window then opens
// where the compositor puts it, usually centred too.
void centreOnScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

// Qt presents a plain top-level widget as a "client" area; screen readers look for a window
// (a frame on AT-SPI) to say which window the focus is in.
QAccessibleInterface* helperWindowAccessible(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || className != QLatin1String("QWidget") ||
        widget->objectName() != QLatin1String("helperWindow")) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

HelperWindow::HelperWindow(const QIcon& applicationIcon, bool startsAtLogin, bool hasTray,
                           bool reportsMinimized)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      hasTray_(hasTray),
      statusLabel_(makeWrappingLabel(QString::fromUtf8(kStatusText), systemFont(11, QFont::Bold),
                                     accentColor(), "statusLabel")),
      songLabel_(makeWrappingLabel(QString::fromUtf8(kNoSongText), systemFont(12, QFont::Bold),
                                   Qt::white, "songLabel")),
      startupCheckbox_(new WithFocusRing<QCheckBox>(QString::fromUtf8(kStartAtLoginTitle))),
      minimizing_(*this, reportsMinimized, [this] { emit onScreenChanged(); }) {
    setObjectName(QStringLiteral("helperWindow"));
    // Installed once however many windows are built; Qt keeps the interface with the widget.
    QAccessible::installFactory(helperWindowAccessible);
    setWindowTitle(QString::fromUtf8(kHelperTitle));
    setPalette(darkPalette());
    setAutoFillBackground(true);
    // Larger text gets a larger window, so that nothing is cut.
    setFixedSize(scaledLength(kWindowWidth), scaledLength(kWindowHeight));

    auto* websiteButton = makePushButton(QString::fromUtf8(kWebsiteButtonTitle), "websiteButton",
                                         accentColor(), websiteButtonTextColor());
    auto* hideButton =
        makePushButton(QString::fromUtf8(hasTray ? kHideToMenuBarTitle : kMinimizeTitle),
                       "hideButton", neutralButtonColor(), Qt::white);

    startupCheckbox_->setObjectName(QStringLiteral("startupCheckbox"));
    // Room inside for the focus ring.
    startupCheckbox_->setStyleSheet(
        QStringLiteral("QCheckBox { padding: 4px; color: %1; }").arg(QColor(Qt::white).name()));
    startupCheckbox_->setChecked(startsAtLogin);
    startupCheckbox_->setFont(systemFont(12));

    auto* footerLabel = makeWrappingLabel(QString::fromUtf8(kFooterText), systemFont(10),
                                          footerTextColor(), "footerLabel");

    auto* rootStack = new QVBoxLayout(this);
    rootStack->setObjectName(QStringLiteral("rootStack"));
    rootStack->setContentsMargins(26, 26, 26, 24);
    rootStack->setSpacing(20);
    // Rows start on the leading inset. Rows holding wrapping labels take the full width, so that
    // a label wraps only where the window really ends; their texts are leading-aligned.
    rootStack->addWidget(makeHeaderRow(applicationIcon));
    rootStack->addWidget(makeStatusCard(statusLabel_, songLabel_));
    rootStack->addWidget(makeButtonRow(websiteButton, hideButton));
    rootStack->addWidget(startupCheckbox_, 0, Qt::AlignLeft);
    // Height left over sits above the footer, which keeps to the bottom inset.
    rootStack->addStretch(1);
    rootStack->addWidget(footerLabel);

    // Tab follows the order on screen; the labels take no focus.
    QWidget::setTabOrder(websiteButton, hideButton);
    QWidget::setTabOrder(hideButton, startupCheckbox_);

    connect(websiteButton, &QPushButton::clicked, this, &HelperWindow::websiteRequested);
    connect(hideButton, &QPushButton::clicked, this, &HelperWindow::putAwayRequested);
    connect(startupCheckbox_, &QCheckBox::clicked, this, &HelperWindow::startAtLoginClicked);
    auto* quitKey = new QShortcut(quitShortcut(), this);
    connect(quitKey, &QShortcut::activated, this, &HelperWindow::quitRequested);
    // Escape puts the window away as the hide button does.
    auto* hideKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(hideKey, &QShortcut::activated, this, &HelperWindow::putAwayRequested);

    centreOnScreen(*this);
}

bool HelperWindow::onScreen() const {
    return isVisible() && !minimizing_.minimized();
}

void HelperWindow::bringForward() {
    minimizing_.showing();
    // A minimized window (the tray-less hide) comes back as well.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void HelperWindow::putAway() {
    if (hasTray_) {
        hide();
    } else {
        // Without a tray nothing could bring a hidden window back; the taskbar still can.
        showMinimized();
    }
}

void HelperWindow::showSongLine(const QString& text) {
    showAndAnnounce(*songLabel_, text, spokenSongLine(text));
}

void HelperWindow::showStatus(const QString& text) {
    statusLabel_->setText(text);
}

void HelperWindow::showStartsAtLogin(bool startsAtLogin) {
    startupCheckbox_->setChecked(startsAtLogin);
}

bool HelperWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        minimizing_.activated();
    }
    return QWidget::event(event);
}

void HelperWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // The window has one size. The title bar Qt draws itself (on Wayland without server-side
        // decorations) offers Maximize whatever the window's hints say, and some window managers
        // maximize on a double click; a maximized state is taken back at once.
        if (windowState().testFlag(Qt::WindowMaximized)) {
            QTimer::singleShot(0, this,
                               [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
        }
        minimizing_.stateChanged();
    }
    QWidget::changeEvent(event);
}

void HelperWindow::closeEvent(QCloseEvent* event) {
    // Quitting closes every window first; that close must go through.
    if (!hasTray_ && !closing_) {
        event->ignore();
        putAway();
        return;
    }
    QWidget::closeEvent(event);
}

// The window's visibility is already the new one when these arrive.
void HelperWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit onScreenChanged();
}

void HelperWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit onScreenChanged();
}

}  // namespace hummingtide
