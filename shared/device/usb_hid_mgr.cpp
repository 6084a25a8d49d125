/*
 * Reads and writes chip registers by packing them into HID reports, and works out which report
 * shape a device answers to. A device form searches the present interfaces, opens a match, runs
 * the handle form and closes it again; the handle form chooses its byte layout from the lengths in
 * the format. Identification builds on this: it either tries the known shapes or takes one from
 * the interface's capabilities, then tests the chip ID it reads. Register calls therefore need a
 * format that is already filled in. The report log is shared by the whole process and guarded by
 * its own mutex.
 */
#include "shared/device/usb_hid_mgr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/hid.h"
#include "platform/win/sync.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"

int g_IsLogReportPacket = 0;

namespace {

// Guards the list below: appending, copying and clearing all take it.
std::mutex g_ReportPacketLock;
std::vector<_REPORT_PACKET> g_ReportPacketList;

// The device-change window checks arriving chips while this is 1.
int g_IsVerifyChip = 1;

bool FitsBuffer(BYTE length) { return length <= HID_REPORT_BUFFER_SIZE; }

// The report layout follows the length: 4 and 8 have their own, any other
// length takes the 5-byte layout.
enum class Layout { Four, Five, Eight };
Layout LayoutOf(BYTE length) {
    if (length == 4) return Layout::Four;
    if (length == 8) return Layout::Eight;
    return Layout::Five;
}

// What one pass of the interface search keeps open; released on every path.
class InterfaceCandidate {
public:
    // A candidate can be dropped at any check, so either member may still be unset here.
    ~InterfaceCandidate() {
        if (m_Preparsed) HidD_FreePreparsedData(m_Preparsed);
        if (m_Handle != INVALID_HANDLE_VALUE) CloseHandle(m_Handle);
    }
    // Hands the handle to the caller and leaves the invalid value behind, so the destructor does
    // not close it. The preparsed data is still freed.
    HANDLE Release() {
        HANDLE h = m_Handle;
        m_Handle = INVALID_HANDLE_VALUE;
        return h;
    }
    HANDLE m_Handle = INVALID_HANDLE_VALUE;
    PHIDP_PREPARSED_DATA m_Preparsed = nullptr;
};

// Walks the present HID interfaces; `accept` checks an opened interface of the
// pair (its preparsed data and capabilities taken) and returns true to keep it.
template <class Accept>
HANDLE FindInterface(WORD vendorId, WORD productId, Accept&& accept) {
    GUID guid;
    HidD_GetHidGuid(&guid);
    // Only interfaces of devices that are connected now are listed.
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || !set) return INVALID_HANDLE_VALUE;
    HANDLE found = INVALID_HANDLE_VALUE;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data;
        data.cbSize = sizeof data;
        // A failed enumeration call is taken as the end of the list.
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data)) break;
        DWORD size = 0;
        // With no buffer this call delivers only the size needed, so its failure is expected and
        // its result is not tested. The size check that follows keeps the cast below within the
        // buffer.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<std::uint8_t> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // This field takes the size of the fixed structure, not of the whole buffer; the call
        // fails with any other value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) continue;

        InterfaceCandidate c;
        // Sharing lets other programs keep the same interface open. An interface that refuses read
        // and write access is skipped, and the search goes on.
        c.m_Handle = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c.m_Handle == INVALID_HANDLE_VALUE) continue;
        HIDD_ATTRIBUTES attributes;
        attributes.Size = sizeof attributes;
        if (!HidD_GetAttributes(c.m_Handle, &attributes)) continue;
        if (attributes.ProductID != productId || attributes.VendorID != vendorId) continue;
        if (!HidD_GetPreparsedData(c.m_Handle, &c.m_Preparsed)) continue;
        HIDP_CAPS caps;
        if (HidP_GetCaps(c.m_Preparsed, &caps) != HIDP_STATUS_SUCCESS) continue;
        HIDP_VALUE_CAPS output, input;
        // The count is both input and output: it goes in as the room available, one entry, and
        // comes back as the number filled. That is why it is set again before the input query. The
        // zeros for page, collection and usage leave the search unrestricted.
        USHORT count = 1;
        if (HidP_GetSpecificValueCaps(HidP_Output, 0, 0, 0, &output, &count, c.m_Preparsed) !=
            HIDP_STATUS_SUCCESS)
            continue;
        count = 1;
        if (HidP_GetSpecificValueCaps(HidP_Input, 0, 0, 0, &input, &count, c.m_Preparsed) !=
            HIDP_STATUS_SUCCESS)
            continue;
        if (!accept(caps, output, input)) continue;
        // The handle has to leave the candidate before the loop ends, or its destructor would
        // close the handle being returned.
        found = c.Release();
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

}  // namespace

