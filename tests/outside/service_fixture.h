// The audio service as a real process in a fresh system root, with the
// argument recorder installed as the control application.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "outside/audio_service/audio_service.h"
#include "platform/win/pipes.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_client_mgr.h"
#include "shared/device/named_pipe_protocol_mgr.h"
#include "tests/support/system_root.h"

extern char** environ;

namespace outside_test {

namespace fs = std::filesystem;
using NAMEDPIPE_MGR::IPC_CMD_START_APP;
using NAMEDPIPE_MGR::START_REQUEST_SIZE;

// A guard against a hang, never a measure: the waits end far sooner.
constexpr auto kPatience = std::chrono::seconds(20);

// The start request as the control application builds it, from any command
// and command line.
inline std::string StartRecord(const std::u16string& line, DWORD command = IPC_CMD_START_APP) {
    std::string record(START_REQUEST_SIZE, '\0');
    for (int i = 0; i < 4; ++i) record[i] = char((command >> (8 * i)) & 0xFF);
    for (std::size_t i = 0; i < line.size() && 4 + 2 * i + 1 < record.size(); ++i) {
        record[4 + 2 * i] = char(line[i] & 0xFF);
        record[5 + 2 * i] = char(line[i] >> 8);
    }
    return record;
}

inline std::u16string Concat(std::u16string a, std::u16string_view b) {
    a.append(b);
    return a;
}

// What `read` gives once it holds `count` entries, or at the end of patience.
template <class Read>
auto WaitForCount(std::size_t count, Read read) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    auto found = read();
    while (found.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        found = read();
    }
    return found;
}

class AudioServiceTest : public velquin::test::SystemRootTest {
protected:
    void SetUp() override {
        m_Folder = Root() / "drive_c" / "Program Files" / "Velquin";
        Install(m_Folder);
    }
    void TearDown() override {
        if (m_Service > 0) {
            ::kill(m_Service, SIGKILL);
            ::waitpid(m_Service, nullptr, 0);
        }
    }

    // The recorder as VelquinApp_x32 in `folder`.
    static void Install(const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(ARGV_RECORDER, folder / "VelquinApp_x32", fs::copy_options::overwrite_existing);
    }
    // The program's path as the control application reports its own.
    static std::u16string ProgramPath() { return u"C:\\Program Files\\Velquin\\VelquinApp_x32"; }

    // Starts the service with `args` and waits until it serves its pipe.
    void StartService(std::vector<std::string> args, const std::string& program = AUDIO_SERVICE) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&m_Service, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!WaitNamedPipeW(NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME, 10)) {
            int status = 0;
            ASSERT_EQ(::waitpid(m_Service, &status, WNOHANG), 0) << "the service ended before it served";
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the service never served its pipe";
        }
    }
    void StartServiceOnFolder(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), "--program-folder=" + m_Folder.string());
        StartService(std::move(extra));
    }
    // The service's exit status; -1 when it did not end by exit.
    int WaitService() {
        int status = 0;
        ::waitpid(m_Service, &status, 0);
        m_Service = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Through the pipe client, as the control application hands over.
    static int Send(const std::string& record) {
        NAMEDPIPE_MGR::CNamedPipeClientMgr client;
        return client.SendPipeCommand(NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME, record.data(), DWORD(record.size()),
                                      10);
    }

    // Every recorded start: pid -> arguments (argv[0] first).
    std::map<int, std::vector<std::string>> Starts() const {
        std::map<int, std::vector<std::string>> starts;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Root() / "recorded", ec)) {
            if (entry.path().extension() != ".args") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::string> args;
            for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
            starts[std::stoi(entry.path().stem().string())] = args;
        }
        return starts;
    }
    std::map<int, std::vector<std::string>> WaitForStarts(std::size_t count) const {
        return WaitForCount(count, [this] { return Starts(); });
    }

    static std::vector<std::string> LogLines() {
        std::ifstream in(audio_service::CAudioService::LogFile());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> WaitForLogLines(std::size_t count) { return WaitForCount(count, LogLines); }


    fs::path m_Folder;
    pid_t m_Service = 0;
};

}  // namespace outside_test
