// The microphone manager: its sections, the load types at device bring-up,
// the volume poll, the switch, removal and close, against the simulated
// endpoint.
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/slider.h"
#include "tests/app/features/microphone/mic_fixture.h"

using namespace mic_test;

namespace {

class MicTest : public FeatureTest {};

TEST_F(MicTest, AFreshManagerHoldsNoDeviceAndTheTypeTwoLayout) {
    EXPECT_EQ(mgr.m_UIType, 2);
    EXPECT_EQ(mgr.m_MainForm, nullptr);
    EXPECT_EQ(mgr.m_VID, 0);
    EXPECT_EQ(mgr.m_PID, 0);
    EXPECT_TRUE(mgr.m_ControlList.empty());
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
    EXPECT_EQ(mgr.Init_UI(), 0);
    EXPECT_EQ(mgr.After_Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.After_Get_SkinAndLanguage_FromINI(), 0);
}

TEST_F(MicTest, MissingSectionsGiveTheDefaults) {
    LoadConfig("", "");
    const auto& c = mgr.m_Config;
    const std::vector<std::pair<int, int>> fields = {
        {c.MIC_VisibleType, 1},   {c.MIC_LoadType, 0},        {c.MIC_SaveType, 0},    {c.MIC_SyncSystemVolume, 0},
        {c.MIC_DefaultOnOff, 1},  {c.MIC_DefaultVolume, 50},  {c.MIC_Parts, 100},     {c.MIC_ThumbMinPos, 105},
        {c.MIC_ThumbMaxPos, 220}, {c.MIC_BarShapePos, 105},   {c.MIC_BarDirection, 0}, {c.MIC_UseValueMap, 0},
        {c.MIC_NonValueMapType, 1}, {mgr.m_Setting.OnOff, 1}, {mgr.m_Setting.Volume, 50},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    EXPECT_TRUE(c.ValueMaps.empty());
}

TEST_F(MicTest, NumbersReadAsTheRunTimeConvertsThem) {
    struct Case {
        const char* text;
        int parts;
    } const cases[] = {{" 80", 80}, {"80 steps", 80}, {"abc", 0}, {"-3", -3}, {"", 100}, {"+7", 7}};
    for (const Case& k : cases) {
        LoadConfig(std::string("MIC_Parts=") + k.text + "\r\n");
        EXPECT_EQ(mgr.m_Config.MIC_Parts, k.parts) << k.text;
    }
}

TEST_F(MicTest, ValueMapTextsGiveTwoNumbersAndEmptyPiecesGiveOne) {
    LoadConfig("MIC_UseValueMap=1\r\n", Settings() +
                                            "[MIC_ValueMap]\r\nVID_0001&PID_0001=10, 20\r\nVID_0001&PID_0002= 7,x\r\n"
                                            "VID_0001&PID_0003=5,\r\nVID_0001&PID_0004=,\r\n");
    const int expect[4][2] = {{10, 20}, {7, 0}, {5, 1}, {1, 1}};
    ASSERT_EQ(mgr.m_Config.ValueMaps.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mgr.m_Config.ValueMaps[i]->Value1, expect[i][0]) << i;
        EXPECT_EQ(mgr.m_Config.ValueMaps[i]->Value2, expect[i][1]) << i;
    }
    // A second read (another settings file loaded) replaces the entries.
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_Config.ValueMaps.size(), 4u);
}

TEST_F(MicTest, AMalformedValueMapTextFailsTheReadAndKeepsTheEntriesBeforeIt) {
    for (const char* bad : {"3", "1,2,3"}) {
        SCOPED_TRACE(bad);
        WriteConfig(Config("MIC_UseValueMap=1\r\nMIC_Parts=30\r\n") + Settings(0, 90) +
                    "[MIC_ValueMap]\r\nVID_0001&PID_0001=1,2\r\nVID_0001&PID_0002=" + bad + "\r\n");
        mgr.m_Setting = {};
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
        EXPECT_TRUE(log.Contains(u"***** MIC_Parse_ValueMap ERROR! *****\n"));
        EXPECT_EQ(mgr.m_Config.MIC_Parts, 30);
        ASSERT_EQ(mgr.m_Config.ValueMaps.size(), 1u);
        EXPECT_EQ(mgr.m_Config.ValueMaps[0]->Value2, 2);
        EXPECT_EQ(mgr.m_Setting.Volume, 0);  // the setting section is not read
    }
}