std::vector<_REPORT_PACKET> ReportPacketListSnapshot() {
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // logging.
    std::lock_guard<std::mutex> g(g_ReportPacketLock);
    return g_ReportPacketList;
}

void ClearReportPacketList() {
    std::lock_guard<std::mutex> g(g_ReportPacketLock);
    g_ReportPacketList.clear();
}

namespace USBHID_MGR {

CUsbHidMgr* g_UsbHidMgr = nullptr;

CUsbHidMgr::CUsbHidMgr() {
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Major version 5 or lower gives 1, and 10 gives 0. If the query fails, the member keeps its
    // initial 0.
    if (RtlGetVersion(&version) == STATUS_SUCCESS) m_IsLegacyWindows = (version.dwMajorVersion & 0xFF) <= 5 ? 1 : 0;
    // Set before the window is created, because the window procedure finds this object through the
    // pointer.
    g_UsbHidMgr = this;
    InstallDeviceChangeWindow();
}

CUsbHidMgr::~CUsbHidMgr() {
    // The window goes first, while the pointer still leads to a live object for the messages sent
    // during removal.
    RemoveDeviceChangeWindow();
    // The pointer is cleared only if it still names this object, so a later instance is not cut
    // off.
    if (g_UsbHidMgr == this) g_UsbHidMgr = nullptr;
}

int CUsbHidMgr::Set_DeviceChangeCallback(DEVICE_CHANGE_CALLBACK callback) {
    m_OnDeviceChange = callback;
    return 0;
}

// The device-change handler calls these around its chip check, passing the context back unchanged.
// Each one is tested for null on its own.
int CUsbHidMgr::Set_LockCallbacks(HID_LOCK_CALLBACK acquire, HID_LOCK_CALLBACK release, DWORD_PTR context) {
    m_OnAcquireLock = acquire;
    m_OnReleaseLock = release;
    m_LockContext = context;
    return 0;
}

int CUsbHidMgr::Set_LockCallbacks2(HID_LOCK_CALLBACK acquire, HID_LOCK_CALLBACK release, DWORD_PTR context) {
    m_OnAcquireLock2 = acquire;
    m_OnReleaseLock2 = release;
    m_LockContext2 = context;
    return 0;
}

int CUsbHidMgr::Get_IsVerifyChip() const { return g_IsVerifyChip; }

void CUsbHidMgr::DelayMs(DWORD milliseconds) {
    // Zero returns at once; Sleep(0) would still give up the rest of the time slice.
    if (milliseconds) Sleep(milliseconds);
}

void CUsbHidMgr::LogReportPacket(BYTE direction, const BYTE* report, BYTE length) {
    if (!g_IsLogReportPacket) return;
    _REPORT_PACKET packet{};
    packet.Direction = direction;
    // The length is cut to the record's 64 data bytes. The record is filled before the lock is
    // taken, so the lock covers only the append.
    packet.Length = std::min<BYTE>(length, sizeof packet.Data);
    std::memcpy(packet.Data, report, packet.Length);
    std::lock_guard<std::mutex> g(g_ReportPacketLock);
    g_ReportPacketList.push_back(packet);
}

// ---- Discovery ----

HANDLE CUsbHidMgr::OpenHidDevice(WORD vendorId, WORD productId, const _REPORT_FORMAT* format) {
    // Only the report IDs are compared, not the usage pair or the lengths. The 4-byte and 8-byte
    // shapes both use ID 1, so they match the same interface and differ only in the reports sent
    // to it. The caller owns the handle and must close it.
    return FindInterface(vendorId, productId,
                         [&](const HIDP_CAPS&, const HIDP_VALUE_CAPS& output, const HIDP_VALUE_CAPS& input) {
                             return output.ReportID == format->OutputReportId &&
                                    input.ReportID == format->InputReportId;
                         });
}

HANDLE CUsbHidMgr::OpenHidDeviceEx(WORD vendorId, WORD productId, _REPORT_FORMAT* format) {
    HIDP_CAPS found{};
    HIDP_VALUE_CAPS foundOutput{}, foundInput{};
    HANDLE h = FindInterface(
        vendorId, productId,
        [&](const HIDP_CAPS& caps, const HIDP_VALUE_CAPS& output, const HIDP_VALUE_CAPS& input) {
            // A collection whose reports do not fit the 8-byte report buffers
            // is refused like one of another shape.
            if (caps.UsagePage != format->UsagePage || caps.Usage != format->Usage ||
                caps.InputReportByteLength != caps.OutputReportByteLength ||
                caps.OutputReportByteLength > HID_REPORT_BUFFER_SIZE || caps.NumberInputValueCaps != 1 ||
                caps.NumberOutputValueCaps != 1 || caps.NumberFeatureValueCaps != 0)
                return false;
            // The capabilities live only for one pass of the search, so they are copied out before
            // the interface is accepted.
            found = caps;
            foundOutput = output;
            foundInput = input;
            return true;
        });
    // The format is written only after a match; without one it keeps the values the caller put in.
    if (h == INVALID_HANDLE_VALUE) return h;
    format->OutputReportId = foundOutput.ReportID;
    // The mask loses nothing, since lengths above 8 were refused in the search.
    format->OutputLength = BYTE(found.OutputReportByteLength & 0xFF);
    format->InputReportId = foundInput.ReportID;
    format->InputLength = BYTE(found.InputReportByteLength & 0xFF);
    return h;
}

// ---- Reports ----

int CUsbHidMgr::SendOutputReport(HANDLE device, const BYTE* report, const _REPORT_FORMAT* format) {
    // Tested first because the length decides how many bytes the HID call reads from the 8-byte
    // buffer.
    if (!FitsBuffer(format->OutputLength)) return 1;
    BYTE buffer[HID_REPORT_BUFFER_SIZE];
    // All 8 bytes are copied whatever the format's length, so callers must pass a full-size buffer
    // even for a 4-byte report.
    std::memcpy(buffer, report, sizeof buffer);
    // Logged before sending, so a report that then fails is in the log as well.
    LogReportPacket(0, buffer, format->OutputLength);
    return HidD_SetOutputReport(device, buffer, format->OutputLength) ? 0 : 1;
}

int CUsbHidMgr::HID_Send_EmptyReport(HANDLE device, const _REPORT_FORMAT* format) {
    BYTE report[HID_REPORT_BUFFER_SIZE] = {};
    report[0] = format->OutputReportId;
    return SendOutputReport(device, report, format);
}

int CUsbHidMgr::HID_Send_EmptyReport(WORD vendorId, WORD productId, const _REPORT_FORMAT* format) {
    return OnDevice(vendorId, productId, format, [&](HANDLE h) { return HID_Send_EmptyReport(h, format); });
}

int CUsbHidMgr::WriteRegister(HANDLE device, WORD address, const BYTE* data, BYTE count,
                              const _REPORT_FORMAT* format) {
    const BYTE id = format->OutputReportId, lo = BYTE(address & 0xFF), hi = BYTE(address >> 8);
    // With a count of zero the data pointer is not read and the short layouts send 0.
    const BYTE d0 = count ? data[0] : 0;
    BYTE report[HID_REPORT_BUFFER_SIZE] = {};
    // The short layouts need two reports, first the address and then the value, and they carry
    // only the first data byte. Writing 0x05 to 0x0100 in the 4-byte layout sends 01 00 01 90,
    // then 01 05 01 A0.
    const Layout layout = LayoutOf(format->OutputLength);
    switch (layout) {
        case Layout::Four: {
            const BYTE r[] = {id, lo, hi, 0x90};
            std::memcpy(report, r, sizeof r);
            break;
        }
        case Layout::Five: {
            const BYTE r[] = {id, 0x60, lo, hi, 0x10};
            std::memcpy(report, r, sizeof r);
            break;
        }
        case Layout::Eight:
            report[0] = id;
            report[1] = lo;
            report[2] = hi;
            // Up to four data bytes travel with the address, and the last byte holds the count
            // with bit 7 set: two bytes give 0x82.
            std::memcpy(report + 3, data, std::min<int>(count, 4));
            report[7] = BYTE(0x80 | count);
            break;
    }
    if (SendOutputReport(device, report, format)) return 1;
    // Address and data went out together, so there is no second report, and result 2 can come only
    // from the short layouts.
    if (layout == Layout::Eight) return 0;

    std::memset(report, 0, sizeof report);
    if (layout == Layout::Four) {
        const BYTE r[] = {id, d0, 0x01, 0xA0};
        std::memcpy(report, r, sizeof r);
    } else {
        const BYTE r[] = {id, 0x60, d0, 0x01, 0x20};
        std::memcpy(report, r, sizeof r);
    }
    return SendOutputReport(device, report, format) ? 2 : 0;
}

int CUsbHidMgr::WriteRegister(WORD vendorId, WORD productId, WORD address, const BYTE* data, BYTE count,
                              const _REPORT_FORMAT* format) {
    return OnDevice(vendorId, productId, format,
                    [&](HANDLE h) { return WriteRegister(h, address, data, count, format); });
}

int CUsbHidMgr::ReadRegister(HANDLE device, WORD address, BYTE* data, BYTE count,
                             const _REPORT_FORMAT* format) {
    const BYTE id = format->OutputReportId, lo = BYTE(address & 0xFF), hi = BYTE(address >> 8);
    BYTE report[HID_REPORT_BUFFER_SIZE] = {};
    // A read first sends the address. In the short layouts this is the same report that opens a
    // write; in the 8-byte layout the last byte is 0x80 with no count in it.
    switch (LayoutOf(format->OutputLength)) {
        case Layout::Four: {
            const BYTE r[] = {id, lo, hi, 0x90};
            std::memcpy(report, r, sizeof r);
            break;
        }
        case Layout::Five: {
            const BYTE r[] = {id, 0x60, lo, hi, 0x10};
            std::memcpy(report, r, sizeof r);
            break;
        }
        case Layout::Eight: {
            const BYTE r[] = {id, lo, hi, 0, 0, 0, 0, 0x80};
            std::memcpy(report, r, sizeof r);
            break;
        }
    }
    if (SendOutputReport(device, report, format)) return 1;

    // The input report is requested into the 8-byte buffer: a longer one
    // would not fit.
    if (!FitsBuffer(format->InputLength)) return 2;
    BYTE input[HID_REPORT_BUFFER_SIZE] = {};
    // The HID call takes the wanted report's ID from the first byte of the buffer.
    input[0] = format->InputReportId;
    if (!HidD_GetInputReport(device, input, format->InputLength)) return 2;
    LogReportPacket(1, input, format->InputLength);
    // The reply is decoded by the input length, while the request was built from the output
    // length.
    switch (LayoutOf(format->InputLength)) {
        case Layout::Four:
            // The short shapes return one byte per read, so further entries of the caller's array
            // stay as they were.
            if (count) data[0] = input[1];
            break;
        case Layout::Eight:
            std::memcpy(data, input + 3, std::min<int>(count, 4));
            break;
        case Layout::Five:
            // The value sits at index 2 in this layout, not at index 1 as in the 4-byte one.
            if (count) data[0] = input[2];
            break;
    }
    return 0;
}

int CUsbHidMgr::ReadRegister(WORD vendorId, WORD productId, WORD address, BYTE* data, BYTE count,
                             const _REPORT_FORMAT* format) {
    return OnDevice(vendorId, productId, format,
                    [&](HANDLE h) { return ReadRegister(h, address, data, count, format); });
}

// ---- Chip identity ----

int CUsbHidMgr::ReadChipId(HANDLE device, WORD* chipId, const _REPORT_FORMAT* format) {
    *chipId = 0;
    // The caller's ID was zeroed beforehand, so a failed read leaves 0, which is outside the
    // family range.
    BYTE high = 0, low = 0;
    // The 8-byte shape can return both ID bytes in one read, the register after the high one
    // supplying the low byte. The short shapes need two reads. High 0x80 and low 0x26 combine to
    // 0x8026.
    if (format->InputLength == 8) {
        BYTE both[2] = {};
        if (int r = ReadRegister(device, CHIP_ID_HIGH_REGISTER, both, 2, format)) return 1000 + r;
        high = both[0];
        low = both[1];
    } else {
        if (int r = ReadRegister(device, CHIP_ID_HIGH_REGISTER, &high, 1, format)) return 1000 + r;
        if (int r = ReadRegister(device, CHIP_ID_LOW_REGISTER, &low, 1, format)) return 2000 + r;
    }
    *chipId = WORD(high << 8 | low);
    return 0;
}

int CUsbHidMgr::ReadChipId(WORD vendorId, WORD productId, WORD* chipId, const _REPORT_FORMAT* format) {
    return OnDevice(vendorId, productId, format, [&](HANDLE h) { return ReadChipId(h, chipId, format); });
}

int CUsbHidMgr::__CHIP_Get_Information(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format) {
    struct Probe {
        const _REPORT_FORMAT* shape;
        const char16_t* line;
    };
    static constexpr Probe probes[] = {
        {&_5BYTE_REPORT, u"***** __CHIP_Get_Information (_5BYTE_REPORT) ERROR! (ret = %d) *****\n"},
        {&_4BYTE_REPORT, u"***** __CHIP_Get_Information (_4BYTE_REPORT) ERROR! (ret = %d) *****\n"},
        {&_8BYTE_REPORT, u"***** __CHIP_Get_Information (_8BYTE_REPORT) ERROR! (ret = %d) *****\n"},
    };
    // Each probe overwrites the caller's IDs and lengths before it is tried, so after a failure
    // the format holds the last shape. GetChipInformation passes a local copy for that reason.
    for (const Probe& probe : probes) {
        format->OutputReportId = probe.shape->OutputReportId;
        format->OutputLength = probe.shape->OutputLength;
        format->InputReportId = probe.shape->InputReportId;
        format->InputLength = probe.shape->InputLength;
        const int r = ReadChipId(vendorId, productId, chipId, format);
        // A read that succeeds can still give an ID outside the family; the next shape is then
        // tried, and the line is logged with a result of 0.
        if (r == 0 && IsFamilyChipId(*chipId)) return 0;
        OutputDebugStringW(win::Format(probe.line, r).c_str());
    }
    return 1;
}

int CUsbHidMgr::GetChipInformation(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format) {
    // The probes work on this copy, so the caller's format changes only on success.
    _REPORT_FORMAT local{};
    local.UsagePage = 0x0001;  // Generic Desktop, System Control
    local.Usage = 0x0080;
    if (__CHIP_Get_Information(vendorId, productId, chipId, &local) == 0) {
        *format = local;
        return 0;
    }
    // The probes do not look at the usage pair: this pass is a retry that
    // records the consumer pair.
    local.UsagePage = 0x000C;  // Consumer, Consumer Control
    local.Usage = 0x0001;
    if (__CHIP_Get_Information(vendorId, productId, chipId, &local) == 0) {
        *format = local;
        return 0;
    }
    return 1;
}

int CUsbHidMgr::__CHIP_Get_InformationEx(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format) {
    // Unlike the probing version, this takes the shape from the interface itself: the open fills
    // in the IDs and lengths that the read below depends on.
    HANDLE h = OpenHidDeviceEx(vendorId, productId, format);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int r = ReadChipId(h, chipId, format);
    if (r) {
        OutputDebugStringW(win::Format(u"***** __CHIP_Get_InformationEx ERROR! (ret = %d) *****\n", r).c_str());
        CloseHandle(h);
        return 1;
    }
    CloseHandle(h);
    // The ID stays in chipId even when it is refused with 2.
    return IsFamilyChipId(*chipId) ? 0 : 2;
}

int CUsbHidMgr::GetChipInformationEx(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format) {
    _REPORT_FORMAT local{};
    local.UsagePage = 0x0001;
    local.Usage = 0x0080;
    if (__CHIP_Get_InformationEx(vendorId, productId, chipId, &local) != 0) {
        // The first attempt may have matched an interface and filled in its IDs and lengths before
        // failing, so everything is cleared before the second usage pair.
        local = {};
        local.UsagePage = 0x000C;
        local.Usage = 0x0001;
        if (__CHIP_Get_InformationEx(vendorId, productId, chipId, &local) != 0) return 1;
    }
    *format = local;
    return 0;
}

int CUsbHidMgr::VerifyChip(WORD vendorId, WORD productId, _REPORT_FORMAT* format) {
    WORD chipId = 0;
    // The format is filled only when the result is 1. The high-byte test states the same range
    // that the call before it has already required: 0x8026 >> 8 is 0x80.
    return GetChipInformationEx(vendorId, productId, &chipId, format) == 0 && (chipId >> 8) == 0x80 ? 1 : 0;
}

}  // namespace USBHID_MGR
