// The real device backend: HID interfaces are hidraw nodes found through
// libudev, USB devices are libudev's usb_device entries. Every hidraw node is
// listed, whatever its maker; the callers pick theirs by vendor and product ID.
#include <errno.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/win/files.h"
#include "platform/win/hid_backend.h"
#include "platform/win/hid_descriptor.h"
#include "platform/win/lazy_library.h"
#include "platform/win/text.h"

namespace win::hid {
namespace {

// GUID_DEVINTERFACE_USB_DEVICE, the class that USB device names carry.
constexpr char16_t kUsbDeviceGuidText[] = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// libudev is opened with the first listing or watch of the real devices: a
// program on the simulated device never loads it, and one without it finds
// no devices. Every other call follows from a udev handle made here.
#define VELQUIN_LIBUDEV_CALLS(X) \
    X(udev_device_get_action) \
    X(udev_device_get_devnode) \
    X(udev_device_get_devtype) \
    X(udev_device_get_parent_with_subsystem_devtype) \
    X(udev_device_get_property_value) \
    X(udev_device_get_sysattr_value) \
    X(udev_device_get_sysname) \
    X(udev_device_get_syspath) \
    X(udev_device_new_from_subsystem_sysname) \
    X(udev_device_new_from_syspath) \
    X(udev_device_unref) \
    X(udev_enumerate_add_match_subsystem) \
    X(udev_enumerate_get_list_entry) \
    X(udev_enumerate_new) \
    X(udev_enumerate_scan_devices) \
    X(udev_enumerate_unref) \
    X(udev_list_entry_get_name) \
    X(udev_list_entry_get_next) \
    X(udev_monitor_enable_receiving) \
    X(udev_monitor_filter_add_match_subsystem_devtype) \
    X(udev_monitor_get_fd) \
    X(udev_monitor_new_from_netlink) \
    X(udev_monitor_receive_device) \
    X(udev_monitor_unref) \
    X(udev_new) \
    X(udev_unref)
// LoadLibudevCalls gives null when the library cannot be loaded, and Libudev dereferences its
// result without a test. Libudev may thus be called only where a non-null udev handle has shown
// that the library is there.
VELQUIN_LAZY_TABLE(LibudevCalls, "libudev.so.1", VELQUIN_LIBUDEV_CALLS)
const LibudevCalls& Libudev() { return *LoadLibudevCalls(); }

// Owns one udev context. u stays null without the library or when udev_new fails, and Scan then
// returns nothing, so loops over its result never reach a libudev call.
struct Udev {
    udev* u = LoadLibudevCalls() ? Libudev().udev_new() : nullptr;
    ~Udev() {
        if (u) Libudev().udev_unref(u);
    }
};

// Takes over the reference that a udev_device_new or receive call returns, and drops it at the end
// of the scope. Devices got from a parent lookup must not be put in here: they belong to the
// child.
struct UdevDevice {
    udev_device* d;
    explicit UdevDevice(udev_device* device) : d(device) {}
    ~UdevDevice() {
        if (d) Libudev().udev_device_unref(d);
    }
    UdevDevice(const UdevDevice&) = delete;
    UdevDevice& operator=(const UdevDevice&) = delete;
};

// Every syspath of a subsystem, sorted so that listings do not depend on the
// kernel's order.
std::vector<std::string> Scan(udev* u, const char* subsystem) {
    std::vector<std::string> paths;
    if (!u) return paths;
    udev_enumerate* e = Libudev().udev_enumerate_new(u);
    if (!e) return paths;
    Libudev().udev_enumerate_add_match_subsystem(e, subsystem);
    Libudev().udev_enumerate_scan_devices(e);
    for (udev_list_entry* entry = Libudev().udev_enumerate_get_list_entry(e); entry;
         entry = Libudev().udev_list_entry_get_next(entry))
        paths.emplace_back(Libudev().udev_list_entry_get_name(entry));
    Libudev().udev_enumerate_unref(e);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Reads a hex string from sysfs or udev: 00ff gives 255. A missing attribute (null) or text that
// is not a number gives 0, so callers cannot tell those from a real 0.
unsigned Hex(const char* text) {
    if (!text) return 0;
    auto v = ParseInteger(FromUtf8(text), 16);
    return v ? unsigned(*v) : 0;
}

DWORD FromErrno(int e) {
    switch (e) {
        case ENOENT: case ENXIO: return ERROR_FILE_NOT_FOUND;
        case ENODEV: return ERROR_DEVICE_NOT_CONNECTED;
        case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
        case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return ERROR_GEN_FAILURE;
    }
}

// interfaceNumber -1 means that no USB interface is known, and HidrawInterfacePath then leaves out
// the mi part. version stays 0 for devices without a USB parent.
struct NodeInfo {
    WORD vendor = 0, product = 0, version = 0;
    int interfaceNumber = -1;
};

// Identity of a hidraw node from its parents: the USB device where there is
// one, else the HID device's HID_ID (bus:vendor:product).
NodeInfo Describe(udev_device* node) {
    NodeInfo info;
    // The parents found here are borrowed from node: they need no unref and are valid only as long
    // as node is.
    if (udev_device* usb = Libudev().udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device")) {
        info.vendor = WORD(Hex(Libudev().udev_device_get_sysattr_value(usb, "idVendor")));
        info.product = WORD(Hex(Libudev().udev_device_get_sysattr_value(usb, "idProduct")));
        info.version = WORD(Hex(Libudev().udev_device_get_sysattr_value(usb, "bcdDevice")));
        if (udev_device* intf = Libudev().udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_interface"))
            if (const char* n = Libudev().udev_device_get_sysattr_value(intf, "bInterfaceNumber"))
                info.interfaceNumber = int(Hex(n));
    } else if (udev_device* hid = Libudev().udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr)) {
        if (const char* id = Libudev().udev_device_get_property_value(hid, "HID_ID")) {
            std::string s = id;
            auto a = s.find(':'), b = s.rfind(':');
            // The text 0005:0000ABCD:00001234 has its colons at 4 and 13, so the vendor is the 8
            // characters from 5 on and the product all that follows 13. Text with fewer than two
            // colons leaves both IDs 0.
            if (a != std::string::npos && b != a) {
                info.vendor = WORD(Hex(s.substr(a + 1, b - a - 1).c_str()));
                info.product = WORD(Hex(s.substr(b + 1).c_str()));
            }
        }
    }
    return info;
}

// Raw report descriptor from sysfs, read without opening the device node, so that a listing needs
// no access rights to that node. No HID parent or an unreadable file gives an empty vector, which
// the callers count as one collection.
std::vector<std::uint8_t> SysfsDescriptor(udev_device* node) {
    std::vector<std::uint8_t> bytes;
    udev_device* hid = Libudev().udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr);
    if (!hid) return bytes;
    std::ifstream in(std::string(Libudev().udev_device_get_syspath(hid)) + "/report_descriptor", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return bytes;
}

}  // namespace

// Builds a name in the form of a Windows HID interface path, with the hidraw name as the instance
// part. Vendor 0x1234, product 0xABCD, interface 3, hidraw2 and the first of 2 collections give
// vid_1234&pid_abcd&mi_03&col01#hidraw2 between the prefix and the GUID. The col part counts from
// 1 and appears only with more than one collection. ParseHidrawInterfacePath relies on this
// layout.
std::u16string HidrawInterfacePath(WORD vendorId, WORD productId, int interfaceNumber, const std::string& sysname,
                                   int collection, int collections) {
    std::u16string p = Format(u"\\\\?\\hid#vid_%.4x&pid_%.4x", vendorId, productId);
    if (interfaceNumber >= 0) p.append(Format(u"&mi_%.2x", interfaceNumber));
    if (collections > 1) p.append(Format(u"&col%.2d", collection + 1));
    p.append(u"#").append(FromUtf8(sysname)).append(u"#").append(kHidInterfaceGuidText);
    return p;
}

// Gets the node name and the 0-based collection back out of a path. The vendor, product and
// interface parts are ignored, since the node name alone finds the device, and case does not
// matter. On false the outputs may already have been written.
bool ParseHidrawInterfacePath(std::u16string_view path, std::string& sysname, int& collection) {
    std::u16string lower = ToLowerAscii(path);
    auto at = lower.find(u"#hidraw");
    if (at == std::u16string::npos) return false;
    auto end = lower.find(u'#', at + 1);
    if (end == std::u16string::npos) return false;
    std::u16string name = lower.substr(at + 1, end - at - 1);
    auto number = name.size() > 6 ? ParseInteger(std::u16string_view(name).substr(6)) : std::nullopt;
    if (!number || *number < 0) return false;
    sysname = ToUtf8(name);
    collection = 0;
    auto col = lower.find(u"&col");
    // A col part counts only before the node name. col02 gives collection 1; without one, the path
    // names collection 0.
    if (col != std::u16string::npos && col < at) {
        auto n = ParseInteger(std::u16string_view(lower).substr(col + 4, 2));
        if (!n || *n < 1) return false;
        collection = int(*n - 1);
    }
    return true;
}

namespace {

// One open hidraw node, with its identity and descriptor as they were read at opening. It owns the
// file descriptor and closes it, so the creator must not.
class HidrawConnection : public Connection {
public:
    HidrawConnection(int fd, NodeInfo info, std::vector<std::uint8_t> descriptor, int collection)
        : m_Fd(fd), m_Info(info), m_Descriptor(std::move(descriptor)), m_Collection(collection) {}
    ~HidrawConnection() override { ::close(m_Fd); }

