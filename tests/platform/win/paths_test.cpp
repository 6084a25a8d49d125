/*
 * Checks how Windows paths are mapped to host files under a system root, and the file calls built
 * on that mapping: lookup, listing, whole reads and atomic replacement. The tests put files on
 * disk with host calls, go through the Windows spelling, and look at the disk again. Replacement
 * is tested through a fault hook that is called with the stage names "write" and "rename" and can
 * fail a stage, count it, or stop the process there. The hook stays set until it is replaced, so a
 * test that sets it in its own process clears it again. Crashes are played out in forked children.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/win/files.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"

namespace fs = std::filesystem;

namespace {

// The helpers work on host paths and go around the code under test, so a mapping error cannot hide
// itself in the setup or in the check.
class Paths : public velquin::test::SystemRootTest {
protected:
    // Creates the missing folders and writes in place: an existing file is cut to the new content
    // but keeps its inode and mode. The stream is a temporary, so the file is closed before the
    // next statement runs.
    void Touch(const fs::path& p, const std::string& content = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << content;
    }
    // A file that cannot be opened reads as an empty string, so comparing with "" would not show
    // that the file exists.
    std::string Slurp(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The Skin file is on disk, so its parts take the spelling found there; parts not found keep the
// caller's spelling. Drive letters lead to drive_<letter> folders under the root, except Z:, which
// is the host's own root.
TEST_F(Paths, MapsDrivesSeparatorsDotsAndCase) {
    Touch(Root() / "drive_c/Program Files/Velquin/Skin/SkinSetting.ini");
    const fs::path c = Root() / "drive_c";
    struct Case {
        const char16_t* in;
        fs::path want;
    } cases[] = {
        {u"C:\\Program Files\\Velquin\\Skin\\SkinSetting.ini",
         c / "Program Files/Velquin/Skin/SkinSetting.ini"},
        {u"c:/program files/VELQUIN/skin/skinsetting.INI",
         c / "Program Files/Velquin/Skin/SkinSetting.ini"},
        {u"C:\\Program Files\\Velquin\\.\\Skin\\..\\Skin\\\\SkinSetting.ini",
         c / "Program Files/Velquin/Skin/SkinSetting.ini"},
        {u"C:\\..\\..\\Windows", c / "Windows"},  // ".." stops at the drive's root
        {u"C:\\program files\\velquin\\NewFolder\\new.ini",
         c / "Program Files/Velquin/NewFolder/new.ini"},  // missing tail kept as given
        {u"\\\\?\\C:\\Program Files", c / "Program Files"},
        {u"D:\\data", Root() / "drive_d/data"},
        {u"Z:\\usr\\bin", fs::path("/usr/bin")},
        {u"/usr/bin", fs::path("/usr/bin")},
        {u"Z:\\..\\..\\usr", fs::path("/usr")},
    };
    for (const auto& k : cases)
        EXPECT_EQ(win::MapPath(k.in), k.want) << win::ToUtf8(k.in);
    // A path with no drive and no leading slash is taken from the process's working directory, not
    // from a drive.
    EXPECT_EQ(win::MapPath(u"rel\\file.txt"), fs::current_path() / "rel/file.txt");
}

// Two names that differ only in case need a file system that tells them apart. An exact match
// wins; without one the answer has to be fixed, not whichever entry the folder happens to list
// first.
TEST_F(Paths, CaseVariantsOnDiskResolveTheSameWayEveryTime) {
    Touch(Root() / "drive_c/data/Aa.txt", "upper");
    Touch(Root() / "drive_c/data/aa.txt", "lower");
    EXPECT_EQ(win::MapPath(u"C:\\data\\aa.txt"), Root() / "drive_c/data/aa.txt");  // exact first
    // Neither file is spelled AA.TXT. The one expected is Aa.txt, which comes before aa.txt in
    // byte order.
    EXPECT_EQ(win::MapPath(u"C:\\data\\AA.TXT"), Root() / "drive_c/data/Aa.txt");
}

TEST_F(Paths, PartsBeyondAsciiMapByTheirExactNameOrByCase) {
    Touch(Root() / "drive_c/Donn\u00e9es/\u00c9t\u00e9.ini", "x");
    EXPECT_EQ(win::MapPath(u"C:\\Donn\u00e9es\\\u00c9t\u00e9.ini"), Root() / "drive_c/Donn\u00e9es/\u00c9t\u00e9.ini");
    // Only the ASCII letters change case here; the accented ones are given as they are on disk.
    // The doubled slash counts as one.
    EXPECT_EQ(win::MapPath(u"C:/DONN\u00e9ES//\u00c9t\u00e9.ini"), Root() / "drive_c/Donn\u00e9es/\u00c9t\u00e9.ini");
    // The folder "neu" does not exist, so the ".." after it must cancel it in the text of the
    // path, without asking the disk.
    EXPECT_EQ(win::MapPath(u"C:\\Donn\u00e9es\\.\\neu\\..\\\u00c9t\u00e9.ini"),
              Root() / "drive_c/Donn\u00e9es/\u00c9t\u00e9.ini");
}

// The root follows its variables however they change: set again, removed,
// or the environment grown around them.
TEST_F(Paths, TheRootFollowsItsVariables) {
    EXPECT_EQ(win::SystemRootPath(), Root());
    {
        // Points the root somewhere else until the end of the block; the check after the block
        // shows that the first root is back.
        velquin::test::ScopedSystemRoot other;
        EXPECT_EQ(win::SystemRootPath(), other.Path());
        win::SystemRoot();
        EXPECT_TRUE(fs::is_directory(other.Path() / "drive_c"));
    }
    EXPECT_EQ(win::SystemRootPath(), Root());
    // Adding many variables can make the C library move its environment array, so an answer
    // remembered by address would go wrong here, although the root's own variable is unchanged.
    for (int i = 0; i < 64; ++i) ::setenv(("VELQUIN_ROOT_TEST_" + std::to_string(i)).c_str(), "x", 1);
    EXPECT_EQ(win::SystemRootPath(), Root());
    for (int i = 0; i < 64; ++i) ::unsetenv(("VELQUIN_ROOT_TEST_" + std::to_string(i)).c_str());

    const std::string root = Root().string();
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied before the first change: setenv and unsetenv may invalidate what getenv returned.
    // From here on the two pointers only tell whether the variable was set.
    const std::string oldData = data ? data : "", oldHome = home ? home : "";
    ::unsetenv("VELQUIN_SYSTEM_ROOT");
    ::setenv("XDG_DATA_HOME", "/nowhere/data", 1);
    // Without VELQUIN_SYSTEM_ROOT the root is taken from XDG_DATA_HOME, and without that from
    // HOME. The folders named here need not exist for the path to be worked out.
    EXPECT_EQ(win::SystemRootPath(), fs::path("/nowhere/data/velquin/system"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/nowhere/home", 1);
    EXPECT_EQ(win::SystemRootPath(), fs::path("/nowhere/home/.local/share/velquin/system"));
    // No else is needed, since XDG_DATA_HOME was already removed above. HOME was given a new
    // value, so it has to be removed if it was not set before.
    if (data) ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    if (home) ::setenv("HOME", oldHome.c_str(), 1);
    else ::unsetenv("HOME");
    ::setenv("VELQUIN_SYSTEM_ROOT", root.c_str(), 1);
    EXPECT_EQ(win::SystemRootPath(), Root());
}

// The one-stat lookup says what MapPath and a stat of its result say, for
// every kind of thing a path can name.
TEST_F(Paths, LookUpAgreesWithMapPathAndStat) {
    Touch(Root() / "drive_c/Skin/Dark/On.png", "abc");
    fs::create_directories(Root() / "drive_c/Skin/Folder");
    fs::create_symlink(Root() / "drive_c/Skin/Dark/On.png", Root() / "drive_c/Skin/Link.png");
    // The target is never created, so the link itself is there but what it names is not; the
    // lookup must call that missing.
    fs::create_symlink(Root() / "drive_c/Skin/Gone.png", Root() / "drive_c/Skin/Dangling.png");
    // The last path uses a file as if it were a folder, which must come out as missing and not as
    // an error.
    for (const char16_t* path : {u"C:\\Skin\\Dark\\On.png", u"C:\\skin\\DARK\\on.PNG", u"C:\\Skin\\Folder",
                                 u"C:\\Skin\\Link.png", u"C:\\Skin\\Dangling.png", u"C:\\Skin\\Missing.png",
                                 u"C:\\Skin\\Folder\\..\\Dark\\On.png", u"C:\\Skin\\Dark\\On.png\\x"}) {
        SCOPED_TRACE(win::ToUtf8(path));
        const win::FileLookup found = win::LookUpFile(path);
        const fs::path mapped = win::MapPath(path);
        std::error_code ec;
        // Follows links, so Link.png counts as the file it points to. The error code overload
        // keeps the missing paths from throwing.
        const fs::file_status st = fs::status(mapped, ec);
        win::FileIdentity identity;
        EXPECT_EQ(found.path, mapped);
        EXPECT_EQ(found.exists, fs::exists(st));
        EXPECT_EQ(found.directory, fs::is_directory(st));
        EXPECT_EQ(found.regular, win::GetFileIdentity(mapped, identity));
        // An identity says something only for a regular file; for folders and missing paths it is
        // not compared.
        if (found.regular) {
            EXPECT_EQ(found.identity, identity);
        }
    }
    // A file written since is a new identity.
    const win::FileIdentity before = win::LookUpFile(u"C:\\Skin\\Dark\\On.png").identity;
    // Written in place, so the inode stays the same: the identity has to draw on more than the
    // file's number. The size also goes from 3 to 4 bytes.
    Touch(Root() / "drive_c/Skin/Dark/On.png", "abcd");
    EXPECT_NE(win::LookUpFile(u"C:\\Skin\\Dark\\On.png").identity, before);
}

TEST_F(Paths, UnmapIsTheInverseForBothShapes) {
    EXPECT_EQ(win::UnmapPath(Root() / "drive_c/Program Files/x.exe"), u"C:\\Program Files\\x.exe");
    // A drive folder itself becomes the drive's root, with its backslash; the plain "C:" would
    // mean something else in Windows. Below, a trailing slash on the host side makes no
    // difference.
    EXPECT_EQ(win::UnmapPath(Root() / "drive_c"), u"C:\\");
    EXPECT_EQ(win::UnmapPath("/opt/velquin/app"), u"Z:\\opt\\velquin\\app");
    EXPECT_EQ(win::UnmapPath(Root() / "drive_y/"), u"Y:\\");
    // Only a whole drive folder of a to y is a drive: the rest of the root is
    // a path like any other.
    for (const char* other : {"drive_cat/x", "drive_z/x", "drive_/x", "drive_C/x"}) {
        const fs::path p = Root() / other;
        // The expected value is the full host path behind Z:, with its slashes turned, so the name
        // of the odd folder stays visible in it.
        std::u16string want = u"Z:" + win::FromUtf8(p.lexically_normal().string());
        std::replace(want.begin(), want.end(), u'/', u'\\');
        EXPECT_EQ(win::UnmapPath(p), want) << other;
    }
    // The round trip has to give back the same spelling, one path through a drive folder and one
    // through the host's root.
    for (const char16_t* p : {u"C:\\Windows\\Temp\\a b.txt", u"Z:\\tmp\\x"})
        EXPECT_EQ(win::UnmapPath(win::MapPath(p)), p);
}

// Byte order would put Zed.ini before abc.ini and Alpha before beta only by chance of its capital;
// the expected lists order by letter alone. The second argument picks folders (true) or files
// (false).
TEST_F(Paths, ListingsAreSortedIgnoringCaseAndSplitFilesFromFolders) {
    for (const char* n : {"beta", "Alpha", "gamma"}) fs::create_directories(Root() / "drive_c/s" / n);
    Touch(Root() / "drive_c/s/Zed.ini");
    Touch(Root() / "drive_c/s/abc.ini");
    EXPECT_EQ(win::ListFolder(u"C:\\S", true), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    EXPECT_EQ(win::ListFolder(u"C:\\s\\", false), (std::vector<std::u16string>{u"abc.ini", u"Zed.ini"}));
    // A missing folder gives an empty list, so a caller cannot tell it from an empty folder by
    // this call.
    EXPECT_TRUE(win::ListFolder(u"C:\\missing", true).empty());
    EXPECT_TRUE(DirectoryExists(u"c:\\S\\ALPHA"));
    // A folder is not a file, even though something with that name exists.
    EXPECT_FALSE(FileExists(u"c:\\S\\ALPHA"));
    EXPECT_TRUE(FileExists(u"C:\\s\\zed.INI"));
    EXPECT_FALSE(FileExists(u"C:\\s\\none.ini"));
}

TEST_F(Paths, ReadWholeFileReportsWin32Errors) {
    // The length is given because of the zero byte in the middle; without it the string would end
    // after two bytes. The content must come back as raw bytes, with nothing decoded or dropped.
    Touch(Root() / "drive_c/a.bin", std::string("\xFF\xFE\x00x", 4));
    std::string bytes;
    EXPECT_EQ(win::ReadWholeFile(u"C:\\A.BIN", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::string("\xFF\xFE\x00x", 4));
    EXPECT_EQ(win::ReadWholeFile(u"C:\\none.bin", bytes), ERROR_FILE_NOT_FOUND);
    // The string still held the four bytes of the read before, so a failed read has to empty it.
    EXPECT_TRUE(bytes.empty());
    // The drive's root is a folder: it exists, but it cannot be read as a file, and the code
    // differs from that of a missing file.
    EXPECT_EQ(win::ReadWholeFile(u"C:\\", bytes), ERROR_ACCESS_DENIED);
}

TEST_F(Paths, AtomicReplaceWritesKeepsModeAndLeavesNoTemporary) {
    fs::path f = Root() / "drive_c/cfg.ini";
    Touch(f, "old");
    ::chmod(f.c_str(), 0640);
    // The content arrives by way of a new file that takes the old one's place, so the mode 0640
    // has to be carried over by the code; it does not stay by itself.
    EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\cfg.ini", "new content"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(f), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // One entry in the folder is cfg.ini alone, so no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.parent_path()), {}), 1);
    EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\fresh.ini", ""), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(Root() / "drive_c/fresh.ini"));
    // Missing folders are not created for a save.
    EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\no\\such\\folder.ini", "x"), ERROR_PATH_NOT_FOUND);
    ::chmod(f.c_str(), 0444);
    // A rename asks for write permission on the folder, not on the file it replaces, so the host
    // would let this through. The refusal has to come from a check of the file's own mode.
    EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\cfg.ini", "refused"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Slurp(f), "new content");
}

// Settings are saved again and again with the values they hold; such a save
// must not rewrite (or flush) the file, and anything else must.
TEST_F(Paths, AtomicReplaceOfTheSameBytesLeavesTheFileAlone) {
    fs::path f = Root() / "drive_c/cfg.ini";
    const std::string big(100000, 'b');
    int stages = 0;
    // Counts the stages and lets each go on. A full save passes two of them, "write" and "rename";
    // a skipped one passes none.
    win::SetReplaceFaultHook([&](const char*) -> DWORD {
        ++stages;
        return ERROR_SUCCESS;
    });
    // The rows cover equal content, a change that keeps the length, a longer and a shorter text,
    // and 100000 bytes where only the last one differs, so a comparison that looks at the size or
    // the start alone would fail.
    struct Case {
        std::string before, after;
        bool rewritten;
    } cases[] = {
        {"same", "same", false},
        {"", "", false},
        {big, big, false},
        {"same", "sane", true},
        {"abc", "abcd", true},
        {"abcd", "abc", true},
        {big, big.substr(0, 99999) + "c", true},
    };
    for (const Case& c : cases) {
        Touch(f, c.before);
        struct stat before {};
        ASSERT_EQ(::stat(f.c_str(), &before), 0);
        stages = 0;
        EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\cfg.ini", c.after), ERROR_SUCCESS);
        struct stat after {};
        ASSERT_EQ(::stat(f.c_str(), &after), 0);
        EXPECT_EQ(Slurp(f), c.after);
        // A rewrite puts a new file in place, made while the old one still exists, so the two
        // cannot share an inode number. An unchanged number means the file was not replaced.
        EXPECT_EQ(before.st_ino != after.st_ino, c.rewritten) << c.after.size();
        EXPECT_EQ(stages, c.rewritten ? 2 : 0) << c.after.size();
    }
    // The hook holds a reference to `stages`, so it must be gone before this test returns.
    win::SetReplaceFaultHook(nullptr);
    // Read-only stays refused, whatever the bytes.
    Touch(f, "same");
    ::chmod(f.c_str(), 0444);
    EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\cfg.ini", "same"), ERROR_ACCESS_DENIED);
}

TEST_F(Paths, FailedReplaceLeavesTheOldFileWhole) {
    fs::path f = Root() / "drive_c/cfg.ini";
    Touch(f, "precious settings");
    for (const char* stage : {"write", "rename"}) {
        // Fails just the stage being tested. The hook's error must reach the caller unchanged, and
        // the cleanup must run after either failure.
        win::SetReplaceFaultHook([stage](const char* s) {
            return std::string(s) == stage ? ERROR_DISK_FULL : ERROR_SUCCESS;
        });
        EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\cfg.ini", "half"), ERROR_DISK_FULL) << stage;
        EXPECT_EQ(Slurp(f), "precious settings") << stage;
        // cfg.ini alone: a save that fails, unlike one that is killed, removes its own temporary
        // file.
        EXPECT_EQ(std::distance(fs::directory_iterator(f.parent_path()), {}), 1) << stage;
    }
    win::SetReplaceFaultHook(nullptr);
}

TEST_F(Paths, ProcessKilledBeforeRenameLeavesTheOldFileWhole) {
    fs::path f = Root() / "drive_c/cfg.ini";
    Touch(f, "precious settings");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies between the written temporary file and the rename, like a crash.
        win::SetReplaceFaultHook([](const char* s) -> DWORD {
            // Leaves with _exit, so the child runs no destructors or exit handlers and does not
            // tear down the fixture's folder that the parent still uses.
            if (std::string(s) == "rename") ::_exit(3);
            return ERROR_SUCCESS;
        });
        win::ReplaceFileAtomically(u"C:\\cfg.ini", std::string(1 << 20, 'n'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 3 comes only from the hook. A child that finished its save would end with 0, and the
    // check of the old content would then prove nothing.
    ASSERT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Slurp(f), "precious settings");
    // The next save still succeeds beside the leftover temporary file.
    EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\cfg.ini", "saved"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(f), "saved");
}

// A save that dies between its temporary file and the rename leaves the file;
// the next save to the folder removes such leftovers, and nothing else.
TEST_F(Paths, ASaveRemovesTheTemporariesOfDeadSavesOnly) {
    const fs::path folder = Root() / "drive_c";
    Touch(folder / "cfg.ini", "precious settings");
    Touch(folder / "other.ini", "other settings");
    // Collects names containing ".tmp-", so the sets before and after a save can be compared.
    auto temporaries = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                names.insert(e.path().filename().string());
        return names;
    };
    // Runs a save of `file` in a child that stops before its rename: it dies
    // there, or waits for a byte on `resume`.
    auto saveInChild = [](const char16_t* file, int ready, int resume) {
        pid_t child = ::fork();
        // The parent returns here with the child's pid, or with -1 if fork failed. The child never
        // returns: it ends inside the hook or at the _exit below.
        if (child != 0) return child;
        // Set in the child's own copy of memory, so the parent's saves run without a hook.
        win::SetReplaceFaultHook([ready, resume](const char* s) -> DWORD {
            if (std::string(s) != "rename") return ERROR_SUCCESS;
            if (resume < 0) ::_exit(3);
            char c = 0;
            // The byte on `ready` says that the temporary file is written; the read then blocks
            // until the parent answers. The exit codes keep the cases apart: 3 for the planned
            // death, 4 for a broken pipe, 5 for a failed save, 0 for success.
            if (::write(ready, "r", 1) != 1 || ::read(resume, &c, 1) != 1) ::_exit(4);
            return ERROR_SUCCESS;
        });
        ::_exit(win::ReplaceFileAtomically(file, "written by the child") == ERROR_SUCCESS ? 0 : 5);
    };

    pid_t dead = saveInChild(u"C:\\other.ini", -1, -1);
    ASSERT_GE(dead, 0);
    int status = 0;
    ::waitpid(dead, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    const std::set<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 1u);

    int ready[2], resume[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(resume), 0);
    pid_t live = saveInChild(u"C:\\other.ini", ready[1], resume[0]);
    ASSERT_GE(live, 0);
    char c = 0;
    // Waits until the child stands before its rename. Looking at the folder any sooner could miss
    // its temporary file.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::set<std::string> liveTemp = temporaries();
    // Takes out the dead save's file, whether or not it is still there, so that only the living
    // child's is left.
    for (const auto& name : left) liveTemp.erase(name);
    ASSERT_EQ(liveTemp.size(), 1u);

    // Our own living pid in the name, but nobody writes it: left over all the same.
    const std::string reusedPid = ".cfg.ini.tmp-" + std::to_string(::getpid()) + "-77";
    Touch(folder / reusedPid, "half");
    // Each name just misses the form .<name>.tmp-<digits>-<digits>: a letter for a number, no
    // numbers, no leading dot, a third number, no name, and a plain file.
    const std::vector<std::string> others = {".cfg.ini.tmp-12-x", ".cfg.ini.tmp-", "cfg.ini.tmp-1-2",
                                             ".cfg.ini.tmp-1-2-3", ".tmp-1-2", "notes.txt"};
    for (const auto& name : others) Touch(folder / name, "keep");
    // A folder and a link whose names do fit the form: the name alone is not enough, and only
    // regular files may go.
    fs::create_directory(folder / ".folder.tmp-1-2");
    fs::create_symlink(folder / "cfg.ini", folder / ".link.tmp-1-2");

    // The save is of cfg.ini, yet the leftover of other.ini must go too: the cleanup covers the
    // folder, not just the file being saved.
    EXPECT_EQ(win::ReplaceFileAtomically(u"C:\\cfg.ini", "saved"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(folder / "cfg.ini"), "saved");
    for (const auto& name : left) EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / reusedPid));
    EXPECT_TRUE(fs::exists(folder / *liveTemp.begin())) << "a living save keeps its file";
    for (const auto& name : others) EXPECT_EQ(Slurp(folder / name), "keep") << name;
    EXPECT_TRUE(fs::is_directory(folder / ".folder.tmp-1-2"));
    EXPECT_TRUE(fs::is_symlink(folder / ".link.tmp-1-2"));

    // The living save ends as it would have.
    ASSERT_EQ(::write(resume[1], "g", 1), 1);
    ::waitpid(live, &status, 0);
    // Status 0 means that the child's rename worked, so its temporary file had outlived the
    // parent's cleanup.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Slurp(folder / "other.ini"), "written by the child");
    // The rename turned the temporary file into other.ini, so its old name is gone without any
    // cleanup.
    EXPECT_FALSE(fs::exists(folder / *liveTemp.begin()));
    for (int fd : {ready[0], ready[1], resume[0], resume[1]}) ::close(fd);
}

}  // namespace
