// Threads and processes: CreateThread, CreateProcessW, the shell's
// ShellExecuteExW and ShellExecuteW, exit codes and waits (a thread or process
// handle is signalled when it has ended).
//
// A started program gets its argument vector by the C run time's rules from
// the command line, and finds two variables in its environment:
// VELQUIN_COMMAND_LINE, the exact command line (GetCommandLineW gives it back),
// and VELQUIN_SHOW_WINDOW, the show state it was asked for, if any.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

struct SECURITY_ATTRIBUTES;

inline constexpr DWORD STILL_ACTIVE = 259;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// The stack size is the system's default whatever is asked. Of the creation
// flags only 0 is taken: CREATE_SUSPENDED fails with ERROR_NOT_SUPPORTED.
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);
// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Window show states. On Linux they reach the started program only as
// VELQUIN_SHOW_WINDOW; the program decides what it shows.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001u;
inline constexpr DWORD STARTF_USESTDHANDLES = 0x00000100u;

struct STARTUPINFOW {
    DWORD cb = 0;
    LPWSTR lpReserved = nullptr;
    LPWSTR lpDesktop = nullptr;
    LPWSTR lpTitle = nullptr;
    DWORD dwX = 0;
    DWORD dwY = 0;
    DWORD dwXSize = 0;
    DWORD dwYSize = 0;
    DWORD dwXCountChars = 0;
    DWORD dwYCountChars = 0;
    DWORD dwFillAttribute = 0;
    DWORD dwFlags = 0;
    WORD wShowWindow = 0;
    WORD cbReserved2 = 0;
    BYTE* lpReserved2 = nullptr;
    HANDLE hStdInput = nullptr;
    HANDLE hStdOutput = nullptr;
    HANDLE hStdError = nullptr;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// Priority classes and the other creation flags are taken and have no effect:
// raising a priority needs privileges that the programs don't have on Linux.
inline constexpr DWORD DEBUG_PROCESS = 0x00000001u;
inline constexpr DWORD DETACHED_PROCESS = 0x00000008u;
inline constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010u;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020u;
inline constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040u;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080u;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100u;
inline constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400u;
inline constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000u;
inline constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000u;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000u;

// Without an application name the program is the command line's first token:
// the quoted text, or else the shortest run of words that names a file (".exe"
// tried first when it has no extension), searched in the program's own folder,
// the current folder, the system folders and PATH when it has no folder part.
// The environment is the caller's (a non-null block fails with
// ERROR_NOT_SUPPORTED). Handles are never inherited: nothing here is
// inheritable. Errors: ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_BAD_EXE_FORMAT, ERROR_DIRECTORY (no such current folder).
BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine,
                    SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    const char16_t* currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation);
// STILL_ACTIVE while it runs; then its exit status (0 to 255 on Linux), the
// code given to TerminateProcess, 3 after an abort or 0xC0000005 after a
// memory fault.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Ends the process at once; FALSE with ERROR_ACCESS_DENIED once it has ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The command line this program was started with.
const char16_t* GetCommandLineW();

inline constexpr ULONG SEE_MASK_DEFAULT = 0x00000000u;
inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040u;
inline constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400u;

// ShellExecute's error values (a result of 32 or less is a failure).
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_PNF = 3;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_OOM = 8;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOW {
    DWORD cbSize = 0;
    ULONG fMask = 0;
    HWND hwnd = nullptr;
    const char16_t* lpVerb = nullptr;
    const char16_t* lpFile = nullptr;
    const char16_t* lpParameters = nullptr;
    const char16_t* lpDirectory = nullptr;
    int nShow = 0;
    HINSTANCE hInstApp = nullptr;
    void* lpIDList = nullptr;
    const char16_t* lpClass = nullptr;
    HKEY hkeyClass = nullptr;
    DWORD dwHotKey = 0;
    HANDLE hIcon = nullptr;
    HANDLE hProcess = nullptr;
};

// The verb may be none, "open" or "runas" (no elevation here). A program (an
// .exe, .com, .bat or .cmd name, or a file that is a Linux executable or
// script) is started as "\"file\" parameters"; anything else, a folder or a
// web address included, goes to the desktop's opener: $VELQUIN_SHELL_OPEN if set, else
// xdg-open. With SEE_MASK_NOCLOSEPROCESS, hProcess is the started process.
// On failure hInstApp holds an SE_ERR_ value and the last error is set.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
// The same without a process handle; the result is above 32 on success.
HINSTANCE ShellExecuteW(HWND window, const char16_t* verb, const char16_t* file,
                        const char16_t* parameters, const char16_t* directory, INT showCommand);

namespace win {

// The C run time's split of a command line: the first argument ends at white
// space outside quotes, and its quotes are dropped; in the others 2n
// backslashes before a quote give n and the quote toggles quoting, 2n+1 give n
// and a literal quote, "" inside quotes is a literal quote, and other
// backslashes are literal.
std::vector<std::u16string> CommandLineToArgv(std::u16string_view commandLine);
// A program path quoted so that CommandLineToArgv gives it back as the first
// argument, whose rule knows no backslash escapes. That rule cannot carry a
// '"' (nor can a Windows path hold one): empty for such a path.
std::u16string QuoteProgram(std::u16string_view path);
// An argument quoted so that CommandLineToArgv gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view argument);

// Tests: while set, ShellExecuteExW and ShellExecuteW hand each request that
// passes the verb check to the recorder (verb, file, parameters) and answer
// success instead of starting anything. Null runs requests again.
using ShellRequestRecorder = std::function<void(const std::u16string& verb, const std::u16string& file,
                                                const std::u16string& parameters)>;
void SetShellRequestRecorder(ShellRequestRecorder recorder);

// Waits until the process that started this one has ended (this one is handed
// to another parent then): true when it ended within the time.
bool WaitForParentExit(DWORD milliseconds);


}  // namespace win
