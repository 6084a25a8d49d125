// Running a program of the build as another user. The build may lie where
// only its owner can enter (a clone under /root, a folder of mktemp -d), so
// what the other user runs is a copy in a folder of the test's own, open for
// reading and running on the way down from the temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace velquin::test {

// The user that the tests run a child as; it owns nothing of theirs.
constexpr uid_t kOtherUser = 65534;

class ProgramForOtherUser {
public:
    explicit ProgramForOtherUser(const std::filesystem::path& program) {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "velquin-other-user-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_Folder = tmpl;
        const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(m_Folder, open);
        m_Program = m_Folder / program.filename();
        fs::copy_file(program, m_Program);
        fs::permissions(m_Program, open);
    }
    ~ProgramForOtherUser() {
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    ProgramForOtherUser(const ProgramForOtherUser&) = delete;
    ProgramForOtherUser& operator=(const ProgramForOtherUser&) = delete;

    const std::filesystem::path& Path() const { return m_Program; }

    // Runs the copy with `args` (argv[0] first) as `uid`, stdout and stderr
    // into the files named (when named); its exit code, 90 when the user could
    // not be changed, 91 when the copy could not be started, 92 when an output
    // file could not be opened, -2 when it did not exit.
    int Run(std::vector<std::string> args, uid_t uid = kOtherUser, const std::string& out = {},
            const std::string& err = {}) const {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Opened first: the other user may not write where the test does.
            if (!out.empty() && !::freopen(out.c_str(), "w", stdout)) ::_exit(92);
            if (!err.empty() && !::freopen(err.c_str(), "w", stderr)) ::_exit(92);
            if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
            ::execve(m_Program.c_str(), argv.data(), environ);
            ::_exit(91);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

private:
    std::filesystem::path m_Folder, m_Program;
};

}  // namespace velquin::test
