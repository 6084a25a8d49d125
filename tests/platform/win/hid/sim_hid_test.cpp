/*
 * Drives the simulated HID backend through the Win32 calls a program would make (SetupAPI, HidD_,
 * HidP_, CreateFileW, DeviceIoControl, QueryDosDeviceW) and compares the answers with what was
 * plugged in. Each test plugs devices into the fixture's machine, finds them by vendor and product
 * ID, and then reads the machine's own records (registers, report counts, last blocks) to see what
 * really reached the device. Refused calls are checked twice over: by their failing return value
 * and by the exact GetLastError code. That code has to be read before another call can replace it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/win/files.h"
#include "platform/win/text.h"
#include "tests/support/sim_device.h"

namespace {

using velquin::test::EnumerateHidPaths;
using velquin::test::OpenHid;

// Adds nothing to the base fixture; it gives these tests their suite name, and `machine` comes
// from the base.
class SimHid : public velquin::test::SimDeviceTest {};

TEST_F(SimHid, PlugAndUnplugShowInTheEnumeration) {
    EXPECT_STREQ(win::hid::CurrentBackend().Name(), "sim");
    EXPECT_TRUE(EnumerateHidPaths().empty());
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId8, {.shape = 8}));
    // Plugged in second but expected first below: the enumeration has pid_5105 before pid_5108, so
    // its order is not the order of plugging.
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    auto paths = EnumerateHidPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], u"\\\\?\\hid#vid_e1e5&pid_5105#sim&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(paths[1], u"\\\\?\\hid#vid_e1e5&pid_5108#sim&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_TRUE(machine.Unplug(sim::kVendorId, sim::kProductId5));
    paths = EnumerateHidPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0].find(u"pid_5108"), std::u16string::npos);
    DWORD error = 0;
    // The path was valid a moment ago. Once its device is gone, opening it must give nullptr, with
    // the reason in the out parameter `error`.
    EXPECT_EQ(win::OpenDevicePath(u"\\\\?\\hid#vid_e1e5&pid_5105#sim&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                                  GENERIC_READ | GENERIC_WRITE, error),
              nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

// Follows the two-call pattern of SetupAPI: the first call has no buffer and fails on purpose, but
// reports the bytes needed; the second call fills a buffer of that size.
TEST_F(SimHid, InterfaceDetailIsASizeQueryThenARead) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 0, &data));
    EXPECT_TRUE(data.InterfaceClassGuid == guid);
    DWORD size = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    const std::u16string path = EnumerateHidPaths().at(0);
    // Four bytes for cbSize, then the path in two-byte units with its terminator. This path has 75
    // characters, so the size is 4 + 76 * 2 = 156.
    EXPECT_EQ(size, 4 + (path.size() + 1) * 2);
    std::vector<std::uint8_t> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = 6;  // the packed 32-bit size is taken too
    // Two bytes less is one UTF-16 unit too few, so the terminator no longer fits and the call
    // must refuse rather than cut the path short.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size - 2, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr));
    EXPECT_EQ(std::u16string(detail->DevicePath), path);
    // The byte count is still right here; only the structure's own size field is wrong, and that
    // has its own error code.
    detail->cbSize = 100;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    // One device is plugged in, so index 0 is the last one. ERROR_NO_MORE_ITEMS is how a caller's
    // enumeration loop knows it has reached the end.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 1, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    GUID other = guid;
    // Flipping one bit gives a GUID that differs from the HID class, so the same set has nothing
    // to list for it, not even at index 0.
    other.Data1 ^= 1;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &other, 0, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // The first call ended the set, so a second one with the same handle must fail.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    // Interfaces of another class: none here.
    HDEVINFO none = SetupDiGetClassDevsW(&other, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(none, nullptr, &other, 0, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    SetupDiDestroyDeviceInfoList(none);
}

// One row of the table below. The page and usage are handed to Plug and expected back, while the
// length and report ID are not handed over: they have to follow from the shape alone.
struct CapsCase {
    int shape;
    USAGE page, usage;
    USHORT length;
    UCHAR reportId;
};

// The system's transport matches collections by their caps; each shape's
// simulated collection must answer exactly as its real counterpart.
TEST_F(SimHid, AttributesAndCapsPerShape) {
    // The lengths count the report ID byte, also for shape 5, whose ID is 0: its 5 bytes are the
    // ID and four bytes of data.
    const CapsCase cases[] = {
        {5, 0x000C, 0x0001, 5, 0},
        {4, 0x0001, 0x0080, 4, 1},
        {8, 0x000C, 0x0001, 8, 1},
    };
    for (const CapsCase& c : cases) {
        SCOPED_TRACE(c.shape);
        // Each round plugs the same vendor and product pair without unplugging the last one, so
        // the new device has to take the old one's place for the checks to hold.
        ASSERT_TRUE(machine.Plug(0xE1E5, 0x7000, {.shape = c.shape, .usagePage = c.page, .usage = c.usage}));
        HANDLE h = OpenHid(0xE1E5, 0x7000);
        ASSERT_NE(h, nullptr);
        HIDD_ATTRIBUTES a;
        a.Size = sizeof a;
        ASSERT_TRUE(HidD_GetAttributes(h, &a));
        EXPECT_EQ(a.VendorID, 0xE1E5);
        EXPECT_EQ(a.ProductID, 0x7000);
        PHIDP_PREPARSED_DATA pp = nullptr;
        ASSERT_TRUE(HidD_GetPreparsedData(h, &pp));
        HIDP_CAPS caps;
        ASSERT_EQ(HidP_GetCaps(pp, &caps), HIDP_STATUS_SUCCESS);
        EXPECT_EQ(caps.UsagePage, c.page);
        EXPECT_EQ(caps.Usage, c.usage);
        EXPECT_EQ(caps.InputReportByteLength, c.length);
        EXPECT_EQ(caps.OutputReportByteLength, c.length);
        EXPECT_EQ(caps.NumberInputValueCaps, 1);
        EXPECT_EQ(caps.NumberOutputValueCaps, 1);
        EXPECT_EQ(caps.NumberFeatureValueCaps, 0);
        for (HIDP_REPORT_TYPE t : {HidP_Output, HidP_Input}) {
            HIDP_VALUE_CAPS v;
            // The count goes in as the room in `v` and comes back as the number of entries found,
            // so it is set anew before each call.
            USHORT n = 1;
            ASSERT_EQ(HidP_GetSpecificValueCaps(t, 0, 0, 0, &v, &n, pp), HIDP_STATUS_SUCCESS);
            EXPECT_EQ(n, 1);
            EXPECT_EQ(v.ReportID, c.reportId);
        }
        HIDP_VALUE_CAPS v;
        USHORT n = 1;
        // These collections have no feature values. The failing call also sets the count to 0,
        // which is why it goes back to 1 before the next query.
        EXPECT_EQ(HidP_GetSpecificValueCaps(HidP_Feature, 0, 0, 0, &v, &n, pp), HIDP_STATUS_USAGE_NOT_FOUND);
        EXPECT_EQ(n, 0);
        n = 1;
        // A page of 0 matches any page, as in the loop above, but 0x0C is a real filter. It finds
        // nothing even for the rows whose collection is itself on page 0x0C, so the value's page
        // is not the collection's.
        EXPECT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x0C, 0, 0, &v, &n, pp), HIDP_STATUS_USAGE_NOT_FOUND);
        EXPECT_TRUE(HidD_FreePreparsedData(pp));
        EXPECT_TRUE(CloseHandle(h));
    }
}

// Reports of the wrong length or report ID fail in the layer, before the
// device sees them, as the class driver refuses them.
TEST_F(SimHid, ReportsMustHaveTheCollectionsLengthAndId) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId8, {.shape = 8}));
    HANDLE h = OpenHid(sim::kVendorId, sim::kProductId8);
    ASSERT_NE(h, nullptr);
    // Byte 0 is the report ID. Bytes 1 and 2 hold the register, low byte first, so 0x29 and 0x01
    // name register 0x129; byte 3 is the value 0x5A that is read back below.
    std::uint8_t report[8] = {1, 0x29, 0x01, 0x5A, 0, 0, 0, 0x81};
    EXPECT_FALSE(HidD_SetOutputReport(h, report, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The length is right this time and only the ID is wrong, so the two checks are seen apart.
    report[0] = 0;
    EXPECT_FALSE(HidD_SetOutputReport(h, report, 8));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::uint8_t in[8] = {1};
    EXPECT_FALSE(HidD_GetInputReport(h, in, 5));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Both counts at 0 show that the three refused calls stopped in the layer. The machine would
    // have counted a report that got through.
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, sim::kProductId8).reportsOut, 0u);
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, sim::kProductId8).reportsIn, 0u);
    report[0] = 1;
    EXPECT_TRUE(HidD_SetOutputReport(h, report, 8));
    EXPECT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId8, 0x129), 0x5A);
    // A handle value that no open call returned, with a well-formed report: the error must speak
    // of the handle, not of the report.
    EXPECT_FALSE(HidD_SetOutputReport(reinterpret_cast<HANDLE>(0x7777770), report, 8));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(h);
}

// A device that answers with more bytes than its report length must not get
// them into the caller's 8-byte buffer; a short answer must not pass as data.
TEST_F(SimHid, WrongLengthAnswersFailWithoutTouchingTheBuffer) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId8, {.shape = 8}));
    HANDLE h = OpenHid(sim::kVendorId, sim::kProductId8);
    ASSERT_NE(h, nullptr);
    for (sim::Fault f : {sim::Fault::Long, sim::Fault::Short}) {
        SCOPED_TRACE(sim::FaultName(f));
        ASSERT_TRUE(machine.InjectFault(sim::kVendorId, sim::kProductId8, {.kind = f}));
        // The guard lies directly behind the report in one structure, so bytes copied past the
        // eighth land in it and change its 0xEE fill.
        struct {
            std::uint8_t report[8];
            std::uint8_t guard[16];
        } buffer;
        std::memset(&buffer, 0xEE, sizeof buffer);
        // The request itself must be valid, with shape 8's report ID in front, so that the failure
        // can only come from the length of the answer.
        buffer.report[0] = 1;
        EXPECT_FALSE(HidD_GetInputReport(h, buffer.report, 8));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
        EXPECT_EQ(buffer.report[1], 0xEE);
        for (std::uint8_t g : buffer.guard) EXPECT_EQ(g, 0xEE);
    }
    // With the fault taken away the same handle reads again: a bad answer fails its own call and
    // does not spoil the handle.
    ASSERT_TRUE(machine.InjectFault(sim::kVendorId, sim::kProductId8, {.kind = sim::Fault::None}));
    std::uint8_t in[8] = {1};
    EXPECT_TRUE(HidD_GetInputReport(h, in, 8));
    CloseHandle(h);
}

// The handle outlives its device. Reports on it fail with an error about the connection, not about
// the handle, and it still has to be closed.
TEST_F(SimHid, UnplugUnderAnOpenHandleFailsItsReports) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    HANDLE h = OpenHid(sim::kVendorId, sim::kProductId5);
    ASSERT_NE(h, nullptr);
    machine.Unplug(sim::kVendorId, sim::kProductId5);
    // Five bytes with ID 0 fit shape 5, so neither the length nor the ID can be the reason for the
    // refusal.
    std::uint8_t report[5] = {0, 0x60, 0x29, 0x01, 0x10};
    EXPECT_FALSE(HidD_SetOutputReport(h, report, 5));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(h);
}

// Builds a 286-byte control block: the feature code at 0, the operation at 1, the value at 2 to 5
// in the host's byte order, and zeros after that. The value is copied with memcpy because offset 2
// is not aligned for a 32-bit store. On a little-endian host Block(3, 2, 0x44332211) starts 03 02
// 11 22 33 44.
std::array<std::uint8_t, 286> Block(std::uint8_t feature, std::uint8_t op, std::uint32_t value) {
    std::array<std::uint8_t, 286> b{};
    b[0] = feature;
    b[1] = op;
    std::memcpy(&b[2], &value, 4);
    return b;
}

TEST_F(SimHid, FilterDriverKeepsTheLastBlockPerFeatureCode) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    // Gives \\.\Class#Kavex&E1E5&5105: both IDs are in upper-case hex, padded to four digits.
    const std::u16string name = win::Format(u"\\\\.\\%s&%.4X&%.4X", u"Class#Kavex", sim::kVendorId, sim::kProductId5);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so the null check used
    // after OpenHid would miss it here.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    // Two blocks share feature code 7 and differ only in their value; the third goes to code 3 and
    // must not disturb them.
    auto first = Block(7, 0, 1), second = Block(7, 0, 0), other = Block(3, 2, 0x44332211);
    for (auto* b : {&first, &second, &other}) {
        // The call may write into the buffer it reads from, so a copy is kept to show that the
        // block comes back unchanged.
        auto sent = *b;
        DWORD returned = 0;
        // One buffer in and out, as the system passes it.
        ASSERT_TRUE(DeviceIoControl(h, 0x08232800, b->data(), 286, b->data(), 286, &returned, nullptr));
        EXPECT_EQ(returned, 286u);
        EXPECT_EQ(*b, sent);
    }
    EXPECT_EQ(machine.LastBlock(sim::kVendorId, sim::kProductId5, 7), second);
    EXPECT_EQ(machine.LastBlock(sim::kVendorId, sim::kProductId5, 3), other);
    EXPECT_EQ(machine.BlockCount(sim::kVendorId, sim::kProductId5, 7), 2u);
    // Code 1 was never sent, so there is no block to return. The total below is the two blocks of
    // code 7 and the one of code 3.
    EXPECT_FALSE(machine.LastBlock(sim::kVendorId, sim::kProductId5, 1));
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, sim::kProductId5).blocks, 3u);

    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(h, 0x08232804, first.data(), 286, first.data(), 286, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    // One byte short on the input side only; the output size is still right.
    EXPECT_FALSE(DeviceIoControl(h, 0x08232800, first.data(), 285, first.data(), 286, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    machine.InjectFault(sim::kVendorId, sim::kProductId5, {.kind = sim::Fault::NoAnswer});
    EXPECT_FALSE(DeviceIoControl(h, 0x08232800, first.data(), 286, first.data(), 286, &returned, nullptr));
    EXPECT_EQ(returned, 0u);
    // Still 3: the unknown control code, the short block and the unanswered one were not counted.
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, sim::kProductId5).blocks, 3u);
    CloseHandle(h);

    // Another pair, a device without the driver, a device gone: no interface.
    machine.Plug(sim::kVendorId, sim::kProductId4, {.shape = 4, .filterDriver = false});
    machine.Unplug(sim::kVendorId, sim::kProductId5);
    // Three ways to have no interface: product 4 is present without the driver, product 5 has just
    // been unplugged, and product 8 is not plugged in by this test.
    for (WORD pid : {sim::kProductId4, sim::kProductId5, sim::kProductId8}) {
        const std::u16string path = win::Format(u"\\\\.\\Class#Kavex&%.4X&%.4X", sim::kVendorId, pid);
        EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    // A HID handle answers no control code.
    machine.Plug(sim::kVendorId, sim::kProductId5, {});
    HANDLE hid = OpenHid(sim::kVendorId, sim::kProductId5);
    EXPECT_FALSE(DeviceIoControl(hid, 0x08232800, first.data(), 286, first.data(), 286, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(hid);
}

// Returns the names QueryDosDeviceW lists when asked for no name in particular, and its raw return
// value in `result`. The names lie one after another, each with its terminator, and an empty name
// ends the list: "A", "BC" is stored as A 0 B C 0 0.
std::vector<std::u16string> DosNames(DWORD capacity, DWORD& result) {
    // Filled with a non-zero unit, so that a terminator the call fails to write is not hidden by
    // zeroed memory.
    std::vector<char16_t> buffer(capacity, u'\x7777');
    result = QueryDosDeviceW(nullptr, buffer.data(), capacity);
    std::vector<std::u16string> names;
    // After a failure the buffer may hold no terminator at all, so it must not be walked.
    if (!result) return names;
    for (const char16_t* p = buffer.data(); *p; p += win::WideLength(p) + 1) names.emplace_back(p);
    return names;
}

TEST_F(SimHid, DosDeviceNamesListThePresentUsbDevices) {
    machine.Plug(0xE1E5, 0x5105, {});
    machine.Plug(0xE1E5, 0x5108, {.shape = 8});
    machine.Plug(0xE1E5, 0x5104, {.shape = 4});
    machine.Unplug(0xE1E5, 0x5104);
    DWORD n = 0;
    auto names = DosNames(262144, n);
    std::vector<std::u16string> usb;
    // Starts at 1 for the terminator that ends the whole list; each name then adds its length and
    // its own terminator. Names of 3 and 2 characters would make 1 + 4 + 3 = 8.
    std::size_t chars = 1;
    for (const auto& name : names) {
        chars += name.size() + 1;
        if (win::StartsWithNoCase(name, u"USB#")) usb.push_back(name);
    }
    EXPECT_EQ(n, chars);
    EXPECT_GT(names.size(), usb.size());  // other names stand in the list too
    ASSERT_EQ(usb.size(), 2u);
    // The same device as in the HID enumeration under another name: upper-case IDs, and the GUID
    // of the USB device interface class instead of the HID one. Product 5104 was unplugged and
    // must not show up.
    EXPECT_EQ(usb[0], u"USB#VID_E1E5&PID_5105#SIME1E55105#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    EXPECT_EQ(usb[1], u"USB#VID_E1E5&PID_5108#SIME1E55108#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");

    // Exactly the room needed works; one unit less fails and says why.
    DosNames(n, n);
    // The capacity was passed by value, so `n` could serve as both the room and the result of that
    // call.
    EXPECT_EQ(n, chars);
    DosNames(DWORD(chars - 1), n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char16_t target[64];
    // With a name given, the call returns that device's target instead of the list, and the name
    // is found in lower case too.
    ASSERT_GT(QueryDosDeviceW(u"nul", target, 64), 0u);
    EXPECT_EQ(std::u16string(target), u"\\Device\\Null");
    EXPECT_EQ(QueryDosDeviceW(u"NOSUCH", target, 64), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
