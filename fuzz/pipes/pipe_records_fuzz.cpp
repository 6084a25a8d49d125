// Message-mode reads on a real pipe: records of any size written by a client
// come back whole and in order, through reads of a buffer size the input
// picks, however often ERROR_MORE_DATA splits them.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_folder.h"
#include "platform/win/files.h"
#include "platform/win/pipes.h"
#include "platform/win/sync.h"

namespace {

constexpr const char16_t* kPipe = u"\\\\.\\pipe\\FuzzRecords";
// Both ends stay open across runs, so each run has to read back everything it wrote; a leftover
// record would be taken for the next run's first.
HANDLE g_Server = INVALID_HANDLE_VALUE;
HANDLE g_Client = INVALID_HANDLE_VALUE;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string root = MakeFuzzFolder().string();
    ::setenv("VELQUIN_SYSTEM_ROOT", root.c_str(), 1);
    // Message read mode is what makes a short read report ERROR_MORE_DATA instead of running on
    // into the next record.
    g_Server = CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4112, 4112, 0, nullptr);
    g_Client = CreateFileW(kPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    OVERLAPPED connect{};
    // The client has already opened the pipe, so the connect is expected to return FALSE with
    // ERROR_PIPE_CONNECTED; any other outcome aborts.
    if (g_Server == INVALID_HANDLE_VALUE || g_Client == INVALID_HANDLE_VALUE ||
        ConnectNamedPipe(g_Server, &connect) || GetLastError() != ERROR_PIPE_CONNECTED)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Gives 1 to 64, never an empty buffer: 63 gives 64 and 64 gives 1 again.
    const DWORD readSize = data[0] % 64 + 1;
    // The rest: up to 8 records, each a length byte and that many bytes.
    std::vector<std::string> records;
    std::size_t at = 1;
    while (at < size && records.size() < 8) {
        std::size_t length = data[at++];
        // A length beyond the input is cut to what is left: the bytes 03 05 61 62 give a read size
        // of 4 and one record, "ab". A length of 0 makes an empty record, which must come back
        // too.
        if (length > size - at) length = size - at;
        records.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    // Everything is written before the first read, on one thread. At most 8 * 255 = 2040 bytes are
    // queued, below the 4112-byte pipe buffers, so no write should have to wait for a reader.
    for (const auto& r : records) {
        DWORD written = 0;
        if (!WriteFile(g_Client, r.data(), static_cast<DWORD>(r.size()), &written, nullptr) || written != r.size())
            std::abort();
    }
    std::vector<char> buffer(readSize);
    for (const auto& r : records) {
        std::string got;
        // With a read size of 4, a 10-byte record takes reads of 4, 4 and 2, the first two ending
        // in ERROR_MORE_DATA; an 8-byte one ends with success on its second full read.
        for (;;) {
            OVERLAPPED read{};
            DWORD bytes = 0;
            DWORD error = ERROR_SUCCESS;
            if (!ReadFile(g_Server, buffer.data(), readSize, &bytes, &read)) error = GetLastError();
            // Waits for completion, because the read still uses the buffer and the OVERLAPPED of
            // this iteration.
            if (error == ERROR_IO_PENDING)
                error = GetOverlappedResult(g_Server, &read, &bytes, TRUE) ? ERROR_SUCCESS : GetLastError();
            if (bytes > readSize) std::abort();
            got.append(buffer.data(), bytes);
            if (error == ERROR_SUCCESS) break;
            // More data may be reported only when the buffer was filled completely.
            if (error != ERROR_MORE_DATA || bytes != readSize) std::abort();
        }
        if (got != r) {
            std::fprintf(stderr, "record of %zu bytes came back as %zu\n", r.size(), got.size());
            std::abort();
        }
    }
    return 0;
}
