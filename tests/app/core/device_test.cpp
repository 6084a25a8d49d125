// The device side of the start, the bring-up with its retries, arrival and
// removal, and the close command of the control pipe, on the simulated machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared/device/named_pipe_client_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "tests/app/core/app_fixture.h"

namespace {

using namespace velquin::test;
constexpr WORD kVid = sim::kVendorId;
constexpr UINT kDeviceChange = 0x0219;

class Device : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeDataModule();
        MakeForm(2);
    }
    // The first show's device steps: the start's device side, then the bring-up.
    int Start() {
        // Once per run in the application; a test that starts again drops the first tray.
        delete g_ProgramMgr.m_MyTrayIcon;
        g_ProgramMgr.m_MyTrayIcon = nullptr;
        return g_ProgramMgr.After_Get_SkinAndLanguage_FromINI();
    }
    static int Arrive(WORD pid) {
        return USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(kVid, pid, nullptr, kDeviceChange, DBT_DEVICEARRIVAL, 0);
    }
    static int Remove(WORD pid) {
        return USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(kVid, pid, nullptr, kDeviceChange, DBT_DEVICEREMOVECOMPLETE, 0);
    }
    static void AlwaysFail(FakeMgr& m, const char* op) { m.script[op] = std::vector<int>(50, 1); }
    TTimer* InitTimer() const { return DataModule_App->Timer_Init; }
    PROGRAM_MGR::CProgramMgr& P() const { return g_ProgramMgr; }
};

TEST_F(Device, StartWithOneDeviceRecordsItAndBringUpActivatesIt) {
    Plug();
    win::DebugCapture log;
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(log.Contains(u"@@@@@ Device number == 1 @@@@@\n"));
    EXPECT_EQ(P().m_VID, kVid);
    EXPECT_EQ(P().m_PID, sim::kProductId5);
    EXPECT_FALSE(P().Is_DeviceActive());
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(CallsOf("After_Get_SkinAndLanguage_FromINI"), Kinds(0, 12));
    EXPECT_NE(P().m_RestoreMessageId, 0u);
    EXPECT_EQ(g_UsbQ4xxMgr.m_OnDeviceChangeCallback, &__On_Program_DeviceChange);

    Calls().clear();
    log.Clear();
    EXPECT_EQ(P().Init_Device(true), 0);
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"##### Device ready (VID_E1E5&PID_5105) #####\n"});
    EXPECT_TRUE(P().Is_DeviceActive());
    EXPECT_EQ(P().m_ChipId, sim::kDefaultChipId);
    EXPECT_EQ(notebook->PageIndex(), 1);
    // Every load type first, then every manager's bring-up with the identity.
    std::vector<std::string> expected;
    for (const auto& k : Kinds(0, 12)) expected.push_back(k + ":Init_LoadType");
    for (const auto& k : Kinds(0, 12)) expected.push_back(k + ":Init_Device");
    EXPECT_EQ(Calls(), expected);
    for (const FakeMgr& m : fakes) {
        EXPECT_TRUE(m.lastIsNew);
        EXPECT_EQ(m.lastVid, kVid);
        EXPECT_EQ(m.lastPid, sim::kProductId5);
        EXPECT_EQ(m.lastChip, sim::kDefaultChipId);
        EXPECT_EQ(m.lastFormat.OutputLength, 5);
    }
}

TEST_F(Device, StartWithoutAnyOrWithTwoDevices) {
    win::DebugCapture log;
    EXPECT_EQ(Start(), 0);
    EXPECT_TRUE(log.Contains(u"@@@@@ Device number == 0 @@@@@\n"));
    EXPECT_EQ(P().Init_Device(true), 0);
    EXPECT_TRUE(CallsOf("Init_LoadType").empty());
    EXPECT_FALSE(P().Is_DeviceActive());
    EXPECT_FALSE(InitTimer()->Enabled);

    Plug(sim::kProductId5);
    Plug(sim::kProductId8);
    log.Clear();
    EXPECT_EQ(Start(), 6);
    EXPECT_TRUE(log.Contains(u"***** More devices ERROR! (Device Number = 2) *****\n"));
}

