// Device paths opened as kernel objects: HID interfaces ("\\?\hid#...") and the
// audio filter driver's control interface ("\\.\Class#Kavex&VVVV&PPPP").
// CreateFileW hands such paths to OpenDevicePath; HidD_* and DeviceIoControl
// find the objects behind their handles.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/handles.h"
#include "platform/win/hid_backend.h"
#include "platform/win/hid_descriptor.h"
#include "platform/win/types.h"

namespace win {

// True for the device paths that OpenDevicePath serves (case-insensitive).
bool IsDevicePath(std::u16string_view path);

// The device object for a device path, or nullptr with ERROR_FILE_NOT_FOUND
// (no such device present), ERROR_PATH_NOT_FOUND (not a device path) or the
// backend's error (ERROR_ACCESS_DENIED for a node we may not open).
std::shared_ptr<KernelObject> OpenDevicePath(std::u16string_view path, DWORD access, DWORD& error);

// Objects that answer DeviceIoControl.
class IoControlTarget {
public:
    virtual ~IoControlTarget() = default;
    virtual DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                            DWORD& returned) = 0;
};

class HidDevice : public KernelObject {
public:
    HidDevice(std::u16string path, std::unique_ptr<hid::Connection> connection);
    const std::u16string& Path() const { return m_Path; }
    hid::Connection& Connection() { return *m_Connection; }
    // The parsed report descriptor of the interface's collection; nullptr (and
    // the reason in the debugger output) when it does not parse.
    const hid::ParsedDescriptor* Descriptor();
    // Reports on one handle do not interleave between threads.
    std::mutex& Lock() { return m_Lock; }

private:
    std::u16string m_Path;
    std::unique_ptr<hid::Connection> m_Connection;
    std::mutex m_Lock;
    bool m_Parsed = false;
    std::optional<hid::ParsedDescriptor> m_Descriptor;
};

class FilterDriverDevice : public KernelObject, public IoControlTarget {
public:
    explicit FilterDriverDevice(std::unique_ptr<hid::FilterConnection> connection)
        : m_Connection(std::move(connection)) {}
    DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD& returned) override;

private:
    std::unique_ptr<hid::FilterConnection> m_Connection;
    std::mutex m_Lock;
};

}  // namespace win
