#pragma once

#include "platform/login_items.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace hummingtide {

inline constexpr std::string_view kAutostartEntryName = "hummingtide-helper.desktop";

// Start at login through an XDG autostart entry, as desktop environments following the
// freedesktop.org Desktop Application Autostart Specification read it.
class XdgAutostartLoginItems final : public LoginItems {
  public:
    // `autostartDirectory` holds the entry; `executable` is what the entry starts.
    XdgAutostartLoginItems(std::filesystem::path autostartDirectory, std::string executable);

    // $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), starting $APPIMAGE when set, else
    // the running executable.
    static XdgAutostartLoginItems fromEnvironment();

    Status status() const override;
    bool registerLoginItem() override;
    bool unregisterLoginItem() override;
    // An autostart entry needs no approval; there is nothing to open.
    void openSystemSettingsLoginItems() override {}
    // An entry may start the executable wherever it is.
    AppLocation appLocation() const override { return AppLocation::installed; }

    std::filesystem::path entryPath() const { return directory_ / kAutostartEntryName; }

  private:
    std::filesystem::path directory_;
    std::string executable_;
};

// One argument of an Exec= value: quoted (only when it holds a reserved character) and escaped by
// the Desktop Entry rules, including the string-value escapes that apply to the whole line.
std::string desktopEntryExecArgument(std::string_view argument);

// The complete text of the autostart entry that starts `executable`.
std::string autostartEntryText(std::string_view executable);

}  // namespace hummingtide
