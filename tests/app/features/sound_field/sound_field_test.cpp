// The sound-field manager: its sections and value map, the room and on/off
// blocks of feature code 1 at bring-up, removal and close, the savers
// through the setting cache, and the failures of the device on the way.
#include <string>

#include "tests/app/features/sound_field/sound_field_fixture.h"
#include "tests/support/block_recorder.h"

using namespace sound_field_test;

namespace {

// An empty file has neither section, so each value here is the fallback for an absent key.
// LoadConfig would not do, because it writes both section headers itself.
TEST_F(SoundFieldTest, MissingSectionsGiveTheDefaults) {
    WriteConfig("");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    const auto& c = mgr.m_Config;
    EXPECT_EQ(c.VisibleType, 0);
    EXPECT_EQ(c.LoadType, 1);
    EXPECT_EQ(c.SaveType, 0);
    EXPECT_EQ(c.DefaultOnOff, 0);
    EXPECT_EQ(c.DefaultValue, 1);
    EXPECT_EQ(c.UseValueMap, 0);
    EXPECT_EQ(c.NonValueMapType, 1);
    EXPECT_TRUE(c.ValueMaps.empty());
    EXPECT_EQ(mgr.m_OnOff, 0);
    EXPECT_EQ(mgr.m_Value, 1);
}

// Empty text counts as an absent key, so LoadType gives 1 and not 0, while text with no leading
// digits gives 0. Leading blanks are skipped and whatever follows the digits is dropped, so " 3"
// gives 3 and "2abc" gives 2. Room keys are also held to the list of rooms, but the switch is not
// held to 0 and 1: LastOnOff=2 stays 2.
TEST_F(SoundFieldTest, KeyTextsAreReadAsTheirLeadingDecimalNumber) {
    struct Case {
        const char* key;
        const char* text;
        // Each row sets one of these two pointers and leaves the other null. The choice decides
        // both which section the key is written to and where the result is read.
        int CSoundFieldMgr::*member;  // null: a configuration field
        int SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::*field;
        int expected;
    } const cases[] = {
        {"SoundField_LoadType", "", nullptr, &SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::LoadType, 1},
        {"SoundField_LoadType", "x", nullptr, &SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::LoadType, 0},
        {"SoundField_DefaultValue", " 3", nullptr, &SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::DefaultValue, 3},
        {"SoundField_DefaultValue", "2abc", nullptr, &SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::DefaultValue, 2},
        {"SoundField_VisibleType", "-1", nullptr, &SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::VisibleType, -1},
        {"SoundField_UseValueMap", "yes", nullptr, &SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::UseValueMap, 0},
        {"SoundField_LastOnOff", "2", &CSoundFieldMgr::m_OnOff, nullptr, 2},
        {"SoundField_LastValue", "", &CSoundFieldMgr::m_Value, nullptr, 1},
        // No room: the default one (Theater).
        {"SoundField_LastValue", "9", &CSoundFieldMgr::m_Value, nullptr, 1},
        {"SoundField_DefaultValue", "-1", nullptr, &SOUNDFIELD_MGR::_SOUNDFIELD_CONFIG::DefaultValue, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + "=" + k.text);
        const std::string line = std::string(k.key) + "=" + k.text + "\r\n";
        // The line given here replaces kSettings, so the other setting key is absent and takes its
        // own fallback. A configuration row keeps kSettings as its setting section.
        if (k.member) LoadConfig("", line);
        else LoadConfig(line);
        EXPECT_EQ(k.member ? mgr.*k.member : mgr.m_Config.*k.field, k.expected);
    }
}

// An entry needs exactly one comma. An empty side counts as 0, so "3," gives {3, 0}, while "7" and
// an empty text have no comma, "1,2,3" has two, and all three fail with 1.
TEST_F(SoundFieldTest, ValueMapEntriesInKeyOrder) {
    struct Case {
        const char* lines;
        int result;
        std::vector<std::pair<int, int>> entries;
    } const cases[] = {
        {"VID_0001&PID_0001=1,2\r\n", 0, {{1, 2}}},
        {"VID_0001&PID_0001=,\r\n", 0, {{0, 0}}},
        {"VID_0001&PID_0001=3,\r\n", 0, {{3, 0}}},
        {"VID_0001&PID_0001=4 , 5\r\n", 0, {{4, 5}}},
        {"VID_0001&PID_0001=1,2,3\r\n", 1, {}},
        {"VID_0001&PID_0001=7\r\n", 1, {}},
        {"VID_0001&PID_0001=\r\n", 1, {}},
        // The keys' order, not the file's.
        {"VID_0002&PID_0001=5,6\r\nVID_0001&PID_0002=7,8\r\n", 0, {{7, 8}, {5, 6}}},
        // Reading stops at the first malformed text.
        {"VID_0001&PID_0001=1,1\r\nVID_0002&PID_0001=2\r\nVID_0003&PID_0001=3,3\r\n", 1, {{1, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        WriteConfig(std::string("[SoundField_Config]\r\nSoundField_UseValueMap=1\r\n[SoundField_ValueMap]\r\n") +
                    k.lines + "[SoundField_Setting]\r\nSoundField_LastValue=3\r\n");
        // The start value 0 differs from the 3 in the file, so m_Value afterwards tells whether
        // reading went on to the setting section.
        mgr.m_Value = 0;
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), k.result);
        EXPECT_EQ(log.Contains(u"***** SoundField_Parse_ValueMap ERROR! *****\n"), k.result != 0);
        EXPECT_EQ(mgr.m_Value, k.result ? 0 : 3) << "a failed map leaves the setting section unread";
        std::vector<std::pair<int, int>> got;
        // The map holds pointers to its entries, so the values are copied into pairs to be
        // compared. Entries read before the malformed one stay in the map: the last row keeps {1,
        // 1} and drops both the bad entry and the good one after it.
        for (auto* e : mgr.m_Config.ValueMaps) got.push_back({e->Value1, e->Value2});
        EXPECT_EQ(got, k.entries);
    }
    // Not used: a malformed map is never read.
    Restart();
    // VID_1=7 has no comma and would give 1 if it were parsed, so the result 0 proves that the
    // switch for the map is checked first.
    WriteConfig("[SoundField_Config]\r\nSoundField_UseValueMap=0\r\n[SoundField_ValueMap]\r\nVID_1=7\r\n");
    EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_TRUE(mgr.m_Config.ValueMaps.empty());
}

// A reload of the settings file must not pile the same entries up.
TEST_F(SoundFieldTest, ReadingTheFileAgainReplacesTheEntries) {
    WriteConfig("[SoundField_Config]\r\nSoundField_UseValueMap=1\r\n[SoundField_ValueMap]\r\n"
                "VID_0001&PID_0001=1,2\r\nVID_0002&PID_0001=3,4\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    // The second read meets a map that already holds two entries. Appending would give four, so
    // the old ones have to go before the file's entries are added.
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_Config.ValueMaps.size(), 2u);
}

// The rooms are set by calling the manager and not by clicks, because this layout has no button
// for room 0. A room that the device takes goes on to m_Value and, with SaveType 1, to the file.
TEST_F(SoundFieldTest, EachRoomIsItsWordInTheCommandBlock) {
    Ready(2, "SoundField_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    for (int room = 0; room < 5; ++room) {
        SCOPED_TRACE(room);
        // The first argument is the room in force and the second the room wanted. Passing
        // mgr.m_Value keeps the first one true as the loop moves on.
        EXPECT_EQ(mgr.SoundField_Set_ToDriver(mgr.m_Value, room), 0);
        EXPECT_EQ(Block(), RoomBlock(room));
        EXPECT_EQ(mgr.m_Value, room);
        EXPECT_EQ(OnDisk("SoundField_LastValue"), std::to_string(room));
    }
}

// Numbers past the last room, from 5 on, fail with 1 and leave two log lines. Negative numbers
// return 0 without a line. In neither case does a block go out or the kept room change.
TEST_F(SoundFieldTest, ANumberThatIsNoRoomIsNotSent) {
    struct Case {
        int value, result, kept;
        bool logged;
    } const cases[] = {{7, 1, 3, true}, {5, 1, 3, true}, {-1, 0, 3, false}, {-2, 0, 3, false}};
    Ready(2, "SoundField_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        mgr.m_Value = 3;
        // The bring-up has already sent blocks, so the check compares the count before and after
        // the call and does not expect zero.
        const auto before = Blocks();
        win::DebugCapture log;
        EXPECT_EQ(mgr.SoundField_Set_ToDriver(3, k.value), k.result);
        EXPECT_EQ(Blocks(), before);
        EXPECT_EQ(mgr.m_Value, k.kept);
        EXPECT_EQ(log.Contains(u"***** SoundField_Set (NewValue) ERROR! *****\n"), k.logged);
        EXPECT_EQ(log.Contains(u"***** SoundField_Set_ToDriver ERROR! (ret = 1) *****\n"), k.logged);
        EXPECT_NE(OnDisk("SoundField_LastValue"), std::to_string(k.value));
    }
}

// LoadType 0 takes the defaults, on and room 2, over the stored off and room 4. The two pairs
// differ in both values, so each check below shows which pair was used.
TEST_F(SoundFieldTest, BringUpSendsTheRoomThenTheSwitchShowsAndSavesThem) {
    Ready(2,
          "SoundField_LoadType=0\r\nSoundField_DefaultOnOff=1\r\nSoundField_DefaultValue=2\r\n"
          "SoundField_SaveType=1\r\n",
          "SoundField_LastOnOff=0\r\nSoundField_LastValue=4\r\n");
    ASSERT_EQ(BringUp(), 0);
    // One room command, then the switch: the last block is the switch.
    EXPECT_EQ(Blocks(), 2u);
    // Block gives the latest block alone, so the room command is seen here through the count of
    // two.
    EXPECT_EQ(Block(), OnOffBlock(1));
    // The dash is room 0, which has no button in this layout. The S stands at index 2, the default
    // room.
    EXPECT_EQ(Faces(), "-USUU");
    EXPECT_EQ(Shown(onOff), kSwitchOnWidth);
    // The file began with room 4 and the switch off, so these two texts prove that the bring-up
    // itself saves what it sent.
    EXPECT_EQ(OnDisk("SoundField_LastValue"), "2");
    EXPECT_EQ(OnDisk("SoundField_LastOnOff"), "1");
    EXPECT_EQ(mgr.m_VID, kV);
    EXPECT_EQ(mgr.m_PID, kP);
}

// The type-1 window has no switch: what it shows selected is what the device
// plays, None while the effect is off.
TEST_F(SoundFieldTest, TheTypeOneWindowShowsNoneWhileTheEffectIsOff) {
    struct Case {
        int onOff, value;
        const char* faces;
        int sentOn;
        const char* room;
    } const cases[] = {
        {0, 1, "SUUUU", 0, "0"},
        {1, 0, "SUUUU", 0, "0"},
        {0, 0, "SUUUU", 0, "0"},
        {1, 2, "UUSUU", 1, "2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.onOff) + "/" + std::to_string(k.value));
        Restart();
        Ready(1, "SoundField_SaveType=1\r\n",
              "SoundField_LastOnOff=" + std::to_string(k.onOff) + "\r\nSoundField_LastValue=" +
                  std::to_string(k.value) + "\r\n");
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(Faces(), k.faces);
        EXPECT_EQ(Block(), OnOffBlock(k.sentOn));
        EXPECT_EQ(mgr.m_OnOff, k.sentOn);
        EXPECT_EQ(OnDisk("SoundField_LastValue"), k.room);
    }
}

// A stored room outside the list (a hand edit) would leave the switch on
// with no room sent: it is held to the default room, with a line, and the
// bring-up sends and shows that room.
TEST_F(SoundFieldTest, AStoredRoomOutsideTheListTakesTheDefaultRoom) {
    for (const char* stored : {"7", "-1", "5"}) {
        SCOPED_TRACE(stored);
        Restart();
        // The capture has to be open before Ready, because the room is held to the list while
        // Ready reads the configuration, well before a device arrives.
        win::DebugCapture log;
        Ready(1, "SoundField_SaveType=1\r\nSoundField_DefaultValue=3\r\n",
              std::string("SoundField_LastOnOff=1\r\nSoundField_LastValue=") + stored + "\r\n");
        EXPECT_TRUE(log.Contains(u"***** SoundField_LastValue " + U(stored) + u" out of range, 3 is used *****\n"));
        // Block would show the switch alone. The recorder keeps both blocks in the order sent, so
        // it has to exist before Init_Device runs.
        velquin::test::BlockRecorder recorder;
        ASSERT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 0);
        ASSERT_EQ(recorder.Blocks().size(), 2u);
        EXPECT_EQ(recorder.Blocks()[0].bytes, RoomBlock(3));
        EXPECT_EQ(recorder.Blocks()[1].bytes, OnOffBlock(1));
        EXPECT_EQ(mgr.m_Value, 3);
        EXPECT_EQ(Shown(picture), RoomPictureWidth(3));
        // The stored number was replaced at reading, so the sending code gets 3 and has nothing to
        // complain of.
        EXPECT_FALSE(log.Contains(u"***** SoundField_Set (NewValue) ERROR! *****\n"));
        EXPECT_EQ(Faces(), "UUUSU");
        EXPECT_EQ(OnDisk("SoundField_LastValue"), "3");
    }
}

// Load type 0 copies the defaults over the values read from the file, and 1 leaves those values in
// force. Any other number fails with 1, logs a line and also leaves them.
TEST_F(SoundFieldTest, LoadTypes) {
    struct Case {
        int loadType, result, onOff, value;
    } const cases[] = {{0, 0, 1, 2}, {1, 0, 0, 4}, {2, 1, 0, 4}, {-1, 1, 0, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.loadType);
        // Each pass reads the file again, which puts the switch back to 0 and the room to 4 after
        // load type 0 has changed them. VisibleType has to be 1, since a feature left out returns
        // 0 before its load type is looked at.
        LoadConfig("SoundField_VisibleType=1\r\nSoundField_LoadType=" + std::to_string(k.loadType) +
                       "\r\nSoundField_DefaultOnOff=1\r\nSoundField_DefaultValue=2\r\n",
                   "SoundField_LastOnOff=0\r\nSoundField_LastValue=4\r\n");
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_LoadType(), k.result);
        EXPECT_EQ(log.Contains(u"***** SoundField_LoadType ERROR! *****\n"), k.result != 0);
        EXPECT_EQ(mgr.m_OnOff, k.onOff);
        EXPECT_EQ(mgr.m_Value, k.value);
    }
}

TEST_F(SoundFieldTest, SavedOnlyWithSaveTypeOneAndOnlyWhenChanged) {
    for (int saveType : {1, 2, 0}) {
        SCOPED_TRACE(saveType);
        Restart();
        Ready(2, "SoundField_SaveType=" + std::to_string(saveType) + "\r\n",
              "SoundField_LastOnOff=0\r\nSoundField_LastValue=1\r\n");
        ASSERT_EQ(BringUp(), 0);
        ASSERT_TRUE(vcl::test::Click(buttons[3]));
        ASSERT_TRUE(vcl::test::Click(onOff));
        EXPECT_EQ(mgr.m_Value, 3);
        EXPECT_EQ(mgr.m_OnOff, 1);
        // With save types 2 and 0 the clicks still change the device and the members, but the file
        // keeps the values it started with.
        EXPECT_EQ(OnDisk("SoundField_LastValue"), saveType == 1 ? "3" : "1");
        EXPECT_EQ(OnDisk("SoundField_LastOnOff"), saveType == 1 ? "1" : "0");
    }
    // The same room again is sent, but the file is not written: a mark put
    // into the file from outside survives.
    const auto before = Blocks();
    WriteText(m_Config, ConfigOnDisk() + "; mark\r\n");
    ASSERT_TRUE(vcl::test::Click(buttons[3]));
    EXPECT_EQ(Blocks(), before + 1);
    EXPECT_NE(ConfigOnDisk().find("; mark"), std::string::npos);
}

TEST_F(SoundFieldTest, AfterARemovalTheSameValuesAreWrittenAgain) {
    Ready(2, "SoundField_SaveType=1\r\n", "SoundField_LastOnOff=1\r\nSoundField_LastValue=2\r\n");
    ASSERT_EQ(BringUp(), 0);
    // Removal clears the identity but not the room and the switch, so the next arrival has values
    // to send.
    EXPECT_EQ(mgr.Device_Remove(), 0);
    EXPECT_EQ(mgr.m_VID, 0);
    EXPECT_EQ(mgr.m_Value, 2) << "the state stays";
    Reset_SettingCache(&g_SettingCache);
    // The savers do not keep text added from outside. As the stored values are the same before and
    // after, the loss of the mark is what shows that a write took place.
    WriteText(m_Config, ConfigOnDisk() + "; mark\r\n");
    ASSERT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 0);
    EXPECT_EQ(ConfigOnDisk().find("; mark"), std::string::npos) << "the file was written again";
    EXPECT_EQ(OnDisk("SoundField_LastValue"), "2");
}

