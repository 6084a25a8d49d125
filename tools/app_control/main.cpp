// velquin-app-control close [--attempts N]: asks a running control
// application to close, as the installer and the uninstaller do: the 20-byte
// close record on its control pipe. One line on stdout; exit 0 when the
// record was sent, 1 when not, 2 bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cli/usage.h"
#include "platform/vcl/heap.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_client_mgr.h"

namespace {

constexpr DWORD kCloseRecordSize = 20;

const char kUsage[] =
    "usage: velquin-app-control close [--attempts N]\n"
    "Asks a running control application to close, as the installer and the uninstaller do:\n"
    "the close record on its control pipe, tried N times (default 1, at most 100).\n"
    "Exit 0 sent, 1 not sent, 2 bad command line.\n";

const char* Why(int result) {
    switch (result) {
        case 1: return "the pipe could not be opened";
        case 2: return "the application offered no pipe instance";
        case 3: return "the write failed";
        case 4: return "the application's pipe was busy, every connection held";
        default: return "unknown result";
    }
}

}  // namespace

int main(int argc, char** argv) {
    vcl::TuneHeap();
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) return velquin::cli::BadUsage(kUsage, "no command; the one command is close");
    if (std::strcmp(argv[1], "close") != 0)
        return velquin::cli::BadUsage(kUsage, std::string("no command ") + argv[1] + "; the one command is close");
    // One attempt, as the installer's: a second costs a second and a running
    // application answers the first.
    int attempts = 1;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--attempts") == 0) {
            if (i + 1 == argc) return velquin::cli::BadUsage(kUsage, "--attempts: N is missing; it is 1 to 100");
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(text, &end, 10);
            if (end == text || *end != '\0' || errno == ERANGE || n < 1 || n > 100)
                return velquin::cli::BadUsage(
                    kUsage, std::string("--attempts ") + text + ": N must be a whole number, 1 to 100");
            attempts = int(n);
        } else {
            return velquin::cli::BadUsage(kUsage, std::string("close ") + argv[i] + ": no such option");
        }
    }
    BYTE record[kCloseRecordSize] = {};
    const DWORD command = NAMEDPIPE_MGR::IPC_CMD_CLOSE_APP;
    for (int i = 0; i < 4; ++i) record[i] = BYTE(command >> (8 * i));
    NAMEDPIPE_MGR::CNamedPipeClientMgr client;
    const std::u16string pipe = NAMEDPIPE_MGR::IPC_PIPE_NAME;
    const int result = client.SendPipeCommand(pipe, record, kCloseRecordSize, attempts);
    if (result == 0) {
        std::printf("close sent to %s\n", win::ToUtf8(pipe).c_str());
        return 0;
    }
    std::printf("close not sent to %s: %s (ret = %d)\n", win::ToUtf8(pipe).c_str(), Why(result), result);
    return 1;
}
