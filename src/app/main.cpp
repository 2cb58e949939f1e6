#include "app/app_texts.h"
#include "app/life/app_delegate.h"
#include "app/life/delegate_installation.h"
#include "app/life/launch_request.h"
#include "app/life/quit_signals.h"
#include "app/life/single_instance.h"
#include "app/window/application_icon.h"
#include "platform/open_file_limit.h"
#include "platform/system.h"
#include "platform/window_system/explain_missing_display.h"

#include <QApplication>

#include <memory>
#include <optional>
#include <utility>

int main(int argc, char* argv[]) {
    hummingtide::raiseOpenFileLimit();
    // Before any thread exists: both read the environment, and the second changes it.
    std::unique_ptr<hummingtide::System> system = hummingtide::makeSystem();
    std::unique_ptr<hummingtide::PlayerAccess> playerAccess = system->playerAccess();
    // Passed on to a running helper, or used for this helper's own first window.
    const auto launchTokens = hummingtide::LaunchTokens::takeFromEnvironment();
    std::optional<hummingtide::ExplainMissingDisplay> explainMissingDisplay(std::in_place);
    QApplication application(argc, argv);
    explainMissingDisplay.reset();
    QApplication::setApplicationName(QString::fromUtf8(hummingtide::kHelperTitle));
    // Lets Linux desktops match the window to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("hummingtide-helper"));
    QApplication::setWindowIcon(hummingtide::makeApplicationIcon());
    system->useDarkAppearance();

    // One helper per user session: a later launch brings the running helper's window forward
    // and ends here.
    auto instance = std::make_unique<hummingtide::SingleInstance>();
    switch (instance->claim(launchTokens)) {
        case hummingtide::SingleInstance::Claim::kOwned:
            break;
        case hummingtide::SingleInstance::Claim::kHandedOver:
            return 0;
        case hummingtide::SingleInstance::Claim::kNoAnswer:
            return 1;
    }

    // Held for the whole life of the process.
    hummingtide::AppDelegate delegate(
        hummingtide::AppEnvironment::platform(std::move(system), std::move(playerAccess)),
        std::move(instance));
    // Qt's X11 platform has already taken this launch's startup notification for the first
    // window; the activation token is the helper's to hand over.
    hummingtide::installDelegate(application, delegate,
                                 {.activationToken = launchTokens.activationToken});
    // Logout, kill and Ctrl+C quit as the Quit command does.
    const hummingtide::QuitOnSignals quitOnSignals([&delegate] { delegate.quit(); });

    QApplication::exec();
    return 0;
}
