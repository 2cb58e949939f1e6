// Renders the helper window from the real widgets, as the README shows it:
//   hummingtide-window-picture docs/window.png
#include "app/application_icon.h"
#include "app_test_support.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: hummingtide-window-picture OUTPUT.png\n", stderr);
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
    const QPixmap picture = window->grab();
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fputs("could not write the picture\n", stderr);
        return 1;
    }
    return 0;
}
