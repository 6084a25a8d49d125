// The audio service stand-in over its real pipe: which start requests start
// the control application, with exactly which arguments, and which start
// nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/win/files.h"
#include "tests/outside/service_fixture.h"

namespace outside_test {
namespace {

std::string Utf8(const std::u16string& text) { return win::ToUtf8(text); }

TEST_F(AudioServiceTest, GoodRequestsStartTheProgramWithExactlyTheirSwitch) {
    // Every path form below names the one installed program file.
    // The Linux root is Z:, so the system root's own drive_c is reachable that way too.
    std::u16string zForm = win::FromUtf8((m_Folder / "VelquinApp_x32").string());
    std::replace(zForm.begin(), zForm.end(), u'/', u'\\');
    zForm.insert(0, u"Z:");
    struct Case {
        std::u16string path;
        std::u16string switchText;
        std::vector<std::string> args;  // after argv[0]
    };
    const std::vector<Case> cases = {
        {ProgramPath(), u" -NoParam", {"-NoParam"}},
        {ProgramPath(), u" -MINIMIZE", {"-MINIMIZE"}},
        {ProgramPath(), u"", {}},
        {u"c:\\PROGRAM FILES\\velquin\\velquinapp_x32", u" -NoParam", {"-NoParam"}},
        {u"C:/Program Files/Velquin/VelquinApp_x32", u" -MINIMIZE", {"-MINIMIZE"}},
        {u"C:\\Program Files\\Other\\..\\Velquin\\VelquinApp_x32", u"", {}},
        {zForm, u" -NoParam", {"-NoParam"}},
    };
    StartServiceOnFolder();
    std::map<int, std::vector<std::string>> seen;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::u16string line = Concat(c.path, c.switchText);
        SCOPED_TRACE(Utf8(line));
        ASSERT_EQ(Send(StartRecord(line)), 0);
        auto starts = WaitForStarts(i + 1);
        ASSERT_EQ(starts.size(), i + 1);
        int pid = 0;
        for (const auto& [p, args] : starts)
            if (!seen.count(p)) pid = p;
        ASSERT_NE(pid, 0);
        seen = starts;
        // The path stays one argument, blanks and all.
        std::vector<std::string> expected{Utf8(c.path)};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(starts[pid], expected);

        const auto lines = WaitForLogLines(i + 1);
        ASSERT_EQ(lines.size(), i + 1);
        std::string args = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(lines[i], "started: pid=" + std::to_string(pid) + " file=" + (m_Folder / "VelquinApp_x32").string() +
                                " args=[" + args + "]; line=\"" + Utf8(line) + "\"");
    }
}

TEST_F(AudioServiceTest, BadRequestsStartNothingAndEachLeavesOneRefusal) {
    Install(Root() / "drive_c" / "Other");
    const std::u16string program = ProgramPath();
    std::string unterminated = StartRecord(program);
    for (std::size_t i = 4 + 2 * program.size(); i < unterminated.size(); i += 2) unterminated[i] = 'A';
    std::string trailing = StartRecord(Concat(program, u" -NoParam"));
    trailing[START_REQUEST_SIZE - 1] = 1;
    const std::string good = StartRecord(Concat(program, u" -NoParam"));
    struct Case {
        const char* name;
        std::string record;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"foreign program of the same name", StartRecord(u"C:\\Other\\VelquinApp_x32 -NoParam"),
         "refused: not the product's program; line=\"C:\\Other\\VelquinApp_x32 -NoParam\""},
        {"program folder", StartRecord(u"C:\\Program Files\\Velquin -NoParam"), "refused: not the product's program"},
        {"missing file", StartRecord(u"C:\\Program Files\\Velquin\\VelquinApp_x64"),
         "refused: not the product's program"},
        {"relative path", StartRecord(u"VelquinApp_x32 -NoParam"), "refused: not a full path"},
        {"unknown switch", StartRecord(Concat(program, u" -BOOT")),
         "refused: unknown switch \" -BOOT\"; line=\"" + Utf8(program) + " -BOOT\""},
        {"switch in other case", StartRecord(Concat(program, u" -noparam")), "refused: unknown switch \" -noparam\""},
        {"two switches", StartRecord(Concat(program, u" -NoParam -MINIMIZE")),
         "refused: unknown switch \" -NoParam -MINIMIZE\""},
        {"two blanks", StartRecord(Concat(program, u"  -NoParam")), "refused: unknown switch \"  -NoParam\""},
        {"switch with more", StartRecord(Concat(program, u" -NoParamX")), "refused: unknown switch \" -NoParamX\""},
        {"line break in the switch", StartRecord(Concat(program, u" -NoParam\n")),
         "refused: unknown switch \" -NoParam\\x0A\""},
        {"bad command", StartRecord(Concat(program, u" -NoParam"), 134), "refused: command 134, not 133"},
        {"close command", StartRecord(Concat(program, u" -NoParam"), 0x80001000u),
         "refused: command 2147487744, not 133"},
        {"missing terminator", unterminated, "refused: command line without terminator"},
        {"bytes after the terminator", trailing, "refused: bytes after the command line's terminator"},
        {"empty command line", StartRecord(u""), "refused: empty command line"},
        {"short record", good.substr(0, START_REQUEST_SIZE - 1), "refused: record of 2047 bytes, not 2048"},
        {"close record", good.substr(0, 20), "refused: record of 20 bytes, not 2048"},
        {"one byte long", good + std::string(1, '\0'), "refused: record of 2049 bytes, not 2048"},
        {"far too long", good + std::string(3000, '\0'), "refused: record longer than 2048 bytes"},
    };
    StartServiceOnFolder();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(Send(cases[i].record), 0);
        const auto lines = WaitForLogLines(i + 1);
        ASSERT_EQ(lines.size(), i + 1);
        EXPECT_EQ(lines[i].rfind(cases[i].refusal, 0), 0u) << lines[i];
    }
    // The same service still starts a good request, and that is the only start.
    ASSERT_EQ(Send(good), 0);
    const auto starts = WaitForStarts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.begin()->second, (std::vector<std::string>{Utf8(program), "-NoParam"}));
    const auto lines = WaitForLogLines(cases.size() + 1);
    ASSERT_EQ(lines.size(), cases.size() + 1);
    EXPECT_EQ(lines.back().rfind("started: pid=" + std::to_string(starts.begin()->first) + " ", 0), 0u);
    // Requests are handled in turn: a refused one started before this one, or never.
    EXPECT_EQ(Starts().size(), 1u);
}

