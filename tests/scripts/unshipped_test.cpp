// What a build copied from data/ into the program folder and data/ no longer
// has: taken out again where it is still the build's copy, named where
// someone changed it since (cmake/Unshipped.cmake).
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

class Unshipped : public velquin::test::SystemRootTest {
protected:
    fs::path Bin() const { return Root() / "bin"; }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // One configuration's step: the files that ship now; what it said.
    std::string Drop(const std::vector<std::string>& shipped) {
        std::string call = "cmake_minimum_required(VERSION 3.25)\ninclude(" VELQUIN_SOURCE_DIR "/cmake/Unshipped.cmake)\nvelquin_drop_unshipped(\"" +
                           Bin().string() + "\" \"" + (Root() / "copied.txt").string() + "\"";
        for (const std::string& rel : shipped) call += " " + rel;
        Write(Root() / "drop.cmake", call + ")\n");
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
        Write(Bin() / rel, rel);
    Drop({"DeviceConfig.ini", "Language/English/Language.ini", "Language/French/Language.ini",
          "Language/Klingon/Language.ini"});
    // Someone's own edit of one of them.
    Write(Bin() / "Language/Klingon/Language.ini", "mine");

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

}  // namespace
