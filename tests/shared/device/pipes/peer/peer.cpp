// A second process on the pipe: "send <pipe> <hex bytes> <attempts>" sends one
// record with the pipe client and exits with its result; "request <pipe> <id>
// <payload>" sends a protocol request and exits 0 when the ACK of that id comes
// back, else 10 and more.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/files.h"
#include "platform/win/pipes.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_client_mgr.h"

int main(int argc, char** argv) {
    if (argc != 5) return 64;
    const std::u16string pipe = win::FromUtf8(argv[2]);
    if (std::strcmp(argv[1], "send") == 0) {
        std::string hex = argv[3];
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        NAMEDPIPE_MGR::CNamedPipeClientMgr client;
        return client.SendPipeCommand(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), std::atoi(argv[4]));
    }
    if (std::strcmp(argv[1], "request") == 0) {
        const DWORD id = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
        const std::string payload = argv[4];
        std::string record(16, '\0');
        const DWORD header[4] = {NAMEDPIPE_MGR::PIPE_MSG_MARKER, NAMEDPIPE_MGR::PIPE_MSG_REQUEST, id,
                                 static_cast<DWORD>(payload.size())};
        std::memcpy(record.data(), header, sizeof header);
        record += payload;
        HANDLE h = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 10;
        DWORD done = 0;
        if (!WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &done, nullptr)) return 11;
        DWORD ack[4] = {};
        if (!ReadFile(h, ack, sizeof ack, &done, nullptr)) return 12;
        CloseHandle(h);
        return done == 12 && ack[0] == 0xFFFFFFFFu && ack[1] == 2 && ack[2] == id ? 0 : 13;
    }
    return 64;
}
