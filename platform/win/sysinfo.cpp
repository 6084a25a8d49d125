// Version, processor and special-folder facts of the simulated Windows.
#include "platform/win/sysinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/win/file_detail.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// Answers queries about the simulated Windows from a small text file of facts in the system root.
// Each query reads the facts anew through ReadSystemFacts, which parses the file again only when
// its stat data changed, and derives its answer from them and from the program's bitness. Folder
// queries first have EnsureStandardFolders lay out the standard tree, then name folders with
// FolderOf. The bitness is shared by the process and the redirection switch belongs to one thread,
// while the remembered facts and the set of laid-out roots each sit behind a mutex.
std::atomic<int> g_programBits{32};
// Per thread, so switching redirection off on one thread leaves path lookups on the others
// redirected.
thread_local bool t_redirectionOff = false;

std::string Trim(std::string s) {
    // The carriage return counts as blank, so a file with CRLF line ends parses the same. If a
    // first non-blank exists then so does a last one, so testing b alone is enough.
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::optional<DWORD> Number(const std::string& text) {
    auto v = ParseInteger(FromUtf8(text));
    // The range is checked before the cast, as 4294967296 would otherwise wrap to 0 and pass for a
    // valid value.
    if (!v || *v < 0 || *v > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<DWORD>(*v);
}

// Names are tried first, then a plain number: "x64" and "9" both give
// PROCESSOR_ARCHITECTURE_AMD64. WriteSystemFacts writes the number, so reading its output back
// depends on the second form.
std::optional<WORD> Architecture(const std::string& text) {
    std::u16string t = ToLowerAscii(FromUtf8(text));
    if (t == u"x86" || t == u"intel") return PROCESSOR_ARCHITECTURE_INTEL;
    if (t == u"x64" || t == u"amd64") return PROCESSOR_ARCHITECTURE_AMD64;
    if (t == u"arm64") return PROCESSOR_ARCHITECTURE_ARM64;
    if (t == u"arm") return PROCESSOR_ARCHITECTURE_ARM;
    auto n = Number(text);
    if (n && *n <= 0xFFFF) return static_cast<WORD>(*n);
    return std::nullopt;
}

bool Is64BitMachine(const SystemFacts& f) {
    return f.architecture == PROCESSOR_ARCHITECTURE_AMD64 || f.architecture == PROCESSOR_ARCHITECTURE_ARM64;
}

bool UnderWow64(const SystemFacts& f) { return Is64BitMachine(f) && ProgramBitness() == 32; }

// Turns redirection off for the guard's life on this thread, so that the
// folder code names the folders it means.
class NoRedirection {
public:
    // The old state is kept rather than assumed to be on, so guards can nest and a thread that had
    // already switched redirection off stays that way afterwards.
    NoRedirection() : m_Old(t_redirectionOff) { t_redirectionOff = true; }
    ~NoRedirection() { t_redirectionOff = m_Old; }
    NoRedirection(const NoRedirection&) = delete;
    NoRedirection& operator=(const NoRedirection&) = delete;

private:
    bool m_Old;
};

// Adds exactly one backslash, so the base must not already end in one.
std::u16string Join(std::u16string base, std::u16string_view tail) {
    base.push_back(u'\\');
    base.append(tail);
    return base;
}

std::u16string ProfileFolder(const SystemFacts& f) { return Join(u"C:\\Users", f.user); }
std::u16string AppDataFolder(const SystemFacts& f) { return Join(ProfileFolder(f), u"AppData\\Roaming"); }
std::u16string LocalAppDataFolder(const SystemFacts& f) { return Join(ProfileFolder(f), u"AppData\\Local"); }
std::u16string TempFolder(const SystemFacts& f) { return Join(LocalAppDataFolder(f), u"Temp"); }

// The folder of a shell id as this program sees it; empty for an unknown id.
std::u16string FolderOf(int csidl, const SystemFacts& f) {
    // Two different questions: wow depends on this program's bitness as well as the machine,
    // machine64 on the machine alone.
    bool wow = UnderWow64(f);
    bool machine64 = Is64BitMachine(f);
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return Join(ProfileFolder(f), u"Desktop");
        case CSIDL_PERSONAL: return Join(ProfileFolder(f), u"Documents");
        case CSIDL_STARTMENU: return Join(AppDataFolder(f), u"Microsoft\\Windows\\Start Menu");
        case CSIDL_PROGRAMS: return Join(AppDataFolder(f), u"Microsoft\\Windows\\Start Menu\\Programs");
        case CSIDL_COMMON_STARTMENU: return u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
        case CSIDL_COMMON_PROGRAMS: return u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
        case CSIDL_COMMON_DESKTOPDIRECTORY: return u"C:\\Users\\Public\\Desktop";
        case CSIDL_COMMON_DOCUMENTS: return u"C:\\Users\\Public\\Documents";
        case CSIDL_APPDATA: return AppDataFolder(f);
        case CSIDL_LOCAL_APPDATA: return LocalAppDataFolder(f);
        case CSIDL_COMMON_APPDATA: return u"C:\\ProgramData";
        case CSIDL_WINDOWS: return u"C:\\Windows";
        // The same text for 32-bit and 64-bit programs; under WOW64 it is the redirection of
        // paths, not this name, that leads to SysWOW64.
        case CSIDL_SYSTEM: return u"C:\\Windows\\System32";
        case CSIDL_SYSTEMX86: return machine64 ? u"C:\\Windows\\SysWOW64" : u"C:\\Windows\\System32";
        // Follows the program: on an x64 machine a 32-bit program gets the (x86) folder and a
        // 64-bit one the plain folder. The next id gives the (x86) folder to both.
        case CSIDL_PROGRAM_FILES: return wow ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
        case CSIDL_PROGRAM_FILESX86: return machine64 ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
        case CSIDL_PROFILE: return ProfileFolder(f);
        default: return {};
    }
}

void CreateFolder(std::u16string_view windowsPath) { MakeFoldersInRoot(MapPath(windowsPath)); }

// Writes the whole file in place; a link there is not followed, and a file
// that may only be read is left as it is.
bool WriteMarker(const fs::path& file, const std::string& bytes) {
    struct stat st {};
    // lstat reports a link as itself, so a link fails the regular-file test here. A file that does
    // not exist skips both tests and is created below.
    if (::lstat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || IsReadOnlyMode(st.st_mode))) return false;
    const int fd = OpenInRoot(file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close stands first in the condition so that the descriptor is released even after a short
    // write; a failure of either makes the marker count as not written.
    return ::close(fd) == 0 && whole;
}

// Lays out the standard folders once per root, machine kind and user, as an
// installed Windows has them; the marker file remembers for which, and the
// process remembers what it found or wrote there (nothing removes the marker).
void EnsureStandardFolders(const SystemFacts& f) {
    // With redirection on, the System32 entries below would land in SysWOW64 and System32 itself
    // would not be made.
    NoRedirection guard;
    fs::path marker = SystemRoot() / "special-folders";
    // For example "9 User" and a newline. Only facts that change the folder list belong here; a
    // new Windows version does not lay the folders out again.
    std::string want = std::to_string(f.architecture) + " " + ToUtf8(f.user) + "\n";
    static std::mutex lock;
    static auto* laidOut = new std::unordered_set<std::string>;  // never destroyed: asked during exit
    // A path cannot contain a NUL, so the root and the wanted text cannot run together into the
    // key of another pair.
    const std::string key = marker.native() + '\0' + want;
    {
        // The lock covers only the lookup, not the disk work. Two threads may both get past it and
        // lay out the same folders; the second insert then changes nothing.
        std::lock_guard<std::mutex> g(lock);
        if (laidOut->count(key)) return;
    }
    auto remember = [&] {
        std::lock_guard<std::mutex> g(lock);
        laidOut->insert(key);
    };
    {
        std::ifstream in(marker);
        // A missing marker reads as empty text, which cannot equal the wanted text because that
        // ends in a newline.
        std::string have((std::istreambuf_iterator<char>(in)), {});
        if (have == want) {
            remember();
            return;
        }
    }
    // None of these ids depends on the program's bitness, so 32-bit and 64-bit programs can share
    // one marker. CSIDL_PROGRAM_FILES does depend on it, which is why plain "C:\Program Files" is
    // added by name below.
    static const int ids[] = {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_PROGRAMS,
                              CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY,
                              CSIDL_COMMON_DOCUMENTS, CSIDL_LOCAL_APPDATA, CSIDL_SYSTEM,
                              CSIDL_SYSTEMX86, CSIDL_PROGRAM_FILESX86};
    std::vector<std::u16string> folders;
    for (int id : ids) folders.push_back(FolderOf(id, f));
    // Both system folders hold a drivers folder on an installed Windows.
    folders.push_back(Join(FolderOf(CSIDL_SYSTEM, f), u"drivers"));
    // On a 32-bit machine both system ids name System32, so the list then holds that folder and
    // its drivers folder twice.
    folders.push_back(Join(FolderOf(CSIDL_SYSTEMX86, f), u"drivers"));
    folders.push_back(u"C:\\Program Files");
    folders.push_back(u"C:\\Windows\\Temp");
    folders.push_back(TempFolder(f));
    CreateFolders(folders);
    // A marker that a crash lost or cut short only lays the folders out again,
    // so it is written in place, without a temporary file and a rename.
    if (WriteMarker(marker, want)) remember();
}

bool FolderExists(std::u16string_view windowsPath) {
    // The error_code form does not throw on a file-system error; a folder that cannot be examined
    // counts as missing.
    std::error_code ec;
    return fs::is_directory(MapPath(windowsPath), ec);
}

// The shared part of the two shell calls: the folder's text, or an error.
DWORD SpecialFolder(int csidl, bool create, std::u16string& folder) {
    SystemFacts f = ReadSystemFacts();
    folder = FolderOf(csidl, f);
    // An unknown id is turned away before anything is created on disk.
    if (folder.empty()) return ERROR_INVALID_PARAMETER;
    // Must come before the existence test, or the first query in a new root would report standard
    // folders as missing.
    EnsureStandardFolders(f);
    NoRedirection guard;
    if (!FolderExists(folder)) {
        if (!create) {
            folder.clear();
            return ERROR_FILE_NOT_FOUND;
        }
        CreateFolder(folder);
        // CreateFolder returns nothing, so looking again is the only way to learn whether it
        // worked.
        if (!FolderExists(folder)) {
            folder.clear();
            return ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_SUCCESS;
}

void CopyOut(const std::u16string& text, char16_t* path) {
    if (!path) return;
    // Longer text is cut so that the terminator still fits: at most 259 characters and the NUL in
    // a buffer of 260.
    std::size_t n = std::min<std::size_t>(text.size(), MAX_PATH - 1);
    std::copy_n(text.begin(), n, path);
    path[n] = u'\0';
}

}  // namespace

namespace {

// The facts of one file as it was, so that an unchanged file is not parsed
// again: the audio searches ask for the Windows version on every poll.
struct FactsMemo {
    // Guards the fields below, which are replaced together so that the stamp and the facts belong
    // to one reading.
    std::mutex lock;
    std::string path;
    struct stat st {};
    SystemFacts facts;
    bool held = false;
};

// The inode shows a file swapped in by a rename. The change time shows an edit whose modification
// time was set back, since a program can set the latter but not the former directly.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

SystemFacts ParseSystemFacts(const std::filesystem::path& file);

}  // namespace

SystemFacts ReadSystemFacts() {
    // As text: a path made per call costs more than the stat.
    const std::string file = SystemRoot().native() + "/system.ini";
    struct stat st {};
    // Without the file the defaults are returned and the memo stays as it was.
    if (::stat(file.c_str(), &st) != 0) return SystemFacts{};
    static FactsMemo* memo = new FactsMemo;  // never destroyed: read during exit
    {
        std::lock_guard<std::mutex> g(memo->lock);
        // The facts are copied out while the lock is still held, so another thread cannot replace
        // them halfway through.
        if (memo->held && memo->path == file && SameFile(memo->st, st)) return memo->facts;
    }
    // Parsed after the stat, outside the lock. If the file changes in between, the memo pairs an
    // old stamp with newer facts, and the next call sees a different stamp and parses again.
    SystemFacts facts = ParseSystemFacts(file);
    // A file changed within the last seconds may change again within the
    // same time stamp: only one older than that is taken as it is.
    if (st.st_ctim.tv_sec + 2 < ::time(nullptr)) {
        // With a change time of second 100 this is reached from second 103 on; until then each
        // call parses the file.
        std::lock_guard<std::mutex> g(memo->lock);
        memo->path = file;
        memo->st = st;
        memo->facts = facts;
        memo->held = true;
    }
    return facts;
}

namespace {

// Starts from the defaults and overwrites what it can read: lines without "=", unknown keys and
// malformed values are passed over, and the last valid line for a key wins.
SystemFacts ParseSystemFacts(const std::filesystem::path& file) {
    SystemFacts facts;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "version") {
            // "10.0.22631" splits into major 10, rest "0.22631", minor 0 and build 22631. A bare
            // "6" has no dot, so the rest becomes "0" and the version 6.0.
            std::size_t dot = value.find('.');
            auto major = Number(value.substr(0, dot));
            std::string rest = dot == std::string::npos ? "0" : value.substr(dot + 1);
            std::size_t dot2 = rest.find('.');
            auto minor = Number(rest.substr(0, dot2));
            // Taken as a pair or not at all, so a half-readable version cannot mix a new major
            // with the default minor.
            if (major && minor) {
                facts.major = *major;
                facts.minor = *minor;
            }
            if (dot2 != std::string::npos)
                if (auto build = Number(rest.substr(dot2 + 1))) facts.build = *build;
        } else if (key == "build") {
            if (auto v = Number(value)) facts.build = *v;
        } else if (key == "servicepack") {
            // Checked against 16 bits before narrowing; 65536 would otherwise become 0.
            if (auto v = Number(value); v && *v <= 0xFFFF) facts.servicePack = static_cast<WORD>(*v);
        } else if (key == "architecture") {
            if (auto v = Architecture(value)) facts.architecture = *v;
        } else if (key == "user") {
            // The name becomes one component of C:\Users\<user>, so a value with a separator or
            // colon is refused and the earlier name kept.
            if (!value.empty() && value.find_first_of("\\/:") == std::string::npos) facts.user = FromUtf8(value);
        }
    }
    return facts;
}

}  // namespace

