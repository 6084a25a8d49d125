// velquin-sim: drives and inspects the simulated machine of the system root in
// $VELQUIN_SYSTEM_ROOT. Output is plain and stable; scripts and tests read it.
// Exit status: 0 done, 1 no such device, nothing to show or a machine this user
// cannot read and write, 2 bad command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cli/usage.h"
#include "platform/sim/machine.h"
#include "platform/win/files.h"

namespace {

// Form() searches this text, so its layout matters: each command stands on its own line after
// exactly two spaces. A command without such a line is refused by Run() as unknown.
const char kUsage[] =
    "usage: velquin-sim COMMAND ...\n"
    "  plug VID PID [--chip ID] [--shape 5|4|8] [--usage PAGE:USAGE] [--no-filter]\n"
    "  unplug VID PID\n"
    "  list\n"
    "  reg VID PID ADDR [COUNT]\n"
    "  set VID PID ADDR VALUE\n"
    "  dump VID PID [FROM TO]\n"
    "  block VID PID CODE [data]\n"
    "  reports VID PID [--log]\n"
    "  fault VID PID none|no-answer|no-open|short|long|chip-id ID|fail-at N|i2c-stuck\n"
    "  gpio VID PID\n"
    "  mcu VID PID [--saved]\n"
    "  i2c-busy VID PID READS\n"
    "  filter VID PID on|off\n"
    "  endpoint VID PID [set NAME VALUE ...]\n"
    "  reset\n"
    "VID, PID, ADDR, ID, VALUE, PAGE and USAGE are hexadecimal (0x optional);\n"
    "COUNT, CODE, N and READS are decimal (or 0x hexadecimal).\n"
    "Endpoint names: speaker-volume, mic-volume (percent), speaker-step, mic-step,\n"
    "speaker-steps, mic-steps, speaker-mute, mic-mute, speaker-present, mic-present,\n"
    "mic-agc, mic-agc-present (0/1), mic-boost (0-3), mic-signal (0-127).\n";

int Usage() { return velquin::cli::BadUsage(kUsage); }

// A bad command line: what was wrong, then the usage.
int Bad(const std::string& problem) {
    std::fprintf(stderr, "velquin-sim: %s\n", problem.c_str());
    return Usage();
}

// The usage line of a command, for a command given with the wrong arguments.
std::string Form(const std::string& command) {
    const std::string text = kUsage;
    // The space or line end after the name keeps a part of a name from matching: "re" finds
    // neither "reg" nor "reset". The second search is for commands without arguments, such as
    // "list". An empty result means that there is no such command.
    const std::string start = "\n  " + command + " ";
    std::size_t at = text.find(start);
    if (at == std::string::npos) at = text.find("\n  " + command + "\n");
    if (at == std::string::npos) return {};
    // Skips the line break and the two spaces, so "unplug" gives "unplug VID PID".
    at += 3;
    return text.substr(at, text.find('\n', at) - at);
}

// Reads the whole text as one number of at most max, or returns nothing. A 0x prefix selects base
// 16 even where decimal is expected: with hex false, "10" is 10 and "0x10" is 16. A bare "0x" is
// too short to lose its prefix and fails because the x is left over.
std::optional<unsigned long> Number(const std::string& text, bool hex, unsigned long max) {
    if (text.empty()) return std::nullopt;
    const char* s = text.c_str();
    int base = hex ? 16 : 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        s += 2;
        base = 16;
    }
    if (!*s) return std::nullopt;
    char* end = nullptr;
    unsigned long v = std::strtoul(s, &end, base);
    // strtoul stops quietly at the first character it cannot use and accepts a sign, turning "-1"
    // into a huge value, so leftovers and signs are refused here. Too many digits give ULONG_MAX,
    // which a limit such as 0xFFFF turns away.
    if (*end || *s == '-' || *s == '+' || v > max) return std::nullopt;
    return v;
}

// A numeric argument named `name` in [min, max]; else nothing, and `problem`
// names it with the range it must be in.
std::optional<unsigned long> Arg(const char* name, const std::string& text, bool hex, unsigned long min,
                                 unsigned long max, std::string& problem) {
    auto v = Number(text, hex, max);
    // Number() has already applied max, so only min is left to test. On success problem stays
    // untouched; on failure it is overwritten, so after two failed calls it describes the second.
    if (v && *v >= min) return v;
    char range[96];
    if (hex) std::snprintf(range, sizeof range, "must be hexadecimal, %lX to %lX", min, max);
    else std::snprintf(range, sizeof range, "must be a number (or 0x hexadecimal), %lu to %lu", min, max);
    problem = std::string(name) + " " + text + ": " + range;
    return std::nullopt;
}

