// Runs the real installer window in a system root, as a user would: a copy
// of the installer and what ships beside it in <root>/Setup, started on the
// current display (DISPLAY, QT_QPA_PLATFORM=xcb, VELQUIN_DEVICE=sim and
// VELQUIN_SYSTEM_ROOT set by the caller), Install clicked, the done page
// waited for. For tests that need an installed product.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/shipped_files.h"

namespace velquin::test::e2e {

namespace install_run {

namespace fs = std::filesystem;

inline const std::string kProgramDir = VELQUIN_PROGRAM_DIR;
inline const std::string kInstallDoneOk = "##### Install done (ret = 0x0) #####";

// The middle of a control of the installer's skin in its window's client
// area: the last four fields of its entry are its place, on a page (50
// pixels down, Notebook_Install's top) or on the window.
inline std::pair<int, int> Middle(const fs::path& setupFolder, const std::string& section, const std::string& name,
                                  bool onPage) {
    const std::string entry = SectionValue(setupFolder / "Skin" / "Default" / "SkinSetting.ini", section, name);
    std::vector<int> numbers;
    std::size_t at = 0;
    while (at <= entry.size()) {
        const std::size_t comma = entry.find(',', at);
        numbers.push_back(std::atoi(entry.substr(at, comma == std::string::npos ? std::string::npos : comma - at).c_str()));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (numbers.size() < 4) return {-1, -1};
    const std::size_t n = numbers.size();
    return {numbers[n - 4] + numbers[n - 2] / 2, numbers[n - 3] + numbers[n - 1] / 2 + (onPage ? 50 : 0)};
}

inline std::pair<int, int> InstallButton(const fs::path& f) { return Middle(f, "Install", "Image_Install_Button", true); }
inline std::pair<int, int> RebootYesButton(const fs::path& f) {
    return Middle(f, "Install", "Image_RebootYes_Button", true);
}
inline std::pair<int, int> RebootNoButton(const fs::path& f) {
    return Middle(f, "Install", "Image_RebootNo_Button", true);
}
inline std::pair<int, int> CloseButton(const fs::path& f) { return Middle(f, "Install", "Image_Close_Button", false); }
// The notice's OK button, in the notice's window.
inline std::pair<int, int> NoticeOkButton(const fs::path& f) {
    return Middle(f, "Install_InformationDlg", "Image_InfoOk_Button", false);
}

inline std::pair<int, int> WindowOrigin(const std::string& window) {
    const std::string shell = Capture({"xdotool", "getwindowgeometry", "--shell", window});
    auto value = [&](const std::string& key) {
        const std::size_t at = shell.find("\n" + key + "=");
        return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 2);
    };
    return {value("X"), value("Y")};
}

inline void ClickIn(const std::string& window, std::pair<int, int> point) {
    const auto [x, y] = WindowOrigin(window);
    RunToEnd({"xdotool", "mousemove", std::to_string(x + point.first), std::to_string(y + point.second), "click",
              "1"},
             "/dev/null");
}

// The program's windows that are shown now, in xdotool's order.
inline std::vector<std::string> ShownWindows(pid_t pid) {
    std::vector<std::string> ids;
    const std::string all = Capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\n', at);
        if (end > at) ids.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return ids;
}

}  // namespace install_run

// The installer and the files that ship beside it, copied once into
// <root>/Setup; its path.
inline std::filesystem::path CopyInstaller(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const fs::path setup = root / "Setup";
    if (fs::exists(setup / "Velquin_Setup_x32")) return setup;
    velquin::test::LinkShippedPrograms(setup, {"Velquin_Setup_x32"});
    velquin::test::CopyShipped(setup, {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini",
                                       "DeviceConfig.ini", "DeviceActive.ico", "DeviceUnactive.ico", "VelquinSetup.ico",
                                       "VelquinUninstall.ico", "VelquinApp.ico", "Skin", "Language"});
    return setup;
}

// Starts the installer, waits for its window (its X id in window) and starts
// nothing else; false when it did not show.
inline bool StartInstaller(const std::filesystem::path& root, Program& setup, std::string& window) {
    const std::filesystem::path folder = CopyInstaller(root);
    if (!setup.Start({(folder / "Velquin_Setup_x32").string()}, (root / "setup.err").string())) return false;
    window = Capture({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(setup.Pid())});
    window = window.substr(0, window.find('\n'));
    return !window.empty() && WaitFor([&] { return install_run::WindowOrigin(window).first >= 0; });
}

// The installer started, Install clicked and the done page reached after a
// successful run: the installer keeps showing its done page.
inline bool RunInstallerToDonePage(const std::filesystem::path& root, Program& setup, std::string& window) {
    if (!StartInstaller(root, setup, window)) return false;
    // The first page is up once the window answers the pointer.
    const auto install = install_run::InstallButton(CopyInstaller(root));
    install_run::ClickIn(window, install);
    if (!setup.WaitForCount("@@@@@ Install progress = 0 @@@@@", 1, 10000)) {
        // A click that came before the window took input: once more.
        install_run::ClickIn(window, install);
    }
    return setup.WaitForCount(install_run::kInstallDoneOk, 1, 60000);
}

// The answers the done page takes: Yes (a restart, recorded), No (the
// installed application started with "-startup" when the layout allows it)
// or its close button (neither).
enum class DoneAnswer { Restart, StartApp, Close };

// The done page answered; the installer's exit code, -2 when it did not end.
inline int AnswerDonePage(const std::filesystem::path& root, Program& setup, const std::string& window,
                          DoneAnswer answer) {
    const std::filesystem::path folder = CopyInstaller(root);
    install_run::ClickIn(window, answer == DoneAnswer::Restart    ? install_run::RebootYesButton(folder)
                                 : answer == DoneAnswer::StartApp ? install_run::RebootNoButton(folder)
                                                                  : install_run::CloseButton(folder));
    return setup.WaitExit(20000);
}

}  // namespace velquin::test::e2e
