// Command-line splitting, CreateProcessW, ShellExecuteExW and process waits.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

// The table works through the quote and backslash rules one at a time. Backslashes count as
// escapes just before a quote: three of them and a quote give one backslash and a literal quote,
// while four and a quote give two backslashes and a quote that opens or closes. Elsewhere they are
// plain characters. An empty line still gives one empty word, the program name.
TEST(CommandLine, SplitsByTheRunTimeRules) {
    // Two quotes in a row depend on the state they meet. Inside a quoted part they stand for one
    // literal quote and the quoting goes on, so a"b"" c d is a single argument. Outside they open
    // and close at once: in ""-D 0x1234 0x5678"" both pairs vanish and the blanks between them
    // split. In the last row three quotes end a quoted path, so the first two leave a literal
    // quote and the third closes.
    struct Case {
        std::u16string line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"prog \"abc\" d e", {u"prog", u"abc", u"d", u"e"}},
        {u"prog a\\\\\\b d\"e f\"g h", {u"prog", u"a\\\\\\b", u"de fg", u"h"}},
        {u"prog a\\\\\\\"b c d", {u"prog", u"a\\\"b", u"c", u"d"}},
        {u"prog a\\\\\\\\\"b c\" d e", {u"prog", u"a\\\\b c", u"d", u"e"}},
        {u"prog a\"b\"\" c d", {u"prog", u"ab\" c d"}},
        {u"prog \"\" x", {u"prog", u"", u"x"}},
        {u"prog\t a \t b  ", {u"prog", u"a", u"b"}},
        {u"", {u""}},
        // The program name: quotes toggle, backslashes stay.
        {u"\"C:\\Program Files\\Velquin\\app.exe\" -startup", {u"C:\\Program Files\\Velquin\\app.exe", u"-startup"}},
        {u"\"C:\\dir\\\"x y", {u"C:\\dir\\x", u"y"}},
        {u"C:\\Program Files\\app.exe -startup", {u"C:\\Program", u"Files\\app.exe", u"-startup"}},
        // The restart utility's parameters, quoted twice over by the installer.
        {u"\"C:\\T\\JQX_RestartDevice.exe\" \"\"-D 0x1234 0x5678\"\"",
         {u"C:\\T\\JQX_RestartDevice.exe", u"-D", u"0x1234", u"0x5678"}},
        {u"x.exe \"\"-U 0x0001 0x0002 \"C:\\a b\\f.inf\"\"\"",
         {u"x.exe", u"-U", u"0x0001", u"0x0002", u"C:\\a b\\f.inf\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.line));
        EXPECT_EQ(win::CommandLineToArgv(c.line), c.args);
    }
}

TEST(CommandLine, QuotedArgumentsComeBackUnchanged) {
    const std::vector<std::u16string> args = {
        u"plain", u"with space", u"quo\"te", u"trailing\\", u"a\\\"b", u"a\\\\ b\\\\", u"", u"\"",
        u"\\\\server\\share\\", u"tab\there", u"\u00E9t\u00E9 \U0001F600"};
    // The first word is split by the program name's rule, so a plain word takes that place and the
    // quoted arguments start after it.
    std::u16string line = u"prog";
    for (const auto& a : args) line += u" " + win::QuoteArgument(a);
    auto split = win::CommandLineToArgv(line);
    // The extra one is prog. This has to stop the test on a mismatch, because the next line steps
    // over the first element.
    ASSERT_EQ(split.size(), args.size() + 1);
    EXPECT_EQ(std::vector<std::u16string>(split.begin() + 1, split.end()), args);
    EXPECT_EQ(win::QuoteArgument(u"plain"), u"plain");  // quotes only where needed
}

// The program name has its own rule (quotes toggle, backslashes are plain), so
// a program path is quoted by that rule: it comes back whole, and nothing in
// it turns into arguments of its own.
TEST(CommandLine, AQuotedProgramComesBackAsTheFirstArgument) {
    // The trailing backslashes would escape the closing quote under the argument rule, and the
    // path with a blank before -MINIMIZE would yield an extra argument if left bare. The empty
    // path still has to take up the first place in the result.
    const std::vector<std::u16string> paths = {
        u"C:\\Velquin\\VelquinApp_x32",
        u"C:\\Program Files\\Velquin\\VelquinApp_x32",
        u"C:\\a\tb\\app",
        u"C:\\trailing\\",
        u"C:\\blank before\\ -MINIMIZE\\app",
        u"\\\\server\\share\\a b\\",
        u"C:\\\\double\\\\ slashes",
        u"C:\\\u00E9t\u00E9 \U0001F600\\app",
        u"",
    };
    for (const std::u16string& path : paths) {
        SCOPED_TRACE(win::ToUtf8(path));
        const std::u16string quoted = win::QuoteProgram(path);
        EXPECT_EQ(win::CommandLineToArgv(quoted + u" -NoParam"), (std::vector<std::u16string>{path, u"-NoParam"}));
        // Without a following argument the name ends at the end of the line instead of at a blank.
        EXPECT_EQ(win::CommandLineToArgv(quoted), std::vector<std::u16string>{path});
    }
    EXPECT_EQ(win::QuoteProgram(u"C:\\app"), u"C:\\app");  // quotes only where needed
    // No quoting of the program name can carry a quote: refused, never split.
    for (const char16_t* path : {u"C:\\x\" -MINIMIZE \"y\\app", u"C:\\x\"", u"\"", u"C:\\a\"\"b"})
        EXPECT_EQ(win::QuoteProgram(path), u"") << win::ToUtf8(path);
}

// What the echo program reported about its start.
struct Echo {
    // In the order received and without the program name, so the size equals the exit code the
    // echo program gives by default.
    std::vector<std::string> args;
    std::map<std::string, std::string> values;  // cwd, show, line
};

// The echo program leaves its report in one file under the system root, and the tests compare that
// file with what they passed. After Run the child has ended, so ReadEcho can follow directly. A
// start that gives no process handle needs AwaitEcho first, and an earlier report has to be
// removed before that start, or AwaitEcho would return at once on the old file.
class ProcessTest : public SystemRootTest {
protected:
    fs::path EchoFile() const { return root() / "echo.txt"; }

    // Waits for the report of a program whose end cannot be waited on.
    bool AwaitEcho() const {
        // 2000 rounds of 10 ms give the program about 20 seconds, the same limit as the process
        // waits in Run.
        for (int i = 0; i < 2000; ++i) {
            if (fs::exists(EchoFile())) return true;
            Sleep(10);
        }
        return false;
    }

    Echo ReadEcho() const {
        Echo e;
        std::ifstream in(EchoFile());
        for (std::string l; std::getline(in, l);) {
            auto eq = l.find('=');
            if (eq == std::string::npos) continue;
            std::string key = l.substr(0, eq), value = l.substr(eq + 1);
            if (key == "arg") {
                // The key arg repeats, one line per argument, so these are collected in order,
                // while another key that came twice would keep its last value.
                e.args.push_back(value);
            } else {
                e.values[key] = value;
            }
        }
        return e;
    }

    // A copy of the echo program under the system root, as a program the
    // installer wrote: without an execute bit.
    std::u16string InstallEcho(const std::u16string& windowsPath) const {
        fs::path target = win::MapPath(windowsPath);
        fs::create_directories(target.parent_path());
        // copy_file carries the source's permissions over, which is why the mode is set
        // afterwards. Overwriting lets a program be installed again at the same path.
        fs::copy_file(SYNC_ECHO_ARGS, target, fs::copy_options::overwrite_existing);
        chmod(target.c_str(), 0644);
        return windowsPath;
    }

    // Starts a command line, waits for its end and gives its exit code.
    DWORD Run(std::u16string line, const char16_t* folder = nullptr, STARTUPINFOW* si = nullptr) {
        STARTUPINFOW plain{};
        plain.cb = sizeof plain;
        PROCESS_INFORMATION pi{};
        // An EXPECT and not an ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. The handle check below does the early return instead.
        EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, HIGH_PRIORITY_CLASS, nullptr,
                                   folder, si ? si : &plain, &pi))
            << GetLastError();
        // 0xDEAD is a code no test here expects, so the caller's own comparison fails as well.
        if (!pi.hProcess) return 0xDEADu;
        // The limit turns a hanging child into a failed test instead of a blocked run.
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        DWORD code = 0xDEADu;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return code;
    }
};