void HexLines(const std::vector<std::uint8_t>& bytes, unsigned base, int digits, bool skipZeroLines) {
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        bool any = false;
        for (std::size_t k = i; k < i + 16 && k < bytes.size(); ++k) any |= bytes[k] != 0;
        if (skipZeroLines && !any) continue;
        std::printf("%0*X:", digits, unsigned(base + i));
        for (std::size_t k = i; k < i + 16 && k < bytes.size(); ++k) std::printf(" %02X", bytes[k]);
        std::printf("\n");
    }
}

// Gives the fault's name, with a value for the two kinds that have one. For fail-at the value is n
// less the reports so far: n 10 after 7 reports shows 3. The fault command passes 0 and so echoes
// the N that was typed.
std::string FaultText(const sim::FaultSpec& f, std::uint64_t reportsSoFar) {
    std::string t = sim::FaultName(f.kind);
    char buf[64];
    if (f.kind == sim::Fault::ChipId) {
        std::snprintf(buf, sizeof buf, " 0x%04X", f.chipId);
        t += buf;
    } else if (f.kind == sim::Fault::FailAt) {
        std::snprintf(buf, sizeof buf, " %llu", static_cast<unsigned long long>(f.n - reportsSoFar));
        t += buf;
    }
    return t;
}

int NoDevice(unsigned v, unsigned p) {
    std::fprintf(stderr, "velquin-sim: no device %04X:%04X\n", v, p);
    return 1;
}

