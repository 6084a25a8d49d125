// The device facade: its start, the device search, the device-change filter
// between the device-change window and the application, its locks, and the
// operations handing the transports' results back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <future>
#include <thread>
#include <vector>

#include "platform/win/debug.h"
#include "platform/win/registry.h"
#include "platform/win/sync.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "tests/shared/device/device_fixture.h"
#include "tools/device_ids/device_id_maker.h"

namespace {

using namespace velquin::test;
using USBQ4XX_MGR::CUsbQ4xxMgr;
using velquin::device_ids::MakeEntry;

// Writes each id as a complete entry made by MakeEntry, under the value names 1, 2, 3 and so on. A
// failed ASSERT leaves only this helper, not the test that called it.
void WriteGroup(const std::u16string& group, const std::vector<std::u16string>& ids) {
    HKEY key = nullptr;
    const std::u16string path = u"SOFTWARE\\" + group;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::u16string entry = MakeEntry(ids[i]);
        // The size is in bytes and counts the terminating zero: an entry of 10 characters is
        // written as 22 bytes.
        RegSetValueExW(key, win::Format(u"%d", int(i + 1)).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(entry.c_str()), DWORD((entry.size() + 1) * 2));
    }
    RegCloseKey(key);
}

// Values written as they stand, good or not.
void WriteRawGroup(const std::u16string& group, const std::vector<std::u16string>& values) {
    HKEY key = nullptr;
    const std::u16string path = u"SOFTWARE\\" + group;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Numbered as in WriteGroup, so the position in the vector decides which entries come before a
    // bad one.
    for (std::size_t i = 0; i < values.size(); ++i)
        RegSetValueExW(key, win::Format(u"%d", int(i + 1)).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(values[i].c_str()), DWORD((values[i].size() + 1) * 2));
    RegCloseKey(key);
}

// The application's side of the device-change callback, recorded.
struct AppCallback {
    // The callback is a plain function pointer without a context argument, so its answer and its
    // record have to be static. They outlive a test, which is why SetUp resets both.
    static inline int answer = 1;
    static inline std::vector<std::pair<WPARAM, WORD>> calls;
    static int Call(WORD, WORD pid, HWND, UINT, WPARAM event, LPARAM) {
        calls.emplace_back(event, pid);
        return answer;
    }
};

constexpr UINT WM_DEVICECHANGE = 0x0219;

class Facade : public DeviceTest {
protected:
    void SetUp() override {
        AppCallback::answer = 1;
        AppCallback::calls.clear();
    }
    // The AUDIO group lists the simulated vendor's 51xx products.
    void ListAudioGroup() { WriteGroup(u"JQX AUDIO DeviceId Group", {u"USB\\VID_E1E5&PID_51XX"}); }
    // Calls the hook directly, as the device-change window would. The hook is static and is given
    // no manager, so it acts on the one the test has alive; nothing is plugged or unplugged by
    // this call.
    static int Arrive(WORD pid) {
        return CUsbQ4xxMgr::__OnDeviceChange(kVid, pid, nullptr, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    }
    static int Remove(WORD pid) {
        return CUsbQ4xxMgr::__OnDeviceChange(kVid, pid, nullptr, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    }
    static std::pair<WORD, WORD> Active(const CUsbQ4xxMgr& m) { return {m.m_ActiveVID, m.m_ActivePID}; }
};

TEST_F(Facade, StartReadsTheGroupsOpensTheMutexesAndSelectsTheFirstDevice) {
    ListAudioGroup();
    WriteGroup(u"JQX HID DeviceId Group", {u"HID\\VID_1234&PID_0001"});
    // Plugged in the opposite order to their product ids, so that selecting the first by name
    // differs from selecting the first plugged.
    PlugShape(8);
    PlugShape(5);
    CUsbQ4xxMgr m;
    EXPECT_EQ(m.m_IsCheckDeviceId, 1);
    EXPECT_EQ(m.m_pSearchDeviceIdMgr, &m.m_DeviceIdMgr[USBQ4XX_MGR::DEVICEID_GROUP_AUDIO]);
    EXPECT_EQ(m.m_DeviceIdSubKey[1], u"JQX HID DeviceId Group");
    EXPECT_TRUE(m.m_DeviceIdMgr[1].IsDeviceIdExist(0x1234, 0x0001));
    EXPECT_TRUE(m.m_hAudioMutex && m.m_hHidMutex && m.m_hSpeakerMutex);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId5));  // first in the name list
    // The constructor has already done the whole start; a further Init must succeed on a running
    // manager.
    EXPECT_EQ(m.Init(), 0);
    for (const char16_t* name : {USBQ4XX_MGR::AUDIO_MUTEX_NAME, USBQ4XX_MGR::HID_MUTEX_NAME,
                                 USBQ4XX_MGR::SPEAKER_MUTEX_NAME}) {
        // OpenMutexW only finds a mutex that already exists, so this shows that the manager
        // created it under the name other processes use, not merely that it holds some handle.
        HANDLE h = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
        EXPECT_NE(h, nullptr);
        CloseHandle(h);
    }
}

