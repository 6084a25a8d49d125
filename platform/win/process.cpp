/*
 * Runs threads and programs on Linux behind the Win32 calls for them. CreateProcessW and
 * ShellExecuteExW turn their input into a Launch, which Spawn starts, giving back a ProcessObject
 * or a Win32 error code. Waiting for a process, asking its exit code and killing it go through one
 * reaping step that stores the result, because the kernel hands out a child's status once. The
 * command line travels to the child in an environment variable, since argv loses its quoting, and
 * GetCommandLineW reads it there. Splitting and quoting of command lines mirror each other and
 * must be changed together.
 */
#include "platform/win/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

extern char** environ;

namespace win {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by the running thread and the handles to it. The detached thread in CreateThread holds
// its own shared_ptr, so closing the handle early leaves this object in place until the thread has
// reported its end. One condition variable serves both start and end, so each waiter tests its own
// condition again when woken.
class ThreadObject : public KernelObject {
public:
    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock<std::mutex> l(m_Lock);
        auto ended = [&] { return m_Ended; };
        // INFINITE needs its own branch: taken as a number it would be a wait of about 49 days.
        // With 0 milliseconds the other branch is a plain query, as wait_for tests the condition
        // first. m_Ended is never cleared, so later waits succeed at once.
        if (milliseconds == INFINITE) {
            m_Changed.wait(l, ended);
        } else if (!m_Changed.wait_for(l, std::chrono::milliseconds(milliseconds), ended)) {
            return WAIT_TIMEOUT;
        }
        return WAIT_OBJECT_0;
    }

    void Started(DWORD id) {
        std::lock_guard<std::mutex> g(m_Lock);
        m_Id = id;
        m_Changed.notify_all();
    }

    // Id 0 means "not started yet", so Started must be given a nonzero id or this blocks for good.
    DWORD WaitStarted() {
        std::unique_lock<std::mutex> l(m_Lock);
        m_Changed.wait(l, [&] { return m_Id != 0; });
        return m_Id;
    }

    void Ended(DWORD code) {
        std::lock_guard<std::mutex> g(m_Lock);
        // Code and flag change under one lock: a waiter woken by the end reads the final code from
        // ExitCode.
        m_Code = code;
        m_Ended = true;
        m_Changed.notify_all();
    }

    DWORD ExitCode() {
        std::lock_guard<std::mutex> g(m_Lock);
        // A thread that itself returns STILL_ACTIVE (259) looks the same as a running one here; a
        // Wait with 0 tells them apart.
        return m_Ended ? m_Code : STILL_ACTIVE;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    DWORD m_Id = 0;
    bool m_Ended = false;
    DWORD m_Code = STILL_ACTIVE;
};

DWORD ExitCodeOf(const siginfo_t& info, std::optional<DWORD> terminatedWith) {
    // si_status is the exit code after a normal exit and the signal number otherwise. A normal
    // exit is tested first: a child that returned 0 just before the kill reached it reports 0, not
    // the code given to Terminate.
    if (info.si_code == CLD_EXITED) return static_cast<DWORD>(info.si_status);
    if (terminatedWith) return *terminatedWith;
    switch (info.si_status) {
        case SIGABRT: return 3;  // what abort() exits with on the platform
        case SIGSEGV:
        // The code Windows reports for an access violation.
        case SIGBUS: return 0xC0000005u;
        // The way shells count it: SIGTERM (15) gives 143, SIGKILL (9) gives 137.
        default: return 128u + static_cast<DWORD>(info.si_status);
    }
}

// Stands for one child process. Until the child is reaped the kernel keeps its pid taken, so m_Pid
// names the right process while m_Exited is false. m_Lock guards the exit state and the Terminate
// code; pid and pidfd are const, so Wait can poll without the lock.
class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(pid_t pid)
        : m_Pid(pid), m_Pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