TEST_F(MicTest, AValueMapThatIsNotUsedIsNotRead) {
    LoadConfig("MIC_UseValueMap=0\r\n", Settings() + "[MIC_ValueMap]\r\nVID_0001&PID_0001=1,2,3\r\n");
    EXPECT_TRUE(mgr.m_Config.ValueMaps.empty());
    LoadConfig("MIC_UseValueMap=1\r\n");  // no section: no entry, no error
    EXPECT_TRUE(mgr.m_Config.ValueMaps.empty());
}

// What each load type reads, sends and keeps, with the endpoint readable or
// not. The endpoint starts muted at 30, the file remembers on at 70, the
// defaults are off at 40.
TEST_F(MicTest, LoadTypesChooseTheStartValuesAndWhatIsSent) {
    struct Case {
        int loadType;
        bool readable;
        int loadResult;
        int onOff, volume;  // afterwards
        bool muted;         // the endpoint afterwards
        std::uint32_t step;
    } const cases[] = {
        {0, true, 0, 0, 30, true, 30},    // both from the device, nothing sent
        {1, true, 0, 0, 40, true, 40},    // mute from the device, the default volume sent
        {2, true, 0, 0, 40, true, 40},    // both defaults, both sent
        {3, true, 0, 1, 70, false, 70},   // the remembered values, both sent
        {0, false, 1, 1, 70, true, 30},   // the mute read fails first: nothing changes
        {1, false, 1, 1, 70, true, 30},
        {2, false, 0, 0, 40, true, 30},   // the device is not asked; the sends fail later
        {3, false, 0, 1, 70, true, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "load type " << k.loadType << (k.readable ? "" : ", unreadable"));
        Ready(2, "MIC_LoadType=" + std::to_string(k.loadType) +
                     "\r\nMIC_DefaultOnOff=0\r\nMIC_DefaultVolume=40\r\nMIC_SaveType=1\r\n",
              Settings(1, 70));
        SetMic(30, true, kP, k.readable);
        g_ProgramMgr.m_VID = kV;
        g_ProgramMgr.m_PID = kP;
        const std::string fileBefore = ConfigOnDisk();
        EXPECT_EQ(mgr.Init_LoadType(), k.loadResult);
        EXPECT_EQ(mgr.m_Setting.OnOff, k.onOff);
        EXPECT_EQ(mgr.m_Setting.Volume, k.volume);
        if (k.loadResult == 0) {
            const int initResult = mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat);
            EXPECT_EQ(initResult, k.readable || k.loadType == 0 ? 0 : 1);
        }
        EXPECT_EQ(Endpoint().mic.muted, k.muted);
        EXPECT_EQ(Endpoint().mic.step, k.step);
        EXPECT_EQ(ConfigOnDisk(), fileBefore);  // a bring-up saves nothing
        Restart();
    }
}

TEST_F(MicTest, ReadFailuresAndUnknownLoadTypesLogTheirLines) {
    LoadConfig("");
    SetMic(30, true, kP, false);
    g_ProgramMgr.m_VID = kV;
    g_ProgramMgr.m_PID = kP;
    struct Case {
        int loadType;
        int result;
        const char16_t* line;
    } const cases[] = {
        {0, 1, u"***** Mic_Get_Mute ERROR! (ret = -1) *****\n"},
        {4, 3, u"***** MIC_LoadType ERROR! *****\n"},
        {-1, 3, u"***** MIC_LoadType ERROR! *****\n"},
    };
    for (const Case& k : cases) {
        mgr.m_Config.MIC_LoadType = k.loadType;
        mgr.m_Setting = {1, 60};
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_LoadType(), k.result) << k.loadType;
        EXPECT_TRUE(log.Contains(k.line)) << k.loadType;
        EXPECT_EQ(mgr.m_Setting.OnOff, 1);
        EXPECT_EQ(mgr.m_Setting.Volume, 60);
    }
    // The panel off: the device is not asked, whatever the load type.
    mgr.m_Config.MIC_VisibleType = 0;
    EXPECT_EQ(mgr.Init_LoadType(), 0);
}