// What a start leaves, compared between the plain and the overlapped one.
struct StartState {
    int result;
    std::pair<WORD, WORD> active;
    std::vector<std::vector<std::u16string>> values;
    std::vector<DEVICEID_MGR::DeviceIdMap> maps;
    bool mutexes;
    bool hooks;

    // Copies everything out of the manager, so the state can still be compared after the manager
    // is gone.
    static StartState Of(const CUsbQ4xxMgr& m, int result) {
        StartState s{result, {m.m_ActiveVID, m.m_ActivePID}, {}, {}, false, false};
        for (const auto& group : m.m_DeviceIdMgr) {
            s.values.push_back(group.m_DeviceIdValueList);
            s.maps.push_back(group.m_DeviceIdMap);
        }
        // Handle values may differ between two managers, so only their being set is kept.
        s.mutexes = m.m_hAudioMutex && m.m_hHidMutex && m.m_hSpeakerMutex;
        const auto& hid = m.m_UsbHidMgr;
        s.hooks = hid.m_OnDeviceChange == &CUsbQ4xxMgr::__OnDeviceChange &&
                  hid.m_OnAcquireLock == &CUsbQ4xxMgr::AcquireLock && hid.m_OnReleaseLock2 == &CUsbQ4xxMgr::ReleaseLock &&
                  hid.m_OnPauseOutsideLock == &CUsbQ4xxMgr::PauseOutsideLock;
        return s;
    }
    // Compares member by member, so a field added to the struct takes part without further work
    // here.
    bool operator==(const StartState&) const = default;
};

