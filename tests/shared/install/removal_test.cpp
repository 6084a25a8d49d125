// The uninstaller's removal operations on temporary trees of a fresh
// simulated machine: folder trees with read-only files, links and other
// products' files, links in their shared folders, and the relay start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/shell_link.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "shared/install/safe_names.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using INSTALL_MGR::CInstallMgr;
using velquin::test::SystemRootTest;

class Removal : public SystemRootTest {
protected:
    // A file (with its folders) below C:\ by its Windows-shaped path.
    static fs::path File(const std::u16string& path, const std::string& text = "x") {
        const fs::path p = win::MapPath(path);
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        // The host path is handed back so that a call can be nested, as in ReadOnly(File(...)).
        return p;
    }
    static bool There(const std::u16string& path) {
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link whose target is missing still counts
        // as there. Following it would make such a link look deleted.
        return fs::exists(fs::symlink_status(win::MapPath(path), ec));
    }
    // Every entry below a folder, relative to it.
    static std::set<std::string> Entries(const std::u16string& folder) {
        std::set<std::string> all;
        const fs::path base = win::MapPath(folder);
        // A missing folder sets ec and gives an empty set, the same as an empty folder; a test
        // that must tell them apart also asks There(). Links to folders are listed but not
        // entered, which is the iterator's default.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            all.insert(fs::relative(it->path(), base).string());
        return all;
    }
    // On the host, unlinking a file depends on the rights of its folder, not on these bits. The
    // refusal the tests expect therefore has to come from the Windows layer or the removal code.
    static void ReadOnly(const fs::path& p) { ::chmod(p.c_str(), 0444); }
    CInstallMgr mgr;
};

TEST_F(Removal, AFolderTreeOfAFileALinkOrNothing) {
    File(u"C:\\T\\one.txt");
    EXPECT_TRUE(mgr.DeleteFolderTree(u"C:\\T\\one.txt"));
    EXPECT_FALSE(There(u"C:\\T\\one.txt"));
    // A path with nothing at it and an empty path both give false, unlike a single file, which is
    // removed with true.
    EXPECT_FALSE(mgr.DeleteFolderTree(u"C:\\T\\missing\\"));
    EXPECT_FALSE(mgr.DeleteFolderTree(u""));
    // With and without the trailing backslash alike; empty folders deep down go too.
    for (const char16_t* path : {u"C:\\T\\A", u"C:\\T\\A\\"}) {
        // Built anew in each pass, because the pass before has removed the whole tree.
        File(u"C:\\T\\A\\f.txt");
        fs::create_directories(win::MapPath(u"C:\\T\\A\\B\\C\\D"));
        EXPECT_TRUE(mgr.DeleteFolderTree(path)) << win::ToUtf8(path);
        EXPECT_FALSE(There(u"C:\\T\\A")) << win::ToUtf8(path);
    }
    // A link handed in itself goes as a link: its target keeps everything.
    File(u"C:\\Other\\keep.txt");
    fs::create_directory_symlink(win::MapPath(u"C:\\Other"), win::MapPath(u"C:\\T\\ToOther"));
    // The trailing backslash matters here: on the host a link's path with a slash behind it means
    // the folder it points to, so the removal must drop it to reach the link itself.
    EXPECT_TRUE(mgr.DeleteFolderTree(u"C:\\T\\ToOther\\"));
    EXPECT_FALSE(There(u"C:\\T\\ToOther"));
    EXPECT_TRUE(There(u"C:\\Other\\keep.txt"));
    fs::create_symlink(win::MapPath(u"C:\\Other\\keep.txt"), win::MapPath(u"C:\\T\\file-link"));
    EXPECT_TRUE(mgr.DeleteFolderTree(u"C:\\T\\file-link"));
    EXPECT_FALSE(There(u"C:\\T\\file-link"));
    EXPECT_TRUE(There(u"C:\\Other\\keep.txt"));
}

