// velquin-import-device-ids [FOLDER]: what the installer does when its window
// opens: reads DeviceConfig.ini from FOLDER (default: this program's own
// folder), keeps the authentic entries of [AUDIO_VID_PID] and writes them as
// the registry group HKLM\SOFTWARE\JQX AUDIO DeviceId Group of the simulated
// machine ($VELQUIN_SYSTEM_ROOT). Exit 0 done; 1 the list could not be read;
// 2 the registry group could not be written.
#include <cstdio>
#include <string>

#include "platform/cli/usage.h"
#include "platform/vcl/heap.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/device/device_id_mgr.h"
#include "shared/install/install_mgr.h"

namespace {

constexpr char16_t kFileName[] = u"DeviceConfig.ini";
constexpr char16_t kSection[] = u"AUDIO_VID_PID";
constexpr char16_t kGroup[] = u"JQX AUDIO DeviceId Group";

const char kUsage[] =
    "usage: velquin-import-device-ids [FOLDER]\n"
    "Does what the installer does when its window opens: reads DeviceConfig.ini from FOLDER\n"
    "(default: this program's own folder), keeps the authentic entries of [AUDIO_VID_PID] and\n"
    "writes them as the registry group HKLM\\SOFTWARE\\JQX AUDIO DeviceId Group of the\n"
    "simulated machine ($VELQUIN_SYSTEM_ROOT). Exit 0 done, 1 the list could not be read,\n"
    "2 the registry group could not be written or a bad command line.\n";

std::u16string OwnFolder() {
    char16_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string folder(path);
    const std::size_t cut = folder.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut + 1);
}

}  // namespace

int main(int argc, char** argv) {
    vcl::TuneHeap();
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc > 2) {
        std::string given;
        for (int i = 1; i < argc; ++i) given += std::string(i > 1 ? " " : "") + argv[i];
        return velquin::cli::BadUsage(kUsage, given + ": one FOLDER at most");
    }
    std::u16string folder = argc == 2 ? win::FromUtf8(argv[1]) : OwnFolder();
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder.push_back(u'/');
    std::u16string path = folder;
    path.append(kFileName);

    DEVICEID_MGR::CDeviceIdMgr group;
    if (int r = group.ReadDeviceIdGroupFromIni(path, kSection)) {
        std::fprintf(stderr, "velquin-import-device-ids: %s: list not read (%d)\n", win::ToUtf8(path).c_str(), r);
        return 1;
    }
    INSTALL_MGR::DeviceIdWriteReport report;
    int r = 0;
    {
        // As the installer's start waits: programs that start together on a
        // fresh machine write one after another.
        INSTALL_MGR::CStartRegistryWait wait;
        r = group.WriteDeviceIdGroupToRegistry(kGroup, &report);
    }
    // The programs could not read these: they are not written, and said so.
    for (const auto& entry : report.tooLong)
        std::fprintf(stderr,
                     "velquin-import-device-ids: %s: entry of %u bytes is longer than the %u a reader takes, not "
                     "written: %.64s\n",
                     win::ToUtf8(path).c_str(), unsigned(entry.bytes), unsigned(INSTALL_MGR::kDeviceIdValueMaxBytes),
                     win::ToUtf8(entry.deviceId).c_str());
    if (r) {
        std::fprintf(stderr, "velquin-import-device-ids: registry group not written (%d)\n", r);
        return 2;
    }
    std::printf("%d device IDs in HKLM\\SOFTWARE\\%s\n", report.written, win::ToUtf8(kGroup).c_str());
    return 0;
}
