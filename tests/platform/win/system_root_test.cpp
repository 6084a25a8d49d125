// Who the system root and its run folder may belong to, and that nothing in
// them is opened through a link.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/private_folder.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/sync.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(FolderTrust, OnlyItsOwnerMayWriteAndOnlyRootUsesAnotherUsersFolder) {
    struct Row {
        unsigned mode, owner, caller;
        bool trusted;
    } rows[] = {
        {S_IFDIR | 0755, 0, 0, true},          {S_IFDIR | 0700, 1000, 1000, true},
        {S_IFDIR | 0755, 1000, 0, true},       {S_IFDIR | 0755, 0, 1000, false},
        {S_IFDIR | 0755, 1001, 1000, false},   {S_IFDIR | 0777, 0, 0, false},
        {S_IFDIR | 01777, 0, 0, false},        {S_IFDIR | 0775, 1000, 1000, false},
        {S_IFDIR | 0757, 1000, 1000, false},   {S_IFLNK | 0777, 0, 0, false},
        {S_IFREG | 0644, 0, 0, false},
    };
    for (const Row& r : rows) {
        const std::string why = win::FolderDistrust(r.mode, r.owner, r.caller);
        EXPECT_EQ(why.empty(), r.trusted) << std::oct << r.mode << std::dec << " of " << r.owner << " for "
                                          << r.caller << ": " << why;
    }
}

