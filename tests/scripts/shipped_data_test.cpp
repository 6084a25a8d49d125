// The build's steps for what ships from data/: what it copied into the
// program folder and data/ no longer has is taken out again where it is
// still the build's copy, named where someone changed it since
// (cmake/Unshipped.cmake); the installer's package holds the shipped
// settings, whatever a run of the program left in the program folder
// (cmake/setup_package.cmake).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using velquin::test::ReadFile;

void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class Unshipped : public velquin::test::SystemRootTest {
protected:
    fs::path Bin() const { return Root() / "bin"; }
    // One configuration's step: the files that ship now; what it said.
    std::string Drop(const std::vector<std::string>& shipped) {
        std::string call = "cmake_minimum_required(VERSION 3.25)\ninclude(" VELQUIN_SOURCE_DIR "/cmake/Unshipped.cmake)\nvelquin_drop_unshipped(\"" +
                           Bin().string() + "\" \"" + (Root() / "copied.txt").string() + "\"";
        for (const std::string& rel : shipped) call += " " + rel;
        WriteFile(Root() / "drop.cmake", call + ")\n");
        int code = -1;
        const std::string said =
            velquin::test::Capture({"sh", "-c", std::string(VELQUIN_CMAKE) + " -P " + (Root() / "drop.cmake").string() + " 2>&1"},
                                   &code);
        EXPECT_EQ(code, 0) << said;
        return said;
    }
};

TEST_F(Unshipped, AFileGoneFromDataGoesFromTheProgramFolderUnlessItWasChanged) {
    for (const char* rel : {"DeviceConfig.ini", "Language/English/Language.ini", "Language/French/Language.ini",
                            "Language/Klingon/Language.ini"})
        WriteFile(Bin() / rel, rel);
    Drop({"DeviceConfig.ini", "Language/English/Language.ini", "Language/French/Language.ini",
          "Language/Klingon/Language.ini"});
    // Someone's own edit of one of them.
    WriteFile(Bin() / "Language/Klingon/Language.ini", "mine");

    const std::string said = Drop({"DeviceConfig.ini", "Language/English/Language.ini"});
    EXPECT_FALSE(fs::exists(Bin() / "Language/French")) << "the copy and its emptied folder go";
    EXPECT_NE(said.find("Removed " + (Bin() / "Language/French/Language.ini").string()), std::string::npos) << said;
    EXPECT_EQ(ReadFile((Bin() / "Language/Klingon/Language.ini").string()), "mine");
    EXPECT_NE(said.find((Bin() / "Language/Klingon/Language.ini").string() + " is no longer shipped"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(Bin() / "DeviceConfig.ini"));
    EXPECT_TRUE(fs::exists(Bin() / "Language/English/Language.ini"));
    // Said once: the next configuration has nothing to say.
    EXPECT_EQ(Drop({"DeviceConfig.ini", "Language/English/Language.ini"}), "");
}

class SetupPackage : public velquin::test::SystemRootTest {};

TEST_F(SetupPackage, ItShipsTheShippedSettingsNotTheUsersOnes) {
    const fs::path bin = Root() / "bin", out = Root() / "setup", data = fs::path(VELQUIN_SOURCE_DIR) / "data";
    for (const char* rel : {"Velquin_Setup_x32", "DeviceConfig.ini", "VelquinSetup.ico", "Skin/Default/SkinSetting.ini",
                            "Language/German/Language.ini"})
        WriteFile(bin / rel, rel);
    for (const char* file : {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini"})
        WriteFile(bin / file, "[Language]\r\nAppLanguage=German\r\n");
    // A file of an earlier package that no longer ships goes.
    WriteFile(out / "Language/French/Language.ini", "old");
    int code = -1;
    const std::string said = velquin::test::Capture(
        {VELQUIN_CMAKE, "-DBIN=" + bin.string(), "-DDATA=" + data.string(), "-DOUT=" + out.string(), "-P",
         VELQUIN_SOURCE_DIR "/cmake/setup_package.cmake"},
        &code);
    ASSERT_EQ(code, 0) << said;
    for (const char* file : {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini"})
        EXPECT_EQ(ReadFile((out / file).string()), ReadFile((data / file).string())) << file;
    for (const char* rel : {"Velquin_Setup_x32", "DeviceConfig.ini", "VelquinSetup.ico", "Skin/Default/SkinSetting.ini",
                            "Language/German/Language.ini"})
        EXPECT_EQ(ReadFile((out / rel).string()), rel);
    EXPECT_FALSE(fs::exists(out / "Language/French"));
}

}  // namespace
