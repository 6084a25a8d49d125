// Files and folders with Windows-shaped paths.
//
// Path mapping: "C:\..." (any drive but Z) lies under the simulated system root
// ($VELQUIN_SYSTEM_ROOT/drive_c/...); "Z:\..." is the Linux root, as the program's
// own folder is reported (GetModuleFileNameW); a path that starts with "/" is a
// Linux path; anything else is relative to the current folder. "\" and "/" both
// separate; "." and ".." are resolved by name. When a component is missing under
// its exact name, a case-insensitive match in its folder is used.
//
// File-system redirection: for a 32-bit program on a 64-bit simulated Windows
// (sysinfo.h), "C:\Windows\System32\..." names "C:\Windows\SysWOW64\..." unless
// the calling thread switched redirection off (Wow64DisableWow64FsRedirection).
// Every call that takes a Windows-shaped path goes through MapPath and so sees
// the same redirection.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/handles.h"
#include "platform/win/types.h"

namespace win {

// The simulated system root: $VELQUIN_SYSTEM_ROOT, else
// $XDG_DATA_HOME/velquin/system (~/.local/share/velquin/system). Created on demand.
std::filesystem::path SystemRoot();
// The same path without making anything: for callers that create their own
// folder under it and check for it themselves.
std::filesystem::path SystemRootPath();
// Where named objects (mutexes, events, pipes, broadcast messages) meet:
// SystemRoot()/"run". Created on demand.
std::filesystem::path RuntimeFolder();

// The root and its run folder are worked in only when nobody but their owner
// may write to them and, for a process not run by root, when they are its
// own: else the first call above that meets one writes why to stderr and ends
// the process with this status. Folders made here are made so, whatever the
// umask. Files in them are opened without following a link.
inline constexpr int kRefusedSystemFolderExit = 78;
// For the setup programs, which run what they lay out in the root: run by
// root, they refuse a root of another user in the same way, since that user
// could change what root then runs. Called before the root is first used.
void RootUsesOnlyItsOwnSystemRoot();
// Called with the text on stderr before such a process ends (once, on the
// thread that met the folder), for programs that also show it; empty: none.
void SetSystemFolderRefusalNotice(std::function<void(const std::string&)> notice);
// Why a folder with this mode and owner may not be trusted by a process of
// callerUid; empty when it may.
std::string FolderDistrust(unsigned mode, unsigned ownerUid, unsigned callerUid);
// The user who owns the system root (made on demand).
unsigned SystemRootOwner();
// O_NOFOLLOW for a Linux path inside the system root, else 0: the open of a
// planted link there fails instead of going where the link points.
int NoFollowInRoot(const std::filesystem::path& linuxPath);

// A Linux path and what reaches it safely. Inside the system root: the folder
// that holds its last part, opened from the root's own descriptor one part at
// a time without following a link or leaving by ".."; a link met on the way
// (or, for Open, at the file) is refused with a "*****" line naming it.
// Outside the root: the path as it is, links followed, as they are the
// machine's own there. For the *at calls: Dir() and Name().
class RootedPath {
public:
    explicit RootedPath(const std::filesystem::path& linuxPath);
    ~RootedPath();
    RootedPath(const RootedPath&) = delete;
    RootedPath& operator=(const RootedPath&) = delete;

    // false when the folder could not be reached; Error() says why (ELOOP for a link).
    bool Reached() const { return m_Dir != -1; }
    int Error() const { return m_Error; }
    int Dir() const { return m_Dir; }  // AT_FDCWD outside the root
    const char* Name() const { return m_Name.c_str(); }
    bool Inside() const { return m_Inside; }
    // O_NOFOLLOW inside the root, else 0.
    int NoFollow() const;
    // openat with O_CLOEXEC (and O_NOFOLLOW inside the root); -1 with errno set.
    int Open(int flags, unsigned mode = 0) const;
    // Whether the last part is a link.
    bool IsLink() const;
    // Reports the last part as a refused link, when it is one; errno is kept.
    void LinkRefused() const;

private:
    std::string m_Path;
    std::string m_Name;
    int m_Dir = -100;  // AT_FDCWD
    int m_Error = 0;
    bool m_Inside = false;
};
// Root working in another user's system root makes what that user goes on
// using: what root creates there is given to the root's owner (a no-op for
// any other process, in root's own root, and for what is not root's).
void GiveToRootOwner(int fd);
void GiveToRootOwnerAt(int dirFd, const char* name);
// RootedPath(linuxPath).Open(flags, mode).
int OpenInRoot(const std::filesystem::path& linuxPath, int flags, unsigned mode = 0);
// Makes the folder and those above it; inside the root each part from the one
// above it, none through a link. False when one could not be made or reached.
bool MakeFoldersInRoot(const std::filesystem::path& linuxPath, unsigned mode = 0777);

// Windows-shaped path to the Linux path it names.
std::filesystem::path MapPath(std::u16string_view windowsPath);
// Makes each Windows-shaped folder with the folders above it, every part
// found as MapPath finds it; folders the paths share are looked up once.
// Failures are silent: a folder that cannot be made is not there.
void CreateFolders(const std::vector<std::u16string>& windowsPaths);
// Linux path to its Windows shape: under the root's drive_c it is "C:\...",
// anything else "Z:\...".
std::u16string UnmapPath(const std::filesystem::path& linuxPath);

// What tells one state of a file from another: device, inode, size and
// change time.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ChangeSeconds = 0;
    std::int64_t ChangeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
// true, with its identity, when the (already mapped) path is a regular file.
bool GetFileIdentity(const std::filesystem::path& linuxPath, FileIdentity& identity);

// A Windows-shaped path looked up: its Linux path (as MapPath gives it) and
// what is there, links followed. One stat where the path exists under its
// exact name.
struct FileLookup {
    std::filesystem::path path;
    bool exists = false;
    bool directory = false;
    bool regular = false;
    FileIdentity identity;  // of a regular file
};
FileLookup LookUpFile(std::u16string_view windowsPath);

// Whole-file helpers on Windows-shaped paths; results are Win32 error codes.
DWORD ReadWholeFile(std::u16string_view path, std::string& bytes);
// Writes through a temporary file beside the target, flushed, then renamed over
// it; the target's mode is kept. On any failure the old file stays whole and the
// temporary file is removed. A file that already holds exactly these bytes is
// left as it is (not even touched). The temporary file ".NAME.tmp-PID-N" is
// locked while in use; a write also removes the unlocked ones of the folder,
// which saves that died before their rename left behind.
DWORD ReplaceFileAtomically(std::u16string_view path, std::string_view bytes);
// The same, unflushed: for a file that the system makes again when a crash
// lost it, where the flush would be most of the cost.
DWORD ReplaceFileAtomicallyUnflushed(std::u16string_view path, std::string_view bytes);

// Test hook: called at the stages "write" (before the data is written) and
// "rename" (before the temporary file replaces the target); a non-zero result
// fails the replace with that error. An empty function removes the hook.
void SetReplaceFaultHook(std::function<DWORD(const char* stage)> hook);

// errno to the nearest Win32 error code.
DWORD ErrnoToWin32(int error);

// Hands a path result out as the platform's path calls do: with room for the
// text and its zero, copies both and returns the length; else writes nothing and
// returns the size needed including the zero.
DWORD CopyPathOut(std::u16string_view text, char16_t* buffer, DWORD size);

// Names of the entries of a folder (no "." or ".."), sorted case-insensitively.
// folders: true lists only sub-folders, false only files.
std::vector<std::u16string> ListFolder(std::u16string_view folder, bool folders);

// Windows runs any program it may read, whatever its name: a file written
// out that holds a program (an ELF image, a script) gets the execute bits
// where it may be read. Anything else is left as it is.
void KeepProgramRunnable(std::u16string_view path);

}  // namespace win

