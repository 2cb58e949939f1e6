#include "platform/linux/xdg_autostart_login_items.h"
#include "support/scoped_environment.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
    std::ifstream stream(file);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string execLineOf(const fs::path& entry) {
    std::istringstream lines(contentsOf(entry));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Exec=", 0) == 0) {
            return line;
        }
    }
    return {};
}

class XdgAutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "hummingtide-autostart-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        configHome_.emplace("XDG_CONFIG_HOME", (root_ / "config").string());
        appImage_.emplace("APPIMAGE", std::nullopt);
    }

    void TearDown() override {
        std::error_code ignored;
        fs::permissions(autostartDirectory(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    fs::path autostartDirectory() const { return root_ / "config" / "autostart"; }
    fs::path entry() const { return autostartDirectory() / "hummingtide-helper.desktop"; }

    void writeEntry(const std::string& text) const {
        fs::create_directories(autostartDirectory());
        std::ofstream(entry()) << text;
    }

    fs::path root_;
    std::optional<ScopedEnvironment> configHome_;
    std::optional<ScopedEnvironment> appImage_;
};

TEST_F(XdgAutostartTest, RegisterWritesAnEntryReadBackAsEnabledAndUnregisterRemovesIt) {
    XdgAutostartLoginItems items = XdgAutostartLoginItems::fromEnvironment();
    EXPECT_EQ(items.entryPath(), entry());
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);

    ASSERT_TRUE(items.registerLoginItem());
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);
    // Written in one step: nothing but the entry is left in the directory.
    EXPECT_EQ(namesIn(autostartDirectory()),
              std::vector<std::string>{"hummingtide-helper.desktop"});
    const std::string text = contentsOf(entry());
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0U);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // The running executable; a path of plain characters stands in the entry as it is (the
    // quoting of the others has a table of its own below).
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (self.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
        std::string::npos) {
        EXPECT_EQ(execLineOf(entry()), "Exec=" + self);
    } else {
        EXPECT_NE(execLineOf(entry()).find(fs::path(self).filename().string()), std::string::npos);
    }

    // A fresh reader, as at the next start of the application.
    EXPECT_EQ(XdgAutostartLoginItems::fromEnvironment().status(), LoginItems::Status::enabled);

    ASSERT_TRUE(items.unregisterLoginItem());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
    EXPECT_TRUE(items.unregisterLoginItem()) << "a missing entry is already unregistered";
}

TEST_F(XdgAutostartTest, StatusFollowsWhatTheEntrySays) {
    struct Case {
        const char* name;
        std::string text;
        LoginItems::Status expected;
    };
    const std::string head = "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/x\"\n";
    const Case cases[] = {
        {"plain entry", head, LoginItems::Status::enabled},
        {"hidden", head + "Hidden=true\n", LoginItems::Status::notRegistered},
        {"hidden with spaces", head + "Hidden = true\n", LoginItems::Status::notRegistered},
        {"not hidden", head + "Hidden=false\n", LoginItems::Status::enabled},
        {"switched off in GNOME", head + "X-GNOME-Autostart-enabled=false\n",
         LoginItems::Status::notRegistered},
        {"switched on in GNOME", head + "X-GNOME-Autostart-enabled=true\n",
         LoginItems::Status::enabled},
        {"hidden in another group", head + "[Desktop Action quit]\nHidden=true\n",
         LoginItems::Status::enabled},
        {"comment", head + "# Hidden=true\n", LoginItems::Status::enabled},
        {"empty file", "", LoginItems::Status::notRegistered},
        {"far too large", head + std::string(70 * 1024, '#'), LoginItems::Status::notRegistered},
    };
    const XdgAutostartLoginItems items = XdgAutostartLoginItems::fromEnvironment();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeEntry(c.text);
        EXPECT_EQ(items.status(), c.expected);
    }

    fs::remove(entry());
    fs::create_directory(entry());
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered) << "a directory is not an entry";
}

TEST_F(XdgAutostartTest, RegisterReplacesAHiddenEntry) {
    writeEntry("[Desktop Entry]\nType=Application\nExec=old\nHidden=true\n");
    XdgAutostartLoginItems items = XdgAutostartLoginItems::fromEnvironment();
    ASSERT_EQ(items.status(), LoginItems::Status::notRegistered);
    ASSERT_TRUE(items.registerLoginItem());
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);
    EXPECT_EQ(contentsOf(entry()).find("Hidden"), std::string::npos);
}

