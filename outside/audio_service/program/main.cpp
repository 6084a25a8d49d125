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
#include "tools/common/usage.h"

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

int Usage() { return velquin::tools::BadUsage(kUsage); }

}  // namespace

int main(int argc, char** argv) {
    if (velquin::tools::AnswerHelp(argc, argv, kUsage)) return 0;
    std::filesystem::path folder = OwnFolder();
    bool once = false;
    constexpr const char kFolder[] = "--program-folder=";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (std::strncmp(argv[i], kFolder, sizeof kFolder - 1) == 0 && argv[i][sizeof kFolder - 1]) {
            folder = std::filesystem::absolute(argv[i] + sizeof kFolder - 1);
        } else {
            return Usage();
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