// A bad value in the device-ID group after the good ones: the start goes on
// and finds the plugged device.
TEST_F(Device, AMalformedDeviceIdValueDoesNotEndTheStart) {
    Plug();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const std::u16string bad = u"USB\\VID_E1E5&PID_5108,";
    RegSetValueExW(key, u"2", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad.c_str()), DWORD((bad.size() + 1) * 2));
    RegCloseKey(key);
    win::DebugCapture log;
    EXPECT_EQ(Start(), 0);
    EXPECT_FALSE(log.Contains(u"SetDeviceIdSubKey ERROR!")) << win::ToUtf8(log.All());
    EXPECT_TRUE(log.Contains(u"@@@@@ Device number == 1 @@@@@\n"));
    EXPECT_EQ(P().m_PID, sim::kProductId5);
}

TEST_F(Device, StartStepsThatFail) {
    Plug();
    fakes[6].script["After_Get_SkinAndLanguage_FromINI"] = {9};
    win::DebugCapture log;
    EXPECT_EQ(Start(), 4);
    EXPECT_TRUE(log.Contains(u"***** CProgramMgr::After_Get_SkinAndLanguage_FromINI ERROR! (PlayGain, ret = 9) *****\n"));
    EXPECT_FALSE(log.Contains(u"Device number"));
    EXPECT_EQ(P().m_VID, 0);

    // No AUDIO group in the registry.
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group"), ERROR_SUCCESS);
    log.Clear();
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"***** SetDeviceIdSubKey ERROR! (ret = 3) *****\n",
                                                         u"***** __ChangeDeviceIdSubKey ERROR! (ret = 1) *****\n"}));
}

TEST_F(Device, ChipRefusedOrUnreadable) {
    Plug(sim::kProductId5, 0x8099);
    ASSERT_EQ(Start(), 0);
    win::DebugCapture log;
    EXPECT_EQ(P().Init_Device(true), 1);
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** CProgramMgr::__Get_ChipId ERROR! *****\n"});
    EXPECT_FALSE(P().m_IsChipAccepted);
    EXPECT_TRUE(Calls().size() == 13u);  // only the start's slot-5 steps ran

    sim::FaultSpec f;
    f.kind = sim::Fault::NoAnswer;
    ASSERT_TRUE(machine.InjectFault(kVid, sim::kProductId5, f));
    log.Clear();
    EXPECT_EQ(P().Init_Device(true), 1);
    EXPECT_EQ(log.Texts().back(), u"***** CProgramMgr::__Get_ChipId ERROR! *****\n");
    EXPECT_TRUE(log.Contains(u"***** GetChipInformation ERROR! *****\n"));
}

// A manager that fails leaves those after it for the next attempt, which
// skips the chip check and the managers already brought up.
TEST_F(Device, ABringUpResumesAtTheFailedManager) {
    Plug();
    ASSERT_EQ(Start(), 0);
    fakes[7].script["Init_Device"] = {5};
    win::DebugCapture log;
    EXPECT_EQ(P().Init_Device(true), 10);
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** CProgramMgr::Init_Device (Surround) ERROR! *****\n"});
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(0, 7));
    EXPECT_FALSE(P().Is_DeviceActive());

    Calls().clear();
    const auto reportsBefore = machine.ReportCount(kVid, sim::kProductId5).reportsOut;
    EXPECT_EQ(P().Init_Device(true), 0);
    EXPECT_EQ(machine.ReportCount(kVid, sim::kProductId5).reportsOut, reportsBefore) << "no second chip read";
    EXPECT_EQ(CallsOf("Init_LoadType"), Kinds(0, 12));
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(7, 12));
    EXPECT_TRUE(P().Is_DeviceActive());

    // A failing load type stops an attempt with 2 before any bring-up.
    P().__Reset_DeviceState();
    P().m_VID = kVid;
    P().m_PID = sim::kProductId5;
    fakes[4].script["Init_LoadType"] = {1};
    Calls().clear();
    EXPECT_EQ(P().Init_Device(true), 2);
    EXPECT_TRUE(CallsOf("Init_Device").empty());
}

