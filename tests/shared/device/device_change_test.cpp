// Arrival and removal from the simulated machine through the transport's
// hidden window and the facade's group filter to the application's callback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/device_notify.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "tests/shared/device/device_fixture.h"
#include "tools/device_ids/device_id_maker.h"

namespace {

using namespace velquin::test;
using USBQ4XX_MGR::CUsbQ4xxMgr;

// Device arrivals and removals come from the simulated machine, from the simulator tool in another
// process or from hand-made WM_DEVICECHANGE records, and the tests check which of them reach the
// application. The fixture puts one entry with a wildcard product in the registry group, then each
// test creates a CUsbQ4xxMgr and registers App::Call, which logs its calls. The machine's notices
// arrive while Qt events are pumped, so tests pump until the log is long enough, or for a fixed
// time when nothing more should come. The log and the answer are static and must be reset before
// each test.
struct Event {
    WPARAM event;
    WORD vid, pid;
    bool operator==(const Event&) const = default;
};

struct App {
    // What the callback returns: with 1 an arrival's pair is kept by the transport, with 0 it is
    // not.
    static inline int answer = 1;
    static inline std::vector<Event> calls;
    static int Call(WORD vid, WORD pid, HWND, UINT, WPARAM event, LPARAM) {
        // Logged before answering, so a refused event still counts for WaitForCalls.
        calls.push_back({event, vid, pid});
        return answer;
    }
};

class DeviceChange : public DeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        App::answer = 1;
        App::calls.clear();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The XX takes any last two digits: 5104, 5105 and 5108 pass the group, 6000 does not.
        const std::u16string entry = velquin::device_ids::MakeEntry(u"USB\\VID_E1E5&PID_51XX");
        // A REG_SZ size is in bytes and includes the ending null, hence one more character and two
        // bytes for each.
        RegSetValueExW(key, u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.c_str()),
                       DWORD((entry.size() + 1) * 2));
        RegCloseKey(key);
    }
    // Returns true as soon as done() holds, even if it already held on entry, and false once the
    // time is up. The deadline is looked at between rounds of events, so a slow handler can
    // overrun it.
    static bool Pump(const std::function<bool()>& done, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Waits for at least n calls, not exactly n; a test that must rule out extra ones compares the
    // whole log.
    static bool WaitForCalls(std::size_t n) {
        return Pump([n] { return App::calls.size() >= n; });
    }
    // The condition never holds, so this pumps for the full 200 ms and gives an unwanted call time
    // to show up.
    static void Settle() { Pump([] { return false; }, 200); }
    static int Tool(const std::string& args) {
        return std::system((std::string(VELQUIN_SIM_TOOL) + " " + args + " >/dev/null").c_str());
    }
};

TEST_F(DeviceChange, PlugAndUnplugReachTheApplicationWithTheirPair) {
    // Must exist before the manager, because the line it looks for is written while the manager is
    // constructed.
    win::DebugCapture log;
    CUsbQ4xxMgr m;
    ASSERT_NE(m.m_UsbHidMgr.m_hDeviceChangeWnd, nullptr);
    EXPECT_TRUE(log.Contains(u"@@@@@ CUsbHidMgr::CUsbHidMgr ==> Install the device change callback OK @@@@@\n"));
    m.SetOnDeviceChangeCallback(&App::Call);

    ASSERT_TRUE(machine.Plug(kVid, sim::kProductId8, {.shape = 8}));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(App::calls[0], (Event{DBT_DEVICEARRIVAL, kVid, sim::kProductId8}));
    EXPECT_EQ(m.m_UsbHidMgr.m_DevicePID, sim::kProductId8);
    EXPECT_EQ(m.m_ActivePID, sim::kProductId8);

    ASSERT_TRUE(machine.Unplug(kVid, sim::kProductId8));
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(App::calls[1], (Event{DBT_DEVICEREMOVECOMPLETE, kVid, sim::kProductId8}));
    // A removal takes the pair back out of the transport, leaving product 0.
    EXPECT_EQ(m.m_UsbHidMgr.m_DevicePID, 0);
}

TEST_F(DeviceChange, AnotherProcessPlugsWithTheTool) {
    CUsbQ4xxMgr m;
    m.SetOnDeviceChangeCallback(&App::Call);
    ASSERT_EQ(Tool("plug E1E5 5104 --shape 4"), 0);
    ASSERT_TRUE(WaitForCalls(1));
    ASSERT_EQ(Tool("unplug E1E5 5104"), 0);
    // Comparing the whole log afterwards checks the order and would also show a doubled notice.
    ASSERT_TRUE(WaitForCalls(2));
    const std::vector<Event> want = {{DBT_DEVICEARRIVAL, kVid, sim::kProductId4},
                                     {DBT_DEVICEREMOVECOMPLETE, kVid, sim::kProductId4}};
    EXPECT_EQ(App::calls, want);
}