DWORD WriteSystemFacts(const SystemFacts& f) {
    // Uses the keys that ParseSystemFacts knows, so a key added to one must be added to the other.
    std::string text = "version=" + std::to_string(f.major) + "." + std::to_string(f.minor) + "\n" +
                       "build=" + std::to_string(f.build) + "\n" +
                       "servicepack=" + std::to_string(f.servicePack) + "\n" +
                       "architecture=" + std::to_string(f.architecture) + "\n" +
                       "user=" + ToUtf8(f.user) + "\n";
    NoRedirection guard;
    return ReplaceFileAtomically(UnmapPath(SystemRoot() / "system.ini"), text);
}

void SetProgramBitness(int bits) { g_programBits = bits == 64 ? 64 : 32; }
int ProgramBitness() { return g_programBits; }

bool System32IsRedirected() {
    // The cheap tests come first: system.ini is consulted only for a 32-bit program whose thread
    // has redirection on.
    if (t_redirectionOff || ProgramBitness() != 32) return false;
    return Is64BitMachine(ReadSystemFacts());
}

}  // namespace win

NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info) {
    // The caller's size field is the only sign of which record it passed, and so of how much may
    // be written: 276 bytes or 284.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)))
        return STATUS_INVALID_PARAMETER;
    win::SystemFacts f = win::ReadSystemFacts();
    info->dwMajorVersion = f.major;
    info->dwMinorVersion = f.minor;
    info->dwBuildNumber = f.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // Clearing the whole field also supplies the terminator, as the copy below writes none. The
    // longest text, "Service Pack 65535", takes 18 of the 128 characters.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    if (f.servicePack > 0) {
        std::u16string csd = win::Format(u"Service Pack %u", static_cast<unsigned>(f.servicePack));
        std::copy(csd.begin(), csd.end(), info->szCSDVersion);
    }
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
        // The extended record begins with the same fields as the short one, and the size test
        // above has shown that the caller's buffer has room for the rest.
        auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
        ex->wServicePackMajor = f.servicePack;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x100;  // VER_SUITE_SINGLEUSERTS, as a desktop Windows reports
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return STATUS_SUCCESS;
}

