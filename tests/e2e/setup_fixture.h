// A fresh system root for the setup programs (the installer, the
// uninstaller): the installer and what ships beside it in <root>/Setup, the
// device plugged and in the machine's device tree, no device-ID list yet.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <QImage>

#include "platform/win/registry.h"
#include "platform/win/setupapi.h"
#include "tests/e2e/app_fixture.h"
#include "tests/e2e/install_run.h"

namespace velquin::test::e2e {

class SetupEndToEnd : public AppEndToEnd {
protected:
    static constexpr char16_t kDevice[] = u"USB\\VID_E1E5&PID_5105&MI_00\\1";

    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The app fixture's registry list goes: the installer writes its own.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group");
        m_Setup = CopyInstaller(Root());
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
        ASSERT_EQ(win::AddSetupDevice({kDevice, {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"}, {}, true, false}),
                  ERROR_SUCCESS);
    }

    std::filesystem::path Drive() const { return Root() / "drive_c"; }
    std::filesystem::path Target() const { return Drive() / "Program Files (x86)" / "Velquin Audio"; }

    // The entries below a folder (only its files, or every entry), relative to
    // it; the temporary folders left out, where the setup programs leave their
    // run folders as they are meant to.
    static std::set<std::string> Entries(const std::filesystem::path& folder, bool filesOnly) {
        namespace fs = std::filesystem;
        std::set<std::string> all;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string rel = it->path().lexically_relative(folder).string();
            if (rel.find("AppData/Local/Temp") != std::string::npos) continue;
            if (!filesOnly || it->is_regular_file()) all.insert(rel);
        }
        return all;
    }

    // The keys of the machine's registry, dumped one after another.
    static std::string Dump(std::initializer_list<const char16_t*> keys) {
        std::string all;
        for (const char16_t* key : keys) all += win::RegistryDump(HKEY_LOCAL_MACHINE, key);
        return all;
    }

    // Starts a setup program whose start is to fail with a box: the one window
    // it shows is that box, of the title given, and OK on it ends the
    // program. Its exit code; -2 when it did not end.
    int StartToItsBox(const fs::path& program, const std::string& errFile, const std::string& title) {
        Program run;
        EXPECT_TRUE(run.Start({program.string()}, errFile));
        std::vector<std::string> shown;
        EXPECT_TRUE(WaitFor([&] { return !(shown = VisibleWindows(run.Pid())).empty() || run.Exited(); })) << run.Err();
        EXPECT_EQ(shown.size(), 1u) << run.Err();
        if (shown.empty()) return run.WaitExit();
        EXPECT_EQ(Capture({"xdotool", "getwindowname", shown[0]}), title + "\n");
        RunToEnd({"xdotool", "windowfocus", "--sync", shown[0], "key", "Return"}, "/dev/null");
        return run.WaitExit();
    }

    // A screenshot kept in the build folder (renders/<name>.png) for a look.
    static void Keep(const QImage& screen, const std::string& name) {
        const std::filesystem::path file = std::filesystem::path(VELQUIN_BINARY_DIR) / "renders" / (name + ".png");
        std::filesystem::create_directories(file.parent_path());
        screen.save(QString::fromStdString(file.string()));
    }

    std::filesystem::path m_Setup;
};

}  // namespace velquin::test::e2e