// A Linux folder may hold a '"'; a path with one would hand the program
// switches of the caller's choosing, so it is refused however it is written.
TEST_F(AudioServiceTest, APathHoldingAQuoteStartsNothing) {
    const fs::path folder = Root() / "drive_c" / "x\" -MINIMIZE \"y";
    Install(folder);
    const std::vector<std::u16string> lines = {
        u"C:\\x\" -MINIMIZE \"y\\VelquinApp_x32 -NoParam",
        u"C:\\x\" -MINIMIZE \"y\\VelquinApp_x32",
        u"C:/x\" -MINIMIZE \"y/VelquinApp_x32 -MINIMIZE",
        u"c:\\X\" -minimize \"Y\\velquinapp_x32 -NoParam",
    };
    m_Folder = folder;
    StartServiceOnFolder();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(Utf8(lines[i]));
        ASSERT_EQ(Send(StartRecord(lines[i])), 0);
        const auto log = WaitForLogLines(i + 1);
        ASSERT_EQ(log.size(), i + 1);
        EXPECT_EQ(log[i], "refused: path holds a quote; line=\"" + Utf8(lines[i]) + "\"");
    }
    // Requests are handled in turn: a start of a refused one would show by now.
    ASSERT_EQ(Send(StartRecord(Concat(ProgramPath(), u" -NoParam"))), 0);
    EXPECT_EQ(WaitForLogLines(lines.size() + 1).size(), lines.size() + 1);
    EXPECT_TRUE(Starts().empty());
}

// The pipe admits the same user or root only; a client that its check drops
// is a request all the same and leaves its line. A client of another user
// that gets past the socket's mode takes root to make.
TEST_F(AudioServiceTest, AClientTheCredentialCheckDropsLeavesARefusal) {
    if (::geteuid() != 0) GTEST_SKIP() << "a client of another user can only be made by root";
    StartServiceOnFolder();
    const fs::path socketFile = win::PipeSocketPath(NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME);
    ASSERT_FALSE(socketFile.empty());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketFile.string().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketFile.c_str(), socketFile.string().size() + 1);
    // The socket opened to everyone, as a careless setup might.
    for (fs::path p = socketFile.parent_path(); p != Root().parent_path(); p = p.parent_path())
        ASSERT_EQ(::chmod(p.c_str(), 0755), 0) << p;
    ASSERT_EQ(::chmod(socketFile.c_str(), 0666), 0);

    constexpr uid_t kOther = 65534;
    const std::string record = StartRecord(Concat(ProgramPath(), u" -NoParam"));
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
        [[maybe_unused]] const ssize_t sent = ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
        // Until the service has dropped this end.
        char byte = 0;
        while (::recv(fd, &byte, 1, 0) > 0) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const auto lines = WaitForLogLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "refused: client of user " + std::to_string(kOther) + " (pid " + std::to_string(client) +
                            ") not admitted");
    EXPECT_TRUE(Starts().empty());

    // The service goes on serving those it admits.
    ASSERT_EQ(Send(record), 0);
    EXPECT_EQ(WaitForStarts(1).size(), 1u);
    EXPECT_EQ(WaitForLogLines(2).size(), 2u);
}

