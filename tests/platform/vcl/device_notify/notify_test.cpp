// Device arrival and removal reach a registered window as WM_DEVICECHANGE on
// the user-interface thread, whether the test or another process plugs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "platform/vcl/device_notify.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/vcl.h"
#include "tests/support/sim_device.h"

namespace {

using velquin::test::EnumerateHidPaths;

// Checks that plugging and unplugging HID devices reaches registered windows as WM_DEVICECHANGE,
// and that the records behind such messages are read within their stated size. NotifyProc copies
// each message into Log(), a static map keyed by window, and the tests run the Qt event loop
// through Pump or WaitFor until the entries they expect are there. The fixture registers a new
// window for each test; some tests add a second one and use the first to tell when an event has
// been delivered. The record tests at the end work on bytes built by Record and need neither
// window nor device.
constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;

// Holds its own copy of the path, because the record behind the message's lParam is only good
// while the message is handled.
struct Heard {
    WPARAM event = 0;
    std::u16string path;
    bool hidClass = false;
};
// Looking up a window that heard nothing adds an empty list for it, so tests can ask about any
// window without checking first.
std::map<HWND, std::vector<Heard>>& Log() {
    static std::map<HWND, std::vector<Heard>> log;
    return log;
}

LRESULT NotifyProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_DEVICECHANGE) {
        // Checked on each device message, so every test that receives one also proves the thread
        // it came on.
        EXPECT_TRUE(vcl::detail::IsUiThread());
        Heard h;
        h.event = w;
        h.path = std::u16string(dbt::InterfaceName(l));
        GUID hid;
        HidD_GetHidGuid(&hid);
        const auto* d = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(l);
        // The order of the tests matters: lParam may be zero, and the class GUID is a field of
        // interface records only, so the pointer and the type are checked before it is read.
        h.hidClass = d && d->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE && d->dbcc_classguid == hid;
        Log()[hwnd].push_back(h);
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

DEV_BROADCAST_DEVICEINTERFACE_W HidFilter() {
    // Zeroed first, so the name stays empty and the filter selects by interface class alone.
    DEV_BROADCAST_DEVICEINTERFACE_W f{};
    f.dbcc_size = sizeof f;
    f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&f.dbcc_classguid);
    return f;
}

