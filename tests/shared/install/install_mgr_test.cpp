/*
 * Checks what an install manager learns about the machine while it is constructed: bitness,
 * Windows version, service pack and the standard folders. A test that needs another machine writes
 * simulated system facts first and constructs the manager afterwards, since its fields are read
 * straight after construction. The overlapped way of constructing it must end in the same field
 * values once it has been finished. The version helpers are also called directly, with marker
 * values in their outputs that show what a call writes and what it leaves alone. The last test
 * lists sub-folders of a directory tree built on the host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "tests/support/system_root.h"

namespace {

using INSTALL_MGR::CInstallMgr;
using VERSIONINFO_MGR::CVersionInfoMgr;

// A test that does not call Facts() runs on the default machine, which the first test shows to be
// 64-bit Windows 10.0 without a service pack.
class InstallFacts : public velquin::test::SystemRootTest {
protected:
    void Facts(DWORD major, DWORD minor, WORD servicePack, WORD architecture) {
        win::SystemFacts f;
        f.major = major;
        f.minor = minor;
        f.servicePack = servicePack;
        f.architecture = architecture;
        // A fatal failure here returns from this helper only; the calling test goes on with the
        // facts that were there before.
        ASSERT_EQ(win::WriteSystemFacts(f), ERROR_SUCCESS);
    }
};

TEST_F(InstallFacts, SixtyFourBitWindowsGivesTheThirtyTwoBitSystemFolder) {
    CInstallMgr m;
    EXPECT_EQ(m.m_Is64BitSystem, 1);
    EXPECT_EQ(m.m_IsWow64, 1);
    EXPECT_EQ(m.GetSystemFolder(), u"C:\\Windows\\SysWOW64\\");
    EXPECT_EQ(m.GetNativeSystemFolder(), u"C:\\Windows\\System32\\");
    EXPECT_EQ(m.GetProgramFilesFolder(), u"C:\\Program Files (x86)\\");
    EXPECT_EQ(m.m_OsCode, 6);
    // Major version in the high byte, minor in the low one: 10.0 gives 0xA00.
    EXPECT_EQ(m.m_OsVersion, 0xA00);
    EXPECT_EQ(m.m_ServicePack, 0);
    // Folders the queries already end with "\" do not get a second one.
    for (const auto* f : {&m.m_ProgramFilesFolder, &m.m_CommonDocumentsFolder, &m.m_AppDataFolder,
                          &m.m_CommonAppDataFolder, &m.m_TempFolder}) {
        // Must come first: for a string of one character the index size() - 2 below would wrap
        // around.
        ASSERT_GE(f->size(), 2u);
        EXPECT_EQ(f->back(), u'\\') << win::ToUtf8(*f);
        EXPECT_NE((*f)[f->size() - 2], u'\\') << win::ToUtf8(*f);
    }
    EXPECT_TRUE(DirectoryExists(m.m_TempFolder));
}

TEST_F(InstallFacts, ThirtyTwoBitWindowsUsesSystem32Twice) {
    Facts(6, 1, 1, PROCESSOR_ARCHITECTURE_INTEL);
    CInstallMgr m;
    EXPECT_EQ(m.m_Is64BitSystem, 0);
    EXPECT_EQ(m.m_IsWow64, 0);
    EXPECT_EQ(m.GetSystemFolder(), u"C:\\Windows\\System32\\");
    EXPECT_EQ(m.GetNativeSystemFolder(), u"C:\\Windows\\System32\\");
    EXPECT_EQ(m.GetProgramFilesFolder(), u"C:\\Program Files\\");
    EXPECT_EQ(m.m_OsCode, 4);
    EXPECT_EQ(m.m_ServicePack, 1);
}

// Made with its look-ups on another thread (the first on a fresh system,
// which lays the standard folders out), the manager ends as a plain one, and
// one that goes before it was waited for leaves the layout whole.
TEST(InstallMgrOverlapped, EndsAsThePlainOneOnAFreshSystem) {
    struct Case {
        const char* what;
        bool thirtyTwoBit;
    } cases[] = {{"64-bit", false}, {"32-bit", true}};
    // Folds seven folders and five numbers into one list, so a single comparison covers them and a
    // mismatch prints the differing entry.
    const auto fields = [](const CInstallMgr& m) {
        return std::vector<std::u16string>{
            m.m_SystemFolder,          m.m_NativeSystemFolder, m.m_ProgramFilesFolder,
            m.m_CommonDocumentsFolder, m.m_AppDataFolder,      m.m_CommonAppDataFolder,
            m.m_TempFolder,            win::Format(u"%d %d %d %d %d", m.m_Is64BitSystem, m.m_IsWow64,
                                                   m.m_OsCode, m.m_OsVersion, m.m_ServicePack)};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool finish : {true, false}) {
            // A new root for each of the four passes: with folders left by an earlier pass the
            // look-ups would no longer have to lay them out.
            velquin::test::ScopedSystemRoot root;
            win::SystemFacts f;
            if (c.thirtyTwoBit) {
                f.major = 6;
                f.minor = 1;
                f.servicePack = 1;
                f.architecture = PROCESSOR_ARCHITECTURE_INTEL;
                ASSERT_EQ(win::WriteSystemFacts(f), ERROR_SUCCESS);
            }
            std::vector<std::u16string> overlapped;
            {
                CInstallMgr m{CInstallMgr::OverlappedStart{}};
                // Without this call the manager is destroyed at the end of the block with its
                // look-ups possibly still running; the check after the block then shows that the
                // layout was completed anyway.
                if (finish) {
                    m.Finish_Init();
                    overlapped = fields(m);
                    m.Finish_Init();  // once is enough
                }
            }
            EXPECT_TRUE(std::filesystem::exists(root.Path() / "special-folders"));
            if (!finish) continue;
            // Built on the same root as the overlapped one, so both see the same facts and
            // folders.
            CInstallMgr plain;
            EXPECT_EQ(overlapped, fields(plain));
            EXPECT_TRUE(DirectoryExists(plain.m_TempFolder));
        }
    }
}

TEST_F(InstallFacts, VersionTable) {
    struct Case {
        DWORD major, minor;
        int code, word;
    } cases[] = {
        {4, 0, 0, 0x400}, {4, 1, 0, -1},  {5, 0, 1, 0x500},  {5, 1, 2, 0x501}, {5, 2, 2, 0x502},
        {5, 3, -1, -1},   {6, 0, 3, 0x600}, {6, 1, 4, 0x601}, {6, 2, 5, 0x602}, {6, 3, 5, 0x603},
        {6, 4, -1, -1},   {10, 0, 6, 0xA00}, {10, 1, 6, -1},  {3, 51, -1, -1},  {11, 0, -1, -1},
    };
    for (const auto& c : cases) {
        Facts(c.major, c.minor, 0, PROCESSOR_ARCHITECTURE_AMD64);
        // 99 is no expected result, so an output that was not written fails the comparison.
        int code = 99, word = 99, sp = 99;
        ASSERT_EQ(GetWindowsVersion(&code, &word, &sp), 0);
        EXPECT_EQ(code, c.code) << c.major << "." << c.minor;
        EXPECT_EQ(word, c.word) << c.major << "." << c.minor;
        EXPECT_EQ(sp, 0);
    }
    EXPECT_EQ(GetWindowsVersion(nullptr, nullptr, nullptr), 0);
}

TEST_F(InstallFacts, UnknownArchitectureLeavesBitnessAtZero) {
    Facts(10, 0, 0, PROCESSOR_ARCHITECTURE_ARM64);
    CVersionInfoMgr v;
    // The sevens must survive: a failed query returns 1 and does not touch its outputs.
    int is64 = 7, wow = 7;
    EXPECT_EQ(v.GetSystemBitness(&is64, &wow), 1);
    EXPECT_EQ(is64, 7);
    EXPECT_EQ(wow, 7);
    CInstallMgr m;  // treated as 32-bit
    EXPECT_EQ(m.m_Is64BitSystem, 0);
    EXPECT_EQ(m.GetSystemFolder(), u"C:\\Windows\\System32\\");
}

TEST_F(InstallFacts, FileVersionOfAProgramAndOfAPlainFile) {
    char16_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    CVersionInfoMgr v;
    std::u16string version = u"unchanged";
    EXPECT_EQ(v.GetFileVersion(self, &version), 0);
    // The file asked is the running test program itself, so this text has to match the version it
    // is built with.
    EXPECT_EQ(version, u"2.1.0.5");

    ASSERT_EQ(win::ReplaceFileAtomically(u"C:\\plain.txt", "no version here"), ERROR_SUCCESS);
    version = u"unchanged";
    EXPECT_EQ(v.GetFileVersion(u"C:\\plain.txt", &version), 1);
    EXPECT_EQ(version, u"unchanged");
    EXPECT_EQ(v.GetFileVersion(u"C:\\missing.exe", &version), 1);
}

}  // namespace

namespace {

class SubFolderNamesTest : public velquin::test::SystemRootTest {};

TEST_F(SubFolderNamesTest, ListsEverySubFolderByNameAndAppends) {
    namespace fs = std::filesystem;
    fs::path base = Root() / "drive_c" / "Skins";
    for (const char* d : {"b", "A", ".hidden", "c"}) fs::create_directories(base / d);
    std::ofstream(base / "file.ini") << "x";
    std::vector<std::u16string> names{u"kept"};
    EXPECT_EQ(INSTALL_MGR::CInstallMgr::GetSubFolderNames(u"C:\\Skins", names), 0);
    // New names go behind the entry already there, sorted without regard to case ("A" before "b"),
    // and file.ini is left out.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"kept", u".hidden", u"A", u"b", u"c"}));
    // A drive's root has no "." first: its first folder is listed too.
    std::vector<std::u16string> root;
    EXPECT_EQ(INSTALL_MGR::CInstallMgr::GetSubFolderNames(u"C:\\", root), 0);
    EXPECT_EQ(root, (std::vector<std::u16string>{u"Skins"}));
    std::vector<std::u16string> none;
    EXPECT_EQ(INSTALL_MGR::CInstallMgr::GetSubFolderNames(u"C:\\Missing\\", none), 1);
    EXPECT_TRUE(none.empty());
}

}  // namespace