// Takes a host path as it is and adds the quotes without escaping, so the path must not contain a
// quote itself.
std::u16string Quoted(const fs::path& p) { return u"\"" + win::FromUtf8(p.string()) + u"\""; }

void WriteText(const std::u16string& windowsPath, const char* text) {
    fs::path p = win::MapPath(windowsPath);
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller starts anything.
    std::ofstream(p) << text;
}

TEST_F(ProcessTest, ArgumentsWithSpacesAndQuotesArriveWhole) {
    // After the program come five arguments. quo\"te gives a literal quote, the two backslashes
    // before the last closing quote of "back\slash\\" give one, and the final pair of quotes is an
    // empty argument that still counts.
    const std::u16string line =
        Quoted(SYNC_ECHO_ARGS) + u" plain \"with space\" quo\\\"te \"back\\slash\\\\\" \"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The flag is what makes wShowWindow count; SW_HIDE is 0, the value expected in the report.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    EXPECT_EQ(Run(line, nullptr, &si), 5u);  // the echo program exits with its argument count
    Echo e = ReadEcho();
    EXPECT_EQ(e.args, (std::vector<std::string>{"plain", "with space", "quo\"te", "back\\slash\\", ""}));
    EXPECT_EQ(e.values["show"], "0");
    EXPECT_EQ(e.values["line"], win::ToUtf8(line));  // GetCommandLineW of the child
}

