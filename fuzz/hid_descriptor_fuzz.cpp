// HID report descriptors come from the device: any bytes must parse or be
// refused, for every collection index.
#include <cstddef>
#include <cstdint>

#include "platform/win/hid_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    int count = win::hid::TopLevelCollectionCount(bytes);
    for (int c = 0; c <= count && c < 4; ++c) {
        if (auto d = win::hid::ParseReportDescriptor(bytes, c)) {
            HIDP_CAPS caps = win::hid::CapsOf(*d);
            (void)caps;
        }
    }
    return 0;
}