TEST_F(Device, TheFirstInsertionIsWrittenToTheSetupLayoutOnce) {
    Plug();
    std::ofstream(Root() / "SetupLayout.ini", std::ios::binary) << "[Application]\r\nFirstTimeInsertDevice=0\r\n";
    g_ApplicationFolderPath.SetupLayoutFullPath = win::UnmapPath(Root() / "SetupLayout.ini");
    g_ApplicationFolderPath.FirstTimeInsertDevice = u"0";
    ASSERT_EQ(Start(), 0);
    fakes[0].script["Init_Device"] = {1};
    const DWORD before = GetTickCount();
    EXPECT_EQ(P().Init_Device(true), 3);
    EXPECT_GE(GetTickCount() - before, 1400u);
    EXPECT_EQ(g_ApplicationFolderPath.FirstTimeInsertDevice, u"1");
    std::stringstream text;
    text << std::ifstream(Root() / "SetupLayout.ini").rdbuf();
    EXPECT_NE(text.str().find("FirstTimeInsertDevice=1"), std::string::npos);
    const DWORD again = GetTickCount();
    EXPECT_EQ(P().Init_Device(true), 0);
    EXPECT_LT(GetTickCount() - again, 1400u);
}

// InitTimerTimes 3: three retries two seconds apart, then the device is dropped;
// the allowance is for the whole run.
TEST_F(Device, TheRetryTimerGivesUpAfterItsAllowance) {
    Plug();
    ASSERT_EQ(Start(), 0);
    AlwaysFail(fakes[0], "Init_Device");
    ASSERT_EQ(P().Init_Device(true), 3);
    InitTimer()->Interval = 2000;
    InitTimer()->Enabled = true;
    win::DebugCapture log;
    for (int tick = 2; tick <= 4; ++tick) {
        ASSERT_TRUE(vcl::test::FireTimer(InitTimer())) << tick;
        EXPECT_TRUE(P().m_IsInitDone);
        EXPECT_TRUE(log.Contains(win::Format(u"@@@@@ IsInitTimes = %d @@@@@\n", tick)));
        EXPECT_EQ(bool(InitTimer()->Enabled), tick < 4) << tick;
    }
    EXPECT_EQ(InitTimer()->Interval(), 2000u);
    EXPECT_TRUE(log.Contains(u"***** init device ERROR! *****\n"));
    EXPECT_EQ(P().m_VID, 0);
    EXPECT_EQ(P().m_PID, 0);
    EXPECT_FALSE(P().Is_DeviceActive());
    EXPECT_TRUE(P().m_IsChipAccepted) << "kept by the drop";
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_FALSE(vcl::test::FireTimer(InitTimer()));

    // Unplugged and plugged again, still failing: the first tick gives up.
    EXPECT_EQ(Remove(sim::kProductId5), 1);
    EXPECT_EQ(Arrive(sim::kProductId5), 0);
    EXPECT_TRUE(log.Contains(u"***** First init device ERROR! Turn-On second init chance! *****\n"));
    EXPECT_TRUE(InitTimer()->Enabled);
    log.Clear();
    ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
    EXPECT_TRUE(log.Contains(u"@@@@@ IsInitTimes = 5 @@@@@\n"));
    EXPECT_TRUE(log.Contains(u"***** init device ERROR! *****\n"));
    EXPECT_FALSE(InitTimer()->Enabled);
}

// The start-up's skin step lets the window handle pending messages; a
// device change handled there would bring managers up before their pictures
// exist. It waits for the end of the start-up, or goes with a start-up that failed.
TEST_F(Device, DeviceChangesDuringTheStartUpWaitForItsEnd) {
    ASSERT_EQ(Start(), 0);
    Plug();
    P().Begin_StartUp();
    Calls().clear();
    win::DebugCapture log;
    EXPECT_EQ(Arrive(sim::kProductId5), 0);
    EXPECT_TRUE(log.Contains(u"@@@@@ Device change held until the start-up ends (VID_E1E5&PID_5105) @@@@@\n"));
    EXPECT_TRUE(CallsOf("Init_Device").empty());
    EXPECT_FALSE(P().Is_DeviceActive());
    P().End_StartUp(true);
    EXPECT_FALSE(P().Is_StartingUp());
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(0, 12));
    EXPECT_TRUE(P().Is_DeviceActive());

    // A removal waits the same way.
    P().Begin_StartUp();
    Calls().clear();
    machine.Unplug(kVid, sim::kProductId5);
    EXPECT_EQ(Remove(sim::kProductId5), 0);
    EXPECT_TRUE(CallsOf("Device_Remove").empty());
    EXPECT_TRUE(P().Is_DeviceActive());
    P().End_StartUp(true);
    EXPECT_EQ(CallsOf("Device_Remove"), Kinds(0, 12));
    EXPECT_FALSE(P().Is_DeviceActive());

    // A start-up that failed ends the program: what it held is dropped.
    Plug();
    P().Begin_StartUp();
    Calls().clear();
    EXPECT_EQ(Arrive(sim::kProductId5), 0);
    P().End_StartUp(false);
    P().End_StartUp(true);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(P().Is_DeviceActive());
}

