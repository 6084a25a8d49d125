// velquin-make-device-ids DEVICE-ID...: writes a DeviceConfig.ini for the
// given device IDs to stdout, each entry encrypted under the device-list key
// in force (VELQUIN_DEVICE_ID_KEY, else the built-in default).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cli/usage.h"
#include "platform/win/text.h"
#include "tools/device_ids/device_id_maker.h"

namespace {

const char kUsage[] =
    "usage: velquin-make-device-ids DEVICE-ID...   (for example USB\\VID_E1E5&PID_5105)\n"
    "Writes a DeviceConfig.ini for the given device IDs to stdout, each entry encrypted\n"
    "under the device-list key in force (VELQUIN_DEVICE_ID_KEY, else the built-in default).\n";

// What the programs match a device by: the USB vendor and product, four
// hexadecimal digits each.
bool DeviceIdForm(const std::string& id) {
    const std::string vid = "USB\\VID_", pid = "&PID_";
    if (id.size() != vid.size() + 4 + pid.size() + 4) return false;
    auto hex = [&id](std::size_t at) {
        for (std::size_t i = at; i < at + 4; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
        return true;
    };
    auto same = [&id](std::size_t at, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(id[at + i])) != text[i]) return false;
        return true;
    };
    return same(0, vid) && hex(vid.size()) && same(vid.size() + 4, pid) && hex(vid.size() + 4 + pid.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) return velquin::cli::BadUsage(kUsage);
    std::vector<std::u16string> ids;
    for (int i = 1; i < argc; ++i) {
        if (!DeviceIdForm(argv[i])) {
            std::fprintf(stderr,
                         "velquin-make-device-ids: %s: not a device ID; the form is USB\\VID_hhhh&PID_hhhh, h a "
                         "hexadecimal digit\n",
                         argv[i]);
            return velquin::cli::BadUsage(kUsage);
        }
        ids.push_back(win::FromUtf8(argv[i]));
    }
    const std::string text = velquin::device_ids::MakeDeviceConfig(ids);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
