// hummingtide-costs-helper: the helper as `hummingtide-helper` runs it, plus one line-based control
// on standard input, so that bench/costs/measure.py can put the window where a user would:
//   hide      the window's own hide button is clicked
//   minimize  the window is minimized
//   show      "Open Hummingtide Helper" is chosen
// Each command is answered by "ok" and the window's state (hidden, minimized, shown) on standard
// output once done. Reading standard input adds no
// timer: the descriptor is watched by the event loop and wakes it only when a line arrives.

#include "app/app_texts.h"
#include "app/life/app_delegate.h"
#include "app/life/delegate_installation.h"
#include "app/life/single_instance.h"
#include "app/window/application_icon.h"
#include "platform/open_file_limit.h"
#include "platform/system.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace {

QWidget* helperWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("helperWindow")) {
            return widget;
        }
    }
    return nullptr;
}

void runCommand(const std::string& command, hummingtide::AppDelegate& delegate) {
    QWidget* window = helperWindow();
    if (command == "hide" && window != nullptr) {
        if (auto* button = window->findChild<QPushButton*>(QStringLiteral("hideButton"))) {
            button->click();
        }
    } else if (command == "minimize" && window != nullptr) {
        window->showMinimized();
    } else if (command == "show") {
        delegate.showWindow();
    } else {
        std::cout << "unknown command: " << command << std::endl;
        return;
    }
    // Which it came to: without a tray (Qt's offscreen platform has none) the hide button
    // minimizes.
    const char* state = window == nullptr       ? "none"
                        : !window->isVisible()  ? "hidden"
                        : window->isMinimized() ? "minimized"
                                                : "shown";
    std::cout << "ok " << state << std::endl;
}

}  // namespace

int main(int argc, char* argv[]) {
    hummingtide::raiseOpenFileLimit();
    // Before any thread exists, as the helper makes it.
    std::unique_ptr<hummingtide::System> system = hummingtide::makeSystem();
    std::unique_ptr<hummingtide::PlayerAccess> player = system->playerAccess();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(hummingtide::kHelperTitle));
    QApplication::setDesktopFileName(QStringLiteral("hummingtide-helper"));
    QApplication::setWindowIcon(hummingtide::makeApplicationIcon());
    system->useDarkAppearance();

    auto instance = std::make_unique<hummingtide::SingleInstance>();
    if (instance->claim() != hummingtide::SingleInstance::Claim::kOwned) {
        std::cerr << "hummingtide-costs-helper: another helper runs in this session\n";
        return 1;
    }

    hummingtide::AppDelegate delegate(
        hummingtide::AppEnvironment::platform(std::move(system), std::move(player)),
        std::move(instance));
    hummingtide::installDelegate(application, delegate);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &delegate, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);  // standard input closed: the helper keeps running
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            runCommand(pending.substr(0, end), delegate);
            pending.erase(0, end + 1);
        }
    });

    QApplication::exec();
    return 0;
}
