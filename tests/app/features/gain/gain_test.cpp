// The automatic-gain-control and boost managers: their sections and value
// maps, the load types, what reaches the filter driver and the capture
// endpoint at bring-up and on a click, and the saving of the switch states.
#include <bit>
#include <cstring>
#include <vector>

#include "tests/app/features/gain/gain_fixture.h"

using namespace gain_test;

namespace {

using Block = std::array<std::uint8_t, sim::kBlockSize>;

// A filter-driver block: feature, operation, then the payload from byte 2.
Block MakeBlock(std::uint8_t feature, std::uint8_t operation, const std::vector<std::uint8_t>& payload) {
    // The block starts zeroed because the tests compare whole blocks: bytes past the payload have
    // to be zero in what the manager sends too.
    Block b{};
    b[0] = feature;
    b[1] = operation;
    // The payload may be at most kBlockSize - 2 bytes long; nothing here checks it.
    std::copy(payload.begin(), payload.end(), b.begin() + 2);
    return b;
}
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    // Each word goes out lowest byte first, so 1 becomes 01 00 00 00 whatever the byte order of
    // the host.
    for (std::uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(w >> shift));
    return bytes;
}
// The scalars travel as raw float bits, not as converted integers: 0.75 is 0x3F400000 and -2.5 is
// 0xC0200000.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Adds short names for the two managers and the common preparation. The tests change a manager
// through its config, a bring-up or a click, then compare four places that must agree: the state
// in memory, the driver block or capture endpoint, the picture shown, and the file on disk.
class GainTest : public FeatureTest {
protected:
    AGC_MGR::CAgcMgr& agc = g_AgcMgr;
    BOOST_MGR::CBoostMgr& boost = g_BoostMgr;

    // Prepares window, skin and config but leaves the bring-up to the test, which can first set
    // the endpoint, start a recorder or take a copy of the file. Only the feature's own config
    // text decides whether it is visible.
    void Ready(const std::string& config, const std::string& settings = Settings()) {
        MakeForm();
        LoadStateSkin();
        LoadConfig(config, settings);
    }
};

// ---- Configuration ----

TEST_F(GainTest, MissingSectionsGiveTheDefaults) {
    // The two setting sections are still written, with 0, so only the config sections are missing.
    // The load types differ by default: 1 for the gain control, 0 for the boost.
    LoadConfig("");
    const auto& a = agc.m_AgcConfig;
    const auto& b = boost.m_BoostConfig;
    const std::vector<std::pair<int, int>> fields = {
        {a.VisibleType, 0}, {a.LoadType, 1}, {a.SaveType, 0}, {a.DefaultOnOff, 0}, {a.UseValueMap, 0},
        {a.NonValueMapType, 0}, {agc.m_LastOnOff, 0}, {b.VisibleType, 0}, {b.LoadType, 0}, {b.SaveType, 0},
        {b.DefaultOnOff, 0}, {b.UseValueMap, 0}, {b.NonValueMapType, 0}, {boost.m_LastOnOff, 0},
    };
    // The index in the message counts along the table: 0 to 6 belong to the gain control, 7 to 13
    // to the boost.
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    EXPECT_EQ(a.BeforeScalar, 1.0f);
    EXPECT_EQ(a.AfterScalar, 1.0f);
}

TEST_F(GainTest, KeysReadAsTheRunTimeConvertsThem) {
    // Numbers are read up to the first character that does not fit: "2x" gives 2 and " 1.9" gives
    // 1. An empty value counts as missing and takes the default, while "abc" counts as present and
    // gives 0, so AGC_BeforeScalar ends at 0 and not at its default of 1.
    LoadConfig(
        "[AGC_Config]\r\nAGC_VisibleType=2x\r\nAGC_LoadType=\r\nAGC_SaveType=-1\r\nAGC_BeforeScalar=abc\r\n"
        "AGC_AfterScalar=0.25\r\n[BOOST_Config]\r\nBOOST_LoadType=\r\nBOOST_DefaultOnOff= 1.9\r\n");
    EXPECT_EQ(agc.m_AgcConfig.VisibleType, 2);
    EXPECT_EQ(agc.m_AgcConfig.LoadType, 1);  // empty: the default
    EXPECT_EQ(agc.m_AgcConfig.SaveType, -1);
    EXPECT_EQ(agc.m_AgcConfig.BeforeScalar, 0.0f);  // present but no number: not the default
    EXPECT_EQ(agc.m_AgcConfig.AfterScalar, 0.25f);
    EXPECT_EQ(boost.m_BoostConfig.LoadType, 0);
    EXPECT_EQ(boost.m_BoostConfig.DefaultOnOff, 1);
}