TEST_F(AudioServiceTest, OnceEndsAfterOneRequestWithItsOutcome) {
    struct Case {
        std::u16string line;
        int exitCode;
        std::size_t starts;
    };
    const std::vector<Case> cases = {
        {Concat(ProgramPath(), u" -MINIMIZE"), 0, 1},
        {Concat(ProgramPath(), u" -STARTUP"), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        std::error_code ec;
        fs::remove_all(Root() / "recorded", ec);
        StartServiceOnFolder({"--once"});
        ASSERT_EQ(Send(StartRecord(c.line)), 0);
        EXPECT_EQ(WaitService(), c.exitCode);
        // The pipe went with the service.
        EXPECT_FALSE(WaitNamedPipeW(NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME, 10));
        EXPECT_EQ(WaitForStarts(c.starts).size(), c.starts);
    }
}

TEST_F(AudioServiceTest, SignalsEndTheServiceAndItsPipe) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartServiceOnFolder();
        ASSERT_EQ(::kill(m_Service, signal), 0);
        EXPECT_EQ(WaitService(), 0);
        EXPECT_FALSE(WaitNamedPipeW(NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME, 10));
    }
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(AudioServiceTest, WithoutAFolderTheProgramBesideTheServiceIsTheOneItStarts) {
    // The service and the program in one folder, as installed.
    const fs::path folder = Root() / "drive_c" / "Program Files" / "Velquin";
    fs::copy_file(AUDIO_SERVICE, folder / "velquin-audio-service");
    StartService({"--once"}, (folder / "velquin-audio-service").string());
    ASSERT_EQ(Send(StartRecord(Concat(ProgramPath(), u" -NoParam"))), 0);
    EXPECT_EQ(WaitService(), 0);
    const auto starts = WaitForStarts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.begin()->second, (std::vector<std::string>{Utf8(ProgramPath()), "-NoParam"}));
}

// Run by root, the service starts no program that another user could have
// changed: one of theirs, or one in a folder they may write to.
TEST_F(AudioServiceTest, AsRootItStartsNoProgramAnotherUserCouldChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    const fs::path program = m_Folder / "VelquinApp_x32";
    struct Row {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"a program of another user's", [&] { ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0); }},
        {"in a folder other users may write to", [&] { ASSERT_EQ(::chmod(m_Folder.c_str(), 0777), 0); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::error_code ec;
        fs::remove_all(Root() / "recorded", ec);
        fs::remove(audio_service::CAudioService::LogFile(), ec);
        Install(m_Folder);
        ASSERT_EQ(::chown(program.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(m_Folder.c_str(), 0755), 0);
        r.change();
        StartServiceOnFolder({"--once"});
        ASSERT_EQ(Send(StartRecord(Concat(ProgramPath(), u" -NoParam"))), 0);
        EXPECT_EQ(WaitService(), 1);
        const auto lines = WaitForLogLines(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("failed: CreateProcessW error 5; ", 0), 0u) << lines[0];
        EXPECT_TRUE(Starts().empty());
    }
    ::chmod(m_Folder.c_str(), 0755);
}

// The log goes through the root's own calls: a link in the middle of its
// path is refused there, and what it points to is left alone.
TEST_F(AudioServiceTest, ALinkInTheLogsPathIsNotFollowed) {
    std::error_code ec;
    fs::remove_all(Root() / "sim", ec);
    fs::create_directories(Root() / "elsewhere");
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "sim");
    StartServiceOnFolder({"--once"});
    ASSERT_EQ(Send(StartRecord(Concat(ProgramPath(), u" -NoParam"))), 0);
    EXPECT_EQ(WaitService(), 0);
    EXPECT_EQ(WaitForStarts(1).size(), 1u);
    EXPECT_TRUE(fs::is_empty(Root() / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(Root() / "sim"));
}

TEST_F(AudioServiceTest, ABadCommandLineServesNothing) {
    for (const char* arg : {"--bogus", "--program-folder=", "-NoParam"}) {
        SCOPED_TRACE(arg);
        std::string program = AUDIO_SERVICE;
        std::vector<std::string> args{program, arg};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&m_Service, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        EXPECT_EQ(WaitService(), 2);
    }
}

}  // namespace
}  // namespace outside_test