TEST_F(Removal, AFolderTreeGoesWholeButAReadOnlyFileKeepsItsFoldersAndALinkIsNotFollowed) {
    File(u"C:\\P\\Ours\\a.txt");
    File(u"C:\\P\\Ours\\Sub\\b.txt");
    File(u"C:\\P\\Ours\\Sub\\Deep\\c.txt");
    // Two levels down, so that both parents have to stay: Two holds the locked file and Kept holds
    // Two. The unlocked beside.txt in Kept must still go.
    ReadOnly(File(u"C:\\P\\Ours\\Kept\\Two\\locked.txt"));
    File(u"C:\\P\\Ours\\Kept\\beside.txt");
    File(u"C:\\P\\Theirs\\their.txt");
    File(u"C:\\Elsewhere\\x\\precious.txt");
    fs::create_directory_symlink(win::MapPath(u"C:\\Elsewhere\\x"), win::MapPath(u"C:\\P\\Ours\\Sub\\junction"));
    fs::create_symlink(win::MapPath(u"C:\\P\\Theirs\\their.txt"), win::MapPath(u"C:\\P\\Ours\\file-link"));

    // True does not mean that the folder is gone: the locked file and its parents are still there
    // afterwards.
    EXPECT_TRUE(mgr.DeleteFolderTree(u"C:\\P\\Ours\\"));
    EXPECT_EQ(Entries(u"C:\\P\\Ours"), (std::set<std::string>{"Kept", "Kept/Two", "Kept/Two/locked.txt"}));
    EXPECT_TRUE(There(u"C:\\Elsewhere\\x\\precious.txt"));
    EXPECT_TRUE(There(u"C:\\P\\Theirs\\their.txt"));
}

TEST_F(Removal, NamesAreTakenOnlyWhenTheyStayInsideTheirBase) {
    using INSTALL_MGR::FirstFolderLevel;
    using INSTALL_MGR::IsFolderPathName;
    using INSTALL_MGR::LastFolderLevel;
    // A name is one or more levels joined by single backslashes. Empty levels, "." and ".." at any
    // place, a drive and a forward slash are refused, so "A\..\.." fails although it begins with a
    // plain level.
    const struct {
        const char16_t* name;
        bool folder;
    } rows[] = {
        {u"Velquin Audio", true}, {u"Vendor\\Velquin Audio", true}, {u"", false},      {u"\\Velquin", false},
        {u"Velquin\\", false},    {u"A\\\\B", false},                {u"..", false},    {u"..\\Windows", false},
        {u"A\\..\\..", false},    {u".", false},                     {u"C:\\x", false}, {u"A/B", false},
        {u"Skin\\.\\x", false},
    };
    for (const auto& row : rows) EXPECT_EQ(IsFolderPathName(row.name), row.folder) << win::ToUtf8(row.name);
    EXPECT_EQ(FirstFolderLevel(u"Vendor\\Product\\Skin"), u"Vendor");
    EXPECT_EQ(LastFolderLevel(u"Vendor\\Product\\Skin"), u"Skin");
    EXPECT_EQ(LastFolderLevel(u"Skin"), u"Skin");

    File(u"C:\\Base\\Real\\f.txt");
    // This test makes no C:\Elsewhere, so the link has to be recognised by itself and not by what
    // it leads to.
    fs::create_directory_symlink(win::MapPath(u"C:\\Elsewhere"), win::MapPath(u"C:\\Base\\Link"));
    EXPECT_TRUE(INSTALL_MGR::IsLinkFreeBelow(u"C:\\Base\\", u"Real\\f.txt"));
    // Levels that do not exist count as link-free, and the base may come with or without its
    // trailing backslash.
    EXPECT_TRUE(INSTALL_MGR::IsLinkFreeBelow(u"C:\\Base", u"Missing\\Deeper"));
    EXPECT_FALSE(INSTALL_MGR::IsLinkFreeBelow(u"C:\\Base\\", u"Link\\f.txt"));
    EXPECT_FALSE(INSTALL_MGR::IsLinkFreeBelow(u"C:\\Base\\", u"Link"));
}