// The load type runs before Init_Device stores the identity: its reads must
// reach the device being brought up, not whichever microphone comes first.
TEST_F(MicTest, TheLoadTypeReadsTheDeviceBeingBroughtUp) {
    ASSERT_TRUE(machine.Plug(kV, kOther));
    Ready(2, "MIC_LoadType=0\r\n");
    SetMic(20, true, kP);
    SetMic(80, false, kOther);
    ASSERT_EQ(BringUp(kOther), 0);
    EXPECT_EQ(mgr.m_Setting.Volume, 80);
    EXPECT_EQ(mgr.m_Setting.OnOff, 1);
    EXPECT_EQ(mgr.m_PID, kOther);
}

// Closing after a removal: there is no microphone of ours to unmute, and
// the first microphone of the system must keep its mute.
TEST_F(MicTest, TheCloseAfterARemovalLeavesOtherMicrophonesAlone) {
    ASSERT_TRUE(machine.Plug(kV, kOther));
    Ready(1, "MIC_LoadType=3\r\n", Settings(0, 50));
    ASSERT_EQ(BringUp(kOther), 0);
    EXPECT_TRUE(Endpoint(kOther).mic.muted);
    SetMic(20, true, kP);
    g_ProgramMgr.Device_Remove();
    EXPECT_EQ(mgr.m_PID, 0);
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
    TCloseAction action = caFree;
    win::DebugCapture log;
    mgr.On_FormClose(nullptr, action);
    EXPECT_TRUE(Endpoint(kP).mic.muted);
    EXPECT_TRUE(Endpoint(kOther).mic.muted);
    EXPECT_FALSE(log.Contains(u"***** SetMicMute ERROR! (ret = -1) *****\n"));  // no call was made
}

TEST_F(MicTest, TheCloseUnmutesTheDeviceAndClosesTheMeter) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(0, 50));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_NE(mgr.m_hWaveIn, nullptr);
    EXPECT_TRUE(Endpoint().mic.muted);
    const std::string fileBefore = ConfigOnDisk();
    TCloseAction action = caFree;
    mgr.On_FormClose(nullptr, action);
    EXPECT_FALSE(Endpoint().mic.muted);
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
    EXPECT_EQ(ConfigOnDisk(), fileBefore);
    // A failed unmute keeps the meter open.
    Restart();
    Ready(1, "MIC_LoadType=3\r\n", Settings(0, 50));
    ASSERT_EQ(BringUp(), 0);
    SetMic(50, true, kP, false);
    win::DebugCapture log;
    mgr.On_FormClose(nullptr, action);
    EXPECT_TRUE(log.Contains(u"***** SetMicMute ERROR! (ret = -1) *****\n"));
    EXPECT_NE(mgr.m_hWaveIn, nullptr);
}

// The panel off: no bring-up work, but the close still unmutes this device.
TEST_F(MicTest, WithThePanelOffTheBringUpDoesNothingButTheCloseStillUnmutes) {
    Ready(1, "MIC_VisibleType=0\r\nMIC_LoadType=3\r\nMIC_SyncSystemVolume=1\r\n", Settings(1, 50));
    SetMic(30, true);
    const int thumbTop = thumb->Top;
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
    EXPECT_EQ(thumb->Top, thumbTop);
    EXPECT_EQ(Endpoint().mic.step, 30u);
    EXPECT_FALSE(PollTimerOn());
    TCloseAction action = caFree;
    mgr.On_FormClose(nullptr, action);
    EXPECT_FALSE(Endpoint().mic.muted);
}