class RootTrust : public velquin::test::SystemRootTest {
protected:
    // Runs `body` in a child of the given user with VELQUIN_SYSTEM_ROOT at
    // `root`; its exit status, and what it wrote to stderr.
    template <class F>
    int InChild(uid_t uid, const fs::path& root, F body, std::string* err = nullptr) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDERR_FILENO);
            if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(90);
            ::setenv("VELQUIN_SYSTEM_ROOT", root.c_str(), 1);
            ::_exit(body());
        }
        ::close(out[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (err) *err = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A folder under the test's own, which other users may enter.
    fs::path Folder(const std::string& name, unsigned mode, uid_t owner) {
        ::chmod(Root().c_str(), 0755);
        const fs::path p = Root() / name;
        fs::create_directories(p);
        EXPECT_EQ(::chown(p.c_str(), owner, owner), 0);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }
};

constexpr uid_t kNobody = 65534;

TEST_F(RootTrust, ARootOrRunFolderThatOthersMayChangeIsRefusedWithItsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    struct Row {
        const char* name;
        unsigned rootMode;
        uid_t rootOwner;
        int runMode;  // -1: no run folder yet
        uid_t caller;
        const char* refusal;  // nullptr: the root is used
    } rows[] = {
        {"open-to-all", 0777, kNobody, -1, 0, "may write to it (mode 0777)"},
        {"sticky", 01777, 0, -1, 0, "may write to it (mode 1777)"},
        {"group", 0775, 0, -1, 0, "may write to it (mode 0775)"},
        {"open-run", 0755, 0, 0777, 0, "may write to it (mode 0777)"},
        {"roots-own", 0755, 0, -1, kNobody, "belongs to user 0"},
        {"users-own-for-root", 0755, kNobody, 0755, 0, nullptr},
        {"users-own", 0700, kNobody, -1, kNobody, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path root = Folder(r.name, r.rootMode, r.rootOwner);
        if (r.runMode >= 0) {
            fs::create_directory(root / "run");
            ASSERT_EQ(::chown((root / "run").c_str(), r.rootOwner, r.rootOwner), 0);
            ASSERT_EQ(::chmod((root / "run").c_str(), unsigned(r.runMode)), 0);
        }
        std::string err;
        const int status = InChild(r.caller, root, [] {
            HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\trust-probe");
            return m ? 0 : 1;
        }, &err);
        if (r.refusal) {
            EXPECT_EQ(status, win::kRefusedSystemFolderExit);
            EXPECT_NE(err.find("refusing the system folder " + root.string()), std::string::npos) << err;
            EXPECT_NE(err.find(r.refusal), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(root / "run" / "names.lock"));
        } else {
            EXPECT_EQ(status, 0) << err;
            EXPECT_TRUE(err.empty()) << err;
        }
    }
}

// A program with windows shows the reason too: its notice hears it once,
// also when the notice itself meets the root again.
TEST_F(RootTrust, TheRefusalNoticeHearsTheReasonOnce) {
    const fs::path root = Root() / "open";
    fs::create_directories(root);
    ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
    std::string err;
    const int status = InChild(::geteuid(), root, [] {
        win::SetSystemFolderRefusalNotice([](const std::string& text) {
            const std::string line = "notice: " + text;
            if (::write(STDERR_FILENO, line.data(), line.size()) < 0) ::_exit(3);
            win::SystemRoot();  // ends here, without a second notice
            ::_exit(4);
        });
        win::SystemRoot();
        return 0;
    }, &err);
    EXPECT_EQ(status, win::kRefusedSystemFolderExit);
    const std::size_t notice = err.find("notice: velquin: refusing the system folder " + root.string());
    EXPECT_NE(notice, std::string::npos) << err;
    EXPECT_EQ(err.find("notice:", notice + 1), std::string::npos) << err;
}

// A root made here is kept from others' writes, whatever the umask says.
TEST_F(RootTrust, FoldersMadeHereAreClosedToOthersWhateverTheUmask) {
    const fs::path root = Root() / "made" / "here";
    const int status = InChild(::geteuid(), root, [] {
        ::umask(0);
        return CreateMutexW(nullptr, FALSE, u"Global\\made-here") ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    for (const fs::path& p : {root, root / "run"}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 022, 0u) << p;
    }
}

// The root that another user made first, with links planted for root's
// programs: nothing is written through them.
TEST_F(RootTrust, AnotherUsersPreparedRootSteersNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    const fs::path root = Folder("prepared", 0777, kNobody);
    fs::create_directories(root / "run");
    ::chown((root / "run").c_str(), kNobody, kNobody);
    ::chmod((root / "run").c_str(), 0777);
    const fs::path victim = Root() / "elsewhere" / "made-by-root";
    fs::create_directories(victim.parent_path());
    fs::create_symlink(victim, root / "run" / "names.lock");
    const int status = InChild(0, root, [] { return CreateMutexW(nullptr, FALSE, u"Global\\steered") ? 0 : 1; });
    EXPECT_EQ(status, win::kRefusedSystemFolderExit);
    EXPECT_FALSE(fs::exists(victim));
}

// In a root that may be trusted, a link there (left by anything) fails the
// open instead of leading it elsewhere.
TEST_F(RootTrust, ALinkInTheRootFailsTheOpenAndLeavesItsTargetAlone) {
    const fs::path outside = Root().parent_path() / (Root().filename().string() + "-outside");
    struct Row {
        const char* link;  // under the root
        std::function<bool()> open;  // true when the open succeeded
        const char* held = "precious";  // what the file the link names holds
    } rows[] = {
        {"run/names.lock", [] { return CreateMutexW(nullptr, FALSE, u"Global\\linked") != nullptr; }},
        {"registry.db",
         [] {
             HKEY key = nullptr;
             const LSTATUS r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Linked", 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, &key, nullptr);
             if (r == ERROR_SUCCESS) RegCloseKey(key);
             return r == ERROR_SUCCESS;
         },
         ""},  // an empty database is one the store would take
        {"drive_c/Windows/System32/JQXDeviceService.exe",
         [] {
             FILE* f = _wfopen(u"C:\\Windows\\System32\\JQXDeviceService.exe", u"wb");
             if (f) std::fclose(f);
             return f != nullptr;
         }},
        {"drive_c/Data/created.ini",
         [] {
             HANDLE h = CreateFileW(u"C:\\Data\\created.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         }},
        {"drive_c/Data/read.ini",
         [] {
             std::string bytes;
             return win::ReadWholeFile(u"C:\\Data\\read.ini", bytes) == ERROR_SUCCESS;
         }},
        {"drive_c/Data/saved.ini",
         [] { return win::ReplaceFileAtomically(u"C:\\Data\\saved.ini", "steered") == ERROR_SUCCESS; }},
        {"drive_c/Data/copied.ini",
         [] {
             std::ofstream(win::MapPath(u"C:\\Data\\source.ini"), std::ios::binary) << "steered";
             return CopyFileW(u"C:\\Data\\source.ini", u"C:\\Data\\copied.ini", FALSE) != FALSE;
         }},
    };
    win::RuntimeFolder();
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link);
        const fs::path target = outside / ("target-" + std::to_string(n++));
        Write(target, r.held);
        fs::create_directories((Root() / r.link).parent_path());
        fs::create_symlink(target, Root() / r.link);
        EXPECT_FALSE(r.open());
        EXPECT_EQ(Slurp(target), r.held);
        EXPECT_TRUE(fs::is_symlink(Root() / r.link));
    }
    std::error_code ec;
    fs::remove_all(outside, ec);
}

// The names in a folder with what each file holds, to see what a run left there.
std::string Contents(const fs::path& folder) {
    std::string listed;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        listed += name + (fs::is_directory(folder / name) ? "/" : "=" + Slurp(folder / name)) + ";";
    return listed;
}

// Roots with a link above them (the machine's own: followed), in the middle
// of a path or at the file (inside the root: refused, with a line naming the
// link), and a root that is itself another user's link, for root in a
// user's root and for that user: what the file calls and the registry do,
// and what is left where the links point.
TEST_F(RootTrust, LinksAboveTheRootAreFollowedAndLinksInsideItNever) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    enum Done { Folder_ = 1, Copy = 2, Save = 4, Registry = 8, All = 15 };
    enum class Link { Above, Middle, AtFile, RootOfOther };
    struct Row {
        const char* name;
        Link link;
        uid_t caller;
        int done;          // what succeeds; -1: the root is refused
        const char* line;  // the link the "*****" line names, under the root
    } rows[] = {
        {"above, root", Link::Above, 0, All, nullptr},
        {"above, user", Link::Above, kNobody, All, nullptr},
        {"middle, root", Link::Middle, 0, Registry, "drive_c/Windows/System32"},
        {"middle, user", Link::Middle, kNobody, Registry, "drive_c/Windows/System32"},
        {"at the file, root", Link::AtFile, 0, Folder_ | Save | Registry, "drive_c/Windows/System32/JQXDeviceService.exe"},
        {"at the file, user", Link::AtFile, kNobody, Folder_ | Save | Registry, "drive_c/Windows/System32/JQXDeviceService.exe"},
        {"the root another user's link, root", Link::RootOfOther, 0, -1, nullptr},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string tag = "row" + std::to_string(n++);
        // The root belongs to the user; where the links lead belongs to the caller, who could write there.
        const fs::path home = Folder(tag, 0755, kNobody);
        const fs::path elsewhere = Folder(tag + "-elsewhere", 0755, r.caller);
        Write(elsewhere / "JQXDeviceService.exe", "precious");
        ::chown((elsewhere / "JQXDeviceService.exe").c_str(), r.caller, r.caller);
        const std::string before = Contents(elsewhere);
        fs::path root = home / "root";
        fs::path real = root;
        auto userLink = [](const fs::path& to, const fs::path& at) {
            fs::create_symlink(to, at);
            EXPECT_EQ(::lchown(at.c_str(), kNobody, kNobody), 0);
        };
        auto userFolder = [](const fs::path& p) {
            fs::create_directories(p);
            EXPECT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
            EXPECT_EQ(::chmod(p.c_str(), 0755), 0);
        };
        switch (r.link) {
            case Link::Above:
                userFolder(home / "real");
                userLink(home / "real", home / "linked");
                root = home / "linked" / "root";
                real = home / "real" / "root";
                for (const fs::path& p : {real, real / "drive_c", real / "drive_c/Windows", real / "drive_c/Windows/System32"})
                    userFolder(p);
                break;
            case Link::Middle:
                for (const fs::path& p : {root, root / "drive_c", root / "drive_c/Windows"}) userFolder(p);
                userLink(elsewhere, root / "drive_c" / "Windows" / "System32");
                break;
            case Link::AtFile:
                for (const fs::path& p : {root, root / "drive_c", root / "drive_c/Windows", root / "drive_c/Windows/System32"})
                    userFolder(p);
                userLink(elsewhere / "JQXDeviceService.exe", root / "drive_c/Windows/System32/JQXDeviceService.exe");
                break;
            case Link::RootOfOther:
                userLink(elsewhere, root);
                break;
        }
        std::string err;
        const int status = InChild(r.caller, root, [] {
            win::DebugCapture log;
            PVOID redirection = nullptr;
            Wow64DisableWow64FsRedirection(&redirection);  // as the installer writes the native folder
            int done = 0;
            if (FILE* f = _wfopen(u"C:\\source.bin", u"wb")) {
                std::fputs("steered", f);
                std::fclose(f);
            }
            if (CreateDirectoryW(u"C:\\Windows\\System32\\Sub", nullptr)) done |= Folder_;
            if (CopyFileW(u"C:\\source.bin", u"C:\\Windows\\System32\\JQXDeviceService.exe", FALSE)) done |= Copy;
            if (win::ReplaceFileAtomically(u"C:\\Windows\\System32\\saved.ini", "saved") == ERROR_SUCCESS) done |= Save;
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Linked", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) == ERROR_SUCCESS) {
                RegCloseKey(key);
                done |= Registry;
            }
            for (const std::u16string& text : log.Texts()) std::fprintf(stderr, "%s\n", win::ToUtf8(text).c_str());
            return done;
        }, &err);
        EXPECT_EQ(Contents(elsewhere), before) << "left where the link points";
        if (r.done < 0) {
            EXPECT_EQ(status, win::kRefusedSystemFolderExit) << err;
            EXPECT_NE(err.find("it is a link of user 65534"), std::string::npos) << err;
            continue;
        }
        EXPECT_EQ(status, r.done) << err;
        if (r.done & Copy) {
            EXPECT_EQ(Slurp(real / "drive_c/Windows/System32/JQXDeviceService.exe"), "steered");
        }
        if (r.line) {
            EXPECT_NE(err.find("***** Link inside the system root not followed: " + (root / r.line).string()),
                      std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err.find("*****"), std::string::npos) << err;
        }
    }
}

// What root's programs do in a user's root that the user goes on using.
int WorkInTheRoot() {
    PVOID redirection = nullptr;
    Wow64DisableWow64FsRedirection(&redirection);
    int failed = 0;
    if (!CreateMutexW(nullptr, FALSE, u"Global\\installing")) failed |= 1;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Installed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        failed |= 2;
    else
        RegCloseKey(key);
    win::CreateFolders({u"C:\\Program Files\\Velquin\\Skin", u"C:\\Windows"});
    if (!CreateDirectoryW(u"C:\\Windows\\System32", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) failed |= 4;
    HANDLE h =
        CreateFileW(u"C:\\Program Files\\Velquin\\made.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) failed |= 8;
    else CloseHandle(h);
    if (win::ReplaceFileAtomically(u"C:\\Program Files\\Velquin\\saved.ini", "saved") != ERROR_SUCCESS) failed |= 16;
    if (!CopyFileW(u"C:\\Program Files\\Velquin\\saved.ini", u"C:\\Windows\\System32\\copied.exe", FALSE))
        failed |= 32;
    return failed;
}

// A program that leaves the user it ran as in the root's "ran" file.
std::string Program(const fs::path& root) { return "#!/bin/sh\nid -u > '" + (root / "ran").string() + "'\n"; }

// Starts the program as the shell would and waits for it; 0 when it ran.
int StartAndWait(const std::u16string& file, const char16_t* parameters) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters;
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info) || !info.hProcess) return 64;
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
    return 0;
}

// Root never runs, and never keeps for itself, anything in a folder another
// user can write. What root makes in a user's root is that user's, and what
// it runs from there or from a folder of that user's is refused: the user
// could have changed it, or could change it between the check and the run.
TEST_F(RootTrust, RootRunsNothingAUserCanChangeAndWhatItMakesInTheirRootIsTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    struct Row {
        const char* what;
        std::function<int(const fs::path& root)> prepareAsOwner;  // 0 when done
        std::function<int(const fs::path& root, const fs::path& outside)> asRoot;  // 0 when done
        std::function<void(const fs::path& root)> tidyAsOwner;                    // before the owner's run
        bool refusedRun;  // root was asked to run a program and must not have
    };
    const Row rows[] = {
        {"the installed program that the done page starts, replaced by its owner",
         [](const fs::path& root) {
             const fs::path file = root / "drive_c/Program Files (x86)/Velquin Audio/VelquinApp_x32";
             Write(file, Program(root));
             fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
             return 0;
         },
         [](const fs::path&, const fs::path&) {
             const int ran =
                 StartAndWait(u"C:\\Program Files (x86)\\Velquin Audio\\VelquinApp_x32", u"-startup") == 0;
             return ran | (WorkInTheRoot() << 8);
         },
         nullptr, true},
        {"root's own private run folder, in a Temp folder of the owner's",
         [](const fs::path& root) {
             fs::create_directories(root / "drive_c/Users/User/AppData/Local/Temp");
             return 0;
         },
         [](const fs::path& root, const fs::path&) {
             const std::u16string run = win::CreatePrivateFolder(u"C:\\Users\\User\\AppData\\Local\\Temp\\", u"JQX_Setup");
             if (run.empty()) return 2;
             if (win::ReplaceFileAtomically(run + u"JQX_RestartDevice.exe", Program(root)) != ERROR_SUCCESS) return 4;
             STARTUPINFOW startup{};
             startup.cb = sizeof startup;
             PROCESS_INFORMATION process{};
             std::u16string line = u"\"" + run + u"JQX_RestartDevice.exe\" \"-E 0xE1E5 0x5105\"";
             int ran = 0;
             if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                &process)) {
                 WaitForSingleObject(process.hProcess, INFINITE);
                 CloseHandle(process.hProcess);
                 CloseHandle(process.hThread);
                 ran = 1;
             }
             return ran | (WorkInTheRoot() << 8);
         },
         nullptr, true},
        {"a save into the program's own folder, outside the root",
         [](const fs::path&) { return 0; },
         [](const fs::path&, const fs::path& outside) {
             int failed = 0;
             for (const char* name : {"AppConfig-V2.ini", "SetupLayout.ini"})
                 if (win::ReplaceFileAtomically(win::FromUtf8((outside / name).string()), "[Saved]\n") !=
                     ERROR_SUCCESS)
                     failed |= 1;
             return failed | (WorkInTheRoot() << 8);
         },
         nullptr, false},
        {"a first registry that cannot be made, links planted at its log and index",
         [](const fs::path& root) {
             Write(root / "elsewhere", "");
             fs::create_symlink(root / "elsewhere", root / "registry.db-wal");
             fs::create_symlink(root / "elsewhere", root / "registry.db-shm");
             return 0;
         },
         [](const fs::path&, const fs::path&) {
             // Refused at the links; the run ends there.
             HKEY key = nullptr;
             if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Installed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr) == ERROR_SUCCESS)
                 RegCloseKey(key);
             return 0;
         },
         [](const fs::path& root) {
             for (const char* part : {"-wal", "-shm"}) fs::remove(root / (std::string("registry.db") + part));
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::error_code ec;
        const fs::path root = Folder("users", 0755, kNobody);
        const fs::path outside = Folder("program", 0755, 0);
        std::string err;
        ASSERT_EQ(InChild(kNobody, root, [&] { return r.prepareAsOwner(root); }, &err), 0) << err;
        EXPECT_EQ(InChild(0, root, [&] { return r.asRoot(root, outside); }, &err), 0) << err;
        EXPECT_FALSE(fs::exists(root / "ran")) << "ran as user " << Slurp(root / "ran");
        if (r.refusedRun) {
            EXPECT_NE(err.find("***** Not run as root: "), std::string::npos) << err;
        }
        // Nothing in the root is root's; nothing of root's outside it is the user's.
        int seen = 0;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
            struct stat st {};
            ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kNobody) << it->path();
            ++seen;
        }
        EXPECT_GT(seen, 0);
        for (const auto& entry : fs::directory_iterator(outside, ec)) {
            struct stat st {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u) << entry.path();
        }
        // The user carries on in it: nothing refused, every step works again.
        EXPECT_EQ(InChild(kNobody, root,
                          [&] {
                              if (r.tidyAsOwner) r.tidyAsOwner(root);
                              return WorkInTheRoot();
                          },
                          &err),
                  0)
            << err;
        EXPECT_EQ(err.find("velquin"), std::string::npos) << err;
        fs::remove_all(root, ec);
        fs::remove_all(outside, ec);
    }
}

