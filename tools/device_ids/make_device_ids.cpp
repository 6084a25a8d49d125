// velquin-make-device-ids DEVICE-ID...: writes a DeviceConfig.ini for the
// given device IDs to stdout, each entry encrypted under the device-list key
// in force (VELQUIN_DEVICE_ID_KEY, else the built-in default).
#include <cstdio>
#include <vector>

#include "platform/win/text.h"
#include "tools/device_ids/device_id_maker.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: velquin-make-device-ids DEVICE-ID...   (for example USB\\VID_E1E5&PID_5105)\n", stderr);
        return 2;
    }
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
