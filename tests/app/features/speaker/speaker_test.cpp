// The speaker manager: its sections, the load types at device bring-up, the
// volume poll, the switch, the thumb drag and the saving of the on/off state,
// against the simulated endpoint.
#include <string>
#include <vector>

#include "app/core/slider.h"
#include "tests/app/features/speaker/speaker_fixture.h"

using namespace speaker_test;
using SPEAKER_MGR::CSpeakerMgr;

namespace {

std::string SpeakerConfig(const std::string& keys) { return "[Speaker_Config]\r\n" + keys; }

// Left of the thumb at a volume with the default slider (100..220, 100 steps).
int ThumbAt(int volume) { return Step_To_ThumbPos({100, 220, SliderParts(100)}, volume); }

class SpeakerTest : public FeatureTest {
protected:
    CSpeakerMgr& mgr = g_SpeakerMgr;

    void Ready(const std::string& keys, const std::string& settings = SettingSections()) {
        MakeForm();
        MakeDataModule();
        LoadStateSkin();
        LoadConfig(SpeakerConfig(keys), settings);
    }
    void ExpectSlider(int volume) {
        EXPECT_EQ(thumb->Left, ThumbAt(volume));
        EXPECT_EQ(barShape->Width, ThumbAt(volume) - barShape->Left + 10);
        EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%i", volume));
    }
    bool PollTimerOn() const { return DataModule_App->Timer_Speaker_Volume->Enabled; }
};

TEST_F(SpeakerTest, MissingSectionsGiveTheDefaults) {
    LoadConfig("", "");
    const auto& c = mgr.m_Config;
    const std::vector<std::pair<int, int>> fields = {
        {c.VisibleType, 1}, {c.LoadType, 0},      {c.SaveType, 0},      {c.SyncSystemVolume, 0},
        {c.DefaultOnOff, 1}, {c.DefaultVolume, 50}, {c.Parts, 100},       {c.ThumbMinPos, 100},
        {c.ThumbMaxPos, 220}, {c.BarShapePos, 105}, {c.UseValueMap, 0},   {c.NonValueMapType, 1},
        {mgr.m_Setting.LastOnOff, 1}, {mgr.m_Setting.LastVolume, 50},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    EXPECT_TRUE(c.ValueMaps.empty());
}

TEST_F(SpeakerTest, KeysReadAsTheRunTimeConvertsThem) {
    LoadConfig(SpeakerConfig("Speaker_VisibleType=\r\nSpeaker_LoadType= 12abc\r\nSpeaker_SaveType=abc\r\n"
                             "Speaker_DefualtOnOff=-3\r\nSpeaker_DefaultVolume=+40\r\nSpeaker_DefaultOnOff=7\r\n"),
               SettingSections(0, 140));
    EXPECT_EQ(mgr.m_Config.VisibleType, 1);   // empty: the default
    EXPECT_EQ(mgr.m_Config.LoadType, 12);     // leading digits after white space
    EXPECT_EQ(mgr.m_Config.SaveType, 0);      // no digits
    EXPECT_EQ(mgr.m_Config.DefaultOnOff, -3);  // the key keeps its old spelling
    EXPECT_EQ(mgr.m_Config.DefaultVolume, 40);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
    EXPECT_EQ(mgr.m_Setting.LastVolume, 100);  // held to the slider's steps
}

TEST_F(SpeakerTest, ValueMapEntriesParseTwoNumbersWithEmptyPiecesAsOne) {
    LoadConfig(SpeakerConfig("Speaker_UseValueMap=1\r\n") +
               "[Speaker_ValueMap]\r\nVID_0002&PID_0001=3,\r\nVID_0001&PID_0001=,\r\nVID_0003&PID_0001= 7,-2\r\n");
    ASSERT_EQ(mgr.m_Config.ValueMaps.size(), 3u);
    const int expect[3][2] = {{1, 1}, {3, 1}, {7, -2}};  // in key order
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mgr.m_Config.ValueMaps[i]->Value1, expect[i][0]) << i;
        EXPECT_EQ(mgr.m_Config.ValueMaps[i]->Value2, expect[i][1]) << i;
    }
    // Reading again replaces the entries.
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_Config.ValueMaps.size(), 3u);
}