// The words are ambiguous: C:\Program is tried as a program too, and the search has to go on past
// the blank to C:\Program Files\Velquin\echo and add .exe. The child then splits the same line at
// its first blank, so C:\Program becomes its name and the rest of the path its first argument, two
// arguments in all.
TEST_F(ProcessTest, ProgramFoundAmongUnquotedWordsWithExeAdded) {
    InstallEcho(u"C:\\Program Files\\Velquin\\echo.exe");
    // The run time splits the unquoted path too, as on the platform.
    EXPECT_EQ(Run(u"C:\\Program Files\\Velquin\\echo -startup"), 2u);
    Echo e = ReadEcho();
    EXPECT_EQ(e.args, (std::vector<std::string>{"Files\\Velquin\\echo", "-startup"}));
    EXPECT_EQ(e.values["show"], "none");  // no show state was given
}

TEST_F(ProcessTest, AnApplicationNameIsTakenAsGiven) {
    InstallEcho(u"C:\\Tools\\echo.exe");
    // Gives the error code of a failed start, or the exit code plus 1000. The offset keeps them
    // apart: ERROR_FILE_NOT_FOUND is 2, and a child that ended with 2 gives 1002.
    auto start = [](const char16_t* app, std::u16string line) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(app, line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &pi))
            return GetLastError();
        WaitForSingleObject(pi.hProcess, 20000);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return code + 1000;
    };
    // No extension is added and no folder searched; the command line still
    // gives the arguments, its first word included as the program's name.
    EXPECT_EQ(start(u"C:\\Tools\\echo", u""), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(start(u"C:\\Tools\\echo.exe", u"anything a b"), 1002u);
    EXPECT_EQ(ReadEcho().args, (std::vector<std::string>{"a", "b"}));
    // With a null command line the application name serves as the line, so the child has no
    // arguments and ends with 0.
    EXPECT_EQ(start(u"C:\\Tools\\echo.exe", u""), 1000u);
    EXPECT_EQ(ReadEcho().values["line"], "C:\\Tools\\echo.exe");
}

