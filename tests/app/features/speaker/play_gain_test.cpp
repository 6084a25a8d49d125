// The play-gain manager: its sections, load types, the three chip registers
// with their kept bits, the switch, the saving of its state and a failure at
// every step of a send, against the simulated chip.
#include <set>
#include <string>

#include "tests/app/features/speaker/speaker_fixture.h"

using namespace speaker_test;
using PLAYGAIN_MGR::CPlayGainMgr;

namespace {

// The keys passed in must end with a line break, because callers append further sections straight
// after them.
std::string PlayGainConfig(const std::string& keys) { return "[PlayGain_Config]\r\n" + keys; }

class PlayGainTest : public FeatureTest {
protected:
    // The reference is bound once per test object, before SetUp makes the manager, and stays in
    // use across Restart. That works because the slot keeps its address while the manager inside
    // it is destroyed and made again.
    CPlayGainMgr& mgr = g_PlayGainMgr;

    // Prepares everything short of the device: no report goes out until BringUp, so a test can
    // preset registers between the two calls.
    void Ready(const std::string& keys, const std::string& settings = SettingSections()) {
        MakeForm();
        LoadStateSkin();
        LoadConfig(PlayGainConfig(keys), settings);
    }
    // Registers with every bit set that play gain must keep.
    void PresetRegisters(std::uint8_t r200 = 0xFD, std::uint8_t r226 = 0xC1, std::uint8_t r227 = 0xC1) {
        // 0xFD has only bit 1 clear and 0xC1 has only bits 1 to 5 clear, so a send that overwrites
        // a neighbouring bit changes the value the test compares.
        ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x200, r200));
        ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x226, r226));
        ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x227, r227));
    }
    // Comparing two readings proves that nothing was sent, even where a write would have left the
    // registers with the same contents.
    std::uint64_t Reports() { return machine.ReportCount(kV, kP).reportsOut; }
};

TEST_F(PlayGainTest, MissingSectionsHideItAndSendNothing) {
    MakeForm();
    // Both texts are empty, so each setting below is the manager's own fallback. The level falls
    // back to 31, the largest number that five bits hold.
    LoadConfig("", "");
    const auto& c = mgr.m_Config;
    EXPECT_EQ(c.VisibleType, 0);
    EXPECT_EQ(c.LoadType, 1);
    EXPECT_EQ(c.SaveType, 0);
    EXPECT_EQ(c.DefaultOnOff, 0);
    EXPECT_EQ(c.DefaultValue, 31);
    EXPECT_EQ(c.UseValueMap, 0);
    EXPECT_EQ(c.NonValueMapType, 0);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
    EXPECT_EQ(mgr.m_Setting.LastValue, 31);
    const auto before = Reports();
    // The manager is called directly, not through the coordinator, so the report count covers this
    // call alone.
    ASSERT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 0);
    EXPECT_EQ(Reports(), before);
    EXPECT_EQ(mgr.m_PID, 0);  // not even the identity is stored
}

TEST_F(PlayGainTest, ValueMapEntriesTakeEmptyPiecesAsZero) {
    LoadConfig(PlayGainConfig("PlayGain_UseValueMap=1\r\n") +
               "[PlayGain_ValueMap]\r\nVID_0001&PID_0001=4,\r\nVID_0002&PID_0001=,6\r\nVID_0003&PID_0001= 8,abc\r\n");
    ASSERT_EQ(mgr.m_Config.ValueMaps.size(), 3u);
    // The comma decides the pieces and each is converted alone: "4," gives 4 and 0, ",6" gives 0
    // and 6, and " 8,abc" skips the blank, then turns the letters into 0.
    const int expect[3][2] = {{4, 0}, {0, 6}, {8, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mgr.m_Config.ValueMaps[i]->Value1, expect[i][0]) << i;
        EXPECT_EQ(mgr.m_Config.ValueMaps[i]->Value2, expect[i][1]) << i;
    }
}

