// SetupLayout.ini beside the program, from any bytes. The names it gives
// become folders and files the setup steps create and delete: when the
// name check passes, every path made of them stays inside its parent.
// A written key reads back.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/setup_layout/setup_layout.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f = MakeFuzzFolder();
        // The simulated machine (Program Files and the system folders) of this run.
        ::setenv("VELQUIN_SYSTEM_ROOT", (f / "system").c_str(), 1);
        std::filesystem::create_directories(f / "program");
        return f;
    }();
    return folder;
}

// True when the Windows path names something strictly inside the folder.
bool Inside(const std::u16string& path, const std::u16string& folder) {
    const std::filesystem::path p = win::MapPath(path).lexically_normal();
    const std::filesystem::path f = win::MapPath(folder).lexically_normal();
    const std::filesystem::path rel = p.lexically_relative(f);
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = Folder() / "program" / "SetupLayout.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    const std::u16string program = win::UnmapPath(Folder() / "program" / "Velquin_Setup_x32.exe");
    _APPLICATION_FOLDER_PATH layout;
    LoadSetupLayout(u"SetupLayout.ini", program, &layout);
    Check(layout.SetupLayoutFullPath == layout.SourceFolderFullPath + u"SetupLayout.ini", "layout path");
    if (Check_LayoutNames(layout).empty()) {
        Check(Inside(layout.TargetFolderFullPath, layout.ProgramFilesFolderPath), "target folder");
        Check(Inside(layout.TargetFolderFullPath + layout.AppFileName, layout.TargetFolderFullPath), "program");
        Check(Inside(layout.TargetFolderFullPath + layout.UninstallFileName, layout.TargetFolderFullPath),
              "uninstaller");
        if (!layout.SkinFolderName.empty())
            Check(Inside(layout.SkinFolderFullPath, layout.SourceFolderFullPath), "skin folder");
        for (const auto& [language, folder] : layout.MultiLanguageFolderMap)
            Check(Inside(layout.TargetFolderFullPath + u"Language\\" + language, layout.TargetFolderFullPath),
                  "language folder");
    }
    // A key that the file has takes a new value, and the file gives it back.
    if (WriteIniValue(layout.SetupLayoutFullPath, u"Language", u"AppLanguage", u"Fuzz") == SETUP_LAYOUT_WRITE_OK) {
        _APPLICATION_FOLDER_PATH again;
        LoadSetupLayout(u"SetupLayout.ini", program, &again);
        Check(again.AppLanguage == u"Fuzz", "written key");
    }
    return 0;
}
