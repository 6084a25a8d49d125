/*
 * Serves devices through Win32-shaped calls over one process-wide backend. A path is sorted by its
 * prefix into HID or filter, opened through the backend and wrapped in a kernel object, which
 * later calls get back from its handle. Report calls lock the device and check the buffer against
 * its parsed descriptor before the connection sees it. Preparsed data is a heap copy that the
 * HidP_ queries read without the device and the caller frees. A SetupAPI set records the paths
 * when it is created, and enumeration hands out indexes into that record.
 */
#include "platform/win/devices.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win/device_sets.h"
#include "platform/win/hid.h"
#include "platform/win/hid_backend.h"
#include "platform/win/text.h"

bool operator==(const GUID& a, const GUID& b) {
    // Data4 needs memcmp, since == on two arrays would compare their addresses.
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace win {
namespace {

constexpr GUID kHidGuid{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr std::u16string_view kFilterPrefix = u"Class#Kavex";

// ---- backend selection ----

struct Selection {
    // Guards both fields below. CurrentBackend runs the factory while holding it, so a factory
    // must not call back into the selection functions.
    std::mutex lock;
    hid::BackendFactory simulated;
    // Empty until CurrentBackend first needs a backend, and again after ResetBackendSelection.
    std::unique_ptr<hid::Backend> current;
};

Selection& TheSelection() {
    static Selection* s = new Selection;  // used from static destructors of handles
    return *s;
}

// Stands in when VELQUIN_DEVICE=sim asks for a simulator that this program
// does not link: a machine without devices.
class NoDevices : public hid::Backend {
public:
    const char* Name() const override { return "none"; }
    std::vector<std::u16string> HidInterfaces() override { return {}; }
    std::unique_ptr<hid::Connection> OpenHid(std::u16string_view, DWORD& error) override {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    std::unique_ptr<hid::FilterConnection> OpenFilter(WORD, WORD, DWORD& error) override {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    std::vector<std::u16string> UsbDeviceNames() override { return {}; }
};

// Cuts a four-character prefix such as "\\?\" or "\\.\", with slashes of either kind, so
// "\\?\hid#a" gives "hid#a". Without the prefix the result is empty, and a bare "hid#a" therefore
// counts as no device path.
std::u16string_view StripDevicePrefix(std::u16string_view path) {
    if (path.size() >= 4 && (path[0] == u'\\' || path[0] == u'/') && (path[1] == u'\\' || path[1] == u'/') &&
        (path[2] == u'?' || path[2] == u'.') && (path[3] == u'\\' || path[3] == u'/'))
        return path.substr(4);
    return {};
}

bool IsFilterPath(std::u16string_view path) {
    return StartsWithNoCase(StripDevicePrefix(path), kFilterPrefix);
}

bool IsHidPath(std::u16string_view path) { return StartsWithNoCase(StripDevicePrefix(path), u"hid#"); }

// ---- SetupAPI interface sets ----


std::shared_ptr<HidDevice> HidFromHandle(HANDLE h) {
    // The shared_ptr keeps the device alive through the caller's work even if another thread
    // closes the handle meanwhile.
    auto device = HandleAs<HidDevice>(h);
    if (!device) SetLastError(ERROR_INVALID_HANDLE);
    return device;
}

}  // namespace
}  // namespace win

// What HidD_GetPreparsedData hands out: a copy of the parsed descriptor.
struct HidPreparsedData {
    // The HidP_ calls and HidD_FreePreparsedData refuse a block whose Magic differs from this.
    static constexpr std::uint32_t kMagic = 0x48494450;  // "HIDP"
    std::uint32_t Magic = kMagic;
    win::hid::ParsedDescriptor Descriptor;
};

namespace win {
namespace hid {

// A backend already selected stays in use; a new factory takes effect at the first selection after
// ResetBackendSelection.
void RegisterSimulatedBackend(BackendFactory factory) {
    Selection& s = TheSelection();
    std::lock_guard<std::mutex> g(s.lock);
    s.simulated = std::move(factory);
}

bool SimulatedBackendRegistered() {
    Selection& s = TheSelection();
    std::lock_guard<std::mutex> g(s.lock);
    return static_cast<bool>(s.simulated);
}

// Selects the backend on first use and then keeps it. The reference is valid until
// ResetBackendSelection, so no reset may run while a caller still uses it.
Backend& CurrentBackend() {
    Selection& s = TheSelection();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.current) {
        const char* v = std::getenv("VELQUIN_DEVICE");
        // The simulator needs the exact text "sim"; an unset variable or other text selects the
        // hidraw backend.
        if (v && std::string_view(v) == "sim") {
            if (s.simulated) {
                s.current = s.simulated();
            } else {
                std::fputs("velquin: VELQUIN_DEVICE=sim, but this program has no simulator linked; "
                           "no device is present\n", stderr);
                s.current = std::make_unique<NoDevices>();
            }
        } else {
            s.current = MakeHidrawBackend();
        }
    }
    return *s.current;
}

// Tells the simulator that a device node was switched. Unless the simulator is asked for and
// registered this does nothing, and in particular does not cause a backend to be created.
void NotifyDeviceNodeChanged(std::u16string_view instance, bool enabled) {
    const char* v = std::getenv("VELQUIN_DEVICE");
    if (!v || std::string_view(v) != "sim") return;
    {
        Selection& s = TheSelection();
        // The inner scope releases the mutex before CurrentBackend locks it again; std::mutex is
        // not recursive, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.simulated) return;
    }
    CurrentBackend().DeviceNodeChanged(instance, enabled);
}

void ResetBackendSelection() {
    // Declared before the guard and so destroyed after it: the old backend's destructor runs with
    // the mutex already released.
    std::unique_ptr<Backend> old;
    Selection& s = TheSelection();
    std::lock_guard<std::mutex> g(s.lock);
    old = std::move(s.current);
}

// Takes the IDs from a filter path. For "\\.\Class#Kavex&1234&ABCD" the rest after the prefix is
// "&1234&ABCD": 10 characters with & at 0 and 5, giving 0x1234 and 0xABCD. The outputs are written
// only on success.
bool ParseFilterInterfacePath(std::u16string_view path, WORD& vendorId, WORD& productId) {
    std::u16string_view rest = StripDevicePrefix(path);
    if (!StartsWithNoCase(rest, kFilterPrefix)) return false;
    rest.remove_prefix(kFilterPrefix.size());
    // "&VVVV&PPPP", four hex digits each.
    if (rest.size() != 10 || rest[0] != u'&' || rest[5] != u'&') return false;
    auto v = ParseInteger(rest.substr(1, 4), 16);
    auto p = ParseInteger(rest.substr(6, 4), 16);
    // Refuses a field such as "0x12", which has four characters but is not four hex digits.
    if (!v || !p || rest.substr(1, 4).find(u'x') != std::u16string_view::npos ||
        rest.substr(6, 4).find(u'x') != std::u16string_view::npos)
        return false;
    vendorId = WORD(*v);
    productId = WORD(*p);
    return true;
}

}  // namespace hid

bool IsDevicePath(std::u16string_view path) { return IsHidPath(path) || IsFilterPath(path); }

std::shared_ptr<KernelObject> OpenDevicePath(std::u16string_view path, DWORD /*access*/, DWORD& error) {
    error = ERROR_SUCCESS;
    if (IsFilterPath(path)) {
        WORD v = 0, p = 0;
        // A path with the filter prefix but a malformed ID part is reported as a missing device,
        // not as a bad path.
        if (!hid::ParseFilterInterfacePath(path, v, p)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        auto c = hid::CurrentBackend().OpenFilter(v, p, error);
        if (!c) {
            // A backend may return null without giving a reason; the caller must still see an
            // error code, so not-found stands in.
            if (error == ERROR_SUCCESS) error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_shared<FilterDriverDevice>(std::move(c));
    }
    if (IsHidPath(path)) {
        auto c = hid::CurrentBackend().OpenHid(path, error);
        if (!c) {
            if (error == ERROR_SUCCESS) error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_shared<HidDevice>(std::u16string(path), std::move(c));
    }
    error = ERROR_PATH_NOT_FOUND;
    return nullptr;
}

HidDevice::HidDevice(std::u16string path, std::unique_ptr<hid::Connection> connection)
    : m_Path(std::move(path)), m_Connection(std::move(connection)) {}

// Parses on the first call and keeps the outcome, a failure included, so a bad descriptor is not
// read again. It takes no lock itself: call it with Lock() held, as the callers below do. The
// pointer stays valid as long as the device object.
const hid::ParsedDescriptor* HidDevice::Descriptor() {
    if (!m_Parsed) {
        m_Parsed = true;
        auto bytes = m_Connection->ReportDescriptor();
        m_Descriptor = hid::ParseReportDescriptor(bytes, m_Connection->Collection());
    }
    return m_Descriptor ? &*m_Descriptor : nullptr;
}

DWORD FilterDriverDevice::IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                                    DWORD& returned) {
    returned = 0;
    // A null buffer is accepted only with a size of zero.
    if ((inSize && !in) || (outSize && !out)) return ERROR_INVALID_PARAMETER;
    // Buffered I/O: the input is taken whole before the output is written, so
    // one buffer may serve as both.
    std::vector<std::uint8_t> input(static_cast<const std::uint8_t*>(in),
                                    static_cast<const std::uint8_t*>(in) + inSize);
    // Zero-filled, so bytes the connection counts but does not write reach the caller as zeros.
    std::vector<std::uint8_t> output(outSize);
    // Requests on one device run one at a time. The copies above touch no shared state and need no
    // lock.
    std::lock_guard<std::mutex> g(m_Lock);
    DWORD error = m_Connection->Control(code, input, output, returned);
    if (error != ERROR_SUCCESS) {
        // A failed request reports no bytes, whatever the connection counted, and leaves the
        // caller's buffer as it was.
        returned = 0;
        return error;
    }
    // Limits the count to the caller's room: 40 reported bytes with an outSize of 16 become 16.
    // With an outSize of 0 the copy is skipped, as out may then be null.
    returned = std::min<DWORD>(returned, outSize);
    if (returned) std::memcpy(out, output.data(), returned);
    return ERROR_SUCCESS;
}

}  // namespace win

// ---- HID class driver ----

void HidD_GetHidGuid(GUID* hidGuid) {
    if (hidGuid) *hidGuid = win::kHidGuid;
}

BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes) {
    auto d = win::HidFromHandle(device);
    if (!d) return FALSE;
    if (!attributes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Size is filled in rather than checked, so the caller need not set it beforehand.
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = d->Connection().VendorId();
    attributes->ProductID = d->Connection().ProductId();
    attributes->VersionNumber = d->Connection().Version();
    return TRUE;
}

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData) {
    auto d = win::HidFromHandle(device);
    if (!d) return FALSE;
    if (!preparsedData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Descriptor() fills its cache on first use, so two threads must not be inside it together.
    std::lock_guard<std::mutex> g(d->Lock());
    const win::hid::ParsedDescriptor* parsed = d->Descriptor();
    if (!parsed) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // The copy does not depend on the device, so it stays usable after the handle is closed. It
    // belongs to the caller until HidD_FreePreparsedData.
    auto* data = new HidPreparsedData;
    data->Descriptor = *parsed;
    *preparsedData = data;
    return TRUE;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData) {
    if (!preparsedData || preparsedData->Magic != HidPreparsedData::kMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    preparsedData->Magic = 0;
    delete preparsedData;
    return TRUE;
}

namespace {

bool KnownReportId(const win::hid::ParsedDescriptor& d, int type, std::uint8_t id) {
    const auto& ids = d.ReportIds[type];
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Like the class driver, a report call needs the collection's report length
// and one of its report IDs in byte 0; anything else fails before reaching the
// device. On success the device stays locked for the caller's report.
struct ReportCall {
    // Must stay ahead of the lock: members are destroyed in reverse order, and the mutex lives
    // inside the device, so it has to be unlocked before the last reference may go.
    std::shared_ptr<win::HidDevice> device;
    std::unique_lock<std::mutex> lock;
};

// An empty result means that the last error is already set and the device is unlocked again, so
// callers just return FALSE.
std::optional<ReportCall> BeginReport(HANDLE handle, HIDP_REPORT_TYPE type, const void* buffer, ULONG length) {
    ReportCall call;
    call.device = win::HidFromHandle(handle);
    if (!call.device) return std::nullopt;
    call.lock = std::unique_lock<std::mutex>(call.device->Lock());
    const win::hid::ParsedDescriptor* parsed = call.device->Descriptor();
    if (!parsed) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
    // Zero has a test of its own because it would match a ReportByteLength of 0, and the ID would
    // then be read from an empty buffer. The order matters: byte 0 is read after the pointer and
    // length have passed.
    if (!buffer || length == 0 || length != parsed->ReportByteLength[type] ||
        !KnownReportId(*parsed, type, *static_cast<const std::uint8_t*>(buffer))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    return call;
}

}  // namespace

BOOLEAN HidD_SetOutputReport(HANDLE device, void* reportBuffer, ULONG reportBufferLength) {
    auto call = BeginReport(device, HidP_Output, reportBuffer, reportBufferLength);
    if (!call) return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(reportBuffer);
    // The bytes go to the connection with the report ID still in byte 0.
    DWORD error = call->device->Connection().SetOutputReport({bytes, reportBufferLength});
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// What the device answers is copied only when it is exactly the report asked
// for: a shorter or longer answer (a misbehaving device) fails the call rather
// than leave stale bytes or run past the caller's buffer.
BOOLEAN HidD_GetInputReport(HANDLE device, void* reportBuffer, ULONG reportBufferLength) {
    auto call = BeginReport(device, HidP_Input, reportBuffer, reportBufferLength);
    if (!call) return FALSE;
    auto* bytes = static_cast<std::uint8_t*>(reportBuffer);
    // On entry the buffer's first byte names the wanted report; BeginReport has made sure that it
    // exists and is a known ID.
    const std::uint8_t id = bytes[0];
    std::vector<std::uint8_t> answer;
    DWORD error = call->device->Connection().GetInputReport(id, reportBufferLength, answer);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // The size is compared first. As the requested length is not zero, equal sizes also prove that
    // answer[0] exists.
    if (answer.size() != reportBufferLength || answer[0] != id) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::memcpy(bytes, answer.data(), reportBufferLength);
    return TRUE;
}

// ---- HID parser ----

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, HIDP_CAPS* capabilities) {
    if (!preparsedData || preparsedData->Magic != HidPreparsedData::kMagic || !capabilities)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *capabilities = win::hid::CapsOf(preparsedData->Descriptor);
    return HIDP_STATUS_SUCCESS;
}

// Copies the value entries that pass the filters; a zero page, collection or usage matches
// anything. valueCapsLength holds the room on entry and the number copied on return. With room for
// 2 and three matches, two are copied, the length becomes 2 and the status is still success.
NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection,
                                   USAGE usage, HIDP_VALUE_CAPS* valueCaps, USHORT* valueCapsLength,
                                   PHIDP_PREPARSED_DATA preparsedData) {
    if (!preparsedData || preparsedData->Magic != HidPreparsedData::kMagic)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // The type is used as an index into ValueCaps below, so it has to be in range first.
    if (reportType < HidP_Input || reportType > HidP_Feature) return HIDP_STATUS_INVALID_REPORT_TYPE;
    if (!valueCapsLength) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    USHORT room = *valueCapsLength;
    USHORT written = 0;
    bool any = false;
    for (const HIDP_VALUE_CAPS& c : preparsedData->Descriptor.ValueCaps[reportType]) {
        if (usagePage && c.UsagePage != usagePage) continue;
        if (linkCollection && c.LinkCollection != linkCollection) continue;
        if (usage) {
            // A range entry matches with both ends included: usages 0x30 to 0x35 are hit by 0x30,
            // 0x32 and 0x35.
            bool hit = c.IsRange ? (usage >= c.Range.UsageMin && usage <= c.Range.UsageMax)
                                 : c.NotRange.Usage == usage;
            if (!hit) continue;
        }
        // Set even if the buffer is full or null, so the status tells whether something matched,
        // not whether it was copied.
        any = true;
        if (written < room && valueCaps) valueCaps[written++] = c;
    }
    *valueCapsLength = written;
    return any ? HIDP_STATUS_SUCCESS : HIDP_STATUS_USAGE_NOT_FOUND;
}

// ---- SetupAPI ----

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const char16_t* /*enumerator*/, HWND /*parent*/,
                              DWORD flags) {
    // The lists are filled once, here; devices that come or go later do not change an open set.
    auto set = std::make_shared<win::InterfaceSet>();
    if (classGuid) set->ClassGuid = *classGuid;
    // Only the HID interface class has interfaces here; a set by setup class
    // lists the device tree (setupapi.cpp).
    if ((flags & DIGCF_DEVICEINTERFACE) && classGuid && *classGuid == win::kHidGuid)
        set->Paths = win::hid::CurrentBackend().HidInterfaces();
    else if (!(flags & DIGCF_DEVICEINTERFACE))
        set->Instances = win::SetupDeviceInstancesFor(classGuid, flags);
    // An interface class other than HID still gets a handle, to a set without paths, so the caller
    // learns of it as ERROR_NO_MORE_ITEMS from the enumeration.
    return win::NewHandle(set);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* /*deviceInfoData*/,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 SP_DEVICE_INTERFACE_DATA* data) {
    auto set = win::HandleAs<win::InterfaceSet>(deviceInfoSet);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || !interfaceClassGuid) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // Callers count memberIndex up from 0 until this error ends the loop. A class other than the
    // set's own ends it the same way.
    if (!(*interfaceClassGuid == set->ClassGuid) || memberIndex >= set->Paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = set->ClassGuid;
    data->Flags = 1;  // SPINT_ACTIVE
    // Stored one higher than the index, so that 0 can mark data the enumeration has not filled.
    // Index 4 becomes 5, and the detail call reads Paths[4].
    data->Reserved = memberIndex + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO deviceInfoSet, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* /*deviceInfoData*/) {
    auto set = win::HandleAs<win::InterfaceSet>(deviceInfoSet);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reserved is checked for range alone, so the data has to come from an enumeration of this
    // same set to name the right path.
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0 ||
        data->Reserved > set->Paths.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string& path = set->Paths[data->Reserved - 1];
    // Bytes, terminator included: a path of 10 characters needs 22 behind the offset of
    // DevicePath.
    const DWORD needed = DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                               (path.size() + 1) * sizeof(char16_t));
    if (requiredSize) *requiredSize = needed;
    // Callers normally ask twice: first with a null detail and size 0, which fails with
    // ERROR_INSUFFICIENT_BUFFER but has already set requiredSize, then with a buffer of that size.
    // A null detail with a non-zero size is a mistake and gets the other error.
    if (!detail) {
        SetLastError(detailSize ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // cbSize describes the fixed structure, not the buffer behind it, whose size comes in
    // detailSize.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) && detail->cbSize != 6) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet) {
    // The type is checked before closing, so a handle to another kind of object is refused instead
    // of closed.
    if (!win::HandleAs<win::InterfaceSet>(deviceInfoSet)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(deviceInfoSet);
}

// ---- Device I/O control ----

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                     void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned,
                     struct OVERLAPPED* /*overlapped*/) {
    auto object = win::FromHandle(device);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // KernelObject and IoControlTarget are unrelated bases, so getting from one to the other takes
    // a dynamic_cast. A HidDevice is no IoControlTarget and ends in ERROR_INVALID_FUNCTION.
    auto* target = dynamic_cast<win::IoControlTarget*>(object.get());
    if (!target) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    DWORD returned = 0;
    DWORD error = target->IoControl(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, returned);
    // Written on failure as well; for a filter device the count is then 0.
    if (bytesReturned) *bytesReturned = returned;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// ---- MS-DOS device names ----

namespace {

struct DosName {
    std::u16string name, target;
};

// The list is built anew for each query and so follows the backend's present answer. USB names are
// numbered by position from 0, so a device's number can change between two queries.
std::vector<DosName> DosNames() {
    std::vector<DosName> names = {
        {u"C:", u"\\Device\\HarddiskVolume1"},
        {u"Z:", u"\\Device\\HarddiskVolume2"},
        {u"NUL", u"\\Device\\Null"},
    };
    int n = 0;
    for (auto& usb : win::hid::CurrentBackend().UsbDeviceNames())
        names.push_back({usb, win::Format(u"\\Device\\USBPDO-%d", n++)});
    return names;
}

}  // namespace

// Returns the number of characters written, zeros included, or 0 with the last error set. "NUL"
// gives the 12 characters of its target and two zeros, so 14. A null name lists the known names
// instead, each with its own zero.
DWORD QueryDosDeviceW(const char16_t* deviceName, char16_t* targetPath, DWORD maxChars) {
    std::vector<DosName> names = DosNames();
    std::u16string list;
    if (deviceName) {
        auto it = std::find_if(names.begin(), names.end(),
                               [&](const DosName& d) { return win::EqualsNoCase(d.name, deviceName); });
        if (it == names.end()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        list.append(it->target).push_back(u'\0');
    } else {
        for (const auto& d : names) list.append(d.name).push_back(u'\0');
    }
    // The second zero in a row marks the end of the list.
    list.push_back(u'\0');
    // A buffer that is too small is left untouched; no partial list is written.
    if (!targetPath || list.size() > maxChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(targetPath, list.data(), list.size() * sizeof(char16_t));
    return DWORD(list.size());
}