namespace {

void FillSystemInfo(SYSTEM_INFO* info, WORD architecture, bool wow) {
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = architecture;
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<void*>(0x10000);
    info->lpMaximumApplicationAddress =
        reinterpret_cast<void*>(wow ? std::uintptr_t{0x7FFEFFFF} : std::uintptr_t{0x7FFFFFFEFFFF});
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; one processor is reported then, so callers that divide by the
    // count do not meet zero.
    info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
    // One bit per processor: 4 give (1 << 4) - 1 = 15. From 32 on, the low 32 bits are all set
    // without shifting, since shifting a 32-bit type by its full width is undefined.
    info->dwActiveProcessorMask =
        info->dwNumberOfProcessors >= 32 ? DWORD_PTR{0xFFFFFFFF} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
    info->dwProcessorType = architecture == PROCESSOR_ARCHITECTURE_AMD64 ? 8664 : 586;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

}  // namespace

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    win::SystemFacts f = win::ReadSystemFacts();
    // Passes the machine's own architecture and no WOW64 view, whatever the program's bitness.
    FillSystemInfo(info, f.architecture, false);
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    win::SystemFacts f = win::ReadSystemFacts();
    bool wow = win::UnderWow64(f);
    FillSystemInfo(info, wow ? PROCESSOR_ARCHITECTURE_INTEL : f.architecture, wow);
}