TEST_F(Removal, EmptyFoldersGoUpToTheBaseAndAFolderThatHoldsSomethingStopsIt) {
    fs::create_directories(win::MapPath(u"C:\\Base\\A\\B\\C"));
    File(u"C:\\Base\\A\\other.txt");
    // C and B are empty and go; A still holds other.txt and ends the climb.
    INSTALL_MGR::RemoveEmptyFolders(u"C:\\Base", u"A\\B\\C");
    EXPECT_EQ(Entries(u"C:\\Base"), (std::set<std::string>{"A", "A/other.txt"}));
    fs::remove(win::MapPath(u"C:\\Base\\A\\other.txt"));
    // B and C are already missing now. That must not end the climb, or A would stay; the base
    // itself is never taken.
    INSTALL_MGR::RemoveEmptyFolders(u"C:\\Base", u"A\\B\\C");
    EXPECT_TRUE(Entries(u"C:\\Base").empty());
    EXPECT_TRUE(There(u"C:\\Base"));
    // Never through a link, nor for names that leave the base.
    fs::create_directories(win::MapPath(u"C:\\Elsewhere\\Empty"));
    fs::create_directory_symlink(win::MapPath(u"C:\\Elsewhere"), win::MapPath(u"C:\\Base\\Link"));
    // The link case and the ".." case aim at the same empty folder, which would be removed if
    // either name were followed.
    INSTALL_MGR::RemoveEmptyFolders(u"C:\\Base", u"Link\\Empty");
    INSTALL_MGR::RemoveEmptyFolders(u"C:\\Base", u"..\\Elsewhere\\Empty");
    EXPECT_TRUE(There(u"C:\\Elsewhere\\Empty"));
    EXPECT_TRUE(There(u"C:\\Base\\Link"));
}

class LinkRemoval : public Removal {
protected:
    static std::u16string Special(int csidl) {
        char16_t path[MAX_PATH] = {};
        // TRUE creates the folder if it is missing, so links can be put into it at once. If the
        // call fails, the zeroed buffer gives an empty path.
        SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE);
        return path;
    }
    // A link as the shell layer stores it.
    static void Link(const std::u16string& path) { File(win::ShortcutFilePath(path), "[Desktop Entry]\n"); }
    const std::u16string programs = Special(CSIDL_COMMON_PROGRAMS);
    const std::u16string desktop = Special(CSIDL_COMMON_DESKTOPDIRECTORY);
};

TEST_F(LinkRemoval, TheLinkGoesAndItsFoldersOnlyWhenNothingElseIsInThem) {
    // Two links share the Velquin folder and a third lies beside it under Vendor. Removing the
    // first leaves Velquin in place, removing the second empties it, and Vendor stays because of
    // the third.
    Link(programs + u"\\Vendor\\Velquin\\App.lnk");
    Link(programs + u"\\Vendor\\Velquin\\Uninstall.lnk");
    Link(programs + u"\\Vendor\\Other Product\\Other.lnk");
    Link(desktop + u"\\App.lnk");
    EXPECT_EQ(mgr.DeleteShortcutFile(u"", u"App.lnk", CSIDL_COMMON_DESKTOPDIRECTORY), 0);
    EXPECT_EQ(mgr.DeleteShortcutFile(u"Vendor\\Velquin", u"App.lnk", CSIDL_COMMON_PROGRAMS), 0);
    EXPECT_TRUE(There(programs + u"\\Vendor\\Velquin"));  // the second link is still in it
    EXPECT_EQ(mgr.DeleteShortcutFile(u"Vendor\\Velquin", u"Uninstall.lnk", CSIDL_COMMON_PROGRAMS), 0);
    EXPECT_FALSE(There(win::ShortcutFilePath(desktop + u"\\App.lnk")));
    EXPECT_FALSE(There(programs + u"\\Vendor\\Velquin"));
    // The first level is shared: another product's links keep it.
    EXPECT_TRUE(There(win::ShortcutFilePath(programs + u"\\Vendor\\Other Product\\Other.lnk")));
    // Without a sub-folder only the link goes; nothing left is quiet.
    Link(programs + u"\\Top.lnk");
    EXPECT_EQ(mgr.DeleteShortcutFile(u"", u"Top.lnk", CSIDL_COMMON_PROGRAMS), 0);
    EXPECT_FALSE(There(win::ShortcutFilePath(programs + u"\\Top.lnk")));
    EXPECT_TRUE(There(programs));
    // The link and its folder are gone by now, and the call still returns 0, so a repeated removal
    // does not fail.
    EXPECT_EQ(mgr.DeleteShortcutFile(u"Vendor\\Velquin", u"App.lnk", CSIDL_COMMON_PROGRAMS), 0);
}