TEST_F(XdgAutostartTest, DirectoryThatCannotBeMadeRefusesTheChange) {
    fs::create_directories(autostartDirectory().parent_path());
    std::ofstream(autostartDirectory()) << "not a directory";
    XdgAutostartLoginItems items = XdgAutostartLoginItems::fromEnvironment();
    EXPECT_FALSE(items.registerLoginItem());
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
}

TEST_F(XdgAutostartTest, DirectoryThatCannotBeWrittenRefusesTheChange) {
    // Returns the number of the first step that went wrong, 0 when all held.
    const auto refusesWhileReadOnly = [this] {
        fs::create_directories(autostartDirectory());
        fs::permissions(autostartDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
        XdgAutostartLoginItems items = XdgAutostartLoginItems::fromEnvironment();
        if (items.registerLoginItem() || !namesIn(autostartDirectory()).empty()) {
            return 1;
        }
        fs::permissions(autostartDirectory(), fs::perms::owner_all);
        if (!items.registerLoginItem()) {
            return 2;
        }
        fs::permissions(autostartDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
        if (items.unregisterLoginItem() || items.status() != LoginItems::Status::enabled) {
            return 3;
        }
        return 0;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(refusesWhileReadOnly(), 0);
        return;
    }
    // Permission bits do not bind root, so the same steps run in a child as an unprivileged user
    // that owns the test's folder.
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(root_.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(10);
        }
        ::_exit(refusesWhileReadOnly());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged run ended abnormally";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that went wrong";
}

TEST_F(XdgAutostartTest, RelativeConfigHomeIsIgnoredForTheHomeDirectory) {
    const ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/config");
    const ScopedEnvironment home("HOME", (root_ / "home").string());
    EXPECT_EQ(XdgAutostartLoginItems::fromEnvironment().entryPath(),
              root_ / "home" / ".config" / "autostart" / "hummingtide-helper.desktop");
}

TEST_F(XdgAutostartTest, AppImageWithSpacesAndQuotesIsQuotedForTheExecKey) {
    const ScopedEnvironment appImage("APPIMAGE", "/opt/My \"Apps\"/Hummingtide Helper.AppImage");
    XdgAutostartLoginItems items = XdgAutostartLoginItems::fromEnvironment();
    ASSERT_TRUE(items.registerLoginItem());
    EXPECT_EQ(execLineOf(entry()), R"(Exec="/opt/My \\"Apps\\"/Hummingtide Helper.AppImage")");
}

TEST(DesktopEntryExecArgument, QuotesAndEscapesByTheDesktopEntryRules) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // A path with a reserved character is quoted, and ", `, $ and \ in it escaped for the quoting
    // rule, then every backslash once more for the string-value rule that readers apply first.
    const Case cases[] = {
        {"/usr/bin/hummingtide-helper", "/usr/bin/hummingtide-helper"},
        {"/opt/Hummingtide_1.0-x86+64.AppImage", "/opt/Hummingtide_1.0-x86+64.AppImage"},
        {"", R"("")"},
        {"/home/a b/helper", R"("/home/a b/helper")"},
        {"/home/a&b;c|d/helper", R"("/home/a&b;c|d/helper")"},
        {"/home/~a/(b)/*?#/<c>", R"("/home/~a/(b)/*?#/<c>")"},
        {R"(/home/"q"/helper)", R"("/home/\\"q\\"/helper")"},
        {"/home/it's/helper", R"("/home/it's/helper")"},
        {"/home/$USER/helper", R"("/home/\\$USER/helper")"},
        {"/home/`cmd`/helper", R"("/home/\\`cmd\\`/helper")"},
        {R"(/home/back\slash/helper)", R"("/home/back\\\\slash/helper")"},
        {"/home/100%/helper", R"(/home/100%%/helper)"},
        {"/home/100% sure/helper", R"("/home/100%% sure/helper")"},
        {"/home/tab\there/helper", R"("/home/tab\there/helper")"},
        {"/home/line\nbreak/helper", R"("/home/line\nbreak/helper")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(desktopEntryExecArgument(c.path), c.expected);
    }
}

}  // namespace
}  // namespace hummingtide::testing