    // Closing the last handle does not stop the program. The waiting passes to a detached thread,
    // which copies the pid because this object is gone by then.
    ~ProcessObject() override {
        if (m_Pidfd >= 0) ::close(m_Pidfd);
        if (m_Exited) return;
        // The platform keeps no dead children; reap it whenever it ends.
        pid_t pid = m_Pid;
        // std::thread throws when no thread can be made, and an exception leaving a destructor
        // would end the whole program. Swallowing it costs a zombie that stays until this process
        // ends.
        try {
            std::thread([pid] {
                int status;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
        }
    }

    // Reap alone decides whether the child has ended; the poll or sleep below just passes the time
    // until the next look. That is why an interrupted or early wake-up does no harm.
    DWORD Wait(DWORD milliseconds) override {
        const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (Reap()) return WAIT_OBJECT_0;
            int timeout = -1;
            if (milliseconds != INFINITE) {
                // Rounded up, so 0.4 ms left becomes 1 and not 0, which would report the timeout
                // too early.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
                // The last look catches a child that ended after the check at the top of the loop.
                // With 0 milliseconds this line makes Wait a query that does not block.
                if (left <= 0) return Reap() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
                // poll takes an int: a wait of 3,000,000,000 ms is cut to INT_MAX, and the loop
                // then goes on with the rest.
                timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
            }
            // A pidfd becomes readable when its process ends. It is -1 when pidfd_open failed in
            // the constructor.
            if (m_Pidfd >= 0) {
                pollfd p{m_Pidfd, POLLIN, 0};
                ::poll(&p, 1, timeout);
            } else {
                // Kernels without pidfd: look again every few milliseconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(timeout < 0 ? 5 : std::min(timeout, 5)));
            }
        }
    }

    DWORD ExitCode() {
        // Collects the status first, so the code is current even if nobody called Wait. Reap takes
        // m_Lock itself and the mutex is not recursive, so this call must stay above the lock.
        Reap();
        std::lock_guard<std::mutex> g(m_Lock);
        return m_Exited ? m_Code : STILL_ACTIVE;
    }

    BOOL Terminate(UINT code) {
        Reap();
        // The lock is held from the check through the kill. Otherwise another thread could reap
        // the child in between, and the signal could reach a new process with the same pid.
        std::lock_guard<std::mutex> g(m_Lock);
        if (m_Exited) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The first code given stays, even if Terminate is called again before the child is
        // reaped. TRUE means the signal was sent; the process may still take a moment to end,
        // which Wait shows.
        if (!m_TerminatedWith) m_TerminatedWith = code;
        ::kill(m_Pid, SIGKILL);
        return TRUE;
    }

    pid_t pid() const { return m_Pid; }

private:
    // The one place where the exit state is written. Once m_Exited is set the kernel is not asked
    // again, since the pid may belong to another process by then.
    bool Reap() {
        std::lock_guard<std::mutex> g(m_Lock);
        if (m_Exited) return true;
        // Zeroed because waitid with WNOHANG also returns 0 when the child still runs; si_pid then
        // stays 0, and the comparison with m_Pid tells the two apart.
        siginfo_t info{};
        int r = ::waitid(P_PID, static_cast<id_t>(m_Pid), &info, WEXITED | WNOHANG);
        if (r == 0 && info.si_pid == m_Pid) {
            m_Exited = true;
            m_Code = ExitCodeOf(info, m_TerminatedWith);
        } else if (r < 0 && errno == ECHILD) {
            m_Exited = true;  // reaped elsewhere: its status is lost
            m_Code = m_TerminatedWith.value_or(0);
        }
        return m_Exited;
    }

    const pid_t m_Pid;
    const int m_Pidfd;
    std::mutex m_Lock;
    bool m_Exited = false;
    DWORD m_Code = STILL_ACTIVE;
    std::optional<DWORD> m_TerminatedWith;
};

// The primary thread of a started process: it ends with the process.
class ProcessThreadObject : public KernelObject {
public:
    explicit ProcessThreadObject(std::shared_ptr<ProcessObject> process) : process(std::move(process)) {}
    DWORD Wait(DWORD milliseconds) override { return process->Wait(milliseconds); }
    // Keeps the process object alive while just the thread handle is open.
    std::shared_ptr<ProcessObject> process;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }


// "C:x.exe" counts too, although it has no slash. Names with a folder part are looked up where
// they say and are not searched for.
bool HasFolderPart(std::u16string_view name) {
    return name.find_first_of(u"\\/") != std::u16string_view::npos ||
           (name.size() >= 2 && name[1] == u':');
}

// A dot counts in the last part of the name alone: "C:\a.b\tool" has no extension, while "tool.v2"
// has one and so gets no ".exe" tried.
bool HasExtension(std::u16string_view name) {
    std::size_t slash = name.find_last_of(u"\\/");
    std::u16string_view last = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    return last.find(u'.') != std::u16string_view::npos;
}

bool IsFile(const fs::path& p) {
    // With an error code instead of an exception, a missing or unreachable path is simply not a
    // file. Links are followed.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The order is the priority in Locate: the folder of the running program, the current folder, the
// system folders, then PATH. A folder that cannot be found out is skipped.
std::vector<fs::path> SearchFolders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(self.parent_path());
    fs::path cwd = fs::current_path(ec);
    if (!ec) folders.push_back(cwd);
    folders.push_back(MapPath(u"C:\\Windows\\System32"));
    folders.push_back(MapPath(u"C:\\Windows"));
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            std::string_view part = rest.substr(0, colon);
            // Empty parts are dropped: "/a::/b" gives "/a" and "/b", where a shell would read the
            // gap as the current folder.
            if (!part.empty()) folders.emplace_back(std::string(part));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return folders;
}

// The file a program name names, ".exe" tried first when it has no extension.
std::optional<fs::path> Locate(std::u16string_view name) {
    if (name.empty()) return std::nullopt;
    std::vector<std::u16string> variants;
    if (!HasExtension(name)) variants.push_back(std::u16string(name) + u".exe");
    variants.emplace_back(name);
    const bool folder = HasFolderPart(name);
    std::vector<fs::path> folders;
    if (!folder) folders = SearchFolders();
    // Names are the outer loop, so "tool.exe" in the last folder wins over a plain "tool" in the
    // first.
    for (const auto& v : variants) {
        if (folder) {
            fs::path p = MapPath(v);
            if (IsFile(p)) return p;
            continue;
        }
        for (const auto& f : folders) {
            fs::path p = f / ToUtf8(v);
            if (IsFile(p)) return p;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> ProgramOfCommandLine(std::u16string_view line) {
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size()) return std::nullopt;
    if (line[start] == u'"') {
        // A missing closing quote takes the rest of the line as the name. A quoted name is tried
        // once and not extended word by word.
        std::size_t end = line.find(u'"', start + 1);
        return Locate(line.substr(start + 1, end == std::u16string_view::npos ? end : end - start - 1));
    }
    // "C:\Program Files\x.exe" unquoted: the shortest run of words that names a file.
    std::size_t pos = start;
    // For C:\My App\x.exe -v the candidates are "C:\My" and then "C:\My App\x.exe", where the
    // search stops. The candidate always begins at start, so blanks inside the name are kept as
    // written.
    for (;;) {
        std::size_t end = line.find_first_of(u" \t", pos);
        auto candidate = line.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (auto file = Locate(candidate)) return file;
        if (end == std::u16string_view::npos) return std::nullopt;
        pos = line.find_first_not_of(u" \t", end);
        if (pos == std::u16string_view::npos) return std::nullopt;
    }
}

// Windows runs any file it may read; a program written by a program here has
// no execute bit yet, so it gets one where it may be read.
void MakeExecutable(const fs::path& file) {
    struct stat st{};
    // One execute bit for anybody is enough to leave the mode alone. Otherwise each read bit is
    // copied to the execute bit of the same class: 0640 has read bits 0440, shifted to 0110, which
    // gives 0750. A chmod that fails goes unreported here; the start of the program then fails
    // instead.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) != 0) return;
    ::chmod(file.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2));
}

// The extension comes from the Windows name, the content from the mapped file. A dot in a folder
// name gives something like ".b\tool", which matches none of the known ones and leaves the
// decision to the content.
bool IsProgram(const fs::path& file, std::u16string_view name) {
    std::size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string_view::npos) {
        std::u16string_view ext = name.substr(dot);
        for (auto known : {u".exe", u".com", u".bat", u".cmd"})
            if (EqualsNoCase(ext, known)) return true;
    }
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    // gcount tells how much was really read, so a file of two or three bytes can still count as a
    // script, and one that cannot be opened counts as no program.
    return (in.gcount() == 4 && head[0] == '\x7F' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (in.gcount() >= 2 && head[0] == '#' && head[1] == '!');
}

// Spawn sets this for the child and GetCommandLineW reads it there, so both sides must agree on
// the name.
constexpr char kCommandLineVariable[] = "VELQUIN_COMMAND_LINE";
constexpr char kShowWindowVariable[] = "VELQUIN_SHOW_WINDOW";

// Takes errno values from posix_spawn and from resolving the path. ShellExecuteExW picks its own
// result by these codes, so a changed mapping changes what its callers see.
DWORD SpawnError(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOEXEC:
        case ELIBBAD: return ERROR_BAD_EXE_FORMAT;
        case ENOMEM:
        case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
        case E2BIG: return ERROR_INVALID_PARAMETER;
        default: return ERROR_GEN_FAILURE;
    }
}

// Root runs a file only where nobody else can change it between this check
// and the exec: the file and every folder up to "/" root's, none writable by
// another user (a sticky folder's entries of root's stay root's). The links on
// the way are resolved first, and the real path is what runs.
std::string RootMayNotRun(const fs::path& real) {
    // The sticky exception holds for folders: on a file the bit does not stop anyone from writing.
    // So /tmp with mode 1777 passes as a folder, while a file with mode 1777 is refused.
    bool isFile = true;
    // Needs an absolute path without links, which canonical gives in Spawn. The parent of "/" is
    // "/" itself, and that ends the walk with an empty string, meaning it may run.
    for (fs::path p = real;; p = p.parent_path()) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return p.string() + " cannot be read";
        if (st.st_uid != 0) return p.string() + " belongs to user " + std::to_string(st.st_uid);
        const bool sticky = !isFile && (st.st_mode & S_ISVTX);
        // Group write matters when the group is not root's: 0775 with group 0 passes, with another
        // group it is refused.
        if (!sticky && ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0)))
            return p.string() + " may be written by other users";
        isFile = false;
        if (p == p.parent_path()) return {};
    }
}