TEST_F(MicTest, TheBringUpShowsTheStateAndStartsThePollWhenAskedFor) {
    struct Case {
        const char* keys;
        bool poll;
    } const cases[] = {
        {"MIC_SyncSystemVolume=1\r\n", true},
        {"MIC_SyncSystemVolume=2\r\n", false},
        {"MIC_SyncSystemVolume=0\r\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        Ready(2, std::string("MIC_LoadType=3\r\n") + k.keys, Settings(1, 50));
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(PollTimerOn(), k.poll);
        EXPECT_EQ(Shown(onOff), kOnWidth);
        EXPECT_EQ(thumb->Left, Step_To_ThumbPos({105, 220, SliderParts(100)}, 50));
        EXPECT_EQ(shape->Width, thumb->Left - shape->Left + 10);
        EXPECT_EQ(volumeLabel->Caption(), u"50");
        EXPECT_EQ(mgr.m_MeterMaxWidth, 187);  // the skin's width of the shape, on both layouts
        Restart();
    }
}

// The bring-up shows the volume the microphone starts with, on both layouts:
// the endpoint's when it is read from there (the poll would leave a design
// value within 1 of it), and a stored one held to the slider's steps.
TEST_F(MicTest, TheBringUpShowsTheVolumeItStartsWith) {
    struct Case {
        int loadType;
        int stored;    // MIC_LastVolume
        int endpoint;  // the endpoint's volume before the bring-up
        int shown;
    } const cases[] = {
        {0, 50, 100, 100}, {0, 50, 37, 37}, {0, 50, 0, 0},   // read from the endpoint
        {3, 250, 20, 100}, {3, -7, 20, 0}, {3, 64, 20, 64},  // stored, held to 0 to MIC_Parts
        {1, 50, 20, 60},                                      // the default
    };
    for (int uiType : {2, 1}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "layout " << uiType << ", load type " << k.loadType << ", stored "
                                            << k.stored << ", endpoint " << k.endpoint);
            // Layout 1's slider stands upright, as it ships.
            const std::string axis = uiType == 1 ? "MIC_BarDirection=1\r\nMIC_ThumbMinPos=99\r\nMIC_ThumbMaxPos=246\r\n"
                                                 : "";
            Ready(uiType, "MIC_LoadType=" + std::to_string(k.loadType) + "\r\nMIC_DefaultVolume=60\r\n" + axis,
                  Settings(1, k.stored));
            SetMic(k.endpoint, false);
            ASSERT_EQ(BringUp(), 0);
            EXPECT_EQ(mgr.m_Setting.Volume, k.shown);
            EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%d", k.shown));
            if (uiType == 1) {
                EXPECT_EQ(thumb->Top, Step_To_ThumbPos_Reverse({246, 99, SliderParts(100)}, k.shown));
            } else {
                EXPECT_EQ(thumb->Left, Step_To_ThumbPos({105, 220, SliderParts(100)}, k.shown));
                EXPECT_EQ(shape->Width, thumb->Left - shape->Left + 10);
            }
            // What is sent is what is shown; the endpoint's own value is not sent back.
            EXPECT_EQ(Endpoint().mic.step, std::uint32_t(k.loadType == 0 ? k.endpoint : k.shown));
            // The poll then has nothing to correct.
            ASSERT_EQ(mgr.Refresh_MicVolume(), 0);
            EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%d", k.shown));
            TCloseAction action = caFree;
            mgr.On_FormClose(nullptr, action);
            Restart();
        }
    }
}

TEST_F(MicTest, FailedSendsAtBringUpGiveTheirCodes) {
    Ready(2, "MIC_LoadType=2\r\nMIC_SyncSystemVolume=1\r\n");
    SetMic(30, true, kP, false);
    win::DebugCapture log;
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 1);
    EXPECT_TRUE(log.Contains(u"***** Mic_Set_Volume ERROR! (ret = -1) *****\n"));
    EXPECT_FALSE(PollTimerOn());
}

