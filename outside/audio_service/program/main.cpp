// velquin-audio-service [--program-folder=DIR] [--once]: the stand-in of the
// audio service. Serves "\\.\Pipe\JQX_AudioService_NamedPipe" and starts the
// control application VelquinApp_x32 of DIR (default: this program's own
// folder) for each good start request, until SIGTERM or SIGINT; with --once it
// ends after the first connection. Exit 0 done (--once: started); 1 (--once)
// the request was refused or the start failed; 2 bad command line or the pipe
// could not be served.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "outside/audio_service/audio_service.h"
#include "platform/cli/usage.h"
#include "platform/win/files.h"

namespace {

volatile std::sig_atomic_t g_Stop = 0;

void OnSignal(int) { g_Stop = 1; }

std::filesystem::path OwnFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::filesystem::path(std::string(buf, std::size_t(n))).parent_path()
                 : std::filesystem::current_path();
}

const char kUsage[] =
    "usage: velquin-audio-service [--program-folder=DIR] [--once]\n"
    "The stand-in of the audio service: serves \\\\.\\Pipe\\JQX_AudioService_NamedPipe and starts\n"
    "the control application VelquinApp_x32 of DIR (default: this program's own folder) for\n"
    "each good start request, until SIGTERM or SIGINT; with --once it ends after the first\n"
    "connection. Every request leaves a line on stderr and in\n"
    "$VELQUIN_SYSTEM_ROOT/sim/audio_service.log. Exit 0 done (--once: started); 1 (--once)\n"
    "refused or the start failed; 2 bad command line or the pipe could not be served.\n";

// Whether the folder can hold the program to start: one that is there, or
// one inside the simulated machine, where an installer makes it later.
bool Servable(const std::filesystem::path& folder, std::string& why) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    if (std::filesystem::exists(folder, ec)) {
        why = "not a folder";
        return false;
    }
    const std::filesystem::path root = std::filesystem::weakly_canonical(win::SystemRootPath(), ec);
    const std::filesystem::path inside = std::filesystem::weakly_canonical(folder, ec).lexically_relative(root);
    if (!root.empty() && !inside.empty() && *inside.begin() != "..") return true;
    why = "no such folder (one that an installer makes later lies in the simulated machine, " + root.string() + ")";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    std::filesystem::path folder = OwnFolder();
    bool once = false;
    constexpr const char kFolder[] = "--program-folder=";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (std::strncmp(argv[i], kFolder, sizeof kFolder - 1) == 0) {
            if (!argv[i][sizeof kFolder - 1])
                return velquin::cli::BadUsage(kUsage, "--program-folder=: DIR is missing");
            folder = std::filesystem::absolute(argv[i] + sizeof kFolder - 1);
            std::string why;
            if (!Servable(folder, why)) return velquin::cli::BadUsage(kUsage, std::string(argv[i]) + ": " + why);
        } else {
            return velquin::cli::BadUsage(kUsage, std::string(argv[i]) + ": no such option");
        }
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    audio_service::CAudioService service(folder);
    return service.Serve(once, g_Stop);
}