struct Launch {
    fs::path file;              // what is executed
    bool searchPath = false;    // file is a bare name for PATH
    // argv[0] is the name as the command line spells it, which can differ from file.
    std::vector<std::string> argv;
    std::u16string commandLine;  // as the program's GetCommandLineW gives it
    std::optional<int> show;
    // Borrowed from the caller, so it must stay valid until Spawn returns. Null or empty keeps the
    // current folder.
    const char16_t* folder = nullptr;
};

// Starts the program; the error is a Win32 code.
std::shared_ptr<ProcessObject> Spawn(const Launch& launch, DWORD& error) {
    std::optional<fs::path> folder;
    if (launch.folder && *launch.folder) {
        folder = MapPath(launch.folder);
        std::error_code ec;
        // Checked ahead of the start, because a failed change of folder in the child would come
        // back as ENOENT and look like a missing program.
        if (!fs::is_directory(*folder, ec)) {
            error = ERROR_DIRECTORY;
            return nullptr;
        }
    }
    fs::path file = launch.file;
    if (!launch.searchPath && ::geteuid() == 0) {
        std::error_code ec;
        // Just the file to execute becomes the real path; argv still shows the program the name it
        // was called by.
        file = fs::canonical(launch.file, ec);
        if (ec) {
            error = SpawnError(ec.value());
            return nullptr;
        }
        const std::string why = RootMayNotRun(file);
        if (!why.empty()) {
            const std::string text = "***** Not run as root: " + launch.file.string() + ": " + why + " *****\n";
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
    }
    // Comes after the root check, so a refused file keeps its mode. A bare name is left out: it
    // would be taken as a file in the current folder, not the one PATH leads to.
    if (!launch.searchPath) MakeExecutable(file);

    std::vector<std::string> env;
    const std::string commandVar = std::string(kCommandLineVariable) + "=";
    const std::string showVar = std::string(kShowWindowVariable) + "=";
    // Values inherited from our own parent are left out. With two entries of one name, getenv in
    // the child would usually find the old one first.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with(commandVar) || entry.starts_with(showVar)) continue;
        env.emplace_back(entry);
    }
    env.push_back(commandVar + ToUtf8(launch.commandLine));
    if (launch.show) env.push_back(showVar + std::to_string(*launch.show));

    // These arrays point into the strings of launch.argv and env, so env must be complete before
    // this and neither may change until the spawn returns. The const_cast is for the signature;
    // posix_spawn does not write to the strings.
    std::vector<char*> argv, envp;
    for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder changes in the child alone; this process, with its other threads, stays where it
    // is.
    if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    // The child starts clean: no blocked signals, none ignored (SIG_IGN would
    // survive the exec).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The action of SIGKILL and SIGSTOP cannot be set, so they are taken out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags both signal sets would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int r = launch.searchPath ? posix_spawnp(&pid, file.c_str(), &actions, &attr, argv.data(), envp.data())
                              : posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report it through errno.
    if (r != 0) {
        error = SpawnError(r);
        return nullptr;
    }
    return std::make_shared<ProcessObject>(pid);
}

