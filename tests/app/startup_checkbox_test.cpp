/*
 * Clicks the launch-at-login checkbox of a launched helper against a fake login item service and a
 * fake desktop that records alerts. The status reported at launch gives the checkbox its first
 * state; a click then leads to a register or unregister call, and the outcome decides whether the
 * tick stays and which alert appears. The tests compare the checkbox, the ordered list of calls
 * and the alerts, and where order matters they look at the state from inside the alert through
 * whileAlertShown.
 */
#include "app/app_texts.h"
#include "launched_helper.h"

#include <QCheckBox>

namespace hummingtide::testing {
namespace {

// Each platform names the place where the user can look.
#if defined(Q_OS_MACOS)
constexpr const char* kRefusedText =
    "Launch-at-login could not be changed. Check Login Items in System Settings.";
#else
constexpr const char* kRefusedText =
    "Launch-at-login could not be changed. Check that the autostart folder ~/.config/autostart "
    "can be written.";
#endif
// The alert for a refusal that neither a pending approval nor the application's location explains.
const RecordedAlert kRefusedAlert{QStringLiteral("Hummingtide Helper"),
                                  QString::fromUtf8(kRefusedText)};

class StartupCheckboxTest : public LaunchedHelper {
  protected:
    // Fetched on each call and not stored, as a test may launch several times and a kept reference
    // could outlive its window.
    QCheckBox& checkbox() const { return part<QCheckBox>("startupCheckbox"); }