// A write that failed is not taken for done: the same value is tried again.
TEST_F(SoundFieldTest, AFailedWriteIsTriedAgain) {
    Ready(2, "SoundField_SaveType=1\r\n", "SoundField_LastOnOff=0\r\nSoundField_LastValue=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    const std::string kept = ConfigOnDisk();
    // A directory under the file's name makes the write fail while the device still takes the
    // room. That is why m_Value becomes 4 although nothing is saved.
    fs::remove(m_Config);
    fs::create_directory(m_Config);  // the file cannot be written
    ASSERT_TRUE(vcl::test::Click(buttons[4]));
    EXPECT_EQ(mgr.m_Value, 4);
    fs::remove(m_Config);
    WriteText(m_Config, kept);
    // The text put back still has room 1. If the failed write had been remembered as saved, this
    // call with the same 4 would be skipped and the file would stay at 1.
    ASSERT_EQ(mgr.SoundField_Save_LastValue(4, true, 1), 0);
    EXPECT_EQ(OnDisk("SoundField_LastValue"), "4");
}

TEST_F(SoundFieldTest, ARefusingDeviceKeepsTheSwitchAndSavesNothing) {
    Ready(2, "SoundField_SaveType=1\r\n", "SoundField_LastOnOff=1\r\nSoundField_LastValue=2\r\n");
    // The fault is set before the first arrival, so both commands of the bring-up fail. The switch
    // is still tried after the room has failed, which the three lines below show.
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
    win::DebugCapture log;
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 0)
        << "the bring-up still counts as done";
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_Command ERROR! (ret = 1) *****\n"));
    // The 2 means that the device refused the room. A number that is no room gives 1 in the same
    // message.
    EXPECT_TRUE(log.Contains(u"***** SoundField_Set_ToDriver ERROR! (ret = 2) *****\n"));
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_OnOff ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(mgr.m_OnOff, 1);
    EXPECT_EQ(Faces(), "-USUU");

    // A switch and a room the device refuses: neither is taken, and both
    // show the state the device kept.
    ASSERT_TRUE(vcl::test::MouseDown(onOff, mbLeft, 1, 1));
    EXPECT_EQ(Shown(onOff), kSwitchOffWidth) << "the press shows the state to come";
    ASSERT_TRUE(vcl::test::MouseUp(onOff, mbLeft, 1, 1));
    EXPECT_EQ(mgr.m_OnOff, 1);
    EXPECT_EQ(Shown(onOff), kSwitchOnWidth);
    ASSERT_TRUE(vcl::test::Click(buttons[4]));
    EXPECT_EQ(mgr.m_Value, 2);
    EXPECT_EQ(Faces(), "-USUU");
    EXPECT_EQ(Colours(), "-0300");
    EXPECT_EQ(OnDisk("SoundField_LastValue"), "2");
    EXPECT_EQ(OnDisk("SoundField_LastOnOff"), "1");
    // The next arrival sends the room the device kept, not the refused one.
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::None}));
    velquin::test::BlockRecorder recorder;
    ASSERT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 0);
    ASSERT_FALSE(recorder.Blocks().empty());
    EXPECT_EQ(recorder.Blocks()[0].bytes, RoomBlock(2));
    EXPECT_EQ(Block(), OnOffBlock(1));
    EXPECT_EQ(OnDisk("SoundField_LastValue"), "2");
}