TEST_F(PlayGainTest, AMalformedValueMapFailsOnlyWhenTheMapIsUsed) {
    const std::string map = "[PlayGain_ValueMap]\r\nVID_0001&PID_0001=12\r\n";
    // An entry needs exactly two pieces: "12" has no comma and "1,2,3" has one piece too many.
    for (const char* bad : {"12", "1,2,3"}) {
        // The file is written and loaded by hand because LoadConfig asserts that the managers read
        // it without an error, and here the error is the expected result.
        WriteText(m_Config, PlayGainConfig("PlayGain_UseValueMap=1\r\n") +
                                "[PlayGain_ValueMap]\r\nVID_0001&PID_0001=" + bad + "\r\n" + SettingSections());
        ASSERT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 0);
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1) << bad;
        EXPECT_TRUE(log.Contains(u"***** PlayGain_Parse_ValueMap ERROR! *****\n"));
    }
    // The same malformed entry is harmless with the map switched off: it is not parsed, and the
    // list ends up empty.
    WriteText(m_Config, PlayGainConfig("PlayGain_UseValueMap=0\r\n") + map + SettingSections());
    ASSERT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 0);
    EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_TRUE(mgr.m_Config.ValueMaps.empty());
}

TEST_F(PlayGainTest, LoadTypesChooseDefaultsOrTheStateInMemory) {
    struct Case {
        // Type 0 replaces the loaded 0 and 20 with the defaults 1 and 9, type 1 keeps 0 and 20,
        // and a refused type returns 1 without touching them. A refused type must stay in the last
        // row, since the bring-up after the loop runs on that row's configuration.
        int loadType, result, onOff, value;
    } const cases[] = {{0, 0, 1, 9}, {1, 0, 0, 20}, {2, 1, 0, 20}, {-1, 1, 0, 20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.loadType);
        LoadConfig(PlayGainConfig("PlayGain_LoadType=" + std::to_string(k.loadType) +
                                  "\r\nPlayGain_DefaultOnOff=1\r\nPlayGain_DefaultValue=9\r\n"),
                   SettingSections(1, 50, 0, 20));
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_LoadType(), k.result);
        EXPECT_EQ(log.Contains(u"***** PlayGain_LoadType ERROR! *****\n"), k.result != 0);
        EXPECT_EQ(mgr.m_Setting.LastOnOff, k.onOff);
        EXPECT_EQ(mgr.m_Setting.LastValue, k.value);
    }
    // A load type the manager refuses fails every bring-up before any device call.
    EXPECT_EQ(BringUp(), 2);
}

// Register 0x200 bit 1 switches; bits 1 to 5 of 0x226 and 0x227 hold the
// level; every other bit stays as the chip had it.
// Hidden at the start, turned on by a loaded file: the reload brings it up
// as a new device, with the identity that its hidden bring-up never took.
TEST_F(PlayGainTest, ALoadThatShowsItBringsItUp) {
    Ready("PlayGain_VisibleType=0\r\n", SettingSections(1, 50, 1, 5));
    PresetRegisters(0x00, 0x00, 0x00);
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(mgr.m_PID, 0);
    // Taken before the load, because LoadConfig overwrites the visible type and the old visibility
    // could no longer be read. Both calls below need it to tell a newly shown manager from one
    // that was shown all along.
    const std::vector<bool> wasShown = g_ProgramMgr.Shown_Managers();
    LoadConfig(PlayGainConfig("PlayGain_VisibleType=1\r\n"), SettingSections(1, 50, 1, 5));
    ASSERT_EQ(g_ProgramMgr.Show_Managers(wasShown), 0);
    win::DebugCapture log;
    ASSERT_EQ(g_ProgramMgr.Reload_Init_Device(wasShown), 0) << win::ToUtf8(log.All());
    // The registers started at zero, so these bits come from the reload alone: 0x02 is the switch
    // bit, and level 5 shifted left by one is 0x0A.
    EXPECT_EQ(Reg(0x200), 0x02);
    EXPECT_EQ(Reg(0x226), 0x0A);
    EXPECT_EQ(Shown(playGainSwitch), kPlayGainOnWidth);
}