TEST_F(Device, ARetryTickDuringTheStartUpWaitsForTheNextOne) {
    Plug();
    ASSERT_EQ(Start(), 0);
    fakes[0].script["Init_Device"] = {1};
    ASSERT_EQ(P().Init_Device(true), 3);
    InitTimer()->Enabled = true;
    P().Begin_StartUp();
    Calls().clear();
    ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(IsInitTimes, 1);
    EXPECT_TRUE(InitTimer()->Enabled);
    P().End_StartUp(true);
    ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
    EXPECT_TRUE(P().Is_DeviceActive());
    EXPECT_FALSE(InitTimer()->Enabled);
}

TEST_F(Device, AnAllowanceThatIsNotANumberAboveOneGivesOneRetry) {
    for (const char16_t* times : {u"", u"0", u"1", u"-4", u"abc"}) {
        IsInitTimes = 1;
        g_ApplicationFolderPath.InitTimerTimes = times;
        P().__Reset_DeviceState();
        P().m_VID = kVid;
        P().m_PID = sim::kProductId5;
        fakes[0].script["Init_Device"] = {1, 1};
        InitTimer()->Enabled = true;
        win::DebugCapture log;
        ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
        EXPECT_TRUE(log.Contains(u"***** init device ERROR! *****\n")) << win::ToUtf8(times);
        EXPECT_FALSE(InitTimer()->Enabled);
    }
}

TEST_F(Device, ARetryThatSucceedsStopsTheTimer) {
    Plug();
    ASSERT_EQ(Start(), 0);
    fakes[2].script["Init_Device"] = {1};
    ASSERT_EQ(P().Init_Device(true), 5);
    InitTimer()->Enabled = true;
    win::DebugCapture log;
    ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
    EXPECT_TRUE(log.Contains(u"@@@@@ Init_Device Sussess! @@@@@"));
    EXPECT_FALSE(InitTimer()->Enabled);
    EXPECT_TRUE(P().Is_DeviceActive());
    EXPECT_EQ(IsInitTimes, 1);
}

TEST_F(Device, ArrivalBringsUpAndRemovalResets) {
    ASSERT_EQ(Start(), 0);
    Plug();
    EXPECT_EQ(Arrive(sim::kProductId5), 1);
    EXPECT_TRUE(P().Is_DeviceActive());
    EXPECT_TRUE(P().m_IsInitDone);
    EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, sim::kProductId5);

    g_SettingCache.SpeakerLastOnOff = 1;
    DataModule_App->Timer_Speaker_Volume->Enabled = true;
    Calls().clear();
    machine.Unplug(kVid, sim::kProductId5);
    win::DebugCapture log;
    EXPECT_EQ(Remove(sim::kProductId5), 1);
    EXPECT_TRUE(log.Contains(u"##### Device removed (VID_E1E5&PID_5105) #####\n"));
    EXPECT_FALSE(P().Is_DeviceActive());
    EXPECT_TRUE(P().m_IsInitDone);
    EXPECT_EQ(P().m_VID, 0);
    EXPECT_FALSE(P().m_IsChipAccepted);
    EXPECT_EQ(CallsOf("Device_Remove"), Kinds(0, 12));
    EXPECT_EQ(g_SettingCache.SpeakerLastOnOff, -1);
    EXPECT_EQ(g_SettingCache.SurroundLastMotion, -2);
    EXPECT_FALSE(DataModule_App->Timer_Speaker_Volume->Enabled);
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, 0);

    // Plugged again: every manager is brought up anew.
    Plug();
    Calls().clear();
    EXPECT_EQ(Arrive(sim::kProductId5), 1);
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(0, 12));
}

// A second device of the group arriving while one is active would take over
// its identity while its chip and managers stay the first one's.
TEST_F(Device, AnArrivalWhileADeviceIsActiveIsIgnored) {
    Plug(sim::kProductId5);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(P().Init_Device(true), 0);
    Plug(sim::kProductId8);
    Calls().clear();
    EXPECT_EQ(Arrive(sim::kProductId8), 0);
    EXPECT_EQ(P().m_PID, sim::kProductId5);
    EXPECT_EQ(P().m_ChipId, sim::kDefaultChipId);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, sim::kProductId5) << "the facade keeps the active device";
}