TEST_F(SpeakerTest, AMalformedValueMapEntryStopsTheReadingBeforeTheSettings) {
    for (const char* bad : {"5", "1,2,3"}) {
        SCOPED_TRACE(bad);
        WriteText(m_Config, SpeakerConfig("Speaker_UseValueMap=1\r\nSpeaker_Parts=30\r\n") +
                                "[Speaker_ValueMap]\r\nVID_0001&PID_0001=1,2\r\nVID_0002&PID_0002=" + bad +
                                "\r\nVID_0003&PID_0003=1,2\r\n" + SettingSections(0, 90));
        ASSERT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 0);
        mgr.m_Setting = {};
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
        EXPECT_TRUE(log.Contains(u"***** Speaker_Parse_ValueMap ERROR! *****\n"));
        EXPECT_EQ(mgr.m_Config.Parts, 30);           // keys before the map stay read
        EXPECT_EQ(mgr.m_Config.ValueMaps.size(), 1u);  // entries before the bad one stay
        EXPECT_EQ(mgr.m_Setting.LastVolume, 0);        // the setting section is not read
        // The place the start's message names: the refused entry.
        const REGINI_MGR::_READ_PLACE& place = REGINI_MGR::Last_ReadPlace();
        EXPECT_EQ(place.File, U(m_Config));
        EXPECT_EQ(place.Section, u"Speaker_ValueMap");
        EXPECT_EQ(place.Key, u"VID_0002&PID_0002");
    }
}

TEST_F(SpeakerTest, AValueMapWithoutItsSectionReadsNoEntries) {
    LoadConfig(SpeakerConfig("Speaker_UseValueMap=1\r\n"));
    EXPECT_TRUE(mgr.m_Config.ValueMaps.empty());
}

// What each load type reads, sends and keeps. The endpoint starts muted at
// 30, the file remembers sound on at 70, the defaults are muted at 40.
struct LoadCase {
    int loadType;
    int onOff, volume;      // current values afterwards
    bool muted;             // the endpoint afterwards
    std::uint32_t step;
};

TEST_F(SpeakerTest, LoadTypesChooseTheStartValuesAndWhatIsSent) {
    const LoadCase cases[] = {
        {0, 0, 30, true, 30},   // both from the device, nothing written
        {1, 0, 40, true, 40},   // mute from the device, the default volume written
        {2, 0, 40, true, 40},   // both defaults, both written
        {3, 1, 70, false, 70},  // the remembered values, both written
    };
    for (const LoadCase& k : cases) {
        SCOPED_TRACE(k.loadType);
        Ready("Speaker_LoadType=" + std::to_string(k.loadType) +
              "\r\nSpeaker_DefualtOnOff=0\r\nSpeaker_DefaultVolume=40\r\nSpeaker_SaveType=1\r\n");
        SetSpeaker(30, true);
        const std::string fileBefore = ConfigOnDisk();
        EXPECT_EQ(BringUp(), 0);
        EXPECT_EQ(mgr.m_Setting.LastOnOff, k.onOff);
        EXPECT_EQ(mgr.m_Setting.LastVolume, k.volume);
        EXPECT_EQ(Endpoint().speaker.muted, k.muted);
        EXPECT_EQ(Endpoint().speaker.step, k.step);
        EXPECT_EQ(Shown(speakerSwitch), k.onOff ? kSpeakerOnWidth : kSpeakerOffWidth);
        ExpectSlider(k.volume);
        EXPECT_EQ(ConfigOnDisk(), fileBefore);  // a bring-up saves nothing
        Restart();
    }
}

TEST_F(SpeakerTest, AnUnknownLoadTypeFailsTheBringUpBeforeAnyDeviceCall) {
    for (int loadType : {-1, 4}) {
        SCOPED_TRACE(loadType);
        mgr.m_Config.LoadType = loadType;
        mgr.m_Setting = {1, 60};
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_LoadType(), 3);
        EXPECT_TRUE(log.Contains(u"***** Speaker_LoadType ERROR! *****\n"));
        EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
        EXPECT_EQ(mgr.m_Setting.LastVolume, 60);
    }
}

TEST_F(SpeakerTest, FailedReadsLeaveTheCurrentValues) {
    // No speaker endpoint: the mute read fails first.
    SetSpeaker(30, true, kP, false);
    for (int loadType : {0, 1}) {
        mgr.m_Config.LoadType = loadType;
        mgr.m_Setting = {1, 60};
        g_ProgramMgr.m_VID = kV;
        g_ProgramMgr.m_PID = kP;
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_LoadType(), 1) << loadType;
        EXPECT_TRUE(log.Contains(u"***** Speaker_Get_MasterVolumeMute ERROR! (ret = 1) *****\n"));
        EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
        EXPECT_EQ(mgr.m_Setting.LastVolume, 60);
    }
}