TEST_F(ProcessTest, CurrentFolderIsTheOneGiven) {
    fs::create_directories(win::MapPath(u"C:\\Work"));
    // --exit=0 sets the exit code, which would otherwise be 1 for the one argument.
    EXPECT_EQ(Run(Quoted(SYNC_ECHO_ARGS) + u" --exit=0", u"C:\\Work"), 0u);
    // canonical resolves symbolic links in the root's own path, so both sides name the folder the
    // same way.
    EXPECT_EQ(fs::path(ReadEcho().values["cwd"]), fs::canonical(win::MapPath(u"C:\\Work")));
}

TEST_F(ProcessTest, ExitCodes) {
    // The last two scripts kill their own shell, $$ being its process id. An end by signal is
    // turned into the code the platform would show: 3 for an abort and the access violation status
    // for a segmentation fault.
    struct Case {
        const char16_t* script;
        DWORD code;
    } cases[] = {
        {u"exit 0", 0},
        {u"exit 42", 42},
        {u"kill -ABRT $$", 3},
        {u"kill -SEGV $$", 0xC0000005u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.script));
        EXPECT_EQ(Run(u"/bin/sh -c \"" + std::u16string(c.script) + u"\""), c.code);
    }
}

TEST_F(ProcessTest, WaitTimesOutOnARunningProgramUntilItIsEnded) {
    // A writable array, as CreateProcessW asks for. The exec replaces the shell with sleep, so
    // ending the process ends the sleep itself and leaves no child running for 30 seconds.
    char16_t line[] = u"/bin/sh -c \"exec sleep 30\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 100), WAIT_TIMEOUT);
    // The thread handle follows the process: it is unsignalled while the program runs and
    // signalled with the same exit code afterwards.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    // 9 is the exit code to report and not a signal number; both handles give it back below.
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 9u);
    EXPECT_TRUE(GetExitCodeThread(pi.hThread, &code));
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));  // already ended
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST_F(ProcessTest, StartFailures) {
    WriteText(u"C:\\junk.exe", "not a program\n");
    // junk.exe exists but is plain text, so it is told apart from a missing file. In the last row
    // the program is good and the folder is what fails, with an error of its own.
    struct Case {
        std::u16string line;
        const char16_t* folder;
        DWORD error;
    } cases[] = {
        {u"C:\\Missing\\prog.exe /silent", nullptr, ERROR_FILE_NOT_FOUND},
        {u"no-such-program-anywhere", nullptr, ERROR_FILE_NOT_FOUND},
        {u"C:\\junk.exe", nullptr, ERROR_BAD_EXE_FORMAT},
        {Quoted(SYNC_ECHO_ARGS), u"C:\\No\\Such\\Folder", ERROR_DIRECTORY},
    };
    // Not a const reference, since the line's buffer is passed as writable.
    for (auto& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.line));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_FALSE(CreateProcessW(nullptr, c.line.data(), nullptr, nullptr, FALSE, 0, nullptr, c.folder, &si, &pi));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(pi.hProcess, nullptr);
    }
}

TEST_F(ProcessTest, ShellStartsAProgramWithItsParametersAndGivesItsProcess) {
    const std::u16string file = InstallEcho(u"C:\\Temp\\JQX_RestartDevice.exe");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    // The quote pairs at both ends vanish in the split, which leaves three arguments and so exit
    // code 3.
    info.lpParameters = u"\"\"-D 0x1234 0x5678\"\"";
    info.nShow = SW_HIDE;
    ASSERT_TRUE(ShellExecuteExW(&info));
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(info.hProcess);
    Echo e = ReadEcho();
    EXPECT_EQ(e.args, (std::vector<std::string>{"-D", "0x1234", "0x5678"}));
    EXPECT_EQ(e.values["show"], "0");
    // The shell puts quotes around the file and appends the parameters exactly as given.
    EXPECT_EQ(e.values["line"], "\"C:\\Temp\\JQX_RestartDevice.exe\" \"\"-D 0x1234 0x5678\"\"");

    // Without the mask nothing comes back to wait on; the program runs anyway.
    fs::remove(EchoFile());
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpParameters = u"-startup";
    ASSERT_TRUE(ShellExecuteExW(&info));
    // The record still held the closed handle of the first start, so the call itself has to clear
    // it.
    EXPECT_EQ(info.hProcess, nullptr);
    ASSERT_TRUE(AwaitEcho());
    EXPECT_EQ(ReadEcho().args, std::vector<std::string>{"-startup"});
}

