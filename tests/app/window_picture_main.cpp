// Renders the helper window from the real widgets, as the README shows it, and checks that
// nothing in it is cut (at any display scaling or text size the environment sets):
//   hummingtide-window-picture [--check-fits [--text-scale X]] [--focus OBJECT] OUTPUT.png
// --text-scale: the window must have grown by X with the text (large text the user asked for).
#include "app/window/application_icon.h"
#include "app_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <string>

namespace {

using hummingtide::testing::processEventsUntil;

// What of `widget` does not fit in the place the layout gave it, or nothing.
QString cutIn(const QWidget& window, const QWidget& widget) {
    const QRect place(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    if (!window.rect().contains(place)) {
        return QStringLiteral("lies outside the window");
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                              : label->sizeHint().width() > label->width()) {
            return QStringLiteral("text needs more room");
        }
    } else if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        QString shown = button->text();
        shown.remove(QLatin1Char('&'));
        // The style sheet's padding is 10 on each side.
        if (button->fontMetrics().horizontalAdvance(shown) + 20 > button->width() ||
            button->fontMetrics().height() > button->height()) {
            return QStringLiteral("title needs more room");
        }
    } else if (qobject_cast<const QCheckBox*>(&widget) != nullptr) {
        if (widget.sizeHint().width() > widget.width() ||
            widget.sizeHint().height() > widget.height()) {
            return QStringLiteral("needs more room");
        }
    }
    for (const QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible()) {
            continue;
        }
        const QRect inParent = child->geometry();
        if (!widget.rect().contains(inParent)) {
            return child->objectName() + QStringLiteral(" reaches past its row");
        }
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    bool checkFits = false;
    double textScale = 1.0;
    QString focus;
    QString output;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--check-fits") {
            checkFits = true;
        } else if (argument == "--text-scale" && i + 1 < argc) {
            textScale = std::stod(argv[++i]);
        } else if (argument == "--focus" && i + 1 < argc) {
            focus = QString::fromLocal8Bit(argv[++i]);
        } else if (output.isEmpty() && argument.rfind("--", 0) != 0) {
            output = QString::fromLocal8Bit(argv[i]);
        } else {
            output.clear();
            break;
        }
    }
    if (output.isEmpty()) {
        std::fputs(
            "usage: hummingtide-window-picture [--check-fits [--text-scale X]] [--focus OBJECT] "
            "OUTPUT.png\n",
            stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(hummingtide::makeApplicationIcon());

    using namespace hummingtide::testing;
    Fakes fakes;
    fakes.player.play({.name = "Song Title", .artists = "Artist A, Artist B"});
    hummingtide::AppDelegate delegate(fakeEnvironment(fakes));
    delegate.applicationDidFinishLaunching();

    QWidget* window = topLevelWidget("helperWindow");
    const QString expected = QStringLiteral("Artist A, Artist B\nSong Title");
    auto* songLabel = window->findChild<QLabel*>(QStringLiteral("songLabel"));
    if (!processEventsUntil([&] { return songLabel->text() == expected; })) {
        std::fputs("the song line never showed the stand-in's track\n", stderr);
        return 1;
    }
    // The new text's layout is a posted request; lay out before drawing and measuring.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    if (!focus.isEmpty()) {
        auto* focused = window->findChild<QWidget*>(focus);
        if (focused == nullptr) {
            std::fprintf(stderr, "no %s in the window\n", qPrintable(focus));
            return 2;
        }
        focused->setFocus(Qt::TabFocusReason);
    }
    const QPixmap picture = window->grab();
    if (!picture.save(output, "PNG")) {
        std::fputs("could not write the picture\n", stderr);
        return 1;
    }
    if (checkFits) {
        int cut = 0;
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible()) {
                continue;
            }
            const QString what = cutIn(*window, *widget);
            if (!what.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(widget->objectName()),
                             qPrintable(what));
                ++cut;
            }
        }
        std::printf("window %dx%d logical pixels, %dx%d in the picture; %d cut\n", window->width(),
                    window->height(), picture.width(), picture.height(), cut);
        const QSize grown(qRound(440 * textScale), qRound(370 * textScale));
        if (window->size() != grown) {
            std::fprintf(stderr, "the window is not %dx%d\n", grown.width(), grown.height());
            return 1;
        }
        return cut == 0 ? 0 : 1;
    }
    return 0;
}