// The load types run before Init_Device stores the identity: the reads must
// reach the device being brought up, not the one before it (or none).
TEST_F(SpeakerTest, TheLoadTypeReadsTheDeviceBeingBroughtUp) {
    ASSERT_TRUE(machine.Plug(kV, kOther));
    Ready("Speaker_LoadType=0\r\n");
    SetSpeaker(20, true, kP);
    SetSpeaker(80, false, kOther);

    ASSERT_EQ(BringUp(kOther), 0);  // first bring-up: nothing stored yet
    EXPECT_EQ(mgr.m_Setting.LastVolume, 80);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);

    // The other device goes away and the first one comes.
    g_ProgramMgr.Device_Remove();
    g_ProgramMgr.__Reset_DeviceState();
    ASSERT_EQ(BringUp(kP), 0);
    EXPECT_EQ(mgr.m_Setting.LastVolume, 20);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
    EXPECT_EQ(mgr.m_VID, kV);
    EXPECT_EQ(mgr.m_PID, kP);
    // Neither endpoint took the other's values.
    EXPECT_EQ(Endpoint(kOther).speaker.step, 80u);
    EXPECT_FALSE(Endpoint(kOther).speaker.muted);
    EXPECT_EQ(Endpoint(kP).speaker.step, 20u);
}

TEST_F(SpeakerTest, TheLoadTypeWithLayoutOneTouchesNothing) {
    SetSpeaker(30, true);
    mgr.Set_MainForm(nullptr, 1);
    mgr.m_Config.LoadType = 0;
    mgr.m_Setting = {1, 60};
    EXPECT_EQ(mgr.Init_LoadType(), 0);
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, nullptr), 0);
    EXPECT_EQ(mgr.m_Setting.LastVolume, 60);
    EXPECT_EQ(mgr.m_VID, 0);
    EXPECT_EQ(mgr.Refresh_MasterVolumeMute(), 0);
    EXPECT_EQ(mgr.Refresh_MasterVolume(), 0);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
    EXPECT_EQ(mgr.m_Setting.LastVolume, 60);
    mgr.m_ThumbDragging = true;
    EXPECT_EQ(mgr.On_MouseMove(nullptr, {}, 5, 5, -1), 0);
    EXPECT_EQ(mgr.On_MouseUp(nullptr, mbLeft, {}, 5, 5, -1), 0);
    EXPECT_FALSE(mgr.m_ThumbDragging);  // the release clears the drag on any layout
}