TEST_F(DeviceChange, ChipsOutsideTheFamilyAndPairsOutsideTheGroupAreIgnored) {
    CUsbQ4xxMgr m;
    m.SetOnDeviceChangeCallback(&App::Call);
    // Each plug breaks one rule only: product 5105 is in the group but has a foreign chip, while
    // 0x6000 has the default chip but no entry in the group.
    ASSERT_TRUE(machine.Plug(kVid, sim::kProductId5, {.chipId = 0x7F10}));  // no Q4xx chip
    ASSERT_TRUE(machine.Plug(kVid, 0x6000, {}));                            // not in the group
    Settle();
    EXPECT_TRUE(App::calls.empty());
    // A removal has no chip check; the group still filters it.
    ASSERT_TRUE(machine.Unplug(kVid, sim::kProductId5));
    ASSERT_TRUE(machine.Unplug(kVid, 0x6000));
    ASSERT_TRUE(WaitForCalls(1));
    // Pumps on after the first call, so that a late removal of 0x6000 would be in the log too.
    Settle();
    EXPECT_EQ(App::calls, (std::vector<Event>{{DBT_DEVICEREMOVECOMPLETE, kVid, sim::kProductId5}}));
}

TEST_F(DeviceChange, OtherMessagesAndBadRecordsGoStraightToTheDefault) {
    CUsbQ4xxMgr m;
    m.SetOnDeviceChangeCallback(&App::Call);
    // The device stays plugged while the records are sent, so the good one can pass the chip
    // check; its own arrival is then cleared from the log.
    ASSERT_TRUE(machine.Plug(kVid, sim::kProductId5, {}));
    ASSERT_TRUE(WaitForCalls(1));
    App::calls.clear();
    HWND w = m.m_UsbHidMgr.m_hDeviceChangeWnd;

    // A record carrying a path: the good one reaches the callback, each
    // variation of it does not.
    auto record = [](const std::u16string& path, DWORD type) {
        // The structure already has room for one character of the name, so adding the path's
        // length leaves a zero after it to end the string.
        std::vector<std::uint8_t> bytes(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + path.size() * 2, 0);
        auto* r = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
        r->dbcc_size = DWORD(bytes.size());
        r->dbcc_devicetype = type;
        std::copy(path.begin(), path.end(), r->dbcc_name);
        return bytes;
    };
    const std::u16string path = u"\\\\?\\hid#vid_e1e5&pid_5105#sim#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    auto good = record(path, DBT_DEVTYP_DEVICEINTERFACE);
    auto send = [&](HWND to, UINT msg, WPARAM e, std::vector<std::uint8_t>* r) {
        // Calls the handler directly, without the event loop, so its effect can be checked right
        // after the call.
        m.m_UsbHidMgr.OnDeviceChangeMessage(to, msg, e, r ? LPARAM(r->data()) : 0);
    };
    send(w, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, &good);
    send(w, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, nullptr);
    auto handle = record(path, 6);
    send(w, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, &handle);
    send(reinterpret_cast<HWND>(std::intptr_t(0x1234)), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, &good);
    send(w, WM_USER, DBT_DEVICEARRIVAL, &good);
    auto noVendor = record(u"\\\\?\\hid#vid_0000&pid_5105#sim", DBT_DEVTYP_DEVICEINTERFACE);
    send(w, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, &noVendor);
    // A path longer than the 256-character buffer is refused, not cut.
    auto longPath = record(path + std::u16string(300, u'x'), DBT_DEVTYP_DEVICEINTERFACE);
    send(w, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, &longPath);
    EXPECT_TRUE(App::calls.empty());

    // The unchanged record goes last and gets through, which shows that the others were dropped
    // for their one difference each.
    send(w, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, &good);
    EXPECT_EQ(App::calls, (std::vector<Event>{{DBT_DEVICEARRIVAL, kVid, sim::kProductId5}}));
}

TEST_F(DeviceChange, RefusedArrivalLeavesTheTransportsPair) {
    CUsbQ4xxMgr m;
    m.SetOnDeviceChangeCallback(&App::Call);
    App::answer = 0;
    ASSERT_TRUE(machine.Plug(kVid, sim::kProductId5, {}));
    ASSERT_TRUE(WaitForCalls(1));
    // Pump looks at the log only after processEvents returns, so the handler has already dealt
    // with the answer 0 when the pair is read.
    EXPECT_EQ(m.m_UsbHidMgr.m_DeviceVID, 0);
    EXPECT_EQ(m.m_UsbHidMgr.m_DevicePID, 0);
}

}  // namespace