// The overlapped start, once taken in, leaves what the plain one leaves, and
// the device-change filter works on the groups it read.
TEST_F(Facade, AnOverlappedStartEndsAsThePlainStart) {
    // The active pair is written out for each case, so two starts that go wrong in the same way do
    // not pass as equal. In the malformed case products 5104 and 5105 are both plugged, but the
    // good entry for 5104 stands after the bad value and is not read, which leaves 5105.
    struct Case {
        const char* what;
        std::vector<std::u16string> audio;  // raw values of the AUDIO group
        std::vector<int> shapes;             // plugged in this order
        std::pair<WORD, WORD> active;
    } cases[] = {
        {"two listed devices", {MakeEntry(u"USB\\VID_E1E5&PID_51XX")}, {8, 5}, {kVid, sim::kProductId5}},
        {"no group", {}, {5}, {0, 0}},
        {"nothing plugged", {MakeEntry(u"USB\\VID_E1E5&PID_51XX")}, {}, {0, 0}},
        {"a malformed entry after a good one",
         {MakeEntry(u"USB\\VID_E1E5&PID_5105"), u"USB\\VID_E1E5&PID_5104,", MakeEntry(u"USB\\VID_E1E5&PID_5104")},
         {4, 5},
         {kVid, sim::kProductId5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one machine and one registry, so devices and groups of the case before
        // must go first.
        machine.Reset();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX HID DeviceId Group");
        // With no values the key itself is left out, which tests a missing group and not an empty
        // one.
        if (!c.audio.empty()) WriteRawGroup(u"JQX AUDIO DeviceId Group", c.audio);
        WriteGroup(u"JQX HID DeviceId Group", {u"HID\\VID_1234&PID_0001"});
        for (int shape : c.shapes) PlugShape(shape);
        StartState plain;
        {
            // The inner scope ends the plain manager before the overlapped one is built, so the
            // two never share the named mutexes or compete for the static hooks.
            CUsbQ4xxMgr m;
            // A constructor returns no result, so 0 is filled in by hand; the comparison below
            // thereby also demands 0 from Finish_Init.
            plain = StartState::Of(m, 0);
        }
        // The tag argument picks the constructor that leaves the start running; its groups and
        // active pair are looked at only after Finish_Init has taken them in.
        CUsbQ4xxMgr m{CUsbQ4xxMgr::OverlappedStart{}};
        const int result = m.Finish_Init();
        const StartState overlapped = StartState::Of(m, result);
        EXPECT_TRUE(overlapped == plain);
        EXPECT_EQ(overlapped.active, c.active);
        EXPECT_TRUE(overlapped.mutexes && overlapped.hooks);
        EXPECT_EQ(m.Finish_Init(), 0);  // taken in once
        m.SetOnDeviceChangeCallback(&AppCallback::Call);
        // The filter goes by the list, not by what is plugged: in the case with nothing plugged
        // the arrival still reaches the application, whose answer is 1. Without a group it is
        // turned away with 0.
        EXPECT_EQ(Arrive(sim::kProductId5), c.audio.empty() ? 0 : 1);
    }
}

// What may meet a start that is still running: the HID lock held by another
// thread (the first search waits for it), a second Init, the end of the
// manager before the start was taken in (its mutexes go with it).
TEST_F(Facade, AnOverlappedStartMeetsWhatComesBeforeItIsTakenIn) {
    ListAudioGroup();
    PlugShape(5);
    {
        // The two promises fix the order: the holder has the mutex before the overlapped start
        // begins, and it changes the devices only after the manager's constructor has returned.
        std::promise<void> taken;
        std::promise<void> started;
        std::thread holder([&] {
            HANDLE held = CreateMutexW(nullptr, FALSE, USBQ4XX_MGR::HID_MUTEX_NAME);
            WaitForSingleObject(held, INFINITE);
            taken.set_value();
            started.get_future().wait();
            // Gives the start time to reach the lock. A search that did not wait for it would run
            // now and still find product 5.
            Sleep(50);
            // Changed while the lock is held: a search that waits sees it.
            machine.Unplug(kVid, sim::kProductId5);
            PlugShape(8);
            ReleaseMutex(held);
            CloseHandle(held);
        });
        // Without this wait the start could take the mutex before the holder does, and the test
        // would prove nothing.
        taken.get_future().wait();
        CUsbQ4xxMgr m{CUsbQ4xxMgr::OverlappedStart{}};
        started.set_value();
        holder.join();
        EXPECT_EQ(m.Finish_Init(), 0);
        EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId8));
    }
    {
        // Init is called while the overlapped start may still be running. The manager must end up
        // fully started, and the later Finish_Init then has nothing left to report. Product 8 is
        // still plugged from the block above.
        CUsbQ4xxMgr m{CUsbQ4xxMgr::OverlappedStart{}};
        EXPECT_EQ(m.Init(), 0);
        EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId8));
        EXPECT_TRUE(m.m_hAudioMutex && m.m_hHidMutex && m.m_hSpeakerMutex);
        EXPECT_EQ(m.Finish_Init(), 0);
    }
    { CUsbQ4xxMgr m{CUsbQ4xxMgr::OverlappedStart{}}; }
    // A named mutex lives as long as any handle to it is open. Finding none of the names shows
    // that neither the destroyed manager nor its unfinished start left a handle behind.
    for (const char16_t* name : {USBQ4XX_MGR::AUDIO_MUTEX_NAME, USBQ4XX_MGR::HID_MUTEX_NAME,
                                 USBQ4XX_MGR::SPEAKER_MUTEX_NAME})
        EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name), nullptr);
}

TEST_F(Facade, SearchDeviceSelectsAListedPresentPair) {
    ListAudioGroup();
    PlugShape(4);
    PlugShape(5);
    CUsbQ4xxMgr m;
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId4));
    EXPECT_EQ(m.SearchDevice(kVid, sim::kProductId5), 0);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId5));
    // A product id of 0 asks for the first listed device that is present, so the selection goes
    // back from product 5 to product 4.
    EXPECT_EQ(m.SearchDevice(kVid, 0), 0);  // like (0, 0)
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId4));
    // The result is 0 although nothing was selected: a caller has to look at the active pair to
    // learn whether the search found its device.
    EXPECT_EQ(m.SearchDevice(kVid, sim::kProductId8), 0);  // not present: unchanged
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId4));
    machine.Reset();
    EXPECT_EQ(m.SearchDevice(0, 0), 0);  // nothing present: unchanged
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId4));
    _PRESENT_DEVICE_LIST list;
    // Filled with 0xFF so that the zeros checked below must come from the call, including those in
    // entries far beyond the count.
    std::memset(&list, 0xFF, sizeof list);
    EXPECT_EQ(m.SearchPresentDevice(&list), 0);
    EXPECT_EQ(list.DeviceCount, 0);
    EXPECT_EQ(list.VID[127], 0);
}