TEST_F(GainTest, TheStoredSwitchStateReadsAsADecimalInteger) {
    // The value is kept as read, without being forced to 0 or 1: a stored 2 stays 2 in memory, and
    // is turned into 1 only when it is sent to the driver.
    struct Case {
        const char* text;
        int onOff;
    } const cases[] = {{nullptr, 0}, {"", 0}, {" 1", 1}, {"abc", 0}, {"2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        // With no text the key itself is lengthened to AGC_LastOnOff_Other, so the section exists
        // but the key looked for does not.
        const std::string line = c.text ? std::string("=") + c.text + "\r\n" : std::string("_Other=1\r\n");
        LoadConfig("", "[AGC_Setting]\r\nAGC_LastOnOff" + line + "[BOOST_Setting]\r\nBOOST_LastOnOff" + line);
        EXPECT_EQ(agc.m_LastOnOff, c.onOff);
        EXPECT_EQ(boost.m_LastOnOff, c.onOff);
    }
}

TEST_F(GainTest, ValueMapEntriesParseInKeyOrderWithTheirEmptyValues) {
    LoadConfig("[AGC_Config]\r\nAGC_UseValueMap=1\r\n[AGC_ValueMap]\r\nVID_0003&PID_0001=1, ,0.5,\r\n"
               "VID_0001&PID_0001=1,0,1.5,2\r\nVID_0002&PID_0001=1,,0.5,\r\n"
               "[BOOST_Config]\r\nBOOST_UseValueMap=1\r\n[BOOST_ValueMap]\r\nVID_0001&PID_0001=1,0\r\n");
    const auto& maps = agc.m_AgcConfig.ValueMaps;
    ASSERT_EQ(maps.size(), 3u);
    struct Entry {
        int v1, v2;
        float v3, v4;
    } const expect[] = {{1, 0, 1.5f, 2.0f}, {1, 0, 0.5f, 1.0f}, {1, 0, 0.5f, 1.0f}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(maps[i]->Value1, expect[i].v1) << i;
        EXPECT_EQ(maps[i]->Value2, expect[i].v2) << i;
        EXPECT_EQ(maps[i]->Value3, expect[i].v3) << i;
        EXPECT_EQ(maps[i]->Value4, expect[i].v4) << i;
    }
    ASSERT_EQ(boost.m_BoostConfig.ValueMaps.size(), 1u);
    EXPECT_EQ(boost.m_BoostConfig.ValueMaps[0]->Value1, 1);
    EXPECT_EQ(boost.m_BoostConfig.ValueMaps[0]->Value2, 0);
}

TEST_F(GainTest, AnEntryOfTheWrongFieldCountFailsTheReadBeforeTheSetting) {
    // A gain-control entry needs four fields and a boost entry two. Fewer, more, or an empty value
    // is an error, even though a single empty field inside a complete entry is allowed.
    struct Case {
        const char* config;
        bool boostFails;
    } const cases[] = {
        {"[AGC_Config]\r\nAGC_UseValueMap=1\r\n[AGC_ValueMap]\r\nVID_0001&PID_0001=1,2,3\r\n", false},
        {"[AGC_Config]\r\nAGC_UseValueMap=1\r\n[AGC_ValueMap]\r\nVID_0001&PID_0001=\r\n", false},
        {"[BOOST_Config]\r\nBOOST_UseValueMap=1\r\n[BOOST_ValueMap]\r\nVID_0001&PID_0001=1\r\n", true},
        {"[BOOST_Config]\r\nBOOST_UseValueMap=1\r\n[BOOST_ValueMap]\r\nVID_0001&PID_0001=1,0,0\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // Written directly, since LoadConfig asserts that both reads succeed. The file stores 1
        // for both switches.
        WriteConfig(std::string(c.config) + "[AGC_Setting]\r\nAGC_LastOnOff=1\r\n[BOOST_Setting]\r\nBOOST_LastOnOff=1\r\n");
        // Starting from 0 makes the later check meaningful: had the failing manager gone on to its
        // setting section, it would now hold 1.
        agc.m_LastOnOff = boost.m_LastOnOff = 0;
        win::DebugCapture log;
        // The managers read on their own, so a bad map in one section leaves the read of the other
        // at 0.
        EXPECT_EQ(agc.Get_Config_Setting_FromINI(), c.boostFails ? 0 : 1);
        EXPECT_EQ(boost.Get_Config_Setting_FromINI(), c.boostFails ? 1 : 0);
        EXPECT_TRUE(log.Contains(u"***** __Parse_ValueMap ERROR! *****\n"));
        EXPECT_EQ((c.boostFails ? boost.m_LastOnOff : agc.m_LastOnOff), 0);  // the setting is not read
    }
}

// ---- Automatic gain control on the filter driver ----

TEST_F(GainTest, TheBringUpSendsTheExactFeature14CommandThenTheState) {
    // The scalars go out first, with operation 2, and the on/off state follows with operation 0.
    // Both blocks carry feature 14.
    struct Case {
        const char* stored;
        std::uint32_t sent;
        int face;
    } const cases[] = {{"0", 0, kAgcOffWidth}, {"1", 1, kAgcOnWidth}, {"2", 1, kAgcOnWidth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Ready("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_BeforeScalar=0.75\r\nAGC_AfterScalar=-2.5\r\n"
              "[AGC_Setting]\r\nAGC_LastOnOff=" + std::string(c.stored) +
              "\r\n[BOOST_Setting]\r\nBOOST_LastOnOff=0\r\n");
        // The recorder starts after the preparation, so the two blocks counted below can only come
        // from the bring-up.
        velquin::test::BlockRecorder recorder;
        const std::string fileBefore = ConfigOnDisk();
        ASSERT_EQ(BringUp(), 0);
        const auto& blocks = recorder.Blocks();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].bytes, MakeBlock(14, 2, Words({0, Bits(0.75f), Bits(-2.5f)})));
        // A stored 2 is on: the driver gets 1.
        EXPECT_EQ(blocks[1].bytes, MakeBlock(14, 0, Words({c.sent})));
        EXPECT_EQ(blocks[1].vendorId, kV);
        EXPECT_EQ(blocks[1].productId, kP);
        EXPECT_EQ(Shown(agcSwitch), c.face);
        EXPECT_EQ(ConfigOnDisk(), fileBefore);  // a bring-up saves nothing
        // The probe stands behind both managers in the list. Its count of 1 shows that the
        // bring-up went through to the end.
        EXPECT_EQ(probe.devices, 1);
        Restart();
    }
}

TEST_F(GainTest, AHiddenFeatureOrTheTypeOneWindowSendsNothing) {
    // Two separate reasons for silence: with type 1 the feature is visible but the window is the
    // wrong one, with type 2 the window fits but the feature is hidden.
    for (int uiType : {1, 2}) {
        SCOPED_TRACE(uiType);
        MakeForm(uiType);
        LoadConfig(uiType == 1 ? "[AGC_Config]\r\nAGC_VisibleType=1\r\n" : "[AGC_Config]\r\nAGC_VisibleType=0\r\n");
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(machine.BlockCount(kV, kP, 14), 0u);
        EXPECT_EQ(agc.m_VID, kV);  // the identity is stored all the same
        Restart();
    }
}

TEST_F(GainTest, LoadTypesOfTheAutomaticGainControl) {
    // Type 0 replaces the stored state with the default. Types 1, 2 and 3 keep what the file said.
    // Any other number, here 4 and -1, returns 1 and leaves the state as it was read. No device is
    // needed, since Init_LoadType is called by itself.
    struct Case {
        int loadType;
        int result;
        int onOff;  // afterwards; the file says 1, the default 0
    } const cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 1, 1}, {-1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadType);
        LoadConfig("[AGC_Config]\r\nAGC_LoadType=" + std::to_string(c.loadType) +
                   "\r\nAGC_DefaultOnOff=0\r\n", Settings(1, 0));
        win::DebugCapture log;
        EXPECT_EQ(agc.Init_LoadType(), c.result);
        EXPECT_EQ(agc.m_LastOnOff, c.onOff);
        EXPECT_EQ(log.Contains(u"***** AGC_Init_LoadType ERROR! *****\n"), c.result != 0);
    }
}