std::vector<std::string> Utf8Args(const std::vector<std::u16string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const auto& a : args) out.push_back(ToUtf8(a));
    return out;
}

// ShellExecuteExW asks this before it looks for a file, so an address is not mapped to a path.
// "mailto:" is named separately because it has no "//".
bool IsAddress(std::u16string_view file) {
    return file.find(u"://") != std::u16string_view::npos || StartsWithNoCase(file, u"mailto:");
}

}  // namespace

void KeepProgramRunnable(std::u16string_view path) {
    const fs::path file = MapPath(path);
    // A data file is left without an execute bit, and a missing file is passed over in silence.
    if (IsFile(file) && IsProgram(file, path)) MakeExecutable(file);
}

// The result has at least one element: an empty line gives one empty name, and a line that begins
// with a blank has an empty name before its arguments.
std::vector<std::u16string> CommandLineToArgv(std::u16string_view line) {
    std::vector<std::u16string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    std::u16string arg;
    bool quoted = false;
    // The program name: quotes toggle, backslashes are plain.
    while (i < n && (quoted || !IsBlank(line[i]))) {
        if (line[i] == u'"') {
            quoted = !quoted;
        } else {
            arg.push_back(line[i]);
        }
        ++i;
    }
    args.push_back(arg);
    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        arg.clear();
        quoted = false;
        for (;;) {
            // Backslashes are special just before a quote. Two and a quote give one backslash and
            // the quote opens or closes; three and a quote give one backslash and a literal quote.
            // In a\b the backslash stays as it is.
            std::size_t backslashes = 0;
            while (i < n && line[i] == u'\\') {
                ++i;
                ++backslashes;
            }
            bool copy = true;
            if (i < n && line[i] == u'"') {
                if (backslashes % 2 == 0) {
                    if (quoted && i + 1 < n && line[i + 1] == u'"') {
                        ++i;  // "" inside quotes: one literal quote, still quoted
                    } else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                backslashes /= 2;
            }
            arg.append(backslashes, u'\\');
            // Tested after the backslashes are added, so those at the end of an argument are kept.
            // An unclosed quote simply runs to the end of the line.
            if (i >= n || (!quoted && IsBlank(line[i]))) break;
            if (copy) arg.push_back(line[i]);
            ++i;
        }
        // Reached for "" as well, so an empty quoted argument is kept as an empty string.
        args.push_back(arg);
    }
    return args;
}

