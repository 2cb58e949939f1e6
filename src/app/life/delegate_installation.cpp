#include "app/life/delegate_installation.h"

#include "app/life/app_delegate.h"
#include "app/life/single_instance.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace hummingtide {

namespace {

#if defined(Q_OS_MACOS)
constexpr bool kActivationReopens = true;
#else
constexpr bool kActivationReopens = false;
#endif

}  // namespace

void installDelegate(QCoreApplication& application, AppDelegate& delegate, SingleInstance* instance,
                     LaunchTokens launchTokens) {
    if (auto* guiApplication = qobject_cast<QGuiApplication*>(&application)) {
        guiApplication->setQuitOnLastWindowClosed(
            AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
        followActivation(*guiApplication, delegate, kActivationReopens);
    }
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    if (instance != nullptr) {
        // The rest of quitting may wait for the player; a launch meanwhile takes over.
        QObject::connect(&delegate, &AppDelegate::stoppedServing, instance,
                         &SingleInstance::stopListening);
    }
    QTimer::singleShot(0, &delegate,
                       [&delegate, instance = QPointer<SingleInstance>(instance),
                        launchTokens = std::move(launchTokens)] {
                           delegate.applicationDidFinishLaunching(launchTokens);
                           // Launch has shown the window; requests that came while it ran (during
                           // the server alert, say) needed nothing more.
                           if (instance) {
                               QObject::connect(instance, &SingleInstance::windowRequested,
                                                &delegate, [&delegate](const LaunchTokens& tokens) {
                                                    delegate.showWindowForLaunch(tokens);
                                                });
                           }
                       });
}

void followActivation(QGuiApplication& application, AppDelegate& delegate, bool activationReopens) {
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate, activationReopens](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) {
                             return;
                         }
                         delegate.applicationDidBecomeActive();
                         if (activationReopens) {
                             delegate.applicationShouldHandleReopen();
                         }
                     });
}

}  // namespace hummingtide