TEST_F(SpeakerTest, AFailedVolumeWriteLeavesTheFaceDrawnAndThePollOff) {
    Ready("Speaker_LoadType=3\r\nSpeaker_SyncSystemVolume=1\r\n", SettingSections(1, 70));
    SetSpeaker(30, true, kP, false);
    win::DebugCapture log;
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 1);
    EXPECT_TRUE(log.Contains(u"***** Speaker_Set_MasterVolume ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(mgr.m_PID, kP);  // the identity is stored first
    EXPECT_EQ(Shown(speakerSwitch), kSpeakerOnWidth);
    ExpectSlider(70);
    EXPECT_FALSE(PollTimerOn());
}

TEST_F(SpeakerTest, SyncStartsThePollOnlyWhenVisibleAndAskedFor) {
    struct Case {
        const char* keys;
        bool poll;
    } const cases[] = {
        {"Speaker_SyncSystemVolume=1\r\n", true},
        {"Speaker_SyncSystemVolume=2\r\n", false},
        {"Speaker_SyncSystemVolume=0\r\n", false},
        {"Speaker_SyncSystemVolume=1\r\nSpeaker_VisibleType=0\r\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        Ready(k.keys);
        const int before = thumb->Left;
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(PollTimerOn(), k.poll);
        if (mgr.m_Config.VisibleType == 0) {
            EXPECT_EQ(thumb->Left, before);  // nothing drawn
            EXPECT_EQ(mgr.m_PID, kP);        // but the identity is kept
        }
        Restart();
    }
}

// A stored volume past the slider's ends (an older version's file, a hand
// edit) is held to them, with a line: it is drawn on the bar and sent as drawn.
TEST_F(SpeakerTest, AStoredVolumePastTheStepsIsHeldToThem) {
    struct Case {
        const char* config;
        int stored, shown;
        const char16_t* line;
    } const cases[] = {
        {"", 250, 100, u"***** Speaker_LastVolume 250 out of range, 100 is used *****\n"},
        {"", -7, 0, u"***** Speaker_LastVolume -7 out of range, 0 is used *****\n"},
        {"", 64, 64, nullptr},
        {"Speaker_Parts=40\r\n", 64, 40, u"***** Speaker_LastVolume 64 out of range, 40 is used *****\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        win::DebugCapture log;
        Ready("Speaker_LoadType=3\r\nSpeaker_DefualtOnOff=5\r\n" + std::string(k.config), SettingSections(5, k.stored));
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(mgr.m_Setting.LastVolume, k.shown);
        EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%d", k.shown));
        const int parts = k.config[0] ? 40 : 100;
        EXPECT_EQ(thumb->Left, Step_To_ThumbPos({100, 220, SliderParts(parts)}, k.shown));
        EXPECT_EQ(Endpoint().speaker.step, std::uint32_t(k.shown));
        if (k.line) EXPECT_TRUE(log.Contains(k.line));
        else EXPECT_FALSE(log.Contains(u"out of range"));
        EXPECT_EQ(Shown(speakerSwitch), kSpeakerOnWidth);  // not 0: the on face
        EXPECT_TRUE(Endpoint().speaker.muted);             // not 1: muted
        Restart();
    }
}

// The poll follows volume changes of 2 or more only.
TEST_F(SpeakerTest, ThePollMovesTheSliderFromADifferenceOfTwo) {
    Ready("Speaker_LoadType=3\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    struct Step {
        int device, shown;
    } const steps[] = {{51, 50}, {49, 50}, {50, 50}, {52, 52}, {51, 52}, {50, 50}, {100, 100}, {0, 0}};
    for (const Step& s : steps) {
        SetSpeaker(s.device, false);
        EXPECT_EQ(mgr.Refresh_MasterVolume(), 0);
        EXPECT_EQ(mgr.m_Setting.LastVolume, s.shown) << s.device;
        ExpectSlider(s.shown);
    }
}

TEST_F(SpeakerTest, ThePollShowsAMuteMadeElsewhereAndSavesItOnce) {
    Ready("Speaker_LoadType=3\r\nSpeaker_SaveType=1\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    SetSpeaker(50, true);
    EXPECT_EQ(mgr.Refresh_MasterVolumeMute(), 0);
    EXPECT_EQ(Shown(speakerSwitch), kSpeakerOffWidth);
    EXPECT_NE(ConfigOnDisk().find("Speaker_LastOnOff=0"), std::string::npos);
    // A later poll of the same state does not write again.
    WriteText(m_Config, "changed elsewhere");
    EXPECT_EQ(mgr.Refresh_MasterVolumeMute(), 0);
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");
}

TEST_F(SpeakerTest, FailedPollReadsChangeNothing) {
    Ready("Speaker_LoadType=3\r\nSpeaker_SaveType=1\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    SetSpeaker(10, true, kP, false);
    const std::string fileBefore = ConfigOnDisk();
    win::DebugCapture log;
    EXPECT_EQ(mgr.Refresh_MasterVolumeMute(), 1);
    EXPECT_EQ(mgr.Refresh_MasterVolume(), 1);
    EXPECT_TRUE(log.Contains(u"***** Speaker_Get_MasterVolumeMute ERROR! (ret = 1) *****\n"));
    EXPECT_TRUE(log.Contains(u"***** Speaker_Get_MasterVolume ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
    EXPECT_EQ(Shown(speakerSwitch), kSpeakerOnWidth);
    ExpectSlider(50);
    EXPECT_EQ(ConfigOnDisk(), fileBefore);
}

// Which save types write the on/off state when the switch is pressed.
TEST_F(SpeakerTest, TheSwitchTogglesTheMuteAndSavesBySaveType) {
    struct Case {
        int saveType;
        bool writes;
    } const cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.saveType);
        Ready("Speaker_LoadType=3\r\nSpeaker_SaveType=" + std::to_string(k.saveType) + "\r\n",
              SettingSections(1, 50));
        ASSERT_EQ(BringUp(), 0);
        const std::string fileBefore = ConfigOnDisk();
        EXPECT_EQ(mgr.On_MouseDown(speakerSwitch, mbRight, {}, 3, 3, -1), 1);
        EXPECT_TRUE(Endpoint().speaker.muted);
        EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
        EXPECT_EQ(Shown(speakerSwitch), kSpeakerOffWidth);
        if (k.writes) {
            EXPECT_NE(ConfigOnDisk().find("Speaker_LastOnOff=0"), std::string::npos);
        } else {
            EXPECT_EQ(ConfigOnDisk(), fileBefore);
        }
        // The caption toggles too.
        EXPECT_EQ(mgr.On_MouseDown(speakerLabel, mbLeft, {}, 1, 1, -1), 1);
        EXPECT_FALSE(Endpoint().speaker.muted);
        EXPECT_EQ(Shown(speakerSwitch), kSpeakerOnWidth);
        Restart();
    }
}

TEST_F(SpeakerTest, AFailedMuteWriteLeavesFaceStateAndFile) {
    Ready("Speaker_LoadType=3\r\nSpeaker_SaveType=1\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    SetSpeaker(50, false, kP, false);
    const std::string fileBefore = ConfigOnDisk();
    win::DebugCapture log;
    EXPECT_EQ(mgr.On_MouseDown(speakerSwitch, mbLeft, {}, 1, 1, -1), 1);
    EXPECT_TRUE(log.Contains(u"***** Speaker_Set_MasterVolumeMute ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
    EXPECT_EQ(Shown(speakerSwitch), kSpeakerOnWidth);
    EXPECT_EQ(ConfigOnDisk(), fileBefore);
}

TEST_F(SpeakerTest, TheSameValueIsWrittenOnceUntilTheDeviceReturns) {
    Ready("Speaker_LoadType=3\r\nSpeaker_SaveType=1\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(mgr.__Save_LastOnOff(0, true, 1), 0);
    ASSERT_NE(ConfigOnDisk().find("Speaker_LastOnOff=0"), std::string::npos);
    WriteText(m_Config, "changed elsewhere");
    EXPECT_EQ(mgr.__Save_LastOnOff(0, true, 1), 0);
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");
    EXPECT_EQ(mgr.__Save_LastOnOff(0, true, 2), 0);  // no path saves at moment 2
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");
    // Removal resets the cache: the same value reaches the file again.
    g_ProgramMgr.Device_Remove();
    g_ProgramMgr.__Reset_DeviceState();
    EXPECT_EQ(mgr.__Save_LastOnOff(0, true, 1), 0);
    EXPECT_NE(ConfigOnDisk().find("Speaker_LastOnOff=0"), std::string::npos);
}

// A file without the key gets it. A write that fails (a file refused at its
// load) comes back as an error and the value is not taken as written, so the
// next save tries again.
TEST_F(SpeakerTest, AFailedWriteIsReturnedAndTriedAgain) {
    Ready("Speaker_LoadType=3\r\nSpeaker_SaveType=1\r\n", "[Speaker_Setting]\r\nSpeaker_LastVolume=50\r\n");
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(mgr.__Save_LastOnOff(0, true, 1), 0);
    EXPECT_EQ(ConfigValueOnDisk("Speaker_LastOnOff"), "0");
    const std::string damaged = RefuseConfig();
    Reset_SettingCache(&g_SettingCache);
    EXPECT_NE(mgr.__Save_LastOnOff(1, true, 1), 0);
    EXPECT_EQ(g_SettingCache.SpeakerLastOnOff, -1);
    EXPECT_EQ(mgr.On_MouseDown(speakerSwitch, mbLeft, {}, 1, 1, -1), 1);  // the click itself goes through
    EXPECT_TRUE(Endpoint().speaker.muted);
    EXPECT_EQ(ConfigOnDisk(), damaged);
}

TEST_F(SpeakerTest, PressesOnOtherSpeakerControlsDoNothing) {
    Ready("Speaker_LoadType=3\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    for (TControl* c : {static_cast<TControl*>(bar), static_cast<TControl*>(barShape),
                        static_cast<TControl*>(volumeLabel), static_cast<TControl*>(playGainSwitch)}) {
        EXPECT_EQ(mgr.On_MouseDown(c, mbLeft, {}, 40, 3, -1), 0) << win::ToUtf8(c->Name());
        EXPECT_FALSE(mgr.m_ThumbDragging);
        // Moves without a drag, also those routed from the play-gain switch.
        EXPECT_EQ(mgr.On_MouseMove(c, {}, 40, 3, -1), 0);
    }
    EXPECT_EQ(Endpoint().speaker.step, 50u);
    ExpectSlider(50);
}

// The thumb follows the pointer inside its range and sends each accepted move.
TEST_F(SpeakerTest, DraggingTheThumbSendsTheVolumeOfItsPosition) {
    Ready("Speaker_LoadType=3\r\nSpeaker_SyncSystemVolume=1\r\nSpeaker_SaveType=1\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    const std::string fileBefore = ConfigOnDisk();
    const int start = thumb->Left;  // 160
    EXPECT_EQ(mgr.On_MouseDown(thumb, mbLeft, {}, 10, 5, -1), 1);
    EXPECT_EQ(Endpoint().speaker.step, 50u);  // nothing on the press

    struct Move {
        int x;      // inside the thumb
        int left;   // the thumb afterwards
        int volume;
    } const moves[] = {
        {22, start + 12, ThumbPos_To_Step({100, 220, SliderParts(100)}, start + 12)},
        {-62, 100, 0},          // exactly the lowest position
        {130, 220, 100},        // exactly the highest
        {11, 220, 100},         // one past the end: dropped
        {-200, 220, 100},       // far past the other end: dropped too
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.x);
        EXPECT_EQ(mgr.On_MouseMove(thumb, {}, m.x, 5, -1), 1);
        EXPECT_EQ(thumb->Left, m.left);
        EXPECT_EQ(barShape->Width, m.left - barShape->Left + 10);
        EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%i", m.volume));
        EXPECT_EQ(mgr.m_Setting.LastVolume, m.volume);
        EXPECT_EQ(int(Endpoint().speaker.step), m.volume);
    }
    ASSERT_TRUE(PollTimerOn());
    EXPECT_EQ(mgr.On_MouseUp(thumb, mbLeft, {}, 10, 5, -1), 1);
    EXPECT_FALSE(mgr.m_ThumbDragging);
    EXPECT_TRUE(PollTimerOn());  // back as it was
    EXPECT_EQ(mgr.On_MouseMove(thumb, {}, 0, 5, -1), 0);
    EXPECT_EQ(ConfigOnDisk(), fileBefore);  // the volume is never saved
}

// A poll during a drag moves the thumb away from the pointer; the next move
// puts it back under the pointer, less the grip, and sends that volume.
TEST_F(SpeakerTest, APollDuringADragIsUndoneByTheNextMove) {
    Ready("Speaker_LoadType=3\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(thumb->Left, 160);
    EXPECT_EQ(mgr.On_MouseDown(thumb, mbLeft, {}, 10, 5, -1), 1);  // the pointer at 170
    SetSpeaker(80, false);
    EXPECT_EQ(mgr.Refresh_MasterVolume(), 0);
    EXPECT_EQ(thumb->Left, ThumbAt(80));
    // The pointer has not moved: inside the moved thumb it is at 170 - Left.
    EXPECT_EQ(mgr.On_MouseMove(thumb, {}, 170 - thumb->Left, 5, -1), 1);
    EXPECT_EQ(thumb->Left, 160);
    EXPECT_EQ(int(Endpoint().speaker.step), ThumbPos_To_Step({100, 220, SliderParts(100)}, 160));
}

TEST_F(SpeakerTest, AReleaseWithoutSyncWritesTheVolumeAndKeepsThePollOff) {
    Ready("Speaker_LoadType=3\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(mgr.On_MouseDown(thumb, mbLeft, {}, 0, 0, -1), 1);
    ASSERT_EQ(mgr.On_MouseMove(thumb, {}, 130 - thumb->Left, 0, -1), 1);
    SetSpeaker(50, false);  // the release writes the volume again
    EXPECT_EQ(mgr.On_MouseUp(thumb, mbLeft, {}, 0, 0, -1), 1);
    EXPECT_EQ(int(Endpoint().speaker.step), ThumbPos_To_Step({100, 220, SliderParts(100)}, 130));
    EXPECT_NE(Endpoint().speaker.step, 50u);
    EXPECT_FALSE(PollTimerOn());
    EXPECT_EQ(mgr.On_MouseUp(bar, mbLeft, {}, 0, 0, -1), 0);
}

// The place of most volumes reads back a step lower: a thumb pressed and let
// go where it stands keeps the volume the label shows.
TEST_F(SpeakerTest, AThumbPressedAndReleasedWithoutAMoveWritesNothing) {
    for (const int volume : {51, 50, 1, 99, 100, 0}) {
        SCOPED_TRACE(volume);
        Ready("Speaker_LoadType=3\r\nSpeaker_SyncSystemVolume=1\r\n", SettingSections(1, volume));
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(mgr.On_MouseDown(thumb, mbLeft, {}, 10, 5, -1), 1);
        EXPECT_EQ(mgr.On_MouseUp(thumb, mbLeft, {}, 10, 5, -1), 1);
        EXPECT_EQ(int(Endpoint().speaker.step), volume);
        EXPECT_EQ(mgr.m_Setting.LastVolume, volume);
        ExpectSlider(volume);
        EXPECT_TRUE(PollTimerOn());
        Restart();
    }
}

// A volume the endpoint refuses is not taken: the thumb and its label go
// back to the volume it kept, after a move as after the release.
TEST_F(SpeakerTest, ARefusedVolumeLeavesTheThumbAtTheVolumeKept) {
    Ready("Speaker_LoadType=3\r\n", SettingSections(1, 50));
    ASSERT_EQ(BringUp(), 0);
    SetSpeaker(50, false, kP, false);
    win::DebugCapture log;
    EXPECT_EQ(mgr.On_MouseDown(thumb, mbLeft, {}, 10, 5, -1), 1);
    EXPECT_EQ(mgr.On_MouseMove(thumb, {}, 40, 5, -1), 1);
    ExpectSlider(50);
    EXPECT_EQ(mgr.On_MouseUp(thumb, mbLeft, {}, 40, 5, -1), 1);
    ExpectSlider(50);
    EXPECT_EQ(mgr.m_Setting.LastVolume, 50);
    EXPECT_TRUE(log.Contains(u"***** Speaker_Set_MasterVolume ERROR! (ret = "));
}

// Steps of zero or less and an empty or reversed range must not break the
// slider. Fewer than one step counts as one (120 pixels wide on the default
// range); an empty range puts every volume on its one place, and on a
// reversed range every move is past an end: a release after moves that were
// all dropped writes nothing, so the volume stays the one shown.
TEST_F(SpeakerTest, DegenerateSliderConfigurationsStayWithinTheControls) {
    struct Case {
        const char* keys;
        int volume;         // remembered, so shown at bring-up
        int shownLeft;      // the thumb at bring-up
        int moveX;          // pressed at 0 inside the thumb
        int movedLeft;      // the thumb after the move
        int movedCaption;   // the label after the move
        int releasedVolume;
    } const cases[] = {
        {"Speaker_Parts=0\r\n", 1, 220, -60, 160, 0, 0},
        {"Speaker_Parts=-4\r\n", 0, 100, 120, 220, 1, 1},
        {"Speaker_ThumbMinPos=200\r\nSpeaker_ThumbMaxPos=200\r\n", 1, 200, 1, 200, 1, 1},
        {"Speaker_ThumbMinPos=220\r\nSpeaker_ThumbMaxPos=100\r\n", 50, 160, -30, 160, 50, 50},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        Ready(std::string("Speaker_LoadType=3\r\n") + k.keys, SettingSections(1, k.volume));
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(thumb->Left, k.shownLeft);
        EXPECT_EQ(barShape->Width, k.shownLeft - barShape->Left + 10);
        EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%i", k.volume));
        EXPECT_EQ(int(Endpoint().speaker.step), k.volume);

        EXPECT_EQ(mgr.On_MouseDown(thumb, mbLeft, {}, 0, 0, -1), 1);
        EXPECT_EQ(mgr.On_MouseMove(thumb, {}, k.moveX, 0, -1), 1);
        EXPECT_EQ(thumb->Left, k.movedLeft);
        EXPECT_EQ(barShape->Width, k.movedLeft - barShape->Left + 10);
        EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%i", k.movedCaption));

        EXPECT_EQ(mgr.On_MouseUp(thumb, mbLeft, {}, 0, 0, -1), 1);
        EXPECT_EQ(thumb->Left, k.movedLeft);
        EXPECT_EQ(mgr.m_Setting.LastVolume, k.releasedVolume);
        EXPECT_EQ(int(Endpoint().speaker.step), k.releasedVolume);
        Restart();
    }
}

}  // namespace