// The poll follows volume changes of 2 or more only; nothing is sent or saved.
TEST_F(MicTest, ThePollMovesTheSliderFromADifferenceOfTwo) {
    Ready(2, "MIC_LoadType=3\r\nMIC_SaveType=1\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    const std::string fileBefore = ConfigOnDisk();
    struct Step {
        int device, shown;
    } const steps[] = {{51, 50}, {49, 50}, {52, 52}, {51, 52}, {50, 50}, {100, 100}, {0, 0}};
    for (const Step& s : steps) {
        SetMic(s.device, false);
        EXPECT_EQ(mgr.Refresh_MicVolume(), 0);
        EXPECT_EQ(mgr.m_Setting.Volume, s.shown) << s.device;
        EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%i", s.shown)) << s.device;
        EXPECT_EQ(thumb->Left, Step_To_ThumbPos({105, 220, SliderParts(100)}, s.shown)) << s.device;
        EXPECT_EQ(Endpoint().mic.step, std::uint32_t(s.device));
    }
    EXPECT_EQ(ConfigOnDisk(), fileBefore);
}

// The type-1 caption says what the picture shows, both ways.
TEST_F(MicTest, ThePollShowsAMuteMadeElsewhereAndSavesItOnce) {
    Ready(1, "MIC_LoadType=3\r\nMIC_SaveType=1\r\n", Settings(1, 50));
    LoadLanguage("English", "Text_Mic_Mute=1,1,Muted\r\nText_Mic_UnMute=1,1,Live\r\n");
    mgr.Select_Language_UI();
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(muteLabel->Caption(), u"Live");
    SetMic(50, true);
    EXPECT_EQ(mgr.Refresh_MicMute(), 0);
    EXPECT_EQ(mgr.m_Setting.OnOff, 0);
    EXPECT_EQ(Shown(onOff), kOffWidth);
    EXPECT_NE(ConfigOnDisk().find("MIC_LastOnOff=0"), std::string::npos);
    EXPECT_EQ(muteLabel->Caption(), u"Muted");
    EXPECT_TRUE(shape->Visible());  // the meter keeps running
    SetMic(50, false);
    EXPECT_EQ(mgr.Refresh_MicMute(), 0);
    EXPECT_EQ(muteLabel->Caption(), u"Live");
    SetMic(50, true);
    EXPECT_EQ(mgr.Refresh_MicMute(), 0);
    WriteText(m_Config, "changed elsewhere");
    EXPECT_EQ(mgr.Refresh_MicMute(), 0);
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");
}

TEST_F(MicTest, FailedPollReadsChangeNothing) {
    Ready(2, "MIC_LoadType=3\r\nMIC_SaveType=1\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    SetMic(10, true, kP, false);
    const std::string fileBefore = ConfigOnDisk();
    win::DebugCapture log;
    EXPECT_EQ(mgr.Refresh_MicMute(), 1);
    EXPECT_EQ(mgr.Refresh_MicVolume(), 1);
    EXPECT_TRUE(log.Contains(u"***** Mic_Get_Mute ERROR! (ret = -1) *****\n"));
    EXPECT_TRUE(log.Contains(u"***** Mic_Get_Volume ERROR! (ret = -1) *****\n"));
    EXPECT_EQ(mgr.m_Setting.OnOff, 1);
    EXPECT_EQ(mgr.m_Setting.Volume, 50);
    EXPECT_EQ(Shown(onOff), kOnWidth);
    EXPECT_EQ(ConfigOnDisk(), fileBefore);
}

// Without a device the poll and the switch reach no endpoint at all.
TEST_F(MicTest, WithoutADeviceNoEndpointIsTouched) {
    Ready(2, "MIC_LoadType=3\r\n", Settings(1, 50));
    SetMic(20, true);
    EXPECT_EQ(mgr.Refresh_MicMute(), 1);
    EXPECT_EQ(mgr.Refresh_MicVolume(), 1);
    EXPECT_EQ(mgr.Set_MicOnOff(true), 1);
    EXPECT_TRUE(Endpoint().mic.muted);
    EXPECT_EQ(Endpoint().mic.step, 20u);
    EXPECT_EQ(mgr.m_Setting.OnOff, 1);
}

// Which save types write the on/off state when the switch changes it.
TEST_F(MicTest, TheSwitchSavesOnlyWithSaveTypeOne) {
    for (int saveType : {0, 1, 2}) {
        SCOPED_TRACE(saveType);
        Ready(2, "MIC_LoadType=3\r\nMIC_SaveType=" + std::to_string(saveType) + "\r\n", Settings(1, 50));
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(mgr.Set_MicOnOff(false), 0);
        EXPECT_TRUE(Endpoint().mic.muted);
        EXPECT_EQ(Shown(onOff), kOffWidth);
        const bool saved = ConfigOnDisk().find("MIC_LastOnOff=0") != std::string::npos;
        EXPECT_EQ(saved, saveType == 1);
        Restart();
    }
}

// A save that did not reach the file is tried again at the next change seen.
TEST_F(MicTest, AnOnOffValueThatCouldNotBeSavedIsSavedLater) {
    Ready(2, "MIC_LoadType=3\r\nMIC_SaveType=1\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    std::filesystem::remove(m_Config);
    std::filesystem::create_directory(m_Config);  // the file cannot be written
    EXPECT_EQ(mgr.Set_MicOnOff(false), 0);
    EXPECT_TRUE(Endpoint().mic.muted);
    std::filesystem::remove(m_Config);
    WriteText(m_Config, "");
    EXPECT_EQ(mgr.Refresh_MicMute(), 0);  // the poll sees the same state
    EXPECT_NE(ConfigOnDisk().find("MIC_LastOnOff=0"), std::string::npos);
}

// A mute the endpoint refuses changes nothing: the state, the switch, the
// text, the meter and the file keep showing what the device does.
// The press hides the type-1 meter for the change to come; a change the
// endpoint refuses must bring it back, or it stays hidden for good.
TEST_F(MicTest, ARefusedMuteChangesNothing) {
    Ready(1, "MIC_LoadType=3\r\nMIC_SaveType=1\r\n", Settings(1, 50));
    LoadLanguage("English", "Text_Mic_Mute=1,1,Muted\r\nText_Mic_UnMute=1,1,Live\r\n");
    mgr.Select_Language_UI();
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(muteLabel->Caption(), u"Live");
    ASSERT_TRUE(shape->Visible());
    SetMic(50, false, kP, false);
    const std::string fileBefore = ConfigOnDisk();
    for (TControl* c : std::initializer_list<TControl*>{onOff, muteLabel}) {
        SCOPED_TRACE(win::ToUtf8(c->Name()));
        win::DebugCapture log;
        mgr.On_MouseDown(c, mbLeft, {}, 2, 2, 2);
        EXPECT_FALSE(shape->Visible());
        mgr.On_MouseUp(c, mbLeft, {}, 2, 2, 2);
        EXPECT_TRUE(log.Contains(u"***** Mic_Set_Mute ERROR! (ret = -1) *****\n"));
        EXPECT_EQ(mgr.m_Setting.OnOff, 1);
        EXPECT_EQ(Shown(onOff), kOnWidth);
        EXPECT_EQ(muteLabel->Caption(), u"Live");
        EXPECT_TRUE(shape->Visible());
        EXPECT_EQ(ConfigOnDisk(), fileBefore);
    }
    // The endpoint back: the next click asks for the same change again.
    SetMic(50, false, kP, true);
    mgr.On_MouseDown(onOff, mbLeft, {}, 2, 2, 2);
    mgr.On_MouseUp(onOff, mbLeft, {}, 2, 2, 2);
    EXPECT_TRUE(Endpoint().mic.muted);
    EXPECT_EQ(muteLabel->Caption(), u"Muted");
    EXPECT_FALSE(shape->Visible());
    // A refused unmute leaves the muted meter hidden.
    SetMic(50, true, kP, false);
    mgr.On_MouseDown(onOff, mbLeft, {}, 2, 2, 2);
    mgr.On_MouseUp(onOff, mbLeft, {}, 2, 2, 2);
    EXPECT_EQ(mgr.m_Setting.OnOff, 0);
    EXPECT_FALSE(shape->Visible());
}

}  // namespace
