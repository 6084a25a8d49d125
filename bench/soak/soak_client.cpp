// velquin-soak-client: the soak's hands on the control application's pipe and
// its settings file.
//
//   velquin-soak-client probe [--timeout MS]
//   velquin-soak-client malformed COUNT [--seed N]
//   velquin-soak-client idle COUNT [--batch N] [--hold MS]
//   velquin-soak-client settings BEFORE AFTER
//
// probe: a request on the control pipe, answered by its ACK (exit 0), or not
// within the time (exit 1). malformed: COUNT records that no sender of the
// system writes (short, unknown types, lying lengths, oversized, raw bytes
// that are not the close command), each on a connection of its own; prints
// how many could not be sent. idle: COUNT connections that never write,
// opened BATCH at a time and held HOLD ms, then closed; prints how many the
// application refused. settings: both files load, and AFTER holds the
// sections and keys of BEFORE with the same values outside the "_Setting"
// sections (the ones clicks change); exit 0 whole, 1 damaged.
// Exit 2: bad command line.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/pipes.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_protocol_mgr.h"
#include "shared/settings/ini_mgr.h"

namespace {

using namespace NAMEDPIPE_MGR;

int Usage() {
    std::fprintf(stderr,
                 "usage: velquin-soak-client probe [--timeout MS]\n"
                 "       velquin-soak-client malformed COUNT [--seed N]\n"
                 "       velquin-soak-client idle COUNT [--batch N] [--hold MS]\n"
                 "       velquin-soak-client settings BEFORE AFTER\n");
    return 2;
}

bool Number(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= low && out <= high;
}

// A connected socket to the control pipe, -1 when none.
int Connect() {
    const std::string path = win::PipeSocketPath(IPC_PIPE_NAME).string();
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void PutU32(std::string& record, std::size_t at, std::uint32_t value) {
    if (record.size() < at + 4) record.resize(at + 4);
    for (int i = 0; i < 4; ++i) record[at + i] = char(value >> (8 * i));
}

std::uint32_t GetU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool Send(int fd, const std::string& record) {
    return ::send(fd, record.data(), record.size(), MSG_NOSIGNAL) == ssize_t(record.size());
}

// A request, answered by its ACK.
int Probe(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint32_t id = std::uint32_t(::getpid()) ^ 0x50AC0000u;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = Connect();
        if (fd < 0) {
            ::usleep(20000);
            continue;
        }
        std::string request;
        PutU32(request, 0, PIPE_MSG_MARKER);
        PutU32(request, 4, PIPE_MSG_REQUEST);
        PutU32(request, 8, id);
        PutU32(request, 12, 0);
        bool answered = false;
        if (Send(fd, request)) {
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                pollfd p{fd, POLLIN, 0};
                if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
                unsigned char reply[64];
                const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
                if (n <= 0) break;
                if (n >= 12 && GetU32(reply) == PIPE_MSG_MARKER && GetU32(reply + 4) == PIPE_MSG_ACK &&
                    GetU32(reply + 8) == id) {
                    answered = true;
                    break;
                }
            }
        }
        ::close(fd);
        if (answered) {
            std::printf("probe answered\n");
            return 0;
        }
        ::usleep(20000);
    }
    std::printf("probe not answered within %d ms\n", timeoutMs);
    return 1;
}

// One record of the kind `kind`, none of which is the close command.
std::string Malformed(int kind, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string record;
    auto noise = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) record.push_back(char(byte(random)));
    };
    switch (kind) {
        case 0: noise(std::size_t(1 + random() % 11)); break;  // shorter than any message
        case 1:  // a marker with an unknown type
            PutU32(record, 0, PIPE_MSG_MARKER);
            PutU32(record, 4, 3 + std::uint32_t(random() % 1000));
            PutU32(record, 8, std::uint32_t(random()));
            break;
        case 2:  // a request whose length field claims more than arrived
            PutU32(record, 0, PIPE_MSG_MARKER);
            PutU32(record, 4, PIPE_MSG_REQUEST);
            PutU32(record, 8, std::uint32_t(random()));
            PutU32(record, 12, 0xFFFFFFF0u);
            noise(std::size_t(random() % 64));
            break;
        case 3:  // a notification with no length field
            PutU32(record, 0, PIPE_MSG_MARKER);
            PutU32(record, 4, PIPE_MSG_NOTIFY);
            PutU32(record, 8, std::uint32_t(random()));
            noise(std::size_t(random() % 4));
            break;
        case 4:  // an ACK nobody waits for
            PutU32(record, 0, PIPE_MSG_MARKER);
            PutU32(record, 4, PIPE_MSG_ACK);
            PutU32(record, 8, std::uint32_t(random()));
            break;
        case 5:  // larger than the biggest message
            PutU32(record, 0, PIPE_MSG_MARKER);
            PutU32(record, 4, PIPE_MSG_NOTIFY);
            PutU32(record, 8, std::uint32_t(random()));
            PutU32(record, 12, PIPE_MSG_MAX_PAYLOAD * 2);
            noise(PIPE_MSG_MAX_SIZE * 2 - 16);
            break;
        default:  // raw bytes, whose first word is some other command
            noise(std::size_t(12 + random() % 200));
            if (GetU32(reinterpret_cast<const unsigned char*>(record.data())) == IPC_CMD_CLOSE_APP ||
                GetU32(reinterpret_cast<const unsigned char*>(record.data())) == PIPE_MSG_MARKER)
                record[0] = char(record[0] ^ 1);
            break;
    }
    return record;
}

