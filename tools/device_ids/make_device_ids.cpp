// velquin-make-device-ids DEVICE-ID...: writes a DeviceConfig.ini for the
// given device IDs to stdout, each entry encrypted under the device-list key
// in force (VELQUIN_DEVICE_ID_KEY, of 8 characters, else the built-in default).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cli/usage.h"
#include "platform/win/text.h"
#include "shared/device/device_id_key.h"
#include "tools/device_ids/device_id_maker.h"

namespace {

const char kUsage[] =
    "usage: velquin-make-device-ids DEVICE-ID...   (for example USB\\VID_E1E5&PID_5105&REV_XXXX&MI_XX)\n"
    "Writes a DeviceConfig.ini for the given device IDs to stdout, each entry encrypted\n"
    "under the device-list key in force (VELQUIN_DEVICE_ID_KEY, of 8 characters, else the\n"
    "built-in default).\n"
    "A DEVICE-ID is USB\\VID_hhhh&PID_hhhh&REV_rrrr&MI_ii (h a hexadecimal digit, r and i one\n"
    "or X for any), the form the setup programs match a device's hardware ID by, or the short\n"
    "USB\\VID_hhhh&PID_hhhh, which only the control application reads; written in upper case.\n";

}  // namespace

int main(int argc, char** argv) {
    // Help is answered before the key is looked at, so it works even when the key variable has a
    // wrong length.
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) return velquin::cli::BadUsage(kUsage);
    std::size_t keyLength = 0;
    // Checked before any ID is read, because MakeDeviceConfig encrypts under the key in force and
    // has no way to report a key of the wrong length.
    if (!DEVICEID_MGR::DeviceIdListKeyVariableFits(&keyLength)) {
        std::fprintf(stderr, "velquin-make-device-ids: %s holds %zu characters; the device-list key is 8\n",
                     DEVICEID_MGR::kDeviceIdListKeyVariable, keyLength);
        return 2;
    }
    // IDs are gathered in full before anything is written, so one bad argument leaves stdout
    // without a partial list that a redirect would save as the file.
    std::vector<std::u16string> ids;
    for (int i = 1; i < argc; ++i) {
        // An empty result is the only sign of refusal; otherwise the upper-cased form is kept, so
        // usb\vid_e1e5&pid_5105 is listed as USB\VID_E1E5&PID_5105.
        std::u16string id = velquin::device_ids::ListedDeviceId(argv[i]);
        if (id.empty()) {
            std::fprintf(stderr,
                         "velquin-make-device-ids: %s: not a device ID; the form is "
                         "USB\\VID_hhhh&PID_hhhh&REV_rrrr&MI_ii or USB\\VID_hhhh&PID_hhhh\n",
                         argv[i]);
            return velquin::cli::BadUsage(kUsage);
        }
        ids.push_back(std::move(id));
    }
    const std::string text = velquin::device_ids::MakeDeviceConfig(ids);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
