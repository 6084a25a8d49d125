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

namespace {

volatile std::sig_atomic_t g_Stop = 0;

void OnSignal(int) { g_Stop = 1; }

std::filesystem::path OwnFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::filesystem::path(std::string(buf, std::size_t(n))).parent_path()
                 : std::filesystem::current_path();
}

int Usage() {
    std::fputs("usage: velquin-audio-service [--program-folder=DIR] [--once]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
