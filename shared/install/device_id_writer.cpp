/*
 * Stores a group as numbered registry values, then deletes what an earlier group left behind. One
 * counter serves both steps, so the deletion begins right after the last value written. Repeated
 * IDs are found by comparing neighbours, which needs a sorted group.
 */
#include "shared/install/device_id_writer.h"

#include "platform/win/debug.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace INSTALL_MGR {

int WriteDeviceIdTextsToRegistry(const std::u16string& groupName, const DeviceIdTexts& idMap,
                                 DeviceIdWriteReport* report) {
    std::u16string path = u"SOFTWARE\\";
    path.append(groupName);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    int result = 0;
    int number = 1;
    std::u16string_view previous;
    bool first = true;
    std::u16string data;
    for (const auto& [deviceId, encrypted] : idMap) {
        if (!first && previous == deviceId) continue;
        first = false;
        // Set before the length check, so the repeats of an ID that is too long are passed over
        // with it and reported once.
        previous = deviceId;
        data.assign(deviceId);
        data.push_back(u',');
        data.append(encrypted);
        // An ID of 20 characters and an encrypted form of 44 make 65 with the comma and 66 with
        // the NUL, so 132 bytes.
        const DWORD bytes = DWORD((data.size() + 1) * 2);
        if (bytes > kDeviceIdValueMaxBytes) {
            win::Log_Line(u"***** Device ID entry of %u bytes is longer than the %u that are read, not written: %s *****\n",
                          static_cast<unsigned>(bytes), static_cast<unsigned>(kDeviceIdValueMaxBytes),
                          std::u16string(deviceId.substr(0, 64)).c_str());
            if (report) report->tooLong.push_back({std::u16string(deviceId), bytes});
            continue;
        }
        const std::u16string name = win::Format(u"%d", number);
        if (RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           bytes) != ERROR_SUCCESS) {
            result = 2;
            break;
        }
        if (report) ++report->written;
        ++number;
    }
    // The reader takes "1", "2", ... up to the first gap: numbered values of an
    // earlier, longer group would still be read, so they go.
    if (result == 0) {
        // After 5 values where 8 stood, this deletes "6" to "8" and ends when "9" isn't found. It
        // is skipped after a failed write.
        for (;; ++number) {
            const std::u16string name = win::Format(u"%d", number);
            if (RegDeleteValueW(key, name.c_str()) != ERROR_SUCCESS) break;
        }
    }
    RegFlushKey(key);
    RegCloseKey(key);
    return result;
}

}  // namespace INSTALL_MGR