// While the first device is only partly up (the retry timer waiting), a
// second one's arrival would take over its identity but keep its chip check,
// report shape and manager state.
TEST_F(Device, AnArrivalWhileADeviceIsPartlyUpIsIgnored) {
    Plug(sim::kProductId5);
    ASSERT_EQ(Start(), 0);
    fakes[3].script["Init_Device"] = {1};
    ASSERT_EQ(P().Init_Device(true), 6);
    InitTimer()->Enabled = true;
    Plug(sim::kProductId8, 0x8016);
    Calls().clear();
    EXPECT_EQ(Arrive(sim::kProductId8), 0);
    EXPECT_EQ(P().m_PID, sim::kProductId5);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, sim::kProductId5);
    // The retry finishes the first device.
    ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(3, 12));
    EXPECT_TRUE(P().Is_DeviceActive());
    for (int k = 3; k <= 12; ++k) {
        EXPECT_EQ(fakes[k].lastPid, sim::kProductId5) << k;
        EXPECT_EQ(fakes[k].lastChip, sim::kDefaultChipId) << k;
        EXPECT_EQ(fakes[k].lastFormat.OutputLength, 5) << k;
    }
}

// A device given up on keeps its chip check and manager flags; a device that
// arrives after it is checked and brought up as its own.
TEST_F(Device, ADeviceArrivingAfterADropIsBroughtUpAnew) {
    Plug(sim::kProductId5);
    ASSERT_EQ(Start(), 0);
    fakes[5].script["Init_Device"] = {1, 1};  // the attempt and its one retry
    ASSERT_EQ(P().Init_Device(true), 8);
    g_ApplicationFolderPath.InitTimerTimes = u"1";
    InitTimer()->Enabled = true;
    ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
    ASSERT_EQ(P().m_VID, 0) << "dropped";
    ASSERT_TRUE(P().m_IsChipAccepted);

    Plug(sim::kProductId8, 0x8016);
    Calls().clear();
    EXPECT_EQ(Arrive(sim::kProductId8), 1);
    EXPECT_EQ(P().m_ChipId, 0x8016);
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(0, 12));
    for (const FakeMgr& m : fakes) {
        EXPECT_EQ(m.lastPid, sim::kProductId8);
        EXPECT_EQ(m.lastChip, 0x8016);
        EXPECT_EQ(m.lastFormat.OutputLength, 8);
    }
}

// A second listed device that is plugged in is taken when the current one
// goes; it would stay unused until it was plugged in again.
TEST_F(Device, WhenTheCurrentDeviceGoesAnotherPresentOneIsTaken) {
    Plug(sim::kProductId5);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(P().Init_Device(true), 0);
    Plug(sim::kProductId8, 0x8016);
    ASSERT_EQ(Arrive(sim::kProductId8), 0);
    Calls().clear();
    machine.Unplug(kVid, sim::kProductId5);
    win::DebugCapture log;
    EXPECT_EQ(Remove(sim::kProductId5), 1);
    EXPECT_TRUE(log.Contains(u"##### Device removed (VID_E1E5&PID_5105) #####\n"));
    EXPECT_TRUE(log.Contains(u"##### Device ready (VID_E1E5&PID_5108) #####\n"));
    EXPECT_TRUE(P().Is_DeviceActive());
    EXPECT_EQ(P().m_PID, sim::kProductId8);
    EXPECT_EQ(P().m_ChipId, 0x8016);
    EXPECT_EQ(CallsOf("Device_Remove"), Kinds(0, 12));
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(0, 12));
    EXPECT_EQ(fakes[12].lastFormat.OutputLength, 8);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, sim::kProductId8) << "the facade follows";

    // A next device that fails to come up gets the retry timer.
    Plug(sim::kProductId4);
    fakes[2].script["Init_Device"] = {1};
    machine.Unplug(kVid, sim::kProductId8);
    EXPECT_EQ(Remove(sim::kProductId8), 1);
    EXPECT_EQ(P().m_PID, sim::kProductId4);
    EXPECT_FALSE(P().Is_DeviceActive());
    EXPECT_TRUE(InitTimer()->Enabled);
    ASSERT_TRUE(vcl::test::FireTimer(InitTimer()));
    EXPECT_TRUE(P().Is_DeviceActive());

    // The last one going leaves no device.
    machine.Unplug(kVid, sim::kProductId4);
    EXPECT_EQ(Remove(sim::kProductId4), 1);
    EXPECT_EQ(P().m_PID, 0);
    EXPECT_FALSE(P().Is_DeviceActive());
    EXPECT_FALSE(InitTimer()->Enabled);
}