// The type-1 window switches the effect with the room: a room the device
// refuses leaves the switch, the picture, the faces and the file as they were.
TEST_F(SoundFieldTest, ARoomRefusedOnTheTypeOneWindowLeavesTheRoomShown) {
    Ready(1, "SoundField_SaveType=1\r\n", "SoundField_LastOnOff=1\r\nSoundField_LastValue=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(Faces(), "USUUU");
    // The picture and the whole text of the file are noted after the bring-up and before the
    // fault, so they hold the last state that the device accepted.
    const int shown = Shown(picture);
    const std::string disk = ConfigOnDisk();
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
    for (int room : {2, 0}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(vcl::test::Click(buttons[room]));
        EXPECT_EQ(mgr.m_Value, 1);
        EXPECT_EQ(mgr.m_OnOff, 1);
        EXPECT_EQ(Faces(), "USUUU");
        EXPECT_EQ(Colours(), "03000");
        EXPECT_EQ(Shown(picture), shown);
        EXPECT_EQ(ConfigOnDisk(), disk);
    }
}

TEST_F(SoundFieldTest, AFeatureLeftOutDoesNothingButSwitchesOffAtClose) {
    // Ready cannot be used here, as it puts VisibleType=1 before the given lines. The load type 7
    // would fail if it were read, so the 0 below shows that visibility is checked first.
    MakeForm(2);
    LoadConfig("SoundField_VisibleType=0\r\nSoundField_LoadType=7\r\n", "SoundField_LastOnOff=1\r\n");
    EXPECT_EQ(mgr.Init_LoadType(), 0);
    EXPECT_EQ(BringUp(), 0);
    EXPECT_EQ(Blocks(), 0u);
    EXPECT_EQ(mgr.m_PID, 0) << "not even the identity is stored";
    // A removal that did its work would set this to 0, so the 1 that survives shows that the call
    // returned early.
    mgr.m_VID = 1;
    EXPECT_EQ(mgr.Device_Remove(), 0);
    EXPECT_EQ(mgr.m_VID, 1);
    mgr.m_VID = 0;
    win::DebugCapture log;
    TCloseAction action = caFree;
    mgr.On_FormClose(nullptr, action);
    // Closing does not look at the visibility and tries to switch off all the same. No identity
    // was stored, so the send ends with -1, where a device that does not answer gives 1.
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_OnOff ERROR! (ret = -1) *****\n"));
}

TEST_F(SoundFieldTest, CloseSwitchesOffAndTheFileStillSaysOn) {
    Ready(2, "SoundField_SaveType=1\r\n", "SoundField_LastOnOff=1\r\nSoundField_LastValue=3\r\n");
    ASSERT_EQ(BringUp(), 0);
    TCloseAction action = caFree;
    // The off block goes to the device without passing through m_OnOff or the saver, so the next
    // start still finds the effect on.
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(Block(), OnOffBlock(0));
    EXPECT_EQ(mgr.m_OnOff, 1);
    EXPECT_EQ(OnDisk("SoundField_LastOnOff"), "1");
}

TEST_F(SoundFieldTest, AReloadKeepsTheStoredDeviceAndSendsAgain) {
    Ready(2, "SoundField_SaveType=1\r\n", "SoundField_LastOnOff=0\r\nSoundField_LastValue=3\r\n");
    ASSERT_EQ(BringUp(), 0);
    velquin::test::BlockRecorder recorder;
    // With false as the first argument the zero identity is ignored and the stored one is used.
    // Had the zeros been taken, m_VID and the product number in the blocks would show it.
    ASSERT_EQ(mgr.Init_Device(false, 0, 0, 0, &g_ProgramMgr.m_ReportFormat), 0);
    EXPECT_EQ(mgr.m_VID, kV);
    // The stored room, then the stored switch, to the stored device.
    const auto& blocks = recorder.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].bytes, RoomBlock(3));
    EXPECT_EQ(blocks[1].bytes, OnOffBlock(0));
    for (const auto& b : blocks) EXPECT_EQ(b.productId, kP);
}

}  // namespace
