/*
 * Serves a named pipe to one client at a time and starts the control application for each good
 * request. Serve waits for a client, reads one message, passes its bytes to Handle and
 * disconnects, until the stop flag is set. Handle has the record parsed and checked, launches the
 * program and turns the result into an Outcome. The pipe is opened for overlapped work so that
 * Finish can look at the stop flag while a connect or a read is pending. Record puts each result
 * on stderr and in the log.
 */
#include "outside/audio_service/audio_service.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "outside/audio_service/start_request.h"
#include "platform/win/files.h"
#include "platform/win/pipes.h"
#include "platform/win/process.h"
#include "platform/win/sim_log.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace audio_service {
namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kPipeName = NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME;
// A client that connects and writes nothing must not hold the pipe.
constexpr int kReadPatienceMs = 5000;
constexpr DWORD kPollMs = 20;
constexpr const char* kLogName = "audio_service.log";

// Waits for an overlapped operation on `pipe`; false when it failed, was
// stopped or took longer than `patienceMs` (negative: no limit). The error is
// left in `error`.
bool Finish(HANDLE pipe, OVERLAPPED& overlapped, DWORD& bytes, DWORD& error, int patienceMs,
            const volatile std::sig_atomic_t& stop) {
    // Time is counted in sleeps, not by a clock: a patience of 5000 ms is used up after 250 sleeps
    // of 20 ms, so the real wait is a little longer. A stop is noticed at the next round.
    for (int waited = 0;; waited += int(kPollMs)) {
        if (GetOverlappedResult(pipe, &overlapped, &bytes, FALSE)) {
            error = ERROR_SUCCESS;
            return true;
        }
        error = GetLastError();
        if (error != ERROR_IO_INCOMPLETE) return false;
        if (stop || (patienceMs >= 0 && waited >= patienceMs)) {
            CancelIoEx(pipe, &overlapped);
            // Cancelling only asks for the end. The call waits until the operation is really over,
            // because the system may write to the caller's OVERLAPPED and buffer until then.
            GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
            error = ERROR_OPERATION_ABORTED;
            return false;
        }
        Sleep(kPollMs);
    }
}

std::string Quoted(const std::u16string& line) { return "line=\"" + Printable(line) + "\""; }

}  // namespace

CAudioService::CAudioService(fs::path programFolder) : m_ProgramFile(std::move(programFolder) / kProgramName) {}

fs::path CAudioService::LogFile() { return win::SimLogPath(kLogName); }

void CAudioService::Record(const std::string& line) {
    std::fprintf(stderr, "velquin-audio-service: %s\n", line.c_str());
    win::AppendSimLog(kLogName, line);
}

Outcome CAudioService::Handle(const BYTE* data, std::size_t size) {
    StartRequest request;
    std::string why = ReadStartRequest(data, size, request);
    // The second check needs the command line that the first one fills in, so it runs only when
    // the first found nothing wrong.
    if (why.empty()) why = CheckStartRequest(request, m_ProgramFile);
    if (!why.empty()) {
        // The command line is still empty when the record itself was malformed; then only the
        // reason is written.
        Record("refused: " + why + (request.commandLine.empty() ? "" : "; " + Quoted(request.commandLine)));
        return Outcome::Refused;
    }
    // Quoted as the program's own name is read, so that a path with blanks
    // reaches the program as one argument; the program file is our own, not
    // the text of the request.
    std::u16string commandLine = win::QuoteProgram(request.programPath);
    if (commandLine.empty()) {
        Record("refused: path holds a quote; " + Quoted(request.commandLine));
        return Outcome::Refused;
    }
    // The switch text is empty or begins with its own blank, so no separator is added.
    commandLine.append(request.switchText);
    const std::u16string application = win::UnmapPath(m_ProgramFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program file is named separately, so the command line does not decide which file runs.
    // CreateProcessW may write into the command line, hence the modifiable data().
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        Record("failed: CreateProcessW error " + std::to_string(GetLastError()) + "; " +
               Quoted(request.commandLine));
        return Outcome::Failed;
    }
    // Closing the handles does not end the program; the service neither waits for it nor learns
    // its exit code.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Drops the leading blank, so " -NoParam" is logged as args=[-NoParam].
    std::string args = request.switchText.empty() ? "" : win::ToUtf8(request.switchText.substr(1));
    Record("started: pid=" + std::to_string(process.dwProcessId) + " file=" + m_ProgramFile.string() +
           " args=[" + args + "]; " + Quoted(request.commandLine));
    return Outcome::Started;
}

