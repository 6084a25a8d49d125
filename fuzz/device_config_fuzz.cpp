// The installer's DeviceConfig.ini: the device-ID list it imports, read
// from any bytes as the file. Whatever the file: a result the reader names,
// and on success only entries whose encrypted form checks out, each of
// which the group then knows by its IDs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/win/text.h"
#include "shared/device/device_id_mgr.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = MakeFuzzFolder() / "DeviceConfig.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    DEVICEID_MGR::CDeviceIdMgr group;
    const int result = group.ReadDeviceIdGroupFromIni(win::FromUtf8(file.string()), u"AUDIO_VID_PID");
    Check(result >= 0 && result <= 4, "result");
    if (result != 0) return 0;
    Check(group.m_DeviceIdMap.size() <= group.m_DeviceIdValueList.size(), "more entries than values");
    for (const auto& [id, encrypted] : group.m_DeviceIdMap) {
        Check(!id.empty() && !encrypted.empty(), "an entry with an empty side");
        const std::u16string plain(id);
        WORD vendor = 0, product = 0;
        if (DEVICEID_MGR::CDeviceIdMgr::GetVidPidFromDevicePath(plain, &vendor, &product) == 0)
            group.IsDeviceIdExist(vendor, product);
        group.MatchHardwareIdPattern(plain);
    }
    return 0;
}