std::u16string QuoteProgram(std::u16string_view path) {
    // The program name has no way to escape a quote, so such a path cannot be written. Empty means
    // failure, and CreateProcessW reports it as an invalid name.
    if (path.find(u'"') != std::u16string_view::npos) return {};
    if (!path.empty() && path.find_first_of(u" \t") == std::u16string_view::npos) return std::u16string(path);
    // A backslash before the closing quote is not doubled, since CommandLineToArgv takes
    // backslashes in the program name as they are.
    return u"\"" + std::u16string(path) + u"\"";
}

std::u16string QuoteArgument(std::u16string_view argument) {
    // Backslashes alone need no quotes, because they have a meaning just before a quote. An empty
    // argument does need them, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string out = u"\"";
    std::size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // The backslashes held back are doubled and one more escapes the quote: a\"b has one
            // before its quote, so three are written, and CommandLineToArgv turns them back into
            // one and a literal quote.
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

// A process cannot wait for its parent as it does for a child, so this watches for the kernel
// giving it a new one. False means the time ran out.
bool WaitForParentExit(DWORD milliseconds) {
    const pid_t parent = ::getppid();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (::getppid() == parent) {
        // Parent 1 at the start is taken as a parent that ended before the call, and the answer is
        // true at once.
        if (parent == 1 || std::chrono::steady_clock::now() >= until) return parent == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace win

using win::ProcessObject;
using win::ProcessThreadObject;
using win::ThreadObject;

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Refused, because a thread started right away would run before its creator is ready for it.
    if (creationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    try {
        std::thread([thread, start, parameter] {
            thread->Started(GetCurrentThreadId());
            DWORD code = start(parameter);
            // Its mutexes are abandoned before the thread counts as ended.
            win::AbandonMutexesOfThisThread();
            thread->Ended(code);
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The id can be asked just from inside the new thread, so creation waits until the thread runs
    // and has reported it.
    DWORD id = thread->WaitStarted();
    if (threadId) *threadId = id;
    return win::NewHandle(thread);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto object = win::FromHandle(thread);
    if (auto t = std::dynamic_pointer_cast<ThreadObject>(object)) {
        if (exitCode) *exitCode = t->ExitCode();
        return TRUE;
    }
    // The primary thread of a started process has no code of its own and gives that of the
    // process.
    if (auto t = std::dynamic_pointer_cast<ProcessThreadObject>(object)) {
        if (exitCode) *exitCode = t->process->ExitCode();
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine, SECURITY_ATTRIBUTES*,
                    SECURITY_ATTRIBUTES*, BOOL, DWORD, LPVOID environment, const char16_t* currentDirectory,
                    STARTUPINFOW* startupInfo, PROCESS_INFORMATION* processInformation) {
    // Refused and not ignored: Spawn builds the child's environment from our own, so the program
    // would start with the wrong one.
    if (environment) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const bool hasApp = applicationName && *applicationName;
    const bool hasLine = commandLine && *commandLine;
    if (!hasApp && !hasLine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    win::Launch launch;
    launch.commandLine = hasLine ? std::u16string(commandLine) : win::QuoteProgram(applicationName);
    if (launch.commandLine.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    std::optional<std::filesystem::path> file;
    if (hasApp) {
        // The application name is used as given: no search, no added extension.
        std::filesystem::path p = win::MapPath(applicationName);
        if (win::IsFile(p)) file = p;
    } else {
        file = win::ProgramOfCommandLine(launch.commandLine);
    }
    if (!file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    launch.file = *file;
    // The names come from the command line even when applicationName chose the file, so argv[0]
    // may name something other than what runs.
    launch.argv = win::Utf8Args(win::CommandLineToArgv(launch.commandLine));
    if (startupInfo && (startupInfo->dwFlags & STARTF_USESHOWWINDOW)) launch.show = startupInfo->wShowWindow;
    launch.folder = currentDirectory;

    DWORD error = ERROR_SUCCESS;
    auto process = win::Spawn(launch, error);
    if (!process) {
        SetLastError(error);
        return FALSE;
    }
    // Both handles lead to the same ProcessObject. Without processInformation the last reference
    // goes at the return, and the destructor sees to the reaping.
    if (processInformation) {
        processInformation->hProcess = win::NewHandle(process);
        processInformation->hThread = win::NewHandle(std::make_shared<ProcessThreadObject>(process));
        processInformation->dwProcessId = static_cast<DWORD>(process->pid());
        processInformation->dwThreadId = static_cast<DWORD>(process->pid());  // the main thread's id is the pid
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto p = win::HandleAs<ProcessObject>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Does not wait: a running process gives STILL_ACTIVE, and the call still succeeds.
    if (exitCode) *exitCode = p->ExitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto p = win::HandleAs<ProcessObject>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return p->Terminate(exitCode);
}

const char16_t* GetCommandLineW() {
    // Worked out once, at the first call. Callers get the same pointer each time, and later
    // changes to the environment do not show.
    static const std::u16string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::u16string> args;
        // Each argument ends in a zero byte, so empty ones survive: "a\0\0b\0" gives "a", "" and
        // "b".
        for (std::size_t pos = 0; pos < raw.size();) {
            std::size_t end = raw.find('\0', pos);
            if (end == std::string::npos) end = raw.size();
            args.push_back(win::FromUtf8(std::string_view(raw).substr(pos, end - pos)));
            pos = end + 1;
        }
        // The line our parent gave counts only if it is still ours: a program
        // between (a shell, say) passes it on unchanged.
        if (const char* given = std::getenv(win::kCommandLineVariable)) {
            std::u16string text = win::FromUtf8(given);
            auto split = win::CommandLineToArgv(text);
            // The program name is left out of the comparison, as it may be spelled differently in
            // argv. Equal sizes are tested first; split has at least one element, so begin() + 1
            // is valid on both sides.
            if (split.size() == args.size() && std::equal(split.begin() + 1, split.end(), args.begin() + 1))
                return text;
        }
        // The arguments split back to the same values, but spacing and quotes may differ from what
        // was typed.
        std::u16string built = args.empty() ? std::u16string() : win::QuoteProgram(args[0]);
        for (std::size_t i = 1; i < args.size(); ++i) built += u" " + win::QuoteArgument(args[i]);
        return built;
    }();
    return line.c_str();
}

namespace {

std::mutex g_ShellRecorderLock;
win::ShellRequestRecorder g_ShellRecorder;

win::ShellRequestRecorder ShellRecorder() {
    std::lock_guard<std::mutex> guard(g_ShellRecorderLock);
    // Returns a copy, so the recorder is called without the lock and may itself set another one.
    return g_ShellRecorder;
}

}  // namespace

void win::SetShellRequestRecorder(ShellRequestRecorder recorder) {
    std::lock_guard<std::mutex> guard(g_ShellRecorderLock);
    g_ShellRecorder = std::move(recorder);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info || !info->lpFile || !*info->lpFile) {
        if (info) info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Sets the three things a caller may look at after a failure: hInstApp, the process handle and
    // the last error.
    auto fail = [info](INT_PTR value, DWORD error) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(value);
        info->hProcess = nullptr;
        SetLastError(error);
        return FALSE;
    };
    const char16_t* verb = info->lpVerb;
    // No verb counts as "open", and "runas" takes the same path as "open".
    if (verb && *verb && !win::EqualsNoCase(verb, u"open") && !win::EqualsNoCase(verb, u"runas"))
        return fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);

    const std::u16string file = info->lpFile;
    const std::u16string parameters = info->lpParameters ? info->lpParameters : u"";
    // A recorder takes the place of the launch: the caller sees success and nothing is started.
    // Requests without a file or with an unknown verb have failed before this.
    if (const win::ShellRequestRecorder recorder = ShellRecorder()) {
        recorder(verb ? verb : u"", file, parameters);
        // Callers of the shell functions take a value above 32 as success.
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
        info->hProcess = nullptr;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    win::Launch launch;
    launch.show = info->nShow;
    launch.folder = info->lpDirectory;
    // Stays empty when the file is itself a program; that also tells the two kinds of failure
    // apart below.
    std::u16string target;  // for the opener
    if (win::IsAddress(file)) {
        target = file;
    } else {
        auto located = win::Locate(file);
        if (!located) {
            std::error_code ec;
            std::filesystem::path folder = win::MapPath(file);
            if (!std::filesystem::is_directory(folder, ec)) return fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
            located = folder;  // a folder opens in the file manager
        }
        if (win::IsFile(*located) && win::IsProgram(*located, file)) {
            launch.file = *located;
            // The parameters are added as raw text, so the caller's own quoting decides how they
            // split.
            launch.commandLine = u"\"" + file + u"\"" + (parameters.empty() ? u"" : u" " + parameters);
            launch.argv = win::Utf8Args(win::CommandLineToArgv(launch.commandLine));
        } else {
            target = win::FromUtf8(located->string());
        }
    }
    if (launch.file.empty()) {
        const char* opener = std::getenv("VELQUIN_SHELL_OPEN");
        launch.file = opener && *opener ? opener : "xdg-open";
        // An opener with a slash is a path and is run as given; a bare name is left to PATH.
        launch.searchPath = launch.file.string().find('/') == std::string::npos;
        std::u16string openerName = win::FromUtf8(launch.file.string());
        launch.commandLine = win::QuoteProgram(openerName) + u" " + win::QuoteArgument(target);
        // Must match what the command line above splits into, or GetCommandLineW in the opener
        // would discard that line.
        launch.argv = {launch.file.string(), win::ToUtf8(target)};
    }
    DWORD error = ERROR_SUCCESS;
    auto process = win::Spawn(launch, error);
    if (!process) {
        // The target was found before or is an address, so the missing file is the opener: nothing
        // is there to open it with.
        if (error == ERROR_FILE_NOT_FOUND && !target.empty()) return fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        INT_PTR value = error == ERROR_ACCESS_DENIED    ? SE_ERR_ACCESSDENIED
                        : error == ERROR_BAD_EXE_FORMAT ? 11  // ERROR_BAD_FORMAT, as the shell reports it
                                                        : SE_ERR_FNF;
        return fail(value, error);
    }
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    // Without the flag no handle is made, and dropping the last reference leaves the child to the
    // thread that reaps it.
    info->hProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? win::NewHandle(process) : nullptr;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HINSTANCE ShellExecuteW(HWND window, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* directory, INT showCommand) {
    SHELLEXECUTEINFOW info;
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = showCommand;
    // The BOOL is not needed, because hInstApp is set on every path through the call.
    ShellExecuteExW(&info);
    return info.hInstApp;
}