TEST_F(ProcessTest, ShellHandsAddressesAndDocumentsToTheOpener) {
    // The echo program plays the opener, so what the shell hands over shows up as its arguments.
    setenv("VELQUIN_SHELL_OPEN", SYNC_ECHO_ARGS, 1);
    HINSTANCE r = ShellExecuteW(nullptr, u"open", u"https://example.com/support?id=1", nullptr, nullptr, SW_SHOW);
    EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
    ASSERT_TRUE(AwaitEcho());
    Echo e = ReadEcho();
    EXPECT_EQ(e.args, std::vector<std::string>{"https://example.com/support?id=1"});
    EXPECT_EQ(e.values["show"], "5");

    fs::remove(EchoFile());
    WriteText(u"C:\\readme.txt", "text\n");
    r = ShellExecuteW(nullptr, nullptr, u"C:\\readme.txt", nullptr, nullptr, SW_SHOW);
    EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
    ASSERT_TRUE(AwaitEcho());
    // The document reaches the opener as a host path, not in its Windows shape.
    EXPECT_EQ(ReadEcho().args, std::vector<std::string>{win::MapPath(u"C:\\readme.txt").string()});

    fs::remove(EchoFile());
    r = ShellExecuteW(nullptr, u"open", u"C:\\", nullptr, nullptr, SW_SHOW);
    EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
    ASSERT_TRUE(AwaitEcho());
    ASSERT_EQ(ReadEcho().args.size(), 1u);
    EXPECT_EQ(fs::path(ReadEcho().args[0]), win::MapPath(u"C:\\"));
}

TEST_F(ProcessTest, ShellFailures) {
    // The first row fails on the missing file although a working opener is set. The other two
    // concern an address: a verb that isn't supported, and an opener that can't be started.
    struct Case {
        const char16_t* verb;
        const char16_t* file;
        const char* opener;
        INT_PTR result;
    } cases[] = {
        {nullptr, u"C:\\Missing\\setup.exe", SYNC_ECHO_ARGS, SE_ERR_FNF},
        {u"print", u"https://example.com", SYNC_ECHO_ARGS, SE_ERR_NOASSOC},
        {u"open", u"https://example.com", "/no/such/opener", SE_ERR_NOASSOC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.file));
        setenv("VELQUIN_SHELL_OPEN", c.opener, 1);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, SW_HIDE)),
                  c.result);
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = u"C:\\Missing\\setup.exe";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(info.hProcess, nullptr);
    // The report would exist if one of the failed calls had started the echo program after all.
    EXPECT_FALSE(fs::exists(EchoFile()));
}

TEST_F(ProcessTest, CommandLineOfAProgramStartedThroughAnotherIsRebuiltFromItsArguments) {
    // The shell's line reaches the echo program's environment but is not its own.
    EXPECT_EQ(Run(u"/bin/sh -c \"exec '" + win::FromUtf8(SYNC_ECHO_ARGS) + u"' 'a b' c\""), 2u);
    // The blank makes a b need quotes, while c stays bare. The path is expected bare too, so
    // SYNC_ECHO_ARGS must hold nothing that needs quoting.
    EXPECT_EQ(ReadEcho().values["line"], std::string(SYNC_ECHO_ARGS) + " \"a b\" c");
}

}  // namespace