BOOL IsWow64Process(HANDLE, BOOL* wow64) {
    if (!wow64) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wow64 = win::UnderWow64(win::ReadSystemFacts()) ? TRUE : FALSE;
    return TRUE;
}

// The old value handed out is the thread's previous state as a pointer: null for on, 1 for off.
// Nested calls unwind in reverse order: the inner revert gets 1 and leaves redirection off, the
// outer gets null and turns it on again.
BOOL Wow64DisableWow64FsRedirection(PVOID* oldValue) {
    if (!oldValue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win::UnderWow64(win::ReadSystemFacts())) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    *oldValue = reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(win::t_redirectionOff ? 1 : 0));
    win::t_redirectionOff = true;
    return TRUE;
}

BOOL Wow64RevertWow64FsRedirection(PVOID oldValue) {
    if (!win::UnderWow64(win::ReadSystemFacts())) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    win::t_redirectionOff = oldValue != nullptr;
    return TRUE;
}

UINT GetSystemDirectoryW(char16_t* buffer, UINT size) {
    // Layout comes first, so that in a new root the folder is set up before the caller is told its
    // name.
    win::EnsureStandardFolders(win::ReadSystemFacts());
    return win::CopyPathOut(u"C:\\Windows\\System32", buffer, size);
}

UINT GetWindowsDirectoryW(char16_t* buffer, UINT size) {
    win::EnsureStandardFolders(win::ReadSystemFacts());
    return win::CopyPathOut(u"C:\\Windows", buffer, size);
}

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, char16_t* path) {
    // Emptied before any work, so the error returns below leave the caller an empty string.
    if (path) path[0] = u'\0';
    std::u16string folder;
    // The low byte is the id and the create flag lies above it: 0x801A asks for CSIDL_APPDATA, to
    // be created if missing.
    DWORD error = win::SpecialFolder(csidl & 0xFF, (csidl & CSIDL_FLAG_CREATE) != 0, folder);
    if (error == ERROR_INVALID_PARAMETER) return E_INVALIDARG;
    if (error) return HRESULT_FROM_WIN32(error);
    win::CopyOut(folder, path);
    return S_OK;
}

BOOL SHGetSpecialFolderPathW(HWND, char16_t* path, int csidl, BOOL create) {
    if (path) path[0] = u'\0';
    std::u16string folder;
    // Creation can be asked for by the parameter or by the flag within the id; either is enough.
    DWORD error = win::SpecialFolder(csidl & 0xFF, create || (csidl & CSIDL_FLAG_CREATE), folder);
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    win::CopyOut(folder, path);
    return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer) {
    win::SystemFacts f = win::ReadSystemFacts();
    win::EnsureStandardFolders(f);
    std::u16string temp = win::TempFolder(f);
    // Made on each call, so unlike the shell folder queries a temp folder removed since the layout
    // comes back without being asked for.
    win::CreateFolder(temp);
    // Callers append a file name directly to this path, so it ends in a backslash, unlike the
    // system and Windows directories.
    temp.push_back(u'\\');
    return win::CopyPathOut(temp, buffer, bufferLength);
}