// A device whose file this user cannot read and write looks unplugged to the
// machine's calls; said here instead, as the machine cannot be seen at all.
int CheckMachine() {
    namespace fs = std::filesystem;
    const fs::path root = win::SystemRootPath();
    std::vector<fs::path> places;
    std::error_code ec;
    // The deepest folder that is there: where the devices are or will be made.
    fs::path p = root / "sim" / "devices";
    while (!fs::is_directory(p, ec) && p.has_relative_path()) p = p.parent_path();
    // If only the root exists, the root itself is tested, because the missing folders would have
    // to be made in it. The climb ends at the top of the path even if no folder was found.
    places.push_back(p);
    if (places.back() == root / "sim" / "devices")
        for (const auto& e : fs::directory_iterator(places.back(), ec))
            if (e.path().extension() == ".dev") places.push_back(e.path());
    for (const fs::path& place : places) {
        const bool folder = fs::is_directory(place, ec);
        // A folder also needs the execute bit, without which the files in it cannot be reached.
        // The first place that fails ends the check, and errno still holds the reason from
        // access().
        if (::access(place.c_str(), R_OK | W_OK | (folder ? X_OK : 0)) != 0) {
            std::fprintf(stderr, "velquin-sim: cannot read and write the simulated machine: %s: %s\n", place.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    return 0;
}

// Runs one command and returns the exit status. The order of the blocks matters: list and reset
// come first because they name no device, plug and unplug come before the device lookup because
// plug has to work for a device that is not there yet, and the rest need the device found. A block
// tests the argument count along with the name, so a known command in a wrong form falls through
// to the last line.
int Run(const std::vector<std::string>& a) {
    if (a.empty()) return Bad("no command");
    const std::string& cmd = a[0];
    // The usage text serves as the list of known commands. This comes before the machine check, so
    // a mistyped name is reported as such even where the machine cannot be read.
    if (Form(cmd).empty()) return Bad("no command " + cmd);
    std::string problem;
    if (const int status = CheckMachine(); status != 0) return status;
    sim::Machine m;

    if (cmd == "list" && a.size() == 1) {
        for (const sim::DeviceInfo& d : m.List()) {
            std::printf("%04X:%04X %s chip=0x%04X shape=%d usage=%04X:%04X filter=%s fault=%s out=%llu in=%llu "
                        "failed=%llu blocks=%llu\n",
                        d.vendorId, d.productId, d.present ? "present" : "absent", d.chipId, d.shape, d.usagePage,
                        d.usage, d.filterDriver ? "yes" : "no",
                        FaultText(d.fault, d.counters.reportsOut + d.counters.reportsIn).c_str(),
                        static_cast<unsigned long long>(d.counters.reportsOut),
                        static_cast<unsigned long long>(d.counters.reportsIn),
                        static_cast<unsigned long long>(d.counters.reportsFailed),
                        static_cast<unsigned long long>(d.counters.blocks));
        }
        return 0;
    }
    if (cmd == "reset" && a.size() == 1) {
        m.Reset();
        std::printf("reset\n");
        return 0;
    }
    // From here on a[1] and a[2] are VID and PID, and the commands' own arguments start at a[3].
    if (a.size() < 3) return Bad(cmd + ": the arguments are " + Form(cmd));
    auto vid = Arg("VID", a[1], true, 0, 0xFFFF, problem);
    auto pid = Arg("PID", a[2], true, 0, 0xFFFF, problem);
    // Both were parsed before this test, so if both are bad the message names PID.
    if (!vid || !pid) return Bad(problem);
    const auto v = std::uint16_t(*vid), p = std::uint16_t(*pid);

    if (cmd == "plug") {
        sim::PlugOptions o;
        // Options may come in any order, and a repeated one overrides the earlier. An option that
        // needs a value but stands last fails its i + 1 test and ends in the else branch, which
        // shows the command's form.
        for (std::size_t i = 3; i < a.size(); ++i) {
            if (a[i] == "--no-filter") {
                o.filterDriver = false;
            } else if (a[i] == "--chip" && i + 1 < a.size()) {
                auto c = Arg("--chip", a[++i], true, 0, 0xFFFF, problem);
                if (!c) return Bad(problem);
                o.chipId = std::uint16_t(*c);
            } else if (a[i] == "--shape" && i + 1 < a.size()) {
                // Uses Number() rather than Arg(), as the allowed values are a set and a range
                // message would mislead: 6 is within the limit of 8 but is still refused.
                auto s = Number(a[++i], false, 8);
                if (!s || (*s != 4 && *s != 5 && *s != 8)) return Bad("--shape " + a[i] + ": must be 5, 4 or 8");
                o.shape = int(*s);
            } else if (a[i] == "--usage" && i + 1 < a.size()) {
                const std::string& u = a[++i];
                auto colon = u.find(':');
                // Without a colon both halves stay empty and the text is refused. "FF00:1" gives
                // page 0xFF00 and usage 1; "FF00:" fails because Number() refuses empty text.
                auto page = colon == std::string::npos ? std::nullopt : Number(u.substr(0, colon), true, 0xFFFF);
                auto usage = colon == std::string::npos ? std::nullopt : Number(u.substr(colon + 1), true, 0xFFFF);
                if (!page || !usage) return Bad("--usage " + u + ": must be PAGE:USAGE, each hexadecimal, 0 to FFFF");
                o.usagePage = std::uint16_t(*page);
                o.usage = std::uint16_t(*usage);
            } else {
                return Bad("plug: " + a[i] + ": the arguments are " + Form(cmd));
            }
        }
        if (!m.Plug(v, p, o)) {
            std::fprintf(stderr, "velquin-sim: cannot plug %04X:%04X\n", v, p);
            return 1;
        }
        std::printf("plugged %04X:%04X chip=0x%04X shape=%d\n", v, p, o.chipId, o.shape);
        return 0;
    }
    if (cmd == "unplug" && a.size() == 3) {
        if (!m.Unplug(v, p)) return NoDevice(v, p);
        std::printf("unplugged %04X:%04X\n", v, p);
        return 0;
    }

    // Serves both as the test that the device is there and as the source of the counters and GPIO
    // values printed further down.
    auto device = m.Device(v, p);
    if (!device) return NoDevice(v, p);

    if (cmd == "reg" && (a.size() == 4 || a.size() == 5)) {
        auto addr = Arg("ADDR", a[3], true, 0, 0xFFFF, problem);
        // COUNT is read only once ADDR is good, so problem keeps naming the first bad argument.
        // Without COUNT one register is read.
        auto count = !addr ? std::nullopt
                           : a.size() == 5 ? Arg("COUNT", a[4], false, 1, 0x10000, problem)
                                           : std::optional<unsigned long>(1);
        if (!addr || !count) return Bad(problem);
        auto bytes = m.ReadRegisters(v, p, std::uint16_t(*addr), *count);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            std::printf("0x%04X 0x%02X\n", unsigned(*addr + i), bytes[i]);
        return 0;
    }
    if (cmd == "set" && a.size() == 5) {
        auto addr = Arg("ADDR", a[3], true, 0, 0xFFFF, problem);
        auto value = addr ? Arg("VALUE", a[4], true, 0, 0xFF, problem) : std::nullopt;
        if (!addr || !value) return Bad(problem);
        m.WriteRegister(v, p, std::uint16_t(*addr), std::uint8_t(*value));
        std::printf("0x%04X 0x%02X\n", unsigned(*addr), unsigned(*value));
        return 0;
    }
    if (cmd == "dump" && (a.size() == 3 || a.size() == 5)) {
        unsigned long from = 0, to = 0xFFFF;
        if (a.size() == 5) {
            auto f = Arg("FROM", a[3], true, 0, 0xFFFF, problem);
            // FROM is the lower limit for TO, so the length worked out below is at least 1 and
            // cannot wrap below zero.
            auto t = f ? Arg("TO", a[4], true, *f, 0xFFFF, problem) : std::nullopt;
            if (!f || !t) return Bad(problem);
            from = *f;
            to = *t;
        }
        // Both ends are included, hence the + 1: 0 to FFFF is 0x10000 registers. Only the full
        // dump leaves out zero lines; a range that was asked for is printed whole.
        HexLines(m.ReadRegisters(v, p, std::uint16_t(from), to - from + 1), unsigned(from), 4, a.size() == 3);
        return 0;
    }
    if (cmd == "block" && (a.size() == 4 || (a.size() == 5 && a[4] == "data"))) {
        auto code = Arg("CODE", a[3], false, 0, 0xFF, problem);
        if (!code) return Bad(problem);
        // "data": the last block that was not a switch.
        auto block = a.size() == 5 ? m.LastDataBlock(v, p, std::uint8_t(*code)) : m.LastBlock(v, p, std::uint8_t(*code));
        if (!block) {
            std::printf("no block for code %lu\n", *code);
            return 1;
        }
        // The count is asked for by code alone, so the word "data" changes which block is shown
        // but not this number.
        std::printf("block %lu count=%u\n", *code, m.BlockCount(v, p, std::uint8_t(*code)));
        HexLines(std::vector<std::uint8_t>(block->begin(), block->end()), 0, 3, false);
        return 0;
    }
    if (cmd == "reports" && (a.size() == 3 || (a.size() == 4 && a[3] == "--log"))) {
        const sim::Counters& c = device->counters;
        std::printf("out %llu\nin %llu\nfailed %llu\nblocks %llu\nblocks-failed %llu\nopens %llu\n",
                    static_cast<unsigned long long>(c.reportsOut), static_cast<unsigned long long>(c.reportsIn),
                    static_cast<unsigned long long>(c.reportsFailed), static_cast<unsigned long long>(c.blocks),
                    static_cast<unsigned long long>(c.blocksFailed), static_cast<unsigned long long>(c.opens));
        if (a.size() == 4) {
            for (const sim::LoggedReport& r : m.ReportLog(v, p)) {
                // "in " is padded to the width of "out" so that the bytes of both directions line
                // up.
                std::printf("%s", r.direction == 0 ? "out" : "in ");
                for (std::uint8_t b : r.bytes) std::printf(" %02X", b);
                std::printf("\n");
            }
        }
        return 0;
    }
    if (cmd == "fault" && a.size() >= 4) {
        auto kind = sim::FaultFromName(a[3]);
        if (!kind) return Bad("fault " + a[3] + ": must be none, no-answer, no-open, short, long, chip-id, fail-at or i2c-stuck");
        sim::FaultSpec f;
        f.kind = *kind;
        // These two kinds need exactly one value and the others take none. The value's base
        // follows the kind: "chip-id 10" means 0x10, while "fail-at 10" means ten.
        if (*kind == sim::Fault::ChipId || *kind == sim::Fault::FailAt) {
            const bool chip = *kind == sim::Fault::ChipId;
            if (a.size() != 5) return Bad("fault " + a[3] + (chip ? ": needs the chip ID" : ": needs N"));
            auto n = chip ? Arg("ID", a[4], true, 0, 0xFFFF, problem) : Arg("N", a[4], false, 1, 0xFFFFFFFF, problem);
            if (!n) return Bad(problem);
            if (chip) f.chipId = std::uint16_t(*n);
            else f.n = std::uint32_t(*n);
        } else if (a.size() != 4) {
            return Bad("fault " + a[3] + ": takes no value");
        }
        m.InjectFault(v, p, f);
        std::printf("fault %04X:%04X %s\n", v, p, FaultText(f, 0).c_str());
        return 0;
    }
    if (cmd == "gpio" && a.size() == 3) {
        std::printf("mode 0x%03X\nvalue 0x%03X\n", device->gpioMode, device->gpioValue);
        return 0;
    }
    if (cmd == "mcu" && (a.size() == 3 || (a.size() == 4 && a[3] == "--saved"))) {
        const bool saved = a.size() == 4;
        // A slave of 0x00 is also what is printed when no last slave is known. With --saved only
        // the register dump below changes; these three lines are the same.
        std::printf("slave 0x%02X\nwrites %u\nsaves %u\n", unsigned(m.McuLastSlave(v, p).value_or(0)),
                    device->counters.mcuWrites, device->counters.mcuSaves);
        HexLines(m.McuRegisters(v, p, saved), 0, 2, true);
        return 0;
    }
    // VID, PID and "set" make four arguments with the command, and each NAME VALUE pair adds two,
    // so a valid count is even and at least 6. A name without its value gives an odd count and
    // falls through to the usage message.
    if (cmd == "endpoint" && (a.size() == 3 || (a.size() >= 6 && a[3] == "set" && a.size() % 2 == 0))) {
        auto values = m.Endpoints(v, p);
        if (!values) return NoDevice(v, p);
        // Sets the pairs in the order given and stops at the first one refused, leaving the
        // earlier ones already set in e. That is why it is run on a copy first. The problem
        // pointer may be null when no message is wanted.
        auto apply = [&a](sim::EndpointValues& e, std::string* problem) {
            for (std::size_t i = 4; i + 1 < a.size(); i += 2) {
                std::string allowed;
                if (!sim::SetEndpointValue(e, a[i], a[i + 1], &allowed)) {
                    if (problem) *problem = a[i] + " " + a[i + 1] + ": " + allowed;
                    return false;
                }
            }
            return true;
        };
        if (a.size() > 3) {
            // The trial run on a copy finds a bad pair before anything is stored: if the second of
            // two pairs is refused, the first does not reach the device either. The later run can
            // therefore ignore the result of apply.
            sim::EndpointValues check = *values;
            if (!apply(check, &problem)) return Bad(problem);
            // Applied under the file's lock, so a running program's change in
            // between is not lost.
            if (!sim::UpdateEndpoints(v, p, [&](sim::EndpointValues& e) { apply(e, nullptr); })) return NoDevice(v, p);
            // Read again so that the output shows the values as stored now, not the copy taken
            // before the update.
            values = m.Endpoints(v, p);
            if (!values) return NoDevice(v, p);
        }
        std::printf("%s", sim::EndpointText(*values).c_str());
        return 0;
    }
    if (cmd == "i2c-busy" && a.size() == 4) {
        // The limit of 255 is what makes the narrowing to 8 bits below lossless.
        auto n = Arg("READS", a[3], false, 0, 255, problem);
        if (!n) return Bad(problem);
        m.SetI2cBusyReads(v, p, std::uint8_t(*n));
        std::printf("i2c-busy %04X:%04X %lu\n", v, p, *n);
        return 0;
    }
    if (cmd == "filter" && a.size() == 4) {
        // Any other word is refused first, because the comparison below would take it for "off".
        if (a[3] != "on" && a[3] != "off") return Bad("filter " + a[3] + ": must be on or off");
        m.SetFilterDriver(v, p, a[3] == "on");
        std::printf("filter %04X:%04X %s\n", v, p, a[3].c_str());
        return 0;
    }
    // Reached by a known command on a device that is there, when the number or wording of its
    // arguments fits none of the blocks above.
    return Bad(cmd + ": the arguments are " + Form(cmd));
}

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    // The program name is left out, so a[0] in Run() is the command and an empty list means that
    // none was given.
    std::vector<std::string> args(argv + 1, argv + argc);
    return Run(args);
}