int SendMalformed(long count, unsigned seed) {
    std::mt19937 random(seed);
    long unsent = 0;
    for (long i = 0; i < count; ++i) {
        const int fd = Connect();
        if (fd < 0 || !Send(fd, Malformed(int(i % 7), random))) ++unsent;
        // A client that leaves before it hears anything, as a dying one would.
        if (fd >= 0) ::close(fd);
    }
    std::printf("malformed records: %ld sent, %ld not sent\n", count - unsent, unsent);
    return 0;
}

// Whether the server dropped the connection (end of file or reset) within the wait.
bool Dropped(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    char b;
    return ::recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

int OpenIdle(long count, long batch, long holdMs) {
    long opened = 0, failed = 0, refused = 0;
    while (opened + failed < count) {
        std::vector<int> held;
        for (long i = 0; i < batch && opened + failed < count; ++i) {
            const int fd = Connect();
            if (fd < 0) {
                ++failed;
                continue;
            }
            held.push_back(fd);
            ++opened;
        }
        ::usleep(useconds_t(holdMs * 1000));
        for (const int fd : held) {
            if (Dropped(fd, 0)) ++refused;
            ::close(fd);
        }
    }
    std::printf("idle connections: %ld opened, %ld not opened, %ld dropped by the application\n", opened, failed,
                refused);
    return 0;
}

std::vector<std::u16string> Sections(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::u16string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            names.push_back(win::FromUtf8(line.substr(1, line.size() - 2)));
    }
    return names;
}

bool EndsWith(const std::u16string& text, const std::u16string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int CompareSettings(const std::string& before, const std::string& after) {
    REGINI_MGR::CIniMgr a, b;
    if (int r = a.Load_File(win::FromUtf8(before))) {
        std::printf("settings: %s does not load (ret = %d)\n", before.c_str(), r);
        return 1;
    }
    if (int r = b.Load_File(win::FromUtf8(after))) {
        std::printf("settings: %s does not load (ret = %d)\n", after.c_str(), r);
        return 1;
    }
    int damaged = 0;
    for (const std::u16string& section : Sections(before)) {
        if (!b.Is_SectionExist(section)) {
            std::printf("settings: [%s] is missing\n", win::ToUtf8(section).c_str());
            ++damaged;
            continue;
        }
        std::vector<std::u16string> keysA, keysB;
        a.Get_SectionKeys(section, keysA);
        b.Get_SectionKeys(section, keysB);
        if (keysA != keysB) {
            std::printf("settings: the keys of [%s] differ\n", win::ToUtf8(section).c_str());
            ++damaged;
            continue;
        }
        const bool changes = EndsWith(section, u"_Setting");
        for (const std::u16string& key : keysA) {
            const std::u16string va = a.Read_Value(section, key), vb = b.Read_Value(section, key);
            if ((!changes && va != vb) || (changes && !va.empty() && vb.empty())) {
                std::printf("settings: [%s] %s is \"%s\", was \"%s\"\n", win::ToUtf8(section).c_str(),
                            win::ToUtf8(key).c_str(), win::ToUtf8(vb).c_str(), win::ToUtf8(va).c_str());
                ++damaged;
            }
        }
    }
    if (damaged == 0) std::printf("settings: whole\n");
    return damaged ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "probe") {
        long timeout = 5000;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc && Number(argv[i + 1], 1, 600000, timeout))
                ++i;
            else
                return Usage();
        }
        return Probe(int(timeout));
    }
    if (command == "malformed") {
        long count = 0, seed = 1;
        if (argc < 3 || !Number(argv[2], 0, 10000000, count)) return Usage();
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc && Number(argv[i + 1], 0, 0x7FFFFFFF, seed))
                ++i;
            else
                return Usage();
        }
        return SendMalformed(count, unsigned(seed));
    }
    if (command == "idle") {
        long count = 0, batch = 32, hold = 50;
        if (argc < 3 || !Number(argv[2], 0, 10000000, count)) return Usage();
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--batch") == 0 && i + 1 < argc && Number(argv[i + 1], 1, 1000, batch))
                ++i;
            else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc && Number(argv[i + 1], 0, 60000, hold))
                ++i;
            else
                return Usage();
        }
        return OpenIdle(count, batch, hold);
    }
    if (command == "settings") {
        if (argc != 4) return Usage();
        return CompareSettings(argv[2], argv[3]);
    }
    return Usage();
}
