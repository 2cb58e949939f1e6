#include "app/system/start_at_login.h"

#include "app/app_texts.h"
#include "app/qt_text.h"

#include <QString>

#include <string_view>
#include <utility>

namespace hummingtide {

StartAtLogin::StartAtLogin(LoginItems& loginItems, Desktop& desktop, std::function<void(bool)> show)
    : loginItems_(loginItems), desktop_(desktop), show_(std::move(show)) {}

void StartAtLogin::clicked(bool wanted) {
    const bool accepted =
        wanted ? loginItems_.registerLoginItem() : loginItems_.unregisterLoginItem();
    // A registration waits for approval after it is accepted, and a register is refused outright
    // once the user switched the item off in the system's settings; either way approving it
    // there is what brings it back.
    if (wanted && loginItems_.status() == LoginItems::Status::requiresApproval) {
        askForApproval();
        return;
    }
    // A refusal that leaves the status as asked for is no failure: the item was registered
    // already (approved in the system's settings since the checkbox was last shown, say), or was
    // gone already.
    const bool asAsked = (loginItems_.status() == LoginItems::Status::enabled) == wanted;
    if (accepted || asAsked) {
        show_(wanted);
        return;
    }
    // Undo the click; the system's reason is not shown. Run from a disk image or a translocated
    // copy, the system's settings cannot help, moving the application can.
    show_(!wanted);
    const bool movingHelps = loginItems_.appLocation() != AppLocation::installed;
    desktop_.runAlert(fromUtf8(kHelperTitle), movingHelps ? fromUtf8(kLoginItemMoveFirstText)
                                                          : fromUtf8(kLoginItemFailureText));
}

void StartAtLogin::showStatus() {
    show_(loginItems_.status() == LoginItems::Status::enabled);
}

void StartAtLogin::adviseMoveWhereNoRegistrationLasts() {
    switch (loginItems_.appLocation()) {
        case AppLocation::installed:
            return;
        case AppLocation::diskImage:
            desktop_.runAlert(fromUtf8(kHelperTitle), fromUtf8(kRunsFromDiskImageText));
            return;
        case AppLocation::translocated:
            desktop_.runAlert(fromUtf8(kHelperTitle), fromUtf8(kRunsTranslocatedText));
            return;
    }
}

void StartAtLogin::askForApproval() {
    // The checkbox shows what will happen at login: nothing until the user approves. The
    // registration stays, so approving later is enough.
    show_(false);
    desktop_.runAlert(fromUtf8(kHelperTitle), fromUtf8(kLoginItemApprovalText));
    loginItems_.openSystemSettingsLoginItems();
}

}  // namespace hummingtide
