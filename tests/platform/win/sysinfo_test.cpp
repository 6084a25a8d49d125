/*
 * Checks what the Windows layer tells a program about its system: version, processor, special
 * folders, System32 redirection, loaded modules and the program's own file name. The tests shape
 * the answers through system.ini in a temporary system root, and a query made after a change has
 * to reflect it. The first folder query in a root also lays out the standard folders, so tests
 * that write below System32 make such a query first. The redirection switch belongs to the calling
 * thread and the program's bitness is set by a call, not by the root; tests that change them put
 * them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/win/files.h"
#include "platform/win/modules.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"

namespace fs = std::filesystem;

namespace {

class SystemFacts : public velquin::test::SystemRootTest {
protected:
    // Replaces the whole file, so settings written earlier in the same test are gone, also when
    // Machine is called. The stream closes at the end of the statement, before the next query.
    void WriteIni(const std::string& text) { std::ofstream(Root() / "system.ini") << text; }
    void Machine(const char* architecture) { WriteIni(std::string("architecture=") + architecture + "\n"); }
    static std::u16string Folder(int csidl, bool create = false) {
        // The junk start value would show up if the call succeeded without writing a path. The
        // failure text holds characters that Windows names can't contain, so it can't be taken for
        // a folder.
        char16_t path[MAX_PATH] = u"garbage";
        if (!SHGetSpecialFolderPathW(nullptr, path, csidl, create)) return u"<failed>";
        return path;
    }
    static OSVERSIONINFOEXW Version() {
        OSVERSIONINFOEXW v{};
        // The size tells RtlGetVersion that the longer record is meant, which starts with the same
        // fields as the plain one. The cast relies on that.
        v.dwOSVersionInfoSize = sizeof v;
        EXPECT_EQ(RtlGetVersion(reinterpret_cast<RTL_OSVERSIONINFOW*>(&v)), STATUS_SUCCESS);
        return v;
    }
    // Writes through the Windows-shaped path and tells where the file landed.
    std::string WhereDoesSystem32WriteGo() {
        // Needs the drivers folders to be there already, since creating a file doesn't create its
        // folder; without them the answer is nowhere.
        HANDLE h = CreateFileW(u"C:\\Windows\\System32\\drivers\\probe.sys", GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "nowhere";
        CloseHandle(h);
        fs::path windows = Root() / "drive_c/Windows";
        // The handle was valid, so the file exists somewhere, and if it isn't in the real System32
        // it was redirected. The check uses host paths, which no redirection touches.
        std::string where = fs::exists(windows / "System32/drivers/probe.sys") ? "System32" : "SysWOW64";
        // Both places are cleared so that the next probe in the same test starts fresh. Removing a
        // file that isn't there is no error.
        fs::remove(windows / "System32/drivers/probe.sys");
        fs::remove(windows / "SysWOW64/drivers/probe.sys");
        return where;
    }
};

// Writes no system.ini, so the values come from the defaults. The two processor queries differ on
// purpose: one describes the machine, the other what a 32-bit program under WOW64 is shown.
TEST_F(SystemFacts, DefaultsAreACurrent64BitWindows10) {
    OSVERSIONINFOEXW v = Version();
    EXPECT_EQ(v.dwMajorVersion, 10u);
    EXPECT_EQ(v.dwMinorVersion, 0u);
    EXPECT_EQ(v.dwBuildNumber, 19045u);
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.wServicePackMajor, 0);
    EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(v.szCSDVersion[0], u'\0');

    SYSTEM_INFO native, seen;
    GetNativeSystemInfo(&native);
    GetSystemInfo(&seen);
    EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(seen.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);  // a 32-bit program
    EXPECT_GE(native.dwNumberOfProcessors, 1u);
    BOOL wow = FALSE;
    EXPECT_TRUE(IsWow64Process(nullptr, &wow));
    EXPECT_TRUE(wow);
}

TEST_F(SystemFacts, TheRootFileSetsVersionServicePackAndMachine) {
    // The second row carries a comment line, blanks around key and value and a carriage return,
    // and none of them may end up in the values. In the third row the build number comes from the
    // third part of the version. A program counts as WOW64 on x64 and arm64 machines, but not on
    // x86 or on the processor given by number.
    struct Case {
        const char* ini;
        DWORD major, minor, build;
        WORD servicePack;
        const char16_t* csd;
        WORD architecture;
        BOOL wow64;
    } cases[] = {
        {"version=6.1\nbuild=7601\nservicepack=1\narchitecture=x86\n", 6, 1, 7601, 1, u"Service Pack 1",
         PROCESSOR_ARCHITECTURE_INTEL, FALSE},
        {"# Windows 8.1\n version = 6.3 \r\nbuild=9600\n", 6, 3, 9600, 0, u"", PROCESSOR_ARCHITECTURE_AMD64,
         TRUE},
        {"version=10.0.22631\narchitecture=arm64\n", 10, 0, 22631, 0, u"", PROCESSOR_ARCHITECTURE_ARM64, TRUE},
        {"architecture=6\n", 10, 0, 19045, 0, u"", 6, FALSE},  // a foreign processor, by number
        // Unreadable values keep the defaults.
        {"version=ten\nbuild=-3\nservicepack=x\narchitecture=z80\nnoise\n", 10, 0, 19045, 0, u"",
         PROCESSOR_ARCHITECTURE_AMD64, TRUE},
    };
    for (const auto& k : cases) {
        // The same root is used for all rows, so a fact remembered from the row before would fail
        // here.
        WriteIni(k.ini);
        OSVERSIONINFOEXW v = Version();
        EXPECT_EQ(v.dwMajorVersion, k.major) << k.ini;
        EXPECT_EQ(v.dwMinorVersion, k.minor) << k.ini;
        EXPECT_EQ(v.dwBuildNumber, k.build) << k.ini;
        EXPECT_EQ(v.wServicePackMajor, k.servicePack) << k.ini;
        // The text is made from the number: servicepack=1 gives Service Pack 1, and 0 gives an
        // empty text.
        EXPECT_EQ(std::u16string(v.szCSDVersion), k.csd) << k.ini;
        SYSTEM_INFO native;
        GetNativeSystemInfo(&native);
        EXPECT_EQ(native.wProcessorArchitecture, k.architecture) << k.ini;
        // 2 is neither TRUE nor FALSE, so an output that was left alone fails the comparison.
        BOOL wow = 2;
        IsWow64Process(nullptr, &wow);
        EXPECT_EQ(wow, k.wow64) << k.ini;
    }
}

TEST_F(SystemFacts, WrittenFactsReadBack) {
    // The win:: is needed, because inside the test the bare name means the fixture.
    win::SystemFacts f;
    // These values differ from the defaults of 10.0, build 19045, no service pack and AMD64, so a
    // write that got lost can't pass as a success.
    f.major = 6;
    f.minor = 1;
    f.build = 7600;
    f.servicePack = 1;
    f.architecture = PROCESSOR_ARCHITECTURE_INTEL;
    f.user = u"alice";
    ASSERT_EQ(win::WriteSystemFacts(f), ERROR_SUCCESS);
    win::SystemFacts r = win::ReadSystemFacts();
    EXPECT_EQ(r.major, 6u);
    EXPECT_EQ(r.minor, 1u);
    EXPECT_EQ(r.build, 7600u);
    EXPECT_EQ(r.servicePack, 1);
    EXPECT_EQ(r.architecture, PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_EQ(r.user, u"alice");
}

TEST_F(SystemFacts, VersionRecordSizeIsChecked) {
    OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    EXPECT_EQ(RtlGetVersion(&plain), STATUS_SUCCESS);
    EXPECT_EQ(plain.dwMajorVersion, 10u);
    OSVERSIONINFOW bad{};
    // Fits neither the plain nor the extended record. The call must refuse it and leave the other
    // fields untouched, so the major version stays 0.
    bad.dwOSVersionInfoSize = 100;
    EXPECT_EQ(RtlGetVersion(&bad), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(bad.dwMajorVersion, 0u);
}

TEST_F(SystemFacts, SpecialFoldersAsA32BitProgramSeesThem) {
    // On a 64-bit machine both Program Files ids lead a 32-bit program to the x86 folder.
    // CSIDL_SYSTEM still names System32 there, because redirection acts when a path is opened and
    // not on the name that is reported.
    struct Case {
        int csidl;
        const char16_t* on64;
        const char16_t* on32;
    } cases[] = {
        {CSIDL_PROGRAM_FILES, u"C:\\Program Files (x86)", u"C:\\Program Files"},
        {CSIDL_PROGRAM_FILESX86, u"C:\\Program Files (x86)", u"C:\\Program Files"},
        {CSIDL_SYSTEM, u"C:\\Windows\\System32", u"C:\\Windows\\System32"},
        {CSIDL_SYSTEMX86, u"C:\\Windows\\SysWOW64", u"C:\\Windows\\System32"},
        {CSIDL_WINDOWS, u"C:\\Windows", u"C:\\Windows"},
        {CSIDL_COMMON_PROGRAMS, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
         u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, u"C:\\Users\\Public\\Desktop", u"C:\\Users\\Public\\Desktop"},
        {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents", u"C:\\Users\\Public\\Documents"},
        {CSIDL_COMMON_APPDATA, u"C:\\ProgramData", u"C:\\ProgramData"},
        {CSIDL_APPDATA, u"C:\\Users\\User\\AppData\\Roaming", u"C:\\Users\\User\\AppData\\Roaming"},
        {CSIDL_LOCAL_APPDATA, u"C:\\Users\\User\\AppData\\Local", u"C:\\Users\\User\\AppData\\Local"},
        {CSIDL_DESKTOP, u"C:\\Users\\User\\Desktop", u"C:\\Users\\User\\Desktop"},
        {CSIDL_PROGRAMS, u"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
         u"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        {CSIDL_PROFILE, u"C:\\Users\\User", u"C:\\Users\\User"},
    };
    for (const char* machine : {"x64", "x86"}) {
        Machine(machine);
        for (const auto& k : cases) {
            // The std::string makes this a comparison of text; two plain pointers would compare
            // addresses.
            const char16_t* want = std::string(machine) == "x64" ? k.on64 : k.on32;
            EXPECT_EQ(Folder(k.csidl), want) << machine << " " << k.csidl;
            char16_t path[MAX_PATH] = {};
            EXPECT_EQ(SHGetFolderPathW(nullptr, k.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
            EXPECT_EQ(std::u16string(path), want) << machine << " " << k.csidl;
            // Real folders of the root, so files can be put there.
            PVOID old = nullptr;
            // With redirection on, the check of System32 would look into SysWOW64 instead. On the
            // x86 machine there is nothing to switch off, so the call fails and the revert is
            // skipped.
            bool off = Wow64DisableWow64FsRedirection(&old);
            EXPECT_TRUE(DirectoryExists(want)) << win::ToUtf8(want);
            if (off) Wow64RevertWow64FsRedirection(old);
        }
    }
    // Filled beforehand, to show that a refused folder id empties the buffer.
    char16_t path[MAX_PATH] = u"x";
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, path), E_INVALIDARG);
    EXPECT_EQ(path[0], u'\0');
    // Asking for creation doesn't help an id that names no folder.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x7F, TRUE));
}

TEST_F(SystemFacts, AMissingFolderIsCreatedOnlyWhenAsked) {
    // This first query lays out the standard folders. It has to come before the removal, because
    // the layout isn't repeated afterwards and the missing folder then stays missing.
    EXPECT_EQ(Folder(CSIDL_COMMON_DESKTOPDIRECTORY), u"C:\\Users\\Public\\Desktop");
    fs::remove_all(Root() / "drive_c/Users/Public/Desktop");
    EXPECT_EQ(Folder(CSIDL_COMMON_DESKTOPDIRECTORY, false), u"<failed>");
    EXPECT_FALSE(fs::exists(Root() / "drive_c/Users/Public/Desktop"));
    char16_t path[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, 0, path),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Here the wish to create is a flag joined to the folder id, while SHGetSpecialFolderPathW
    // takes it as a separate argument.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_TRUE(fs::is_directory(Root() / "drive_c/Users/Public/Desktop"));
    // Removed again, so that the second way of asking has to create the folder itself.
    fs::remove_all(Root() / "drive_c/Users/Public/Desktop");
    EXPECT_EQ(Folder(CSIDL_COMMON_DESKTOPDIRECTORY, true), u"C:\\Users\\Public\\Desktop");
    EXPECT_TRUE(fs::is_directory(Root() / "drive_c/Users/Public/Desktop"));
}

// The standard folders are laid out where a case variant already stands for a
// part, under the exact name where both exist, and around what is in the way.
TEST_F(SystemFacts, StandardFoldersAreLaidOutIntoWhatAlreadyStands) {
    // Keep this list in byte order: the case with a file in the way filters it without sorting,
    // and the result is compared with a sorted list.
    const std::vector<std::string> fresh = {
        "Program Files", "Program Files (x86)", "ProgramData", "ProgramData/Microsoft",
        "ProgramData/Microsoft/Windows", "ProgramData/Microsoft/Windows/Start Menu",
        "ProgramData/Microsoft/Windows/Start Menu/Programs", "Users", "Users/Public",
        "Users/Public/Desktop", "Users/Public/Documents", "Users/User", "Users/User/AppData",
        "Users/User/AppData/Local", "Users/User/AppData/Local/Temp", "Users/User/AppData/Roaming",
        "Users/User/AppData/Roaming/Microsoft", "Users/User/AppData/Roaming/Microsoft/Windows",
        "Users/User/AppData/Roaming/Microsoft/Windows/Start Menu",
        "Users/User/AppData/Roaming/Microsoft/Windows/Start Menu/Programs", "Users/User/Desktop",
        "Users/User/Documents", "Windows", "Windows/SysWOW64", "Windows/SysWOW64/drivers",
        "Windows/System32", "Windows/System32/drivers", "Windows/Temp"};
    // The fresh layout with its first part(s) renamed.
    auto renamed = [&](std::vector<std::pair<std::string, std::string>> renames, std::vector<std::string> extra) {
        std::vector<std::string> out;
        for (std::string entry : fresh) {
            // The slash keeps a rename to whole path parts; without it, renaming Program Files
            // would also change Program Files (x86). Longer paths have to come first in the list:
            // once Windows has become WINDOWS, an entry no longer matches Windows/System32.
            for (const auto& [from, to] : renames)
                if (entry == from || entry.rfind(from + "/", 0) == 0) entry = to + entry.substr(from.size());
            out.push_back(entry);
        }
        out.insert(out.end(), extra.begin(), extra.end());
        // A change of case moves entries, for example users sorts after Windows, so the order is
        // made anew.
        std::sort(out.begin(), out.end());
        return out;
    };
    // Of programdata and ProgramDATA the second is used, since capitals sort first, and the other
    // stays beside it as an empty folder. An exact name wins over a variant: Users is used and
    // users is left alone. A file called Windows keeps the folders below it from being made, but
    // the rest are still laid out.
    struct Case {
        const char* what;
        std::vector<std::string> folders;  // under drive_c before the first query
        std::vector<std::string> files;
        std::vector<std::string> want;     // every folder under drive_c after it
    } cases[] = {
        {"fresh drive", {}, {}, renamed({}, {})},
        {"case variants", {"users", "WINDOWS/system32"}, {},
         renamed({{"Users", "users"}, {"Windows/System32", "WINDOWS/system32"}, {"Windows", "WINDOWS"}}, {})},
        {"two variants, the first by name", {"programdata", "ProgramDATA"}, {},
         renamed({{"ProgramData", "ProgramDATA"}}, {"programdata"})},
        {"the exact name beside a variant", {"users", "Users/User"}, {}, renamed({}, {"users"})},
        {"a file in the way", {}, {"Windows"},
         [&] {
             std::vector<std::string> out;
             for (const std::string& entry : fresh)
                 if (entry.rfind("Windows", 0) != 0) out.push_back(entry);
             return out;
         }()},
    };
    for (const Case& c : cases) {
        // A root of its own for each row, because the layout is made on the first query and must
        // meet just the folders and files prepared here.
        velquin::test::ScopedSystemRoot root;
        const fs::path drive = root.Path() / "drive_c";
        fs::create_directories(drive);
        for (const std::string& folder : c.folders) fs::create_directories(drive / folder);
        for (const std::string& file : c.files) std::ofstream(drive / file) << "x";
        char16_t path[MAX_PATH] = {};
        // This query sets off the layout. The folder asked for lies outside Windows, so it is
        // found even in the row where a file blocks that name.
        EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK) << c.what;
        std::vector<std::string> have;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(drive, ec))
            if (entry.is_directory()) have.push_back(entry.path().lexically_relative(drive).string());
        std::sort(have.begin(), have.end());
        EXPECT_EQ(have, c.want) << c.what;
        // The layout leaves this marker in the root, with the same text in each row, including the
        // one where part of it couldn't be made.
        std::ifstream marker(root.Path() / "special-folders");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "9 User\n") << c.what;
    }
}

TEST_F(SystemFacts, SystemWindowsAndTemporaryFolders) {
    // The user name becomes part of the per-user paths, so the temporary folder below moves to
    // Users\alice.
    WriteIni("user=alice\n");
    char16_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows\\System32");  // also under WOW64
    n = GetWindowsDirectoryW(buf, MAX_PATH);
    EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows");
    // C:\Windows has 10 characters, and the size needed counts the closing zero, which makes 11.
    // On success the returned length leaves the zero out.
    EXPECT_EQ(GetWindowsDirectoryW(buf, 5), 11u);  // too small: the size needed

    DWORD t = GetTempPathW(MAX_PATH, buf);
    // Unlike the two folders above, this path ends in a backslash.
    EXPECT_EQ(std::u16string(buf, t), u"C:\\Users\\alice\\AppData\\Local\\Temp\\");
    EXPECT_TRUE(fs::is_directory(Root() / "drive_c/Users/alice/AppData/Local/Temp"));
    // Removed, it comes back on the next query.
    fs::remove_all(Root() / "drive_c/Users/alice/AppData/Local/Temp");
    GetTempPathW(MAX_PATH, buf);
    EXPECT_TRUE(fs::is_directory(Root() / "drive_c/Users/alice/AppData/Local/Temp"));
}

TEST_F(SystemFacts, System32IsRedirectedPerThreadUntilSwitchedOff) {
    char16_t buf[MAX_PATH];
    GetSystemDirectoryW(buf, MAX_PATH);  // lays out the folders
    EXPECT_EQ(WhereDoesSystem32WriteGo(), "SysWOW64");

    PVOID old = reinterpret_cast<PVOID>(42);
    // old receives the state before the switch and has to be kept for the matching revert at the
    // end.
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
    EXPECT_EQ(WhereDoesSystem32WriteGo(), "System32");
    // Other threads keep their own redirection.
    std::string other;
    // The join comes before the result is read, so the two threads don't touch the string at the
    // same time.
    std::thread([&] { other = WhereDoesSystem32WriteGo(); }).join();
    EXPECT_EQ(other, "SysWOW64");
    // Nested pairs restore the state they found.
    PVOID inner = nullptr;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&inner));
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(inner));
    // inner had saved the off state, so its revert leaves redirection off, and only the revert
    // with old turns it on again.
    EXPECT_EQ(WhereDoesSystem32WriteGo(), "System32");
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
    EXPECT_EQ(WhereDoesSystem32WriteGo(), "SysWOW64");
}

TEST_F(SystemFacts, NoRedirectionOn32BitWindowsOrFor64BitPrograms) {
    Machine("x86");
    char16_t buf[MAX_PATH];
    // Called for its side effect: it lays out System32 and drivers, without which the probe would
    // answer nowhere.
    GetSystemDirectoryW(buf, MAX_PATH);
    EXPECT_EQ(WhereDoesSystem32WriteGo(), "System32");
    PVOID old = nullptr;
    // On a 32-bit system there is no redirection to switch off, so the call fails with an error
    // instead of passing as a no-op.
    EXPECT_FALSE(Wow64DisableWow64FsRedirection(&old));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);

    Machine("x64");
    // From here on the program counts as 64-bit on a 64-bit machine: no redirection, no WOW64, the
    // real processor, and the Program Files folder without the x86 suffix.
    win::SetProgramBitness(64);
    GetSystemDirectoryW(buf, MAX_PATH);
    EXPECT_EQ(WhereDoesSystem32WriteGo(), "System32");
    BOOL wow = TRUE;
    IsWow64Process(nullptr, &wow);
    EXPECT_FALSE(wow);
    SYSTEM_INFO seen;
    GetSystemInfo(&seen);
    EXPECT_EQ(seen.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(Folder(CSIDL_PROGRAM_FILES), u"C:\\Program Files");
    // Back to the 32-bit program that the other tests expect.
    win::SetProgramBitness(32);
}

TEST_F(SystemFacts, EntryPointsAreFoundByModuleAndName) {
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    using RtlGetVersionFn = NTSTATUS (*)(RTL_OSVERSIONINFOW*);
    auto get = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
    ASSERT_NE(get, nullptr);
    // Written after the lookup, to show that the function found by name reads the same settings as
    // a direct call.
    WriteIni("version=6.2\n");
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    EXPECT_EQ(get(reinterpret_cast<RTL_OSVERSIONINFOW*>(&v)), STATUS_SUCCESS);
    EXPECT_EQ(v.dwMinorVersion, 2u);

    // The case and the .dll ending don't matter: both spellings have to give the same handle.
    HMODULE kernel32 = GetModuleHandleW(u"KERNEL32");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), kernel32);
    EXPECT_NE(GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection"), nullptr);
    EXPECT_NE(GetProcAddress(kernel32, "Wow64RevertWow64FsRedirection"), nullptr);
    // Names are looked up per module: RtlGetVersion is found in ntdll above and must not be found
    // through kernel32.
    EXPECT_EQ(GetProcAddress(kernel32, "RtlGetVersion"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleW(u"user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleW(nullptr), win::ProgramModule());
}

TEST_F(SystemFacts, ModuleFileNameIsTheProgramInWindowsShape) {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    std::u16string want = win::UnmapPath(exe);
    // The test program lies outside the system root's drives, so its host path is shown under Z:.
    ASSERT_EQ(want.substr(0, 3), u"Z:\\");
    char16_t buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    EXPECT_EQ(std::u16string(buf, n), want);
    EXPECT_EQ(GetModuleFileNameW(win::ProgramModule(), buf, 4096), n);
    // Too short: cut, zero-terminated, the buffer's size and an error.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 6), 6u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buf), want.substr(0, 5));
    // ntdll has a handle but no file behind it, so the length is 0 and the error is that of an
    // unknown module.
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(u"ntdll"), buf, 4096), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