TEST_F(PlayGainTest, TheRegistersTakeTheStateAndKeepTheirOtherBits) {
    struct Case {
        // The level is cut to five bits and shifted left by one. For 40 the low five bits are 8,
        // which becomes 0x10, and the kept 0xC1 makes it 0xD1. For -1 all five bits are set, which
        // is 0x3E, and with 0xC1 that fills the register to 0xFF.
        int onOff, level;
        std::uint8_t r200, r226, r227;  // before
        std::uint8_t e200, e226, e227;  // after
    } const cases[] = {
        {1, 31, 0xFD, 0xC1, 0xC1, 0xFF, 0xFF, 0xFF},
        {1, 0, 0x00, 0xFF, 0x3E, 0x02, 0xC1, 0x00},
        {1, 5, 0x00, 0x00, 0x80, 0x02, 0x0A, 0x8A},
        {0, 7, 0xFF, 0xD5, 0x2A, 0xFD, 0xD5, 0x2A},  // off: the level registers stay
        {5, 3, 0x00, 0x00, 0x00, 0x02, 0x06, 0x06},  // any value but 0 is on
        {1, 40, 0xFD, 0xC1, 0xC1, 0xFF, 0xD1, 0xD1}, // only the level's five bits reach the chip
        {1, 255, 0x00, 0x00, 0x00, 0x02, 0x3E, 0x3E},
        {1, -1, 0x00, 0xC1, 0x00, 0x02, 0xFF, 0x3E},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.onOff) + "/" + std::to_string(k.level));
        Ready("PlayGain_VisibleType=1\r\n", SettingSections(1, 50, k.onOff, k.level));
        PresetRegisters(k.r200, k.r226, k.r227);
        // The bring-up itself sends the remembered state, so no click is needed to reach the
        // registers.
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(Reg(0x200), k.e200);
        EXPECT_EQ(Reg(0x226), k.e226);
        EXPECT_EQ(Reg(0x227), k.e227);
        // The switch state is reduced to 0 or 1, while the level is stored uncut: after the row
        // with 40 the setting still says 40 although the chip holds 8.
        EXPECT_EQ(mgr.m_Setting.LastOnOff, k.onOff != 0 ? 1 : 0);
        EXPECT_EQ(mgr.m_Setting.LastValue, k.level);  // kept as configured
        EXPECT_EQ(Shown(playGainSwitch), k.onOff ? kPlayGainOnWidth : kPlayGainOffWidth);
        // Ready makes a new form for each row and m_Form holds just one, so the old form and the
        // old register contents have to go before the next row.
        Restart();
    }
}

TEST_F(PlayGainTest, TheSwitchTogglesAndSavesBothKeysOnlyWithSaveTypeOne) {
    struct Case {
        int saveType;
        bool writes;
    } const cases[] = {{0, false}, {1, true}, {2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.saveType);
        Ready("PlayGain_VisibleType=1\r\nPlayGain_SaveType=" + std::to_string(k.saveType) + "\r\n",
              SettingSections(1, 50, 0, 12));
        PresetRegisters();
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(Reg(0x200), 0xFD);
        // Read after the bring-up, which sends the state and may save it too, so that a difference
        // found later can only come from the click.
        const std::string before = ConfigOnDisk();
        // The right button toggles just as the left one does further down. The result 1 means that
        // the press was taken; a press on a control that is not the switch gives 0.
        EXPECT_EQ(mgr.On_MouseDown(playGainSwitch, mbRight, {}, 0, 0, -1), 1);
        EXPECT_EQ(Reg(0x200), 0xFF);
        // Level 12 shifted left by one is 0x18, and with the kept bits 0xC1 the register reads
        // 0xD9.
        EXPECT_EQ(Reg(0x226), 0xC1 | (12 << 1));
        EXPECT_EQ(Reg(0x227), 0xC1 | (12 << 1));
        EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
        EXPECT_EQ(Shown(playGainSwitch), kPlayGainOnWidth);
        const std::string after = ConfigOnDisk();
        if (k.writes) {
            EXPECT_NE(after.find("PlayGain_LastOnOff=1"), std::string::npos);
            EXPECT_NE(after.find("PlayGain_LastValue=12"), std::string::npos);
        } else {
            EXPECT_EQ(after, before);
        }
        // Off again: only the switch bit changes.
        EXPECT_EQ(mgr.On_MouseDown(playGainSwitch, mbLeft, {}, 0, 0, -1), 1);
        EXPECT_EQ(Reg(0x200), 0xFD);
        // Switching off leaves the level in the chip, so this is still the value that the
        // switching on wrote.
        EXPECT_EQ(Reg(0x226), 0xC1 | (12 << 1));
        EXPECT_EQ(Shown(playGainSwitch), kPlayGainOffWidth);
        Restart();
    }
}

