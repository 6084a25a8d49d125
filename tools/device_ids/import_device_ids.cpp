// velquin-import-device-ids [FOLDER]: what the installer does when its window
// opens: reads DeviceConfig.ini from FOLDER (default: this program's own
// folder), keeps the authentic entries of [AUDIO_VID_PID] and writes them as
// the registry group HKLM\SOFTWARE\JQX AUDIO DeviceId Group of the simulated
// machine ($VELQUIN_SYSTEM_ROOT). Each entry left out is named. Exit 0 done;
// 1 the list could not be read; 2 the registry group could not be written;
// 3 entries were left out (the others are written); 4 VELQUIN_DEVICE_ID_KEY
// is not 8 characters (nothing is read or written).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cli/usage.h"
#include "platform/vcl/heap.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/device/device_id_key.h"
#include "shared/device/device_id_mgr.h"
#include "shared/install/install_mgr.h"
#include "shared/settings/ini_mgr.h"

namespace {

constexpr char16_t kFileName[] = u"DeviceConfig.ini";
constexpr char16_t kSection[] = u"AUDIO_VID_PID";
constexpr char16_t kGroup[] = u"JQX AUDIO DeviceId Group";

const char kUsage[] =
    "usage: velquin-import-device-ids [FOLDER]\n"
    "Does what the installer does when its window opens: reads DeviceConfig.ini from FOLDER\n"
    "(default: this program's own folder), keeps the authentic entries of [AUDIO_VID_PID] and\n"
    "writes them as the registry group HKLM\\SOFTWARE\\JQX AUDIO DeviceId Group of the\n"
    "simulated machine ($VELQUIN_SYSTEM_ROOT); each entry left out is named. Exit 0 done,\n"
    "1 the list could not be read, 2 the registry group could not be written or a bad command\n"
    "line, 3 entries were left out (the others are written), 4 VELQUIN_DEVICE_ID_KEY is not\n"
    "8 characters.\n";

std::u16string OwnFolder() {
    char16_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string folder(path);
    const std::size_t cut = folder.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut + 1);
}

// Names the entries the group left out, by their keys in the file.
void TellRefused(const std::u16string& path, const DEVICEID_MGR::CDeviceIdMgr& group) {
    REGINI_MGR::CIniMgr ini;
    std::vector<std::u16string> keys;
    if (ini.Load_File(path) == 0) ini.Get_SectionKeys(kSection, keys);
    const std::string file = win::ToUtf8(path);
    for (std::size_t place : group.m_RefusedEntries) {
        const std::u16string& entry = group.m_DeviceIdValueList[place];
        const std::size_t comma = entry.find(u',');
        const std::string key = place < keys.size() ? win::ToUtf8(keys[place]) : "entry " + std::to_string(place + 1);
        std::fprintf(stderr, "velquin-import-device-ids: %s: [%s] %s: %.64s: %s, not imported\n", file.c_str(),
                     win::ToUtf8(kSection).c_str(), key.c_str(), win::ToUtf8(entry.substr(0, comma)).c_str(),
                     comma == std::u16string::npos ? "no encrypted form"
                                                   : "its encrypted form is not this ID's under the device-list key");
    }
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
    std::size_t keyLength = 0;
    if (!DEVICEID_MGR::DeviceIdListKeyVariableFits(&keyLength)) {
        std::fprintf(stderr,
                     "velquin-import-device-ids: %s holds %zu characters; the device-list key is 8, nothing "
                     "imported\n",
                     DEVICEID_MGR::kDeviceIdListKeyVariable, keyLength);
        return 4;
    }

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
    TellRefused(path, group);
    if (r) {
        std::fprintf(stderr, "velquin-import-device-ids: registry group not written (%d)\n", r);
        return 2;
    }
    std::printf("%d device IDs in HKLM\\SOFTWARE\\%s\n", report.written, win::ToUtf8(kGroup).c_str());
    return group.m_RefusedEntries.empty() ? 0 : 3;
}