    WORD VendorId() const override { return m_Info.vendor; }
    WORD ProductId() const override { return m_Info.product; }
    WORD Version() const override { return m_Info.version; }
    std::vector<std::uint8_t> ReportDescriptor() const override { return m_Descriptor; }
    int Collection() const override { return m_Collection; }

    DWORD SetOutputReport(std::span<const std::uint8_t> report) override {
        std::vector<std::uint8_t> buf(report.begin(), report.end());
        if (::ioctl(m_Fd, HIDIOCSOUTPUT(buf.size()), buf.data()) >= 0) return ERROR_SUCCESS;
        // Kernels before 5.11 lack HIDIOCSOUTPUT; write() sends the same output report.
        if (errno != ENOTTY && errno != EINVAL) return FromErrno(errno);
        ssize_t n = ::write(m_Fd, buf.data(), buf.size());
        if (n < 0) return FromErrno(errno);
        return std::size_t(n) == buf.size() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }

    DWORD GetInputReport(std::uint8_t reportId, std::size_t length,
                         std::vector<std::uint8_t>& report) override {
        // Room beyond the length asked for, so that a longer answer shows.
        std::vector<std::uint8_t> buf(length + 64, 0);
        // The kernel reads from byte 0 which report to fetch. The extra 64 bytes also make this
        // write valid for a length of 0.
        buf[0] = reportId;
        int n = ::ioctl(m_Fd, HIDIOCGINPUT(buf.size()), buf.data());
        if (n < 0) return FromErrno(errno);
        // The buffer is cut to the bytes that the kernel returned, so the result may be shorter or
        // longer than length. On failure report keeps its old content.
        buf.resize(std::size_t(n));
        report = std::move(buf);
        return ERROR_SUCCESS;
    }

private:
    int m_Fd;
    NodeInfo m_Info;
    std::vector<std::uint8_t> m_Descriptor;
    int m_Collection;
};

class HidrawBackend : public Backend {
public:
    const char* Name() const override { return "hidraw"; }

