#include "platform/linux/xdg_autostart_login_items.h"

#include "common/text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace hummingtide {

namespace fs = std::filesystem;

namespace {

// An autostart entry is a few hundred bytes; an empty file or one far larger is not an entry.
constexpr std::uintmax_t kLargestSensibleEntry = 64 * 1024;

// Blanks around a key or value; a carriage return is left by lines that end in CR LF.
constexpr std::string_view kEntryBlanks = " \t\r";

// True when the [Desktop Entry] group turns the entry off for the session.
bool entryIsSwitchedOff(std::istream& entry) {
    bool inMainGroup = false;
    std::string line;
    while (std::getline(entry, line)) {
        const std::string_view content = trimmed(line, kEntryBlanks);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        if (content.front() == '[') {
            inMainGroup = content == "[Desktop Entry]";
            continue;
        }
        const auto equals = content.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(content.substr(0, equals), kEntryBlanks);
        const std::string_view value = trimmed(content.substr(equals + 1), kEntryBlanks);
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return true;
        }
    }
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes `text` to `target` so that readers see either the old file or the complete new one.
bool replaceFileAtomically(const fs::path& target, std::string_view text) {
    // A hidden name beside the target, so the rename stays within one file system.
    std::string hiddenName = ".";
    hiddenName += target.filename().string();
    hiddenName += ".XXXXXX";
    std::string temporary = target.parent_path() / hiddenName;
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The characters the Exec key reserves: an argument holding one of them, or a control character,
// must be quoted.
bool execArgumentNeedsQuotes(std::string_view argument) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    return argument.empty() || std::ranges::any_of(argument, [&](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte < 0x20 || byte == 0x7f || kReserved.find(c) != std::string_view::npos;
           });
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

fs::path configHome() {
    // The base directory specification ignores relative paths in these variables.
    const fs::path configured = environmentValue("XDG_CONFIG_HOME");
    if (configured.is_absolute()) {
        return configured;
    }
    std::string home = environmentValue("HOME");
    if (home.empty()) {
        if (const passwd* account = ::getpwuid(::getuid()); account != nullptr) {
            home = account->pw_dir;
        }
    }
    return fs::path(home) / ".config";
}

std::string runningExecutable() {
    // An AppImage runs from a temporary mount; the image itself is what must start at login.
    std::string appImage = environmentValue("APPIMAGE");
    if (!appImage.empty()) {
        return appImage;
    }
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.string();
}

}  // namespace

std::string desktopEntryExecArgument(std::string_view argument) {
    // Quoting rule of the Exec key: an argument with a reserved character goes in double quotes,
    // with ", `, $ and \ preceded by a backslash (all four are reserved, so they appear only
    // quoted); a literal % is written %% whether quoted or not. A plain path stays as it is.
    const bool quote = execArgumentNeedsQuotes(argument);
    std::string quoted = quote ? "\"" : "";
    for (const char c : argument) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                quoted += '\\';
                quoted += c;
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    if (quote) {
        quoted += '"';
    }

    // Readers undo the string-value escapes before they read the quoting, so these come last.
    std::string escaped;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string autostartEntryText(std::string_view executable) {
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Hummingtide Helper\n"
         << "Comment=Tells the Hummingtide page what Spotify is playing\n"
         << "Exec=" << desktopEntryExecArgument(executable) << "\n"
         << "Icon=hummingtide-helper\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    return text.str();
}

XdgAutostartLoginItems::XdgAutostartLoginItems(fs::path autostartDirectory, std::string executable)
    : directory_(std::move(autostartDirectory)), executable_(std::move(executable)) {}

XdgAutostartLoginItems XdgAutostartLoginItems::fromEnvironment() {
    return XdgAutostartLoginItems(configHome() / "autostart", runningExecutable());
}

LoginItems::Status XdgAutostartLoginItems::status() const {
    std::error_code error;
    const fs::path entry = entryPath();
    if (!fs::is_regular_file(entry, error)) {
        return Status::notRegistered;
    }
    const std::uintmax_t size = fs::file_size(entry, error);
    if (error || size == 0 || size > kLargestSensibleEntry) {
        return Status::notRegistered;
    }
    std::ifstream stream(entry);
    if (!stream) {
        return Status::notRegistered;
    }
    return entryIsSwitchedOff(stream) ? Status::notRegistered : Status::enabled;
}

bool XdgAutostartLoginItems::registerLoginItem() {
    if (executable_.empty()) {
        return false;
    }
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error || !fs::is_directory(directory_, error)) {
        return false;
    }
    return replaceFileAtomically(entryPath(), autostartEntryText(executable_));
}

bool XdgAutostartLoginItems::unregisterLoginItem() {
    std::error_code error;
    fs::remove(entryPath(), error);
    // An entry that is not there, or whose directory is not there, is already unregistered.
    return !error || error == std::errc::no_such_file_or_directory ||
           error == std::errc::not_a_directory;
}

}  // namespace hummingtide