// The C run time's wide fopen: the modes of fopen ("rb", "wb", "a+", ...) on a
// Windows-shaped path. Null with errno set on failure; EACCES for writing a
// read-only file, as on Windows. A new ".exe" gets the execute bits, as with
// CreateFileW.
FILE* _wfopen(const char16_t* path, const char16_t* mode);

// The run-time library's file tests.
bool FileExists(std::u16string_view path);
bool DirectoryExists(std::u16string_view path);

// Win32 file calls.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD GENERIC_ALL = 0x10000000u;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD FILE_SHARE_DELETE = 4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 2;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// CreateFileW opens a file, or a device or pipe of the layers that registered
// an open handler; ReadFile, WriteFile and the rest dispatch to the object
// (file_objects.h). Results as on Windows: CREATE_ALWAYS and OPEN_ALWAYS on an
// existing file succeed with ERROR_ALREADY_EXISTS as the last error, CREATE_NEW
// fails with ERROR_FILE_EXISTS; a folder, or a read-only file opened for writing,
// gives ERROR_ACCESS_DENIED; a missing folder on the way ERROR_PATH_NOT_FOUND.
// Sharing modes are accepted and not enforced; the overlapped record is ignored
// for files, which are always synchronous.
HANDLE CreateFileW(const char16_t* fileName, DWORD access, DWORD shareMode,
                   SECURITY_ATTRIBUTES* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written,
               OVERLAPPED* overlapped);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD* high);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
BOOL SetEndOfFile(HANDLE file);

// The read-only attribute is the absence of every write bit of the Linux mode;
// deleting, replacing or writing a read-only file is refused with
// ERROR_ACCESS_DENIED also for root, as on Windows. Hidden, system and archive
// are accepted and not kept; a symbolic link reads as a reparse point.
// CopyFileW keeps the source's mode and last-write time and writes beside the
// target, renamed over it at the end: never half a file, and the file of a
// running program can be replaced (Linux refuses writes into it).
// MoveFileExW renames; across file systems only with MOVEFILE_COPY_ALLOWED.
BOOL DeleteFileW(const char16_t* fileName);
BOOL CopyFileW(const char16_t* existing, const char16_t* target, BOOL failIfExists);
BOOL MoveFileExW(const char16_t* existing, const char16_t* target, DWORD flags);
BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(const char16_t* path);
DWORD GetFileAttributesW(const char16_t* path);
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes);

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    char16_t cFileName[MAX_PATH] = {};
    char16_t cAlternateFileName[14] = {};
};

// Lists "." and ".." first in a folder other than a drive's root, as the
// platform does, then the matches sorted case-insensitively, taken when the
// search starts. Patterns: "*" and "?" in the last component ("*.*" is "*").
// No match: ERROR_FILE_NOT_FOUND; no folder: ERROR_PATH_NOT_FOUND; the end:
// ERROR_NO_MORE_FILES. CloseHandle also ends a search.
HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// Path results below follow the platform: the length without the terminating
// zero when the text fits, else the buffer size needed including it.
//
// The simulated user's temporary folder with its trailing backslash,
// "C:\Users\<user>\AppData\Local\Temp\" (created on demand).
DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer);
// The running program's path in Windows shape: "Z:\..." normally, "C:\..." when
// it runs from under the simulated root. Module null or the program's own;
// another module gives 0 and ERROR_MOD_NOT_FOUND. A short buffer gets the text
// cut and zero-terminated, the result is `size` and the last error
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size);
DWORD GetCurrentDirectoryW(DWORD bufferLength, char16_t* buffer);
