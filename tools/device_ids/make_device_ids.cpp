// velquin-make-device-ids DEVICE-ID...: writes a DeviceConfig.ini for the
// given device IDs to stdout, each entry encrypted under the device-list key
// in force (VELQUIN_DEVICE_ID_KEY, else the built-in default).
#include <cstdio>
#include <vector>

#include "platform/win/text.h"
#include "tools/common/usage.h"
#include "tools/device_ids/device_id_maker.h"

namespace {

const char kUsage[] =
    "usage: velquin-make-device-ids DEVICE-ID...   (for example USB\\VID_E1E5&PID_5105)\n"
    "Writes a DeviceConfig.ini for the given device IDs to stdout, each entry encrypted\n"
    "under the device-list key in force (VELQUIN_DEVICE_ID_KEY, else the built-in default).\n";

}  // namespace

int main(int argc, char** argv) {
    if (velquin::tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) return velquin::tools::BadUsage(kUsage);
    std::vector<std::u16string> ids;
    for (int i = 1; i < argc; ++i) {
        ids.push_back(win::FromUtf8(argv[i]));
        bool ascii = !ids.back().empty();
        for (char16_t c : ids.back()) ascii = ascii && c > 0x20 && c < 0x7F && c != u',';
        if (!ascii) {
            std::fprintf(stderr, "velquin-make-device-ids: not a device ID (printable ASCII, no comma or space): %s\n", argv[i]);
            return 2;
        }
    }
    const std::string text = velquin::device_ids::MakeDeviceConfig(ids);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