    // make() comes first, as the tests that launch in a loop expect empty lists of calls and
    // alerts each time. The fake must be set up before launch(), because the checkbox takes its
    // first state from the reported status.
    void launchWithStatus(LoginItems::Status status, bool accepts = true) {
        make();
        fakes.loginItems->reportedStatus = status;
        fakes.loginItems->accepts = accepts;
        launch();
    }
};

TEST_F(StartupCheckboxTest, IsOnOnlyWhenTheLoginItemIsEnabled) {
    // requiresApproval counts as off although the item is registered, since it would not start at
    // login yet.
    for (const LoginItems::Status status :
         {LoginItems::Status::notRegistered, LoginItems::Status::enabled,
          LoginItems::Status::requiresApproval, LoginItems::Status::notFound}) {
        SCOPED_TRACE(static_cast<int>(status));
        launchWithStatus(status);
        EXPECT_EQ(checkbox().isChecked(), status == LoginItems::Status::enabled);
    }
}

TEST_F(StartupCheckboxTest, AcceptedClickKeepsTheNewStateWithoutAlert) {
    launchWithStatus(LoginItems::Status::notRegistered);
    checkbox().click();
    EXPECT_TRUE(checkbox().isChecked());
    EXPECT_EQ(fakes.loginItems->calls, (std::vector<std::string>{"register"}));
    EXPECT_TRUE(fakes.desktop->alerts.empty());

    // Whatever the system reports later, the checkbox keeps what the user chose until next run.
    fakes.loginItems->reportedStatus = LoginItems::Status::requiresApproval;
    EXPECT_TRUE(checkbox().isChecked());

    // This click happens while the service reports requiresApproval, yet switching off must
    // neither explain nor open anything.
    checkbox().click();
    EXPECT_FALSE(checkbox().isChecked());
    // The list is not cleared between the clicks, so it has to hold both calls in order.
    EXPECT_EQ(fakes.loginItems->calls, (std::vector<std::string>{"register", "unregister"}));
    EXPECT_TRUE(fakes.desktop->alerts.empty());
}

TEST_F(StartupCheckboxTest, RefusedClickIsUndoneAndExplainedInBothDirections) {
    struct Case {
        LoginItems::Status status;
        bool checkedBefore;
        const char* call;
    };
    for (const Case& c : {Case{LoginItems::Status::notRegistered, false, "register"},
                          Case{LoginItems::Status::enabled, true, "unregister"}}) {
        SCOPED_TRACE(c.call);
        launchWithStatus(c.status, /*accepts=*/false);
        // Starts as the opposite of the expected value, so the check below fails if no alert is
        // ever shown.
        bool checkedWhileAlertShown = !c.checkedBefore;
        fakes.desktop->whileAlertShown = [&] { checkedWhileAlertShown = checkbox().isChecked(); };
        ASSERT_EQ(checkbox().isChecked(), c.checkedBefore);

        checkbox().click();

        EXPECT_EQ(checkbox().isChecked(), c.checkedBefore);
        // The click must be undone before the alert appears, not after it is dismissed. Starting
        // from notRegistered, the click ticks the box, register is refused, and the box is already
        // clear when the user reads the explanation.
        EXPECT_EQ(checkedWhileAlertShown, c.checkedBefore);
        EXPECT_EQ(fakes.loginItems->calls, (std::vector<std::string>{c.call}));
        EXPECT_EQ(fakes.desktop->alerts, (std::vector<RecordedAlert>{kRefusedAlert}));
    }
}

TEST_F(StartupCheckboxTest, RegistrationAwaitingApprovalShowsOffExplainsThenOpensTheSettings) {
    const RecordedAlert approvalAlert{
        QStringLiteral("Hummingtide Helper"),
        QString::fromUtf8(kLoginItemApprovalText.data(),
                          static_cast<qsizetype>(kLoginItemApprovalText.size()))};
    struct Case {
        const char* description;
        LoginItems::Status status;
        bool accepts;
    };
    const Case cases[] = {
        {"never registered", LoginItems::Status::notRegistered, true},
        {"registered earlier, not approved since", LoginItems::Status::requiresApproval, true},
        // Switched off by the user in System Settings: register itself fails then, and the way
        // back is the same approval, not a plain failure.
        {"switched off in the settings", LoginItems::Status::requiresApproval, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        launchWithStatus(c.status, c.accepts);
        // Moves the first case from notRegistered to requiresApproval once register is called; the
        // other two cases are there from the start.
        fakes.loginItems->statusAfterRegister = LoginItems::Status::requiresApproval;
        // Starts as true so that an alert that never appears fails the check for false below.
        bool checkedWhileAlertShown = true;
        std::vector<std::string> callsWhileAlertShown;
        fakes.desktop->whileAlertShown = [&] {
            checkedWhileAlertShown = checkbox().isChecked();
            // Copies the calls made so far, which makes the order of alert and settings visible
            // afterwards.
            callsWhileAlertShown = fakes.loginItems->calls;
        };
        ASSERT_FALSE(checkbox().isChecked());

        checkbox().click();

        EXPECT_FALSE(checkbox().isChecked());
        EXPECT_FALSE(checkedWhileAlertShown);
        EXPECT_EQ(fakes.desktop->alerts, (std::vector<RecordedAlert>{approvalAlert}));
        // Only register has been called while the alert is up, and openSettings follows in the
        // final list, so the user reads why before the settings open.
        EXPECT_EQ(callsWhileAlertShown, (std::vector<std::string>{"register"}));
        EXPECT_EQ(fakes.loginItems->calls, (std::vector<std::string>{"register", "openSettings"}));
    }
}

// The user may change the login item in the system's settings while the window is away; coming
// back on screen, the window shows what the system says now.
TEST_F(StartupCheckboxTest, TheStatusIsReadAgainWhenTheWindowComesBackOnScreen) {
    launchWithStatus(LoginItems::Status::enabled);
    ASSERT_TRUE(checkbox().isChecked());
    delegate->hideWindow();
    fakes.loginItems->reportedStatus = LoginItems::Status::requiresApproval;
    delegate->showWindow();
    EXPECT_FALSE(checkbox().isChecked());

    delegate->hideWindow();
    fakes.loginItems->reportedStatus = LoginItems::Status::enabled;
    delegate->showWindow();
    EXPECT_TRUE(checkbox().isChecked());
    // Updating the checkbox from the reported status must not act like a click, or showing the
    // window would register or unregister the item.
    EXPECT_TRUE(fakes.loginItems->calls.empty());
    EXPECT_TRUE(fakes.desktop->alerts.empty());
}

// Approved in the system's settings while the window stayed on screen: coming back to the helper
// shows it, and a tick meanwhile that the system refuses as already registered is no failure.
TEST_F(StartupCheckboxTest, AnApprovalMadeWhileTheWindowStayedIsShownAndNotRefused) {
    launchWithStatus(LoginItems::Status::requiresApproval);
    ASSERT_FALSE(checkbox().isChecked());
    fakes.loginItems->reportedStatus = LoginItems::Status::enabled;
    // The window was never hidden here, so becoming active is the only occasion for reading the
    // status again.
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(checkbox().isChecked());

    // The second half starts afresh with the box off, and the status turns to enabled without the
    // helper being told. The click's register call is refused, but the status now reads enabled,
    // so the tick stays and no alert appears.
    launchWithStatus(LoginItems::Status::requiresApproval, /*accepts=*/false);
    fakes.loginItems->reportedStatus = LoginItems::Status::enabled;
    checkbox().click();
    EXPECT_TRUE(checkbox().isChecked());
    EXPECT_EQ(fakes.loginItems->calls, (std::vector<std::string>{"register"}));
    EXPECT_TRUE(fakes.desktop->alerts.empty());
}

TEST_F(StartupCheckboxTest, UnregisteringNeverAsksForApproval) {
    launchWithStatus(LoginItems::Status::enabled);
    checkbox().click();
    // Set after the click has been handled, so the box must stay off and no approval alert may
    // follow.
    fakes.loginItems->reportedStatus = LoginItems::Status::requiresApproval;
    EXPECT_FALSE(checkbox().isChecked());
    EXPECT_EQ(fakes.loginItems->calls, (std::vector<std::string>{"unregister"}));
    EXPECT_TRUE(fakes.desktop->alerts.empty());
}

// Run from its disk image or from App Translocation's copy, the application cannot be registered:
// launch says so once, with the window in front, and a refused click says where to move it
// instead of pointing to the system's settings. Installed, launch says nothing.
TEST_F(StartupCheckboxTest, RunFromADiskImageOrATranslocatedCopyItSaysToMoveToApplications) {
    const RecordedAlert moveFirst{
        QStringLiteral("Hummingtide Helper"),
        QStringLiteral("Launch-at-login could not be changed. Move Hummingtide Helper to "
                       "Applications and open it from there.")};
    struct Case {
        AppLocation location;
        const char* atLaunch;
    };
    for (const Case& c : {
             Case{AppLocation::diskImage,
                  "Hummingtide Helper is running from its disk image, so it cannot start at "
                  "login. Move Hummingtide Helper to Applications and open it from there."},
             Case{AppLocation::translocated,
                  "Hummingtide Helper is running from a temporary copy that macOS made of the "
                  "download, so it cannot start at login. Move Hummingtide Helper to "
                  "Applications and open it from there."},
         }) {
        SCOPED_TRACE(static_cast<int>(c.location));
        // launchWithStatus() would launch too early here: the location and the alert hook must be
        // in place between make() and launch(), because the first alert comes during launch
        // itself.
        make();
        fakes.loginItems->location = c.location;
        fakes.loginItems->accepts = false;
        // Stays false if the alert appears before the window or not at all.
        bool windowShownDuringAlert = false;
        fakes.desktop->whileAlertShown = [&] { windowShownDuringAlert = window().isVisible(); };
        launch();
        EXPECT_EQ(fakes.desktop->alerts,
                  (std::vector<RecordedAlert>{
                      {QStringLiteral("Hummingtide Helper"), QString::fromUtf8(c.atLaunch)}}));
        EXPECT_TRUE(windowShownDuringAlert);

        // Drops the launch alert so that the click's alert is compared on its own.
        fakes.desktop->alerts.clear();
        checkbox().click();
        EXPECT_FALSE(checkbox().isChecked());
        EXPECT_EQ(fakes.desktop->alerts, (std::vector<RecordedAlert>{moveFirst}));
    }

    // No location is set this time, so the new fake stands for an installed application. A refused
    // click then gives the general text in place of the advice to move.
    launchWithStatus(LoginItems::Status::notRegistered, /*accepts=*/false);
    EXPECT_TRUE(fakes.desktop->alerts.empty()) << "an installed helper was told to move";
    checkbox().click();
    EXPECT_EQ(fakes.desktop->alerts, (std::vector<RecordedAlert>{kRefusedAlert}));
}

}  // namespace
}  // namespace hummingtide::testing