class DeviceNotifyTest : public velquin::test::SimDeviceTest {
protected:
    static void SetUpTestSuite() {
        Application->Initialize();
        WNDCLASSEXW wc;
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &NotifyProc;
        wc.lpszClassName = u"DeviceNotifyTestClass";
        RegisterClassExW(&wc);
    }
    void SetUp() override {
        // Cleared before the window exists, since a new window could be given a handle value that
        // an earlier test already used as a key.
        Log().clear();
        window = NewWindow();
        notify = Register(window);
        ASSERT_NE(notify, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed on its assertion, and then there is no registration
        // to undo. It goes before the window it points at.
        if (notify) UnregisterDeviceNotification(notify);
        DestroyWindow(window);
        // The condition never holds, so this runs events for the full 50 ms and lets messages
        // still under way land before the next test starts.
        Pump([] { return false; }, 50);
    }
    static HWND NewWindow() {
        return CreateWindowExW(0, u"DeviceNotifyTestClass", u"notify", DWORD(WS_OVERLAPPEDWINDOW), CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    }
    static HDEVNOTIFY Register(HWND w) {
        // The filter lives only for the length of the call.
        auto f = HidFilter();
        return RegisterDeviceNotificationW(w, &f, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    // Returns true as soon as done holds and false once the time is up. Passing a condition that
    // is never true makes it a plain wait that keeps events running.
    static bool Pump(const std::function<bool()>& done, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    bool WaitFor(HWND w, std::size_t count) {
        // Satisfied by count or more entries, so a test that wants an exact number has to check
        // the size afterwards.
        return Pump([w, count] { return Log()[w].size() >= count; });
    }
    static int Tool(const std::string& args) {
        // Blocks until the command has ended and runs no Qt events meanwhile, so what the tool
        // caused is seen only once the test pumps.
        return std::system((std::string(VELQUIN_SIM_TOOL) + " " + args + " >/dev/null").c_str());
    }

    HWND window = nullptr;
    HDEVNOTIFY notify = nullptr;
};

TEST_F(DeviceNotifyTest, PlugAndUnplugReachTheWindowWithTheInterfacePath) {
    ASSERT_TRUE(machine.Plug(kV, kP));
    // Read while the device is plugged in; after the unplug it would no longer be listed to
    // compare with.
    const std::vector<std::u16string> paths = EnumerateHidPaths();
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_TRUE(WaitFor(window, 1));
    ASSERT_TRUE(machine.Unplug(kV, kP));
    ASSERT_TRUE(WaitFor(window, 2));
    const auto& heard = Log()[window];
    // An exact count, so that an event delivered twice fails here.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(heard[1].event, DBT_DEVICEREMOVECOMPLETE);
    for (const Heard& h : heard) {
        // The removal has to carry the same path as the arrival, although the device is gone by
        // then.
        EXPECT_EQ(h.path, paths[0]);
        EXPECT_TRUE(h.hidClass);
    }
}

TEST_F(DeviceNotifyTest, PlugAndUnplugFromAnotherProcessReachTheWindow) {
    ASSERT_EQ(Tool("plug E1E5 5108 --shape 8"), 0);
    ASSERT_TRUE(WaitFor(window, 1));
    // The path comes from enumeration in this process, which shows that both processes see the
    // same simulated device.
    const std::vector<std::u16string> paths = EnumerateHidPaths();
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(Tool("unplug E1E5 5108"), 0);
    ASSERT_TRUE(WaitFor(window, 2));
    const auto& heard = Log()[window];
    EXPECT_EQ(heard[0].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(heard[0].path, paths[0]);
    EXPECT_EQ(heard[1].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(heard[1].path, paths[0]);
}

TEST_F(DeviceNotifyTest, EventsComeInOrderAndPlugAgainIsRemovalThenArrival) {
    ASSERT_TRUE(machine.Plug(kV, kP));
    ASSERT_TRUE(machine.Plug(kV, sim::kProductId4, sim::kDefaultChipId, 4));
    ASSERT_TRUE(machine.Plug(kV, kP));            // again, while present
    ASSERT_TRUE(machine.Unplug(kV, kP));
    EXPECT_TRUE(machine.Unplug(kV, kP));          // already gone: no event
    machine.Reset();                              // takes kProductId4 away
    // The test runs no event loop between the changes above, so their order has to survive the
    // wait. The count is 1 + 1 for the two plugs, 2 for the repeated plug, 1 for the unplug, 0 for
    // the second unplug and 1 for the reset: six.
    ASSERT_TRUE(WaitFor(window, 6));
    const auto& heard = Log()[window];
    const std::pair<WPARAM, const char16_t*> expected[] = {
        {DBT_DEVICEARRIVAL, u"pid_5105"},        {DBT_DEVICEARRIVAL, u"pid_5104"},
        {DBT_DEVICEREMOVECOMPLETE, u"pid_5105"}, {DBT_DEVICEARRIVAL, u"pid_5105"},
        {DBT_DEVICEREMOVECOMPLETE, u"pid_5105"}, {DBT_DEVICEREMOVECOMPLETE, u"pid_5104"},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the length of heard.
    ASSERT_EQ(heard.size(), std::size(expected));
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].event, expected[i].first) << i;
        EXPECT_NE(heard[i].path.find(expected[i].second), std::u16string::npos) << i;
    }
}

TEST_F(DeviceNotifyTest, AnUnregisteredWindowHearsNothingMore) {
    HWND other = NewWindow();
    HDEVNOTIFY otherNotify = Register(other);
    ASSERT_NE(otherNotify, nullptr);
    EXPECT_TRUE(UnregisterDeviceNotification(otherNotify));
    // The handle is spent after the first call, and a second one reports failure.
    EXPECT_FALSE(UnregisterDeviceNotification(otherNotify));
    ASSERT_TRUE(machine.Plug(kV, kP));
    // The registered window hears it; by then the other would have too.
    ASSERT_TRUE(WaitFor(window, 1));
    Pump([] { return false; }, 50);
    EXPECT_TRUE(Log()[other].empty());
    DestroyWindow(other);
}

TEST_F(DeviceNotifyTest, ARegistrationFromAnotherThreadIsServedOnTheUiThread) {
    HWND other = NewWindow();
    HDEVNOTIFY otherNotify = nullptr;
    // Joined at once, so the handle is written before it is read, and the registering thread has
    // ended before any event occurs. NotifyProc checks that delivery still happens on the
    // user-interface thread.
    std::thread([&] { otherNotify = Register(other); }).join();
    ASSERT_NE(otherNotify, nullptr);
    ASSERT_TRUE(machine.Plug(kV, kP));  // before the loop has run the registration's start
    ASSERT_TRUE(WaitFor(other, 1));
    EXPECT_EQ(Log()[other][0].event, DBT_DEVICEARRIVAL);
    UnregisterDeviceNotification(otherNotify);
    DestroyWindow(other);
}

TEST_F(DeviceNotifyTest, BadRegistrationsFail) {
    auto f = HidFilter();
    // Cleared so that the code read next comes from this call and not from an earlier one.
    SetLastError(0);
    EXPECT_EQ(RegisterDeviceNotificationW(window, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegisterDeviceNotificationW(window, &f, DEVICE_NOTIFY_SERVICE_HANDLE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The filter is valid here, so only the window handle can be the reason for the refusal.
    EXPECT_EQ(RegisterDeviceNotificationW(reinterpret_cast<HWND>(std::intptr_t(0x4242)), &f, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    auto small = f;
    // Twelve bytes cover the size, type and reserved fields and end just before the class GUID, so
    // the filter cannot name a class.
    small.dbcc_size = 12;
    EXPECT_EQ(RegisterDeviceNotificationW(window, &small, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    auto handleType = f;
    handleType.dbcc_devicetype = DBT_DEVTYP_HANDLE;
    EXPECT_EQ(RegisterDeviceNotificationW(window, &handleType, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(DeviceNotifyTest, AnotherInterfaceClassHearsNothing) {
    HWND other = NewWindow();
    auto f = HidFilter();
    // Flipping one bit makes the GUID differ from the HID class whatever its value, while the
    // filter stays well formed.
    f.dbcc_classguid.Data1 ^= 1;
    HDEVNOTIFY otherNotify = RegisterDeviceNotificationW(other, &f, 0);
    ASSERT_NE(otherNotify, nullptr);
    ASSERT_TRUE(machine.Plug(kV, kP));
    ASSERT_TRUE(WaitFor(window, 1));
    Pump([] { return false; }, 50);
    EXPECT_TRUE(Log()[other].empty());
    UnregisterDeviceNotification(otherNotify);
    DestroyWindow(other);
}

TEST(DeviceNotifyRealBackendTest, RegistrationOnHidrawSucceeds) {
    velquin::test::ScopedDeviceSelection real(nullptr);
    Application->Initialize();
    HWND w = CreateWindowExW(0, u"DeviceNotifyTestClass", u"notify", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The class may already be registered by the fixture's suite in the same process. Creating
    // first and registering only on failure lets this test run alone or after the others.
    if (!w) {
        WNDCLASSEXW wc;
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &NotifyProc;
        wc.lpszClassName = u"DeviceNotifyTestClass";
        RegisterClassExW(&wc);
        w = CreateWindowExW(0, u"DeviceNotifyTestClass", u"notify", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_STREQ(win::hid::CurrentBackend().Name(), "hidraw");
    // udev's monitor opens wherever netlink does; the registration stands either way.
    std::printf("hidraw monitor: %s\n", win::hid::CurrentBackend().WatchInterfaces() ? "open" : "none");
    auto f = HidFilter();
    HDEVNOTIFY n = RegisterDeviceNotificationW(w, &f, 0);
    ASSERT_NE(n, nullptr);
    // Gives the start that the registration left to the event loop a chance to run before it is
    // withdrawn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(UnregisterDeviceNotification(n));
    DestroyWindow(w);
}

// ---- reading a record's name within its bounds ----

std::vector<std::uint8_t> Record(const std::u16string& name, std::size_t sizeCut = 0) {
    // Lays out the header, the name, a zero terminator and 16 spare zero bytes. For "abc" the
    // stated size is head + 8 and the buffer holds head + 24. A non-zero sizeCut changes only the
    // stated size and leaves the characters beyond it in place, so a read past the record's end
    // shows up as extra text.
    const std::size_t head = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    std::vector<std::uint8_t> bytes(head + (name.size() + 1) * 2 + 16, 0);
    auto* d = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    d->dbcc_size = DWORD(sizeCut ? sizeCut : head + (name.size() + 1) * 2);
    d->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(bytes.data() + head, name.data(), name.size() * 2);
    return bytes;
}

TEST(DeviceRecordTest, TheNameIsCopiedOnlyWhenItFits) {
    WCHAR buffer[256];
    // The longest name that fits: 255 characters and the terminator fill all 256 places.
    const std::u16string fits(255, u'a');
    auto r = Record(fits);
    EXPECT_TRUE(dbt::CopyInterfaceName(LPARAM(r.data()), buffer, 256));
    EXPECT_EQ(std::u16string(buffer), fits);

    const std::u16string longer = u"\\\\?\\hid#vid_e1e5&pid_5105#" + std::u16string(300, u'x');
    auto l = Record(longer);
    EXPECT_EQ(dbt::InterfaceName(LPARAM(l.data())), longer);
    EXPECT_FALSE(dbt::CopyInterfaceName(LPARAM(l.data()), buffer, 256));
    // The buffer still held the earlier name. A failed copy empties it and leaves neither old nor
    // shortened text.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(dbt::CopyInterfaceName(LPARAM(0), buffer, 256));
}

TEST(DeviceRecordTest, TheNameEndsWithTheRecord) {
    const std::size_t head = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // A record whose size ends four characters into a longer, unterminated text.
    auto r = Record(u"abcdefgh", head + 8);
    EXPECT_EQ(dbt::InterfaceName(LPARAM(r.data())), u"abcd");
    // The stated size ends where the name begins, so the name is empty even though characters
    // follow in memory.
    auto empty = Record(u"abc", head);
    EXPECT_TRUE(dbt::InterfaceName(LPARAM(empty.data())).empty());
    auto other = Record(u"abc");
    // The bytes are otherwise a good interface record; the type alone must keep the name from
    // being read.
    reinterpret_cast<DEV_BROADCAST_HDR*>(other.data())->dbch_devicetype = DBT_DEVTYP_HANDLE;
    EXPECT_TRUE(dbt::InterfaceName(LPARAM(other.data())).empty());
    EXPECT_TRUE(dbt::InterfaceName(LPARAM(0)).empty());
}

}  // namespace