TEST_F(LinkRemoval, NamesThatLeaveTheSpecialFolderDeleteNothing) {
    Link(programs + u"\\Keep.lnk");
    File(u"C:\\Important\\Keep.lnk");
    // The outside folder gets the link under its plain name and in its stored form, so an escape
    // shows whichever of the two names the removal tries.
    Link(u"C:\\Important\\Keep.lnk");
    fs::create_directories(win::MapPath(u"C:\\Important\\Empty"));
    fs::create_directory_symlink(win::MapPath(u"C:\\Important"), win::MapPath(programs + u"\\Linked"));
    // The rows try to get out by climbing, by a leading backslash, by ".." or a full path in the
    // link's name, and through a folder link. The empty link name must not take the folder itself.
    const struct {
        const char16_t* folder;
        const char16_t* link;
    } rows[] = {
        {u"..\\..\\..\\..\\..\\..\\Important", u"Keep.lnk"}, {u"\\Important", u"Keep.lnk"},
        {u"", u"..\\Keep.lnk"},  {u"", u""}, {u"Linked", u"Keep.lnk"}, {u"Linked\\Empty", u"Keep.lnk"},
        {u"", u"C:\\Important\\Keep.lnk"},
    };
    // Refused names return 0 as well, so the result proves nothing here; the checks on the files
    // below do.
    for (const auto& row : rows) EXPECT_EQ(mgr.DeleteShortcutFile(row.folder, row.link, CSIDL_COMMON_PROGRAMS), 0);
    EXPECT_TRUE(There(win::ShortcutFilePath(programs + u"\\Keep.lnk")));
    EXPECT_TRUE(There(u"C:\\Important\\Keep.lnk"));
    EXPECT_TRUE(There(win::ShortcutFilePath(u"C:\\Important\\Keep.lnk")));
    EXPECT_TRUE(There(u"C:\\Important\\Empty"));
    EXPECT_TRUE(There(programs + u"\\Linked"));
    // An unknown special folder: nothing is deleted relative to it.
    EXPECT_EQ(mgr.DeleteShortcutFile(u"", u"Keep.lnk", 0x7777), 0);
}

TEST_F(Removal, TheRelayIsWrittenPrivatelyAndStartedWithTheQuotedFolder) {
    std::vector<std::u16string> requests;
    // The recorder stands in the shell's place and notes file and parameters, two entries per
    // start. It refers to the local vector, so it has to be taken out before the test ends.
    win::SetShellRequestRecorder([&](const std::u16string&, const std::u16string& file, const std::u16string& p) {
        requests.push_back(file);
        requests.push_back(p);
    });
    EXPECT_EQ(mgr.ExecuteTidewipe(101, u"APP", u"C:\\Program Files (x86)\\Velquin Audio"), 0);
    EXPECT_EQ(mgr.ExecuteTidewipe(101, u"APP", u"C:\\Program Files (x86)\\Velquin Audio"), 0);  // overwritten
    win::DebugCapture log;
    EXPECT_EQ(mgr.ExecuteTidewipe(199, u"APP", u"C:\\X"), 1);
    EXPECT_TRUE(log.Contains(u"***** ExecuteTidewipe: UnpackResource ERROR! *****\n"));
    win::SetShellRequestRecorder(nullptr);
    // Two successful starts with two entries each; the call with the missing resource 199 returned
    // 1 before it reached the shell.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], mgr.GetPrivateRunFolder() + u"Tidewipe.exe");
    EXPECT_EQ(requests[1], u"\"C:\\Program Files (x86)\\Velquin Audio\"");
    EXPECT_TRUE(FileExists(requests[0]));
    // rfind from position 0 is a prefix test: the private folder lies below the temporary one.
    EXPECT_EQ(requests[0].rfind(mgr.m_TempFolder, 0), 0u);

    CInstallMgr noTemp;
    // Replaced after construction and still effective, as the folder for the run is derived from
    // this field later. A failed write gives 2, a missing resource 1.
    noTemp.m_TempFolder = u"C:\\No\\Such\\Temp\\";
    win::DebugCapture failed;
    EXPECT_EQ(noTemp.ExecuteTidewipe(101, u"APP", u"C:\\X"), 2);
    EXPECT_TRUE(failed.Contains(u"***** ExecuteTidewipe: WriteResourceToFile ERROR! *****\n"));
}

}  // namespace