TEST_F(Facade, NoGroupMeansNoDevice) {
    // The device is plugged, but without a group in the registry there is nothing to match it
    // against, neither in the search nor on arrival.
    PlugShape(5);
    CUsbQ4xxMgr m;
    EXPECT_EQ(Active(m), std::make_pair(WORD(0), WORD(0)));
    EXPECT_EQ(Arrive(sim::kProductId5), 0);
}

TEST_F(Facade, ArrivalOutsideTheGroupNeverReachesTheApplication) {
    ListAudioGroup();
    CUsbQ4xxMgr m;
    m.SetOnDeviceChangeCallback(&AppCallback::Call);
    // Really plugged, so the refusal can only come from its id: 6000 does not match the listed
    // 51XX.
    ASSERT_TRUE(machine.Plug(kVid, 0x6000, {}));
    EXPECT_EQ(Arrive(0x6000), 0);
    EXPECT_EQ(Remove(0x6000), 0);
    EXPECT_TRUE(AppCallback::calls.empty());
}

TEST_F(Facade, ArrivalAcceptedOrRefusedByTheApplication) {
    ListAudioGroup();
    PlugShape(5);
    CUsbQ4xxMgr m;
    m.SetOnDeviceChangeCallback(&AppCallback::Call);
    PlugShape(8);
    // The product matches the list, so the application is asked; its 1 makes the arrived device
    // the active one.
    EXPECT_EQ(Arrive(sim::kProductId8), 1);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId8));
    EXPECT_EQ(AppCallback::calls.back(), std::make_pair(DBT_DEVICEARRIVAL, sim::kProductId8));

    AppCallback::answer = 0;  // refused while a device is active: it stays
    PlugShape(4);
    EXPECT_EQ(Arrive(sim::kProductId4), 0);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId8));

    // The same refusal as above now ends differently: with product 8 active the pair stayed, with
    // none active it becomes product 4. A result of 0 therefore does not mean that the active pair
    // is unchanged.
    m.ClearActiveDevice();  // refused while none is active: the new one stays
    EXPECT_EQ(Arrive(sim::kProductId4), 0);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId4));
}

TEST_F(Facade, RemovalIsTheApplicationsCallOrElseTheActivePairs) {
    ListAudioGroup();
    PlugShape(4);
    PlugShape(5);
    {
        CUsbQ4xxMgr m;
        // With no application callback set, the facade answers by itself: a removal counts only if
        // it is the active pair, which is then cleared. Product 4 is active here, so removing 5
        // gives 0.
        EXPECT_EQ(Remove(sim::kProductId5), 0);  // no callback: not the active device
        EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId4));
        EXPECT_EQ(Remove(sim::kProductId4), 1);
        EXPECT_EQ(Active(m), std::make_pair(WORD(0), WORD(0)));
    }
    CUsbQ4xxMgr m;
    m.SetOnDeviceChangeCallback(&AppCallback::Call);
    // Product 4 is active and 5 is removed, yet the application's 1 is passed on and the active
    // pair is cleared.
    EXPECT_EQ(Remove(sim::kProductId5), 1);  // the callback decides, whatever the active pair
    EXPECT_EQ(Active(m), std::make_pair(WORD(0), WORD(0)));
    // Remove only reports the event and both devices are still plugged, so this search selects
    // product 4 again.
    m.SearchDevice(0, 0);
    AppCallback::answer = 0;
    // The application refuses the removal, so the active pair has to be the same after the call as
    // before it, even if it was cleared while the application was being asked.
    EXPECT_EQ(Remove(sim::kProductId4), 0);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId4));
    // 0x8001 is neither an arrival (0x8000) nor a completed removal (0x8004).
    EXPECT_EQ(CUsbQ4xxMgr::__OnDeviceChange(kVid, sim::kProductId4, nullptr, WM_DEVICECHANGE, 0x8001, 0), 0);
}