// Keys the file lacks are added; a write that fails (a file refused at its
// load) is named by the saver, and nothing is taken as written that did not
// reach the file.
TEST_F(PlayGainTest, TheSaverReportsWhichWriteFailed) {
    // In the rows with a cached 1 the cache already equals the state being saved, yet the file
    // holds 0 or has no such section. The key must still reach the file, because the level's cache
    // entry is unknown and one difference is enough to write both.
    struct Case {
        const char* settings;
        int cachedOnOffBefore;  // -1: nothing written yet
    } const cases[] = {
        {"[PlayGain_Setting]\r\nPlayGain_LastValue=31\r\n", -1},
        {"[PlayGain_Setting]\r\nPlayGain_LastOnOff=0\r\n", -1},
        {"[PlayGain_Setting]\r\nPlayGain_LastOnOff=0\r\n", 1},
        {"[Speaker_Setting]\r\n", 1},
        {"[PlayGain_Setting]\r\nPlayGain_LastOnOff=0\r\nPlayGain_LastValue=31\r\n", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.settings << " cached " << k.cachedOnOffBefore);
        LoadConfig(PlayGainConfig("PlayGain_SaveType=1\r\n"), k.settings);
        // The reset has to come before the next line, since it would wipe the cached switch state
        // that the row asks for.
        Reset_SettingCache(&g_SettingCache);
        g_SettingCache.PlayGainLastOnOff = k.cachedOnOffBefore;
        EXPECT_EQ(mgr.__Save_Setting(1, 9, 1, 1), 0);
        EXPECT_EQ(g_SettingCache.PlayGainLastOnOff, 1);
        EXPECT_EQ(g_SettingCache.PlayGainLastValue, 9);
        EXPECT_EQ(ConfigValueOnDisk("PlayGain_LastOnOff"), "1");
        EXPECT_EQ(ConfigValueOnDisk("PlayGain_LastValue"), "9");
    }
    LoadConfig(PlayGainConfig("PlayGain_SaveType=1\r\n"), "[PlayGain_Setting]\r\nPlayGain_LastOnOff=0\r\n");
    // The returned text is what the file holds while it is refused; the last check compares
    // against it to prove that the saver left the file alone.
    const std::string damaged = RefuseConfig();
    Reset_SettingCache(&g_SettingCache);
    EXPECT_EQ(mgr.__Save_Setting(1, 9, 1, 1), 1) << "the first key's write failed";
    // A cache entry that stays at -1 still differs from any real state, so the next save tries the
    // write again instead of taking it as done.
    EXPECT_EQ(g_SettingCache.PlayGainLastOnOff, -1);
    EXPECT_EQ(g_SettingCache.PlayGainLastValue, -1);
    EXPECT_EQ(ConfigOnDisk(), damaged);
}

TEST_F(PlayGainTest, ARememberedFiveIsOnAndSavedAsOne) {
    Ready("PlayGain_VisibleType=1\r\nPlayGain_SaveType=1\r\n", SettingSections(1, 50, 5, 31));
    // No click follows: the send inside the bring-up turns the 5 into 1, and SaveType 1 makes it
    // write the result.
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
    EXPECT_NE(ConfigOnDisk().find("PlayGain_LastOnOff=1"), std::string::npos);
}