int CAudioService::Serve(bool once, const volatile std::sig_atomic_t& stop) {
    HANDLE pipe = CreateNamedPipeW(kPipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0,
                                   START_REQUEST_SIZE, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "velquin-audio-service: cannot serve the pipe (error %u)\n", GetLastError());
        return 2;
    }
    // A client that the pipe's own check drops is a request too.
    win::SetPipeRefusalHandler(pipe, [this](const win::RefusedPipeClient& client) {
        Record("refused: client of user " + std::to_string(client.uid) + " (pid " + std::to_string(client.pid) +
               ") not admitted");
    });
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::fprintf(stderr, "velquin-audio-service: serving %s for %s\n", win::ToUtf8(kPipeName).c_str(),
                 m_ProgramFile.c_str());
    // One byte more than a record, so that a longer one shows.
    std::vector<BYTE> buffer(START_REQUEST_SIZE + 1);
    int result = 0;
    while (!stop) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        DWORD bytes = 0;
        DWORD error = ERROR_SUCCESS;
        if (!ConnectNamedPipe(pipe, &overlapped)) {
            error = GetLastError();
            // There is no time limit here, since the service may stay idle for as long as no
            // client comes. On success Finish sets error to ERROR_SUCCESS, which passes the test
            // below.
            if (error == ERROR_IO_PENDING && !Finish(pipe, overlapped, bytes, error, -1, stop)) {
                if (stop) break;
                // A client that left before it was served: wait for the next.
                DisconnectNamedPipe(pipe);
                // Skips the test of once, so a client that left too early does not use up the
                // single connection.
                continue;
            }
            // ERROR_PIPE_CONNECTED means that the client arrived before ConnectNamedPipe was
            // called; it is served like the others.
            if (error != ERROR_SUCCESS && error != ERROR_PIPE_CONNECTED) {
                std::fprintf(stderr, "velquin-audio-service: connect failed (error %u)\n", error);
                result = 2;
                break;
            }
        }
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        bytes = 0;
        error = ReadFile(pipe, buffer.data(), DWORD(buffer.size()), &bytes, &overlapped) ? ERROR_SUCCESS
                                                                                          : GetLastError();
        // The return value is not needed, as error tells the cases below apart.
        if (error == ERROR_IO_PENDING) Finish(pipe, overlapped, bytes, error, kReadPatienceMs, stop);
        Outcome outcome = Outcome::Refused;
        if (error == ERROR_SUCCESS) {
            // A message one byte too long still fits the buffer and is refused by the size check
            // in ReadStartRequest; a longer one ends in ERROR_MORE_DATA.
            outcome = Handle(buffer.data(), bytes);
        } else if (error == ERROR_MORE_DATA) {
            Record("refused: record longer than " + std::to_string(START_REQUEST_SIZE) + " bytes");
        } else if (!stop) {
            Record("refused: no record (error " + std::to_string(error) + ")");
        }
        // The pipe has a single instance, so the next client can connect only after this one is
        // cut off.
        DisconnectNamedPipe(pipe);
        if (once) {
            result = outcome == Outcome::Started ? 0 : 1;
            break;
        }
    }
    CloseHandle(event);
    CloseHandle(pipe);
    return result;
}

}  // namespace audio_service
