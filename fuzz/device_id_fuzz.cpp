// Device-ID lists come from the registry and DeviceConfig.ini, written by
// whoever can write there: any text must be checked or refused, and any
// device name parsed, without reading past a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/text.h"
#include "shared/device/device_id_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = win::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::u16string> values;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            values.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    DEVICEID_MGR::CDeviceIdMgr group;
    group.ParseDeviceIdList(values, group.m_DeviceIdMap);
    for (const std::u16string& v : values) {
        WORD vendor = 0, product = 0;
        DEVICEID_MGR::CDeviceIdMgr::GetVidPidFromDevicePath(v, &vendor, &product);
        group.IsDeviceIdExist(vendor, product);
        std::u16string vendorText, productText;
        DEVICEID_MGR::CDeviceIdMgr::GetVidPidFromDeviceId(v, vendorText, productText);
    }
    return 0;
}