TEST_F(GainTest, ClicksOnTheSwitchOrItsCaptionToggleAndSaveEachChangeOnce) {
    Ready("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    // The state starts at 0 from the settings, so the three clicks send 1, 0, 1. The one in the
    // middle is on the caption, which shows that switch and caption work on the same state.
    struct Step {
        TControl* control;
        std::uint32_t sent;
        const char* saved;
    } const steps[] = {{agcSwitch, 1, "AGC_LastOnOff=1"}, {agcLabel, 0, "AGC_LastOnOff=0"},
                       {agcSwitch, 1, "AGC_LastOnOff=1"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.saved);
        ASSERT_TRUE(vcl::test::MouseDown(s.control, mbRight, 1, 1));  // any button
        EXPECT_EQ(machine.LastBlock(kV, kP, 14).value(), MakeBlock(14, 0, Words({s.sent})));
        EXPECT_EQ(agc.m_LastOnOff, int(s.sent));
        EXPECT_EQ(Shown(agcSwitch), s.sent ? kAgcOnWidth : kAgcOffWidth);
        EXPECT_NE(ConfigOnDisk().find(s.saved), std::string::npos);
    }
}

TEST_F(GainTest, SaveTypesOtherThanOneNeverWrite) {
    for (int saveType : {0, 2}) {
        SCOPED_TRACE(saveType);
        // The boost gets load type 2 so that it starts from the stored 0; its default type 0 would
        // take the start state from the endpoint.
        Ready("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=" + std::to_string(saveType) +
              "\r\n[BOOST_Config]\r\nBOOST_VisibleType=1\r\nBOOST_LoadType=2\r\nBOOST_SaveType=" +
              std::to_string(saveType) + "\r\n");
        ASSERT_EQ(BringUp(), 0);
        // Copied after the bring-up, so the comparison is about the clicks alone. The states in
        // memory do change; only the file must not.
        const std::string before = ConfigOnDisk();
        ASSERT_TRUE(vcl::test::MouseDown(agcSwitch, mbLeft, 1, 1));
        ASSERT_TRUE(vcl::test::MouseDown(boostSwitch, mbLeft, 1, 1));
        EXPECT_EQ(agc.m_LastOnOff, 1);
        EXPECT_EQ(boost.m_LastOnOff, 1);
        EXPECT_EQ(ConfigOnDisk(), before);
        Restart();
    }
}

TEST_F(GainTest, ARefusedClickChangesNothing) {
    // Plugs the device without its filter driver, so the command sent by the click has nowhere to
    // go and fails.
    machine.Plug(kV, kP, sim::PlugOptions{.filterDriver = false});
    Ready("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=1\r\n");
    // Called on the manager itself, not through a full bring-up. It gives the click an identity to
    // address; its own result is not looked at.
    agc.Init_Device(true, kV, kP, 0x8012, nullptr);
    const std::string before = ConfigOnDisk();
    win::DebugCapture log;
    ASSERT_TRUE(vcl::test::MouseDown(agcSwitch, mbLeft, 1, 1));
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_OnOff ERROR! (ret = -1) *****\n"));
    // The driver is asked first, and state, picture and file follow only when it accepts. With
    // another order a refused click would leave the window showing a state the device does not
    // have.
    EXPECT_EQ(agc.m_LastOnOff, 0);
    EXPECT_EQ(Shown(agcSwitch), kAgcOffWidth);
    EXPECT_EQ(ConfigOnDisk(), before);
}

TEST_F(GainTest, TheTypeOneWindowIgnoresClicks) {
    MakeForm(1);
    LoadConfig("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=1\r\n");
    // Called directly with its own window argument. Ignoring a click counts as success, so the
    // result is 0, and only the state and the block count show that nothing happened.
    EXPECT_EQ(agc.On_MouseDown(agcSwitch, mbLeft, {}, 1, 1, 3), 0);
    EXPECT_EQ(agc.AGC_Set_OnOff(1), 0);
    EXPECT_EQ(agc.m_LastOnOff, 0);
    EXPECT_EQ(machine.BlockCount(kV, kP, 14), 0u);
}

// ---- Boost on the capture endpoint ----

// Load type 0 reads the endpoint before any Init_Device has stored an
// identity: the read must go to the device being brought up, and a failed
// read must not stop the managers after this one.
TEST_F(GainTest, BoostLoadTypeZeroReadsTheDeviceBeingBroughtUp) {
    MakeForm();
    LoadConfig("");  // no [BOOST_Config]: load type 0, hidden
    // The settings store 0 for the boost, so a 1 afterwards can only have come from the endpoint.
    SetMicAgc(true);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(boost.m_LastOnOff, 1);
    EXPECT_EQ(probe.devices, 1);
    // After a removal the identity is gone again.
    g_ProgramMgr.Device_Remove();
    g_ProgramMgr.__Reset_DeviceState();
    // The endpoint is switched the other way before the second bring-up. A state left over from
    // the first one would still read 1.
    SetMicAgc(false);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(boost.m_LastOnOff, 0);
    EXPECT_EQ(probe.devices, 2);
}

TEST_F(GainTest, ABoostWithoutItsMicrophoneKeepsTheStateAndTheBringUpGoesOn) {
    MakeForm();
    // The file stores 1 and load type 0 would replace it with the endpoint's value. With no
    // endpoint to read, the stored 1 has to survive.
    LoadConfig("[BOOST_Config]\r\nBOOST_VisibleType=1\r\n", Settings(0, 1));
    SetMicAgc(false, false);  // no capture endpoint: boost stays off until it comes
    win::DebugCapture log;
    EXPECT_EQ(BringUp(), 0);
    EXPECT_TRUE(log.Contains(u"***** CProgramMgr::Init_Device (BOOST) OFF! (no microphone endpoint) *****\n"));
    EXPECT_EQ(boost.m_LastOnOff, 1);
    EXPECT_EQ(probe.devices, 1);
}

TEST_F(GainTest, BoostLoadTypesSetTheEndpointAtBringUp) {
    // The endpoint starts on, the file says off and the default is on, so type 2 is the case where
    // the endpoint has to move. Types 0 and 1 end with it on either way; the saved column tells
    // them apart.
    struct Case {
        int loadType;
        int result;
        int onOff;
        bool endpoint;  // starts on; the file says off, the default on
        bool saved;
    } const cases[] = {
        {0, 0, 1, true, false},   // read from the endpoint, nothing sent or saved
        {1, 0, 1, true, true},    // the default, sent and saved
        {2, 0, 0, false, true},   // the stored state, sent and saved
        {3, 2, 0, true, false},   // refused before any Init_Device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadType);
        Ready("[BOOST_Config]\r\nBOOST_VisibleType=1\r\nBOOST_SaveType=1\r\nBOOST_DefaultOnOff=1\r\nBOOST_LoadType=" +
              std::to_string(c.loadType) + "\r\n");
        SetMicAgc(true);
        win::DebugCapture log;
        // An unknown load type fails the whole bring-up with 2, unlike a missing microphone, which
        // the bring-up gets past.
        EXPECT_EQ(BringUp(), c.result == 0 ? 0 : 2);
        EXPECT_EQ(boost.m_LastOnOff, c.onOff);
        EXPECT_EQ(Endpoint().agc, c.endpoint);
        // The cache holds -1 until a value is saved, so -1 here means that no save was made.
        EXPECT_EQ(g_SettingCache.BoostLastOnOff, c.saved ? c.onOff : -1);
        EXPECT_EQ(log.Contains(u"***** BOOST_Init_LoadType ERROR! *****\n"), c.result != 0);
        if (c.result == 0) {
            EXPECT_EQ(Shown(boostSwitch), c.onOff ? kBoostOnWidth : kBoostOffWidth);
        }
        Restart();
    }
}

// A setting line the file lacks is added, by the boost's save at the
// bring-up and by a click's, with a line; a file refused at its load takes
// none: the device took the state, the bring-up goes on, and the lost save is
// told.
TEST_F(GainTest, ASettingTheFileLacksIsAddedAndAFailedWriteIsTold) {
    // The first two cases have the section but not the key; the third lacks the section as well.
    // Types 2 and 1 take the state from the missing setting, which reads 0, and from the default
    // of 1.
    struct Case {
        int loadType;
        const char* settings;
    } const cases[] = {
        {2, "[AGC_Setting]\r\nAGC_LastOnOff=0\r\n[BOOST_Setting]\r\n"},
        {1, "[AGC_Setting]\r\nAGC_LastOnOff=0\r\n[BOOST_Setting]\r\n"},
        {2, "[AGC_Setting]\r\nAGC_LastOnOff=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loadType << " " << c.settings);
        Ready("[BOOST_Config]\r\nBOOST_VisibleType=1\r\nBOOST_SaveType=1\r\nBOOST_DefaultOnOff=1\r\nBOOST_LoadType=" +
                  std::to_string(c.loadType) + "\r\n",
              c.settings);
        // The endpoint starts opposite to what the bring-up must set: on for type 2, which
        // switches it off, and off for type 1, which switches it on. An endpoint left alone would
        // fail the check below.
        SetMicAgc(c.loadType == 2);
        win::DebugCapture log;
        EXPECT_EQ(BringUp(), 0);
        EXPECT_TRUE(g_ProgramMgr.Is_DeviceActive());
        EXPECT_EQ(Endpoint().agc, c.loadType == 1);
        // A write that adds the key logs with @@@@@, a failed one with *****, so the two outcomes
        // can be told apart by the start of the line.
        EXPECT_TRUE(log.Contains(u"@@@@@ Write_Value ([BOOST_Setting] BOOST_LastOnOff=")) << win::ToUtf8(log.All());
        EXPECT_EQ(ConfigValueOnDisk("BOOST_LastOnOff"), c.loadType == 1 ? "1" : "0");
        EXPECT_FALSE(log.Contains(u"***** BOOST_Set_OnOff ERROR!"));
        EXPECT_FALSE(log.Contains(u"***** Write_Value"));
        // From here the store takes no writes. The text returned is what the file must still hold
        // after the click.
        const std::string damaged = RefuseConfig();
        log.Clear();
        ASSERT_TRUE(vcl::test::MouseDown(boostSwitch, mbLeft, 1, 1));
        // The click toggles away from the state set at the bring-up: type 1 goes from on to off,
        // type 2 from off to on. The device follows although the save is lost.
        EXPECT_EQ(Endpoint().agc, c.loadType != 1);
        EXPECT_TRUE(log.Contains(u"***** Write_Value ([BOOST_Setting] BOOST_LastOnOff="));
        EXPECT_EQ(ConfigOnDisk(), damaged);
        Restart();
    }
    // The automatic gain control's click, whose save result nobody reads.
    Ready("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=1\r\n", "[AGC_Setting]\r\n[BOOST_Setting]\r\n");
    ASSERT_EQ(BringUp(), 0);
    RefuseConfig();
    win::DebugCapture log;
    ASSERT_TRUE(vcl::test::MouseDown(agcSwitch, mbLeft, 1, 1));
    // A lost save does not undo the change, because the driver has already taken it. This differs
    // from a click the driver refuses, where the state stays.
    EXPECT_EQ(agc.m_LastOnOff, 1);
    EXPECT_TRUE(log.Contains(u"***** Write_Value ([AGC_Setting] AGC_LastOnOff=1) ERROR! (ret = 2) *****\n"))
        << win::ToUtf8(log.All());
}

TEST_F(GainTest, BothBoostControlsToggleTheEndpoint) {
    Ready("[BOOST_Config]\r\nBOOST_VisibleType=1\r\nBOOST_LoadType=2\r\nBOOST_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    // Load type 2 with a stored 0 gives a known start of off, so the first click must switch on.
    ASSERT_FALSE(Endpoint().agc);
    ASSERT_TRUE(vcl::test::MouseDown(boostSwitch, mbLeft, 1, 1));
    EXPECT_TRUE(Endpoint().agc);
    EXPECT_EQ(Shown(boostSwitch), kBoostOnWidth);
    EXPECT_NE(ConfigOnDisk().find("BOOST_LastOnOff=1"), std::string::npos);
    // The caption toggles as the automatic gain control's caption does.
    ASSERT_TRUE(vcl::test::MouseDown(boostLabel, mbLeft, 1, 1));
    EXPECT_FALSE(Endpoint().agc);
    EXPECT_EQ(boost.m_LastOnOff, 0);
    EXPECT_EQ(Shown(boostSwitch), kBoostOffWidth);
    EXPECT_NE(ConfigOnDisk().find("BOOST_LastOnOff=0"), std::string::npos);
}

TEST_F(GainTest, ARefusedBoostChangeKeepsTheState) {
    Ready("[BOOST_Config]\r\nBOOST_VisibleType=1\r\nBOOST_LoadType=2\r\nBOOST_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    // The microphone goes away after a good bring-up, so the failure comes from the change itself
    // and not from the start.
    SetMicAgc(false, false);
    const std::string before = ConfigOnDisk();
    win::DebugCapture log;
    EXPECT_EQ(boost.BOOST_Set_OnOff(1), 1);
    EXPECT_TRUE(log.Contains(u"***** Mic_Set_Boost ERROR!"));
    EXPECT_EQ(boost.m_LastOnOff, 0);
    EXPECT_EQ(Shown(boostSwitch), kBoostOffWidth);
    EXPECT_EQ(ConfigOnDisk(), before);
}

// A microphone whose endpoint has no automatic gain control: a click shows
// and saves nothing but a line, and a bring-up that would switch the boost
// on still comes up, the boost shown off.
TEST_F(GainTest, ABoostTheMicrophoneDoesNotHaveStaysOff) {
    Ready("[BOOST_Config]\r\nBOOST_VisibleType=1\r\nBOOST_LoadType=2\r\nBOOST_SaveType=1\r\n", Settings(0, 1));
    // Starts from the current values and clears one field, so the endpoint is still there and
    // lacks only the control. That gives another path than a missing microphone.
    sim::EndpointValues v = Endpoint();
    v.agcPresent = false;
    ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    {
        // The inner block ends this capture before the next one starts, so the click's error line
        // cannot be mistaken for the one from the bring-up.
        win::DebugCapture log;
        ASSERT_EQ(BringUp(), 0) << "the device comes up without the control";
        EXPECT_TRUE(log.Contains(u"***** Mic_Set_Boost ERROR! (ret = 10) *****\n"));
        EXPECT_EQ(Shown(boostSwitch), kBoostOffWidth);
    }
    // Sets the state to off by hand so that the click asks for on, the change this endpoint cannot
    // make. The refusal must leave 0 in place.
    boost.m_LastOnOff = 0;
    const std::string before = ConfigOnDisk();
    win::DebugCapture log;
    EXPECT_EQ(boost.On_MouseDown(boostSwitch, mbLeft, {}, 1, 1, -1), 1);
    EXPECT_TRUE(log.Contains(u"***** Mic_Set_Boost ERROR! (ret = 10) *****\n"));
    EXPECT_EQ(boost.m_LastOnOff, 0);
    EXPECT_EQ(Shown(boostSwitch), kBoostOffWidth);
    EXPECT_EQ(ConfigOnDisk(), before);
}

TEST_F(GainTest, BoostOnTheTypeOneWindowSetsTheEndpointWithoutAPicture) {
    MakeForm(1);
    LoadStateSkin();
    LoadConfig("[BOOST_Config]\r\nBOOST_VisibleType=1\r\nBOOST_LoadType=1\r\nBOOST_DefaultOnOff=1\r\n");
    // The picture before the bring-up is the reference. The endpoint is switched on in a type 1
    // window too, where the gain control would send nothing, but the switch picture is left alone.
    const int before = Shown(boostSwitch);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_TRUE(Endpoint().agc);
    EXPECT_EQ(Shown(boostSwitch), before);
}

TEST_F(GainTest, AHiddenBoostSendsNothingAndStoresNoIdentity) {
    MakeForm();
    // Load type 1 with a default of 1 would switch the endpoint on if the boost were visible, so
    // the endpoint staying off proves that hiding it stops the command.
    LoadConfig("[BOOST_Config]\r\nBOOST_LoadType=1\r\nBOOST_DefaultOnOff=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    EXPECT_FALSE(Endpoint().agc);
    // The gain control stores the identity even when hidden; the boost does not. Code that reads
    // the boost's m_VID must therefore expect 0 after a successful bring-up.
    EXPECT_EQ(boost.m_VID, 0);
}

// ---- The setting cache ----

// The first change after a removal is written even when it repeats the last
// value written; so is the first one after another AppConfig file was loaded.
TEST_F(GainTest, TheCacheStartsOverAfterARemovalAndAfterAnotherFileIsLoaded) {
    Ready("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    ASSERT_TRUE(vcl::test::MouseDown(agcSwitch, mbLeft, 1, 1));
    // The cache now holds 1 as the last value written. The next two clicks save 1 again, which a
    // cache that was not reset would skip as unchanged.
    ASSERT_NE(ConfigOnDisk().find("AGC_LastOnOff=1"), std::string::npos);

    // Unplugged: the file is edited from outside, the state set back to off.
    g_ProgramMgr.Device_Remove();
    g_ProgramMgr.__Reset_DeviceState();
    // The file on disk is replaced below without being read by the manager here, so the state in
    // memory is set to match its 0. The click then turns 0 into 1.
    agc.m_LastOnOff = 0;
    WriteConfig("[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=1\r\n" + Settings());
    ASSERT_EQ(BringUp(), 0);
    ASSERT_TRUE(vcl::test::MouseDown(agcSwitch, mbLeft, 1, 1));
    EXPECT_NE(ConfigOnDisk().find("AGC_LastOnOff=1"), std::string::npos);

    // Another file is loaded through the coordinator, the device staying.
    const auto other = Root() / "Other.ini";
    WriteText(other, "[AGC_Config]\r\nAGC_VisibleType=1\r\nAGC_SaveType=1\r\n[AGC_Setting]\r\nAGC_LastOnOff=0\r\n");
    // Loading goes through the coordinator and not the manager's own read, because switching files
    // also has to reset the cache and direct later saves to the new path.
    ASSERT_EQ(g_ProgramMgr.Get_Config_Setting_FromINI(true, U(other)), 0);
    ASSERT_EQ(agc.m_LastOnOff, 0);
    ASSERT_TRUE(vcl::test::MouseDown(agcSwitch, mbLeft, 1, 1));
    // Read from the second file by its path: the save has to land there, and with the 1 that was
    // also the last value written to the first file.
    EXPECT_NE(ReadText(other).find("AGC_LastOnOff=1"), std::string::npos);
}

}  // namespace
