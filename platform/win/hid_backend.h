// The device backend beneath the HID, SetupAPI, DeviceIoControl and
// QueryDosDeviceW calls. Two implementations: hidraw with libudev (here), and
// the simulated machine of platform/sim, which registers its factory. Both
// serve the same discovery and transport code above them.
//
// Selection, made at first use: VELQUIN_DEVICE=sim takes the registered
// simulator; anything else takes hidraw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace win::hid {

// The HID interface class GUID in the lower-case text form device paths carry.
inline constexpr char16_t kHidInterfaceGuidText[] = u"{4d1e55b2-f16f-11cf-88cb-001111000030}";

// One open HID interface (one top-level collection).
class Connection {
public:
    virtual ~Connection() = default;
    virtual WORD VendorId() const = 0;
    virtual WORD ProductId() const = 0;
    virtual WORD Version() const = 0;
    // The collection's report descriptor, and which of its top-level
    // collections this interface is (0-based).
    virtual std::vector<std::uint8_t> ReportDescriptor() const = 0;
    virtual int Collection() const { return 0; }
    // report[0] is the report ID, 0 for a device without IDs. Win32 error code.
    virtual DWORD SetOutputReport(std::span<const std::uint8_t> report) = 0;
    // Asks for input report `reportId`; `report` receives what the device
    // answered, ID byte first, however long (the caller checks the length).
    virtual DWORD GetInputReport(std::uint8_t reportId, std::size_t length,
                                 std::vector<std::uint8_t>& report) = 0;
};

// The audio filter driver's control interface of one device.
class FilterConnection {
public:
    virtual ~FilterConnection() = default;
    // Win32 error code; `returned` is the number of output bytes written.
    virtual DWORD Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                          DWORD& returned) = 0;
};

// Arrival and removal of HID interfaces, read when Fd() is readable.
struct InterfaceEvent {
    bool arrival = false;
    std::u16string path;  // as HidInterfaces() lists it
};
class Monitor {
public:
    virtual ~Monitor() = default;
    virtual int Fd() const = 0;
    // What happened since the last call, oldest first; never blocks.
    virtual std::vector<InterfaceEvent> Read() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Device paths of the present HID interfaces, in a stable order.
    virtual std::vector<std::u16string> HidInterfaces() = 0;
    // nullptr with ERROR_FILE_NOT_FOUND (no such interface), ERROR_ACCESS_DENIED...
    virtual std::unique_ptr<Connection> OpenHid(std::u16string_view path, DWORD& error) = 0;
    virtual std::unique_ptr<FilterConnection> OpenFilter(WORD vendorId, WORD productId,
                                                         DWORD& error) = 0;
    // MS-DOS names of the present USB devices: "USB#VID_xxxx&PID_xxxx#instance#{guid}".
    virtual std::vector<std::u16string> UsbDeviceNames() = 0;
    // Starts watching for interfaces that come and go; nullptr when this
    // backend cannot.
    virtual std::unique_ptr<Monitor> WatchInterfaces() { return nullptr; }
    // A node of the machine's device tree was disabled or enabled by a setup
    // call. Windows then tells the programs that the device's interfaces
    // went or came; a backend whose system tells them itself does nothing.
    virtual void DeviceNodeChanged(std::u16string_view instance, bool enabled) {
        (void)instance;
        (void)enabled;
    }
};

using BackendFactory = std::function<std::unique_ptr<Backend>()>;

// The simulator registers itself here (platform/sim).
void RegisterSimulatedBackend(BackendFactory factory);
bool SimulatedBackendRegistered();

// The backend in use, chosen at first use (see above).
Backend& CurrentBackend();
// Hands a device-tree state change to the simulator when it is the backend
// chosen; nothing otherwise (the kernel tells of a real device's interfaces).
void NotifyDeviceNodeChanged(std::u16string_view instance, bool enabled);
// Tests: forget the choice so that the next use reads VELQUIN_DEVICE again.
void ResetBackendSelection();

std::unique_ptr<Backend> MakeHidrawBackend();
// hidraw nodes from a libudev monitor (subsystem "hidraw").
std::unique_ptr<Monitor> MakeHidrawMonitor();

// A hidraw node's interface path in the Windows shape,
// "\\?\hid#vid_1234&pid_abcd&mi_01&col02#hidraw3#{4d1e55b2-...}": "&mi_"
// only for a USB interface (interfaceNumber >= 0), "&col" only when the node
// has several top-level collections; the node's name is the instance, so the
// path leads back to it.
std::u16string HidrawInterfacePath(WORD vendorId, WORD productId, int interfaceNumber,
                                   const std::string& sysname, int collection, int collections);
// The node name and collection index (0-based) of such a path.
bool ParseHidrawInterfacePath(std::u16string_view path, std::string& sysname, int& collection);

// The parts of a device interface name "\\.\<prefix>&VVVV&PPPP" of the filter
// driver; false when the path is not of that shape.
bool ParseFilterInterfacePath(std::u16string_view path, WORD& vendorId, WORD& productId);

}  // namespace win::hid