// With no variable naming it, the root is in the user's home as the user
// database gives it, never in a folder that every user may write to.
TEST_F(RootTrust, WithoutHomeTheRootIsInTheHomeOfTheUserDatabase) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing users needs root";
    constexpr uid_t kUnknown = 54321;  // a user with no entry, so no home
    for (uid_t uid : {uid_t(0), kNobody, kUnknown}) {
        SCOPED_TRACE(testing::Message() << "user " << uid);
        const passwd* entry = ::getpwuid(uid);
        const std::string expected =
            entry ? (fs::path(entry->pw_dir) / ".local/share/velquin/system").string() + "\n" : "";
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        std::string err;
        const int status = InChild(uid, Root(), [&] {
            for (const char* name : {"VELQUIN_SYSTEM_ROOT", "XDG_DATA_HOME", "HOME"}) ::unsetenv(name);
            const std::string path = win::SystemRootPath().string() + "\n";
            return ::write(out[1], path.data(), path.size()) == ssize_t(path.size()) ? 0 : 1;
        }, &err);
        ::close(out[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
        ::close(out[0]);
        EXPECT_EQ(said, expected);
        if (entry) {
            EXPECT_EQ(status, 0) << err;
        } else {
            EXPECT_EQ(status, win::kRefusedSystemFolderExit);
            EXPECT_NE(err.find("velquin: no system folder: VELQUIN_SYSTEM_ROOT, XDG_DATA_HOME and HOME are unset"),
                      std::string::npos)
                << err;
        }
    }
}

// The setup programs run what they lay out in the root: as root they work
// only in a root of root's own, and say whose the refused one is.
TEST_F(RootTrust, AsRootTheSetupProgramsRefuseAnotherUsersRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    struct Row {
        uid_t owner, caller;
        int status;
    } rows[] = {{kNobody, 0, win::kRefusedSystemFolderExit}, {0, 0, 0}, {kNobody, kNobody, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "root of " << r.owner << ", run by " << r.caller);
        std::error_code ec;
        const fs::path root = Folder("setup", 0755, r.owner);
        std::string err;
        const int status = InChild(r.caller, root,
                                   [] {
                                       win::RootUsesOnlyItsOwnSystemRoot();
                                       return win::SystemRoot().empty() ? 1 : 0;
                                   },
                                   &err);
        EXPECT_EQ(status, r.status) << err;
        if (r.status) {
            EXPECT_NE(err.find("velquin: refusing the system folder " + root.string() + ": it belongs to user 65534"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("Run the setup programs as user 65534"), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(root / "drive_c"));
        } else {
            EXPECT_TRUE(err.empty()) << err;
        }
        fs::remove_all(root, ec);
    }
}

}  // namespace