    std::vector<std::u16string> HidInterfaces() override {
        std::vector<std::u16string> paths;
        Udev u;
        for (const std::string& syspath : Scan(u.u, "hidraw")) {
            UdevDevice node(Libudev().udev_device_new_from_syspath(u.u, syspath.c_str()));
            if (!node.d) continue;
            NodeInfo info = Describe(node.d);
            // A descriptor that is empty or does not parse counts 0 collections; raising that to 1
            // keeps the node in the list.
            int collections = std::max(1, TopLevelCollectionCount(SysfsDescriptor(node.d)));
            for (int c = 0; c < collections; ++c)
                paths.push_back(HidrawInterfacePath(info.vendor, info.product, info.interfaceNumber,
                                                    Libudev().udev_device_get_sysname(node.d), c, collections));
        }
        return paths;
    }

    std::unique_ptr<Connection> OpenHid(std::u16string_view path, DWORD& error) override {
        std::string sysname;
        int collection = 0;
        if (!ParseHidrawInterfacePath(path, sysname, collection)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        Udev u;
        UdevDevice node(u.u ? Libudev().udev_device_new_from_subsystem_sysname(u.u, "hidraw", sysname.c_str())
                            : nullptr);
        if (!node.d || !Libudev().udev_device_get_devnode(node.d)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        NodeInfo info = Describe(node.d);
        // Read and write access is asked for, since reports go both ways; a caller with read
        // rights alone gets ERROR_ACCESS_DENIED. O_CLOEXEC keeps the descriptor out of programs
        // that this process executes.
        int fd = ::open(Libudev().udev_device_get_devnode(node.d), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error = FromErrno(errno);
            return nullptr;
        }
        // hidraw_devinfo holds the IDs as signed 16-bit numbers; the cast to WORD turns the
        // negative form of 0xABCD back into 0xABCD. If the ioctl fails, the IDs from Describe
        // stay.
        hidraw_devinfo raw{};
        if (::ioctl(fd, HIDIOCGRAWINFO, &raw) == 0) {
            info.vendor = WORD(raw.vendor);
            info.product = WORD(raw.product);
        }
        std::vector<std::uint8_t> descriptor;
        int size = 0;
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0) {
            hidraw_report_descriptor rd{};
            // HIDIOCGRDESC takes from rd.size how many bytes to copy, so it is set first, and the
            // limit keeps it within rd.value. A failure leaves the descriptor empty, and the
            // device still opens.
            rd.size = std::uint32_t(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
            if (::ioctl(fd, HIDIOCGRDESC, &rd) == 0) descriptor.assign(rd.value, rd.value + rd.size);
        }
        error = ERROR_SUCCESS;
        // The connection takes over fd here. No path returns between the successful open and this
        // line; one added there would have to close fd itself.
        return std::make_unique<HidrawConnection>(fd, info, std::move(descriptor), collection);
    }

    std::unique_ptr<FilterConnection> OpenFilter(WORD, WORD, DWORD& error) override {
        // The audio filter driver has no Linux counterpart: its interface is never present.
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }

    std::vector<std::u16string> UsbDeviceNames() override {
        std::vector<std::u16string> names;
        Udev u;
        for (const std::string& syspath : Scan(u.u, "usb")) {
            UdevDevice dev(Libudev().udev_device_new_from_syspath(u.u, syspath.c_str()));
            if (!dev.d) continue;
            const char* type = Libudev().udev_device_get_devtype(dev.d);
            // The usb subsystem lists interfaces beside the devices, and those must not appear as
            // devices of their own.
            if (!type || std::string_view(type) != "usb_device") continue;
            unsigned v = Hex(Libudev().udev_device_get_sysattr_value(dev.d, "idVendor"));
            unsigned p = Hex(Libudev().udev_device_get_sysattr_value(dev.d, "idProduct"));
            const char* serial = Libudev().udev_device_get_sysattr_value(dev.d, "serial");
            // A device without a serial number uses its sysname as the instance: 1-2 with the IDs
            // 1234 and ABCD gives USB#VID_1234&PID_ABCD#1-2# before the GUID.
            std::u16string instance =
                serial && *serial ? FromUtf8(serial) : FromUtf8(Libudev().udev_device_get_sysname(dev.d));
            names.push_back(
                Format(u"USB#VID_%.4X&PID_%.4X#", v, p).append(instance).append(u"#").append(kUsbDeviceGuidText));
        }
        return names;
    }

    std::unique_ptr<Monitor> WatchInterfaces() override { return MakeHidrawMonitor(); }
};

// hidraw nodes that come and go, from udev's monitor. A node's interface
// paths are remembered from its arrival (or from the first scan), since a
// removed node can no longer be read.
class HidrawMonitor : public Monitor {
public:
    HidrawMonitor() {
        if (!m_Udev.u) return;
        // Without a udev daemon (containers, early boot) only the kernel's own
        // events come; they name the same nodes.
        const bool daemon = ::access("/run/udev/control", F_OK) == 0;
        m_Monitor = Libudev().udev_monitor_new_from_netlink(m_Udev.u, daemon ? "udev" : "kernel");
        if (!m_Monitor) return;
        // The filter has to be in place before receiving starts, or events of other subsystems
        // could get in. On failure the null pointer makes Ok false and keeps the destructor from a
        // second unref.
        if (Libudev().udev_monitor_filter_add_match_subsystem_devtype(m_Monitor, "hidraw", nullptr) < 0 ||
            Libudev().udev_monitor_enable_receiving(m_Monitor) < 0) {
            Libudev().udev_monitor_unref(m_Monitor);
            m_Monitor = nullptr;
            return;
        }
        // Scanned only after receiving has begun: a node that arrives in between is then in the
        // scan, in the queue or in both, and is not missed. One that is in both is still reported
        // as an arrival by Read.
        for (const std::string& syspath : Scan(m_Udev.u, "hidraw")) {
            UdevDevice node(Libudev().udev_device_new_from_syspath(m_Udev.u, syspath.c_str()));
            if (node.d) m_Paths[Libudev().udev_device_get_sysname(node.d)] = PathsOf(node.d);
        }
    }
    ~HidrawMonitor() override {
        if (m_Monitor) Libudev().udev_monitor_unref(m_Monitor);
    }
    bool Ok() const { return m_Monitor != nullptr; }
    int Fd() const override { return m_Monitor ? Libudev().udev_monitor_get_fd(m_Monitor) : -1; }

    // Drains the queued events and returns one entry per interface path, so a node with two
    // top-level collections gives two. Actions other than add and remove are dropped, and so is
    // the removal of a node with no stored paths.
    std::vector<InterfaceEvent> Read() override {
        std::vector<InterfaceEvent> out;
        if (!m_Monitor) return out;
        while (udev_device* raw = Libudev().udev_monitor_receive_device(m_Monitor)) {
            UdevDevice node(raw);
            const char* action = Libudev().udev_device_get_action(node.d);
            const char* sysname = Libudev().udev_device_get_sysname(node.d);
            if (!action || !sysname) continue;
            std::string_view a = action;
            if (a == "add") {
                auto& paths = m_Paths[sysname];
                paths = PathsOf(node.d);
                for (const auto& p : paths) out.push_back({true, p});
            } else if (a == "remove") {
                auto it = m_Paths.find(sysname);
                if (it == m_Paths.end()) continue;
                for (const auto& p : it->second) out.push_back({false, p});
                m_Paths.erase(it);
            }
        }
        return out;
    }

private:
    // Has to build the paths exactly as HidInterfaces does, so that an event carries the same
    // string as the listing.
    static std::vector<std::u16string> PathsOf(udev_device* node) {
        std::vector<std::u16string> paths;
        NodeInfo info = Describe(node);
        int collections = std::max(1, TopLevelCollectionCount(SysfsDescriptor(node)));
        for (int c = 0; c < collections; ++c)
            paths.push_back(HidrawInterfacePath(info.vendor, info.product, info.interfaceNumber,
                                                Libudev().udev_device_get_sysname(node), c, collections));
        return paths;
    }

    Udev m_Udev;
    udev_monitor* m_Monitor = nullptr;
    std::map<std::string, std::vector<std::u16string>> m_Paths;
};

}  // namespace

std::unique_ptr<Backend> MakeHidrawBackend() { return std::make_unique<HidrawBackend>(); }

// The constructor reports failure only through Ok, so it is tested here, and callers get null in
// place of a monitor that would never deliver an event.
std::unique_ptr<Monitor> MakeHidrawMonitor() {
    auto m = std::make_unique<HidrawMonitor>();
    if (!m->Ok()) return nullptr;
    return m;
}

}  // namespace win::hid