// The application may take another device while it handles a removal: the
// facade's active pair then follows it instead of being cleared after.
TEST_F(Facade, ARemovalCallbackMaySelectTheNextDevice) {
    ListAudioGroup();
    PlugShape(5);
    PlugShape(8);
    CUsbQ4xxMgr m;
    // The lambda below must convert to a plain function pointer and so cannot capture; it reaches
    // the manager and hands back what it saw through these statics.
    static CUsbQ4xxMgr* facade = nullptr;
    static std::pair<WORD, WORD> seen;
    facade = &m;
    m.SetOnDeviceChangeCallback([](WORD, WORD, HWND, UINT, WPARAM, LPARAM) {
        seen = {facade->m_ActiveVID, facade->m_ActivePID};
        facade->SearchDevice(kVid, sim::kProductId8);
        return 1;
    });
    ASSERT_EQ(Active(m), std::make_pair(kVid, sim::kProductId5));
    machine.Unplug(kVid, sim::kProductId5);
    EXPECT_EQ(Remove(sim::kProductId5), 1);
    EXPECT_EQ(seen, std::make_pair(WORD(0), WORD(0))) << "cleared before the application is called";
    // Clearing the pair after the callback would wipe out the selection the callback has just made
    // and leave (0, 0).
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId8));
}

TEST_F(Facade, GroupSelectionAndItsKeyName) {
    WriteGroup(u"JQX USB DeviceId Group", {u"USB\\VID_E1E5&PID_5108"});
    ListAudioGroup();
    PlugShape(5);
    PlugShape(8);
    CUsbQ4xxMgr m;
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId5));
    // Index 4 is out of range: the call reports 1, and the search stays on group 2, the AUDIO
    // group it started with.
    EXPECT_EQ(m.SetSearchDeviceIdMgr(4), 1);
    EXPECT_EQ(m.m_pSearchDeviceIdMgr, &m.m_DeviceIdMgr[2]);
    // Switching the group also runs a search. Group 0 lists only product 5108, so the active
    // device changes from 5 to 8 without a separate call.
    EXPECT_EQ(m.SetSearchDeviceIdMgr(0), 0);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId8));
    EXPECT_EQ(m.SetDeviceIdSubKey(5, u"Whatever"), 0);
    // A new key name is kept and the old list dropped even when the key cannot be read. The
    // failure code here is 1 for group 0; the last test gets 3 for group 2.
    EXPECT_EQ(m.SetDeviceIdSubKey(0, u"Missing Group"), 1);
    EXPECT_EQ(m.m_DeviceIdSubKey[0], u"Missing Group");
    EXPECT_FALSE(m.m_DeviceIdMgr[0].IsDeviceIdExist(kVid, sim::kProductId8));  // emptied
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId8));               // until the next search
    // A group can be pointed at any key. Group 3 now reads the AUDIO entries, and selecting it
    // finds product 5 again.
    EXPECT_EQ(m.SetDeviceIdSubKey(3, u"JQX AUDIO DeviceId Group"), 0);
    EXPECT_EQ(m.SetSearchDeviceIdMgr(3), 0);
    EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId5));
}

TEST_F(Facade, OperationsPassTheTransportsResultsOn) {
    // No group is written, so no device is active. The operations still work, because each takes
    // its device from its own arguments.
    PlugShape(5);
    CUsbQ4xxMgr m;
    WORD chip = 0;
    _REPORT_FORMAT f{};
    ASSERT_EQ(m.GetChipInformation(kVid, sim::kProductId5, &chip, &f), 0);
    EXPECT_EQ(chip, sim::kDefaultChipId);
    // Each operation has its own codes for a bad argument, and the facade must hand them on as
    // they are: 1 here, -1 for the LED zone, a named constant for the pin.
    EXPECT_EQ(m.EQ_Set_DB(kVid, sim::kProductId5, -1, 0.0f, &f), 1);
    EXPECT_EQ(m.LED_Set_ZoneColor(kVid, sim::kProductId5, 9, 1, 2, 3, &f), -1);
    EXPECT_EQ(m.GPIO_Set(kVid, sim::kProductId5, 10, 1, &f), USBHID_MGR::GPIO_ERROR_BAD_PIN);
    EXPECT_EQ(m.EQ_Config(kVid, 0x7777, &f), -1);
    EXPECT_EQ(m.LED_Send_MCU_Command(kVid, sim::kProductId5, 0x50, 0xA3, 7, 100, 0, &f), 0);
    // Looks into the simulated device itself: the value 7 has to arrive in register 0xA3, not just
    // be reported as sent.
    EXPECT_EQ(machine.McuRegisters(kVid, sim::kProductId5, false).at(0xA3), 7);

    const DWORD values[2] = {1, 2};
    EXPECT_EQ(m.Audio_Set_Scalar(kVid, sim::kProductId5, 3, values), 2);
    EXPECT_EQ(m.Audio_Set_Scalar(kVid, 0x7777, 3, values), -1);
    EXPECT_EQ(m.Audio_Set_OnOff(kVid, sim::kProductId5, 7, 1), 0);
    EXPECT_EQ(machine.BlockCount(kVid, sim::kProductId5, 7), 1u);
    std::vector<BYTE> payload(285);
    EXPECT_EQ(m.Audio_Set_Command(kVid, sim::kProductId5, 3, payload.data(), 285),
              USBAUDIO_MGR::AUDIO_ERROR_PAYLOAD_TOO_LONG);

    // The endpoints answer for the device that has them, and only for it.
    int value = 42;
    EXPECT_EQ(m.Mic_Get_Volume(kVid, sim::kProductId5, &value), 0);
    EXPECT_EQ(m.Speaker_Get_MasterVolume(kVid, sim::kProductId5, &value), 0);
    // Set again because the two successful reads above wrote to it; the failed ones below must
    // leave it alone.
    value = 42;
    EXPECT_EQ(m.Mic_Get_Volume(kVid, 0x7777, &value), USBMIC_MGR::MIC_ERROR_NO_ENDPOINT);
    EXPECT_EQ(m.Speaker_Get_MasterVolume(kVid, 0x7777, &value), USBSPEAKER_MGR::SPEAKER_ERROR_NO_ENDPOINT);
    EXPECT_EQ(value, 42);
}

