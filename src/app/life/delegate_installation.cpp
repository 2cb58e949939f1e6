/*
 * Connects Qt's application events to the AppDelegate: the start of the event loop, activation and
 * the coming quit. Each connection has the delegate as its context, so Qt drops it when the
 * delegate is destroyed.
 */
#include "app/life/delegate_installation.h"

#include "app/life/app_delegate.h"

#include <QCoreApplication>
#include <QGuiApplication>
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

void installDelegate(QCoreApplication& application, AppDelegate& delegate,
                     LaunchTokens launchTokens) {
    // A plain QCoreApplication has neither windows nor activation to follow.
    if (auto* guiApplication = qobject_cast<QGuiApplication*>(&application)) {
        guiApplication->setQuitOnLastWindowClosed(
            AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
        followActivation(*guiApplication, delegate, kActivationReopens);
    }
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    // A zero timer fires only once the event loop runs, so launching, which may open an alert,
    // happens inside the loop and not within this call.
    QTimer::singleShot(0, &delegate, [&delegate, launchTokens = std::move(launchTokens)] {
        delegate.applicationDidFinishLaunching(launchTokens);
    });
}

void followActivation(QGuiApplication& application, AppDelegate& delegate, bool activationReopens) {
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate, activationReopens](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) {
                             return;
                         }
                         // An activation during launch changes nothing: both calls return unless
                         // the delegate's phase is running.
                         delegate.applicationDidBecomeActive();
                         if (activationReopens) {
                             delegate.applicationShouldHandleReopen();
                         }
                     });
}

}  // namespace hummingtide