// Another device of the group going away leaves the current one active.
TEST_F(Device, TheRemovalOfAnotherDeviceLeavesTheCurrentOne) {
    Plug(sim::kProductId5);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(P().Init_Device(true), 0);
    Calls().clear();
    EXPECT_EQ(Remove(sim::kProductId8), 0);
    EXPECT_TRUE(P().Is_DeviceActive());
    EXPECT_EQ(P().m_PID, sim::kProductId5);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, sim::kProductId5);
    // A device outside the group never reaches the application.
    EXPECT_EQ(USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(0x1234, 0x5678, nullptr, kDeviceChange,
                                                         DBT_DEVICEREMOVECOMPLETE, 0),
              0);
    EXPECT_TRUE(P().Is_DeviceActive());
}

TEST_F(Device, RemovalWhileTheRetryTimerWaitsStopsIt) {
    Plug();
    ASSERT_EQ(Start(), 0);
    AlwaysFail(fakes[1], "Init_Device");
    EXPECT_EQ(Arrive(sim::kProductId5), 0);
    ASSERT_TRUE(InitTimer()->Enabled);
    EXPECT_EQ(P().m_PID, sim::kProductId5);
    EXPECT_EQ(Remove(sim::kProductId5), 1);
    EXPECT_FALSE(InitTimer()->Enabled);
    EXPECT_EQ(P().m_PID, 0);
}

// Another process sends the 20-byte close record: the main window closes on
// the user-interface thread while the pipe's reader waits for it.
TEST_F(Device, TheCloseRecordOnTheControlPipeClosesTheMainWindow) {
    ASSERT_EQ(Start(), 0);
    std::atomic<int> closes{0};
    std::thread::id closedOn;
    form->OnClose = [&](TObject*, TCloseAction&) {
        closedOn = std::this_thread::get_id();
        ++closes;
    };
    win::DebugCapture log;
    auto send = [](DWORD command) {
        BYTE record[20] = {};
        std::memcpy(record, &command, 4);
        NAMEDPIPE_MGR::CNamedPipeClientMgr client;
        return client.SendPipeCommand(NAMEDPIPE_MGR::IPC_PIPE_NAME, record, sizeof record, 3);
    };
    std::atomic<int> other{-1}, close{-1};
    std::thread sender([&] {
        other = send(0x80001001u);
        close = send(NAMEDPIPE_MGR::IPC_CMD_CLOSE_APP);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (closes == 0 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(close, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(closedOn, std::this_thread::get_id());
    int lines = 0;
    for (const auto& t : log.Texts()) lines += t == u"\n@@@@@ Application Close Message by NamedPipe @@@@@\n";
    EXPECT_EQ(lines, 1);
    TCloseAction action = caHide;
    P().On_FormClose(form, action);  // the window's close handling stops the server
}

// The installer and the uninstaller each send a close record: the second one's
// reader can get to it after the first close has freed the main window.
TEST_F(Device, ACloseRecordReadAfterTheMainWindowWentLeavesItAlone) {
    ASSERT_EQ(Start(), 0);
    TCloseAction action = caHide;
    P().On_FormClose(form, action);
    // As at exit: the form is freed while the coordinator still names it. A
    // window made next is likely to take its memory.
    delete form;
    form = nullptr;
    std::atomic<int> closes{0};
    auto* other = new TForm(Application);
    other->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    BYTE record[20] = {};
    const DWORD command = NAMEDPIPE_MGR::IPC_CMD_CLOSE_APP;
    std::memcpy(record, &command, sizeof command);
    std::atomic<int> result{0};
    std::thread reader([&] { result = __On_Program_NamedPipeMessage(record); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (result == 0 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    reader.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(closes, 0) << "a window that came after it is not the main window";
    P().m_MainForm = nullptr;
    delete other;
}

}  // namespace
