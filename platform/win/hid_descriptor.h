// A small HID report-descriptor parser: what HidP_GetCaps and
// HidP_GetSpecificValueCaps report, computed the way the Windows HID parser
// does for the items a plain vendor or consumer collection uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win/hid.h"

namespace win::hid {

struct ParsedDescriptor {
    // Usage page and usage of the first top-level collection.
    USAGE UsagePage = 0;
    USAGE Usage = 0;
    // Per report type (HidP_Input, HidP_Output, HidP_Feature): the byte length
    // of the longest report, the report-ID byte counted even without IDs
    // (1 + bits / 8, rounded up); 0 when the type has no report.
    USHORT ReportByteLength[3] = {};
    std::vector<HIDP_VALUE_CAPS> ValueCaps[3];
    USHORT ButtonCaps[3] = {};
    USHORT DataIndices[3] = {};
    // The report IDs that occur per report type (0 alone without IDs), ascending.
    std::vector<UCHAR> ReportIds[3];
    USHORT LinkCollectionNodes = 0;
    bool UsesReportIds = false;
};

// Windows makes one device interface per top-level collection; hidraw gives
// one node for all of them. 0 for a descriptor that does not parse.
int TopLevelCollectionCount(std::span<const std::uint8_t> bytes);

// The capabilities of top-level collection `collection` (0-based). nullopt,
// with a reason, for a descriptor that is cut short or unbalanced, or that has
// no such collection.
std::optional<ParsedDescriptor> ParseReportDescriptor(std::span<const std::uint8_t> bytes,
                                                      int collection = 0,
                                                      std::string* error = nullptr);

HIDP_CAPS CapsOf(const ParsedDescriptor& descriptor);

}  // namespace win::hid