TEST_F(PlayGainTest, OnlyThePressOnTheSwitchSends) {
    Ready("PlayGain_VisibleType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    // Read after the bring-up, because that sends reports of its own.
    const auto before = Reports();
    EXPECT_EQ(mgr.On_MouseDown(playGainLabel, mbLeft, {}, 0, 0, -1), 0);
    EXPECT_EQ(mgr.On_MouseDown(speakerSwitch, mbLeft, {}, 0, 0, -1), 0);
    EXPECT_EQ(mgr.On_MouseMove(playGainSwitch, {}, 0, 0, -1), 0);
    EXPECT_EQ(mgr.On_MouseUp(playGainSwitch, mbLeft, {}, 0, 0, -1), 0);
    EXPECT_EQ(Reports(), before);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
}

// A failure at any report of a click leaves what the user sees, the state,
// the file and the chip as they were: a failure after the switch bit has gone
// out puts the bit back.
TEST_F(PlayGainTest, AFailureAtEveryReportOfASendLeavesStateFileAndPicture) {
    std::set<int> results;
    // The failing report moves one further in each round until the send finishes before reaching
    // it and returns 0. That covers every report of a send without knowing their number; the 40
    // only stops a loop that never succeeds.
    for (std::uint32_t n = 1; n < 40 && results.count(0) == 0; ++n) {
        SCOPED_TRACE(n);
        Ready("PlayGain_VisibleType=1\r\nPlayGain_SaveType=1\r\n", SettingSections(1, 50, 0, 12));
        PresetRegisters();
        ASSERT_EQ(BringUp(), 0);
        const std::string before = ConfigOnDisk();
        const auto chip = Reg(0x200);
        sim::FaultSpec fault;
        fault.kind = sim::Fault::FailAt;
        fault.n = n;
        // Injected after the bring-up, which sends reports too and has to succeed before the click
        // can be tested.
        ASSERT_TRUE(machine.InjectFault(kV, kP, fault));
        win::DebugCapture log;
        const int r = mgr.PlayGain_Set_OnOff(1, 12);
        results.insert(r);
        if (r == 0) {
            EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
        } else {
            // The result tells which step failed, and the log line must name the same step.
            EXPECT_TRUE(log.Contains(r == 1 ? u"***** PlayGain_Set_Config ERROR! (ret = "
                                            : u"***** PlayGain_Set ERROR! (ret = "));
            EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
            EXPECT_EQ(Shown(playGainSwitch), kPlayGainOffWidth);
            EXPECT_EQ(ConfigOnDisk(), before);
            if (r == 2) {
                // The chip must read as it did before the send, 0xFD with the switch bit clear,
                // even if that bit had already been set.
                EXPECT_EQ(Reg(0x200), chip);
            }
        }
        Restart();
    }
    // All three results must turn up: 0 shows that the loop got past the last report, 1 and 2 that
    // both steps were made to fail.
    EXPECT_EQ(results, (std::set<int>{0, 1, 2}));
}

TEST_F(PlayGainTest, AFailedBringUpIsReportedWithTheSendsResult) {
    Ready("PlayGain_VisibleType=1\r\n", SettingSections(1, 50, 1, 12));
    sim::FaultSpec fault;
    fault.kind = sim::Fault::NoAnswer;
    g_ProgramMgr.m_VID = kV;
    g_ProgramMgr.m_PID = kP;
    // This asks the device, so it needs the two identity fields set above and must run before the
    // fault silences the device.
    ASSERT_EQ(g_ProgramMgr.__Get_ChipId(), 0);  // the report format of this chip
    ASSERT_TRUE(machine.InjectFault(kV, kP, fault));
    win::DebugCapture log;
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat), 1);
    EXPECT_TRUE(log.Contains(u"***** PlayGain_Set_OnOff ERROR! (ret = 1) *****\n"));
    // A shown manager stores the identity before it sends, so it is kept even though the send
    // failed. A hidden one leaves it at 0.
    EXPECT_EQ(mgr.m_PID, kP);
}

TEST_F(PlayGainTest, LayoutOneHasNoPictureButStillSends) {
    MakeForm(1);
    LoadStateSkin();
    LoadConfig(PlayGainConfig("PlayGain_VisibleType=1\r\n"), SettingSections(1, 50, 1, 4));
    PresetRegisters(0, 0, 0);
    // Layout one must leave the picture alone, so the test compares with whatever was shown
    // before, not with one of the skin's widths.
    const int pictureBefore = Shown(playGainSwitch);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(Reg(0x200), 0x02);
    EXPECT_EQ(Reg(0x226), 0x08);
    EXPECT_EQ(Shown(playGainSwitch), pictureBefore);
}

TEST_F(PlayGainTest, RemovalForgetsTheIdentityAndLetsTheNextSaveWrite) {
    Ready("PlayGain_VisibleType=1\r\nPlayGain_SaveType=1\r\n", SettingSections(1, 50, 1, 12));
    ASSERT_EQ(BringUp(), 0);
    // The text is a marker: any save would change the file, so finding it intact proves that the
    // cache held the write back.
    WriteText(m_Config, "changed elsewhere");
    ASSERT_EQ(mgr.PlayGain_Set_OnOff(1, 12), 0);
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");  // unchanged state: not written again
    g_ProgramMgr.Device_Remove();
    // The removal must also clear the cached settings. Otherwise the bring-up below, which has the
    // same state 1 and 12, would count as unchanged and leave the marker text in the file.
    g_ProgramMgr.__Reset_DeviceState();
    EXPECT_EQ(mgr.m_VID, 0);
    EXPECT_EQ(mgr.m_PID, 0);
    EXPECT_EQ(mgr.m_ChipId, 0);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_NE(ConfigOnDisk().find("PlayGain_LastValue=12"), std::string::npos);
}

}  // namespace