// The looks at the channels follow what the device has and send nothing.
TEST_F(Facade, TheChannelLooksSeeWhatTheDeviceHasAndSendNothing) {
    // Plugged without the filter driver but with both endpoints, so the audio channel can be
    // missing while the other two are there.
    sim::PlugOptions o;
    o.filterDriver = false;
    ASSERT_TRUE(machine.Plug(kVid, sim::kProductId5, o));
    CUsbQ4xxMgr m;
    auto looks = [&](WORD pid) {
        return std::vector<bool>{m.Audio_Is_Present(kVid, pid), m.Mic_Is_Present(kVid, pid),
                                 m.Speaker_Is_Present(kVid, pid)};
    };
    EXPECT_EQ(looks(sim::kProductId5), (std::vector<bool>{false, true, true}));
    // The manager stays alive while the device changes, so each look has to ask anew and must not
    // keep an earlier answer.
    ASSERT_TRUE(machine.SetFilterDriver(kVid, sim::kProductId5, true));
    auto v = machine.Endpoints(kVid, sim::kProductId5).value();
    v.mic.present = false;
    ASSERT_TRUE(machine.SetEndpoints(kVid, sim::kProductId5, v));
    EXPECT_EQ(looks(sim::kProductId5), (std::vector<bool>{true, false, true}));
    // The microphone comes back before the speaker is taken away, so each endpoint is seen missing
    // on its own.
    v.mic.present = true;
    v.speaker.present = false;
    ASSERT_TRUE(machine.SetEndpoints(kVid, sim::kProductId5, v));
    EXPECT_EQ(looks(sim::kProductId5), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(looks(0x7777), (std::vector<bool>{false, false, false})) << "another device's channels are not its own";
    EXPECT_EQ(machine.ReportCount(kVid, sim::kProductId5).blocks, 0u);
}

// The counters are static and only count up. Another test that uses them has to reset them first
// or compare differences.
struct LockCount {
    static inline int acquired = 0, released = 0;
    static int Acquire(WORD, WORD, DWORD_PTR) { return ++acquired; }
    static int Release(WORD, WORD, DWORD_PTR) { return ++released; }
};

TEST_F(Facade, AHostsLockCallbacksReplaceTheHidMutex) {
    PlugShape(5);
    CUsbQ4xxMgr m;
    m.m_OnAppAcquireLock = &LockCount::Acquire;
    m.m_OnAppReleaseLock = &LockCount::Release;
    const _REPORT_FORMAT f = _5BYTE_REPORT;
    // One operation takes the host's lock once and gives it back once; an unequal count would
    // leave the host locked.
    EXPECT_EQ(m.Config3D(kVid, sim::kProductId5, &f), 0);
    EXPECT_EQ(LockCount::acquired, 1);
    EXPECT_EQ(LockCount::released, 1);
    // The transport only stores its hooks.
    EXPECT_EQ(m.m_UsbHidMgr.m_OnAcquireLock, &CUsbQ4xxMgr::AcquireLock);
    EXPECT_EQ(m.m_UsbHidMgr.m_OnReleaseLock2, &CUsbQ4xxMgr::ReleaseLock);
}

// A thread that waits for the HID lock while another pauses inside an
// operation gets it before the pausing thread takes it back, however late it
// wakes: the lock itself does not serve its waiters in turn.
struct LateWaiter {
    // A std::mutex promises no order among its waiters: the thread that releases it may take it
    // again at once, even while another is waiting.
    static inline std::mutex lock;
    static inline std::atomic<bool> entered{false};
    static inline std::thread::id waiter;
    static int Acquire(WORD, WORD, DWORD_PTR) {
        if (std::this_thread::get_id() == waiter) {
            // Set before the sleep, so the test knows the thread has come for the lock while it is
            // still far from getting it.
            entered = true;
            Sleep(30);  // woken late, as a loaded machine wakes the window's thread
        }
        lock.lock();
        return 0;
    }
    static int Release(WORD, WORD, DWORD_PTR) {
        lock.unlock();
        return 0;
    }
};

TEST_F(Facade, APauseInsideAnOperationLetsAWaitingThreadInFirst) {
    CUsbQ4xxMgr m;
    m.m_OnAppAcquireLock = &LateWaiter::Acquire;
    m.m_OnAppReleaseLock = &LateWaiter::Release;
    // The test's thread holds the lock as an operation would. The waiter id is still the default
    // one here, which matches no running thread, so this call is not delayed.
    CUsbQ4xxMgr::AcquireLock(kVid, sim::kProductId5, 0);
    std::atomic<bool> got{false};
    std::promise<void> ready;
    std::thread other([&] {
        LateWaiter::waiter = std::this_thread::get_id();
        // Signalled after the waiter id is stored, so the test's thread can read the id in later
        // lock calls without a race.
        ready.set_value();
        CUsbQ4xxMgr::AcquireLock(kVid, sim::kProductId5, 0);
        got = true;
        CUsbQ4xxMgr::ReleaseLock(kVid, sim::kProductId5, 0);
    });
    ready.get_future().wait();
    while (!LateWaiter::entered) std::this_thread::yield();
    // The pause is far shorter than the waiter's sleep of 30. A pause that only let go, waited its
    // time and locked again would be back first, so it has to see that somebody is waiting.
    CUsbQ4xxMgr::PauseOutsideLock(1);
    EXPECT_TRUE(got) << "the pause took the lock back before the waiting thread had it";
    // The pause returns with the lock held again, so it is released here. This comes before the
    // join: if the other thread had not got the lock yet, it could otherwise never finish.
    CUsbQ4xxMgr::ReleaseLock(kVid, sim::kProductId5, 0);
    other.join();
}

// Another process holds the HID and audio mutexes: the operations wait for
// them, and go on when that process dies holding them.
TEST_F(Facade, OperationsWaitForAnotherProcessAndGoOnWhenItDies) {
    PlugShape(5);
    CUsbQ4xxMgr m;
    // One pipe tells the parent that both mutexes are taken, the other tells the child when to
    // die.
    int taken[2], go[2];
    ASSERT_EQ(pipe(taken), 0);
    ASSERT_EQ(pipe(go), 0);
    // Forked before the worker thread exists, since a child gets only the thread that called fork.
    // It leaves by _exit, so it does not run the test program's exit handlers or the remaining
    // tests.
    const pid_t child = fork();
    if (child == 0) {
        HANDLE h = CreateMutexW(nullptr, FALSE, USBQ4XX_MGR::HID_MUTEX_NAME);
        HANDLE a = CreateMutexW(nullptr, FALSE, USBQ4XX_MGR::AUDIO_MUTEX_NAME);
        // The exit codes 1 and 2 tell a failed wait from a failed pipe; the parent accepts only 0.
        if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0 || WaitForSingleObject(a, INFINITE) != WAIT_OBJECT_0)
            _exit(1);
        char c = 'T';
        if (write(taken[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
        _exit(0);  // dies holding both
    }
    char c = 0;
    // Returns only once the child holds both mutexes, so the worker cannot get to them first.
    ASSERT_EQ(read(taken[0], &c, 1), 1);
    const _REPORT_FORMAT f = _5BYTE_REPORT;
    int hid = -99, audio = -99;
    // The operations block until the child is gone, so they run on their own thread and leave this
    // one free to look at the device and end the child.
    std::thread worker([&] {
        hid = m.EQ_Config(kVid, sim::kProductId5, &f);
        audio = m.Audio_Set_OnOff(kVid, sim::kProductId5, 1, 1);
    });
    Sleep(100);
    EXPECT_EQ(Count(sim::kProductId5).reportsOut, 0u);  // still waiting
    ASSERT_EQ(write(go[1], &c, 1), 1);
    // The child is collected only after the worker is done. The operations thus have to go on
    // while the dead process still has its entry in the process table.
    worker.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A mutex left by a dead owner counts as taken, so the operations succeed instead of reporting
    // an error, and the audio block goes out exactly once.
    EXPECT_EQ(hid, 0);
    EXPECT_EQ(audio, 0);
    EXPECT_EQ(machine.BlockCount(kVid, sim::kProductId5, 1), 1u);
    for (int fd : {taken[0], taken[1], go[0], go[1]}) close(fd);
}

// Without the simulator the devices come from hidraw; the made-up vendor is
// on no real machine, so every operation finds no device.
TEST(FacadeOnHidraw, NoDeviceResults) {
    // This test has no fixture and sets up its surroundings itself. Both scopes are declared
    // before the manager, so they are undone only after it is destroyed.
    velquin::test::ScopedSystemRoot root;
    velquin::test::ScopedDeviceSelection hidraw(nullptr);
    // The X digits match any product of the vendor, so an empty result comes from the missing
    // device and not from the list.
    WriteGroup(u"JQX AUDIO DeviceId Group", {u"USB\\VID_E1E5&PID_XXXX"});
    CUsbQ4xxMgr m;
    EXPECT_EQ(m.m_ActiveVID, 0);
    _PRESENT_DEVICE_LIST list;
    EXPECT_EQ(m.SearchPresentDevice(&list), 0);
    EXPECT_EQ(list.DeviceCount, 0);
    // Started after the manager and the search, so the six texts counted below are those of the
    // one GetChipInformation call.
    win::DebugCapture log;
    WORD chip = 0;
    _REPORT_FORMAT f{};
    EXPECT_EQ(m.GetChipInformation(kVid, sim::kProductId5, &chip, &f), 1);
    EXPECT_EQ(log.Texts().size(), 6u);
    EXPECT_EQ(m.EQ_Config(kVid, sim::kProductId5, &_5BYTE_REPORT), -1);
    EXPECT_EQ(m.Audio_Set_OnOff(kVid, sim::kProductId5, 1, 1), -1);
    // Linux has no filter driver for any device.
    EXPECT_FALSE(m.Audio_Is_Present(kVid, sim::kProductId5));
    EXPECT_EQ(m.m_UsbHidMgr.VerifyChip(kVid, sim::kProductId5, &f), 0);
}

// A bad value after good ones stops the list there; the good ones still
// select a device, and the reload is no failure.
TEST_F(Facade, AMalformedValueKeepsTheEntriesBeforeIt) {
    PlugShape(5);
    PlugShape(8);
    // An entry has a plain side and an encrypted side with a comma between them. Each case below
    // spoils one side; the last keeps the comma and the valid encrypted side of this entry.
    const std::u16string entry8 = MakeEntry(u"USB\\VID_E1E5&PID_5108");
    struct Case {
        const char* what;
        std::u16string bad;
    } cases[] = {
        {"empty encrypted side", u"USB\\VID_E1E5&PID_5108,"},
        {"blank encrypted side", u"USB\\VID_E1E5&PID_5108,   "},
        {"empty plain side", u" " + entry8.substr(entry8.find(u','))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group");
        // The valid entry for product 8 stands after the bad value, and the device is plugged. Its
        // absence from the list shows that reading stops at a bad value and does not just skip it.
        WriteRawGroup(u"JQX AUDIO DeviceId Group",
                      {MakeEntry(u"USB\\VID_E1E5&PID_5104"), MakeEntry(u"USB\\VID_E1E5&PID_5105"), c.bad,
                       entry8});
        CUsbQ4xxMgr m;
        EXPECT_EQ(m.SetDeviceIdSubKey(2, u"JQX AUDIO DeviceId Group"), 0);
        EXPECT_TRUE(m.m_DeviceIdMgr[2].IsDeviceIdExist(kVid, sim::kProductId5));
        EXPECT_TRUE(m.m_DeviceIdMgr[2].IsDeviceIdExist(kVid, sim::kProductId4));
        EXPECT_FALSE(m.m_DeviceIdMgr[2].IsDeviceIdExist(kVid, sim::kProductId8)) << "after the bad value";
        EXPECT_EQ(m.SetSearchDeviceIdMgr(2), 0);
        // Product 4 is listed but not plugged and product 8 is plugged but not listed, so only 5
        // can be selected.
        EXPECT_EQ(Active(m), std::make_pair(kVid, sim::kProductId5));
    }
    // A group that cannot be read at all still fails.
    CUsbQ4xxMgr m;
    EXPECT_EQ(m.SetDeviceIdSubKey(2, u"No Such Group"), 3);
}

}  // namespace
