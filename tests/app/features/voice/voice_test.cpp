// The voice-changer manager: its sections and value map, the voice and
// on/off blocks of feature code 7, the savers through the setting cache,
// the button faces, the mouse on both layouts and the panel's looks.
#include <string>

#include "tests/app/features/voice/voice_fixture.h"
#include "tests/support/block_recorder.h"

using namespace voice_test;

namespace {

// An empty file has none of the manager's sections. The last setting then falls back on the
// defaults just read: switch off, voice 4.
TEST_F(VoiceTest, MissingSectionsGiveTheDefaults) {
    WriteConfig("");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    const auto& c = mgr.m_Config;
    // The two lists are matched by position, so a field added to one needs its value at the same
    // place in the other.
    EXPECT_EQ(std::vector<int>({c.VisibleType, c.LoadType, c.SaveType, c.DefaultOnOff, c.DefaultValue, c.ManLevel,
                                c.WomanLevel, c.ChildLevel, c.MonsterLevel, c.UseValueMap, c.NonValueMapType}),
              std::vector<int>({0, 1, 0, 0, 4, -3, 7, 12, -10, 0, 1}));
    EXPECT_TRUE(c.ValueMaps.empty());
    EXPECT_EQ(mgr.m_Setting.OnOff, 0);
    EXPECT_EQ(mgr.m_Setting.Value, 4);
}

// An empty text counts as a missing key and gives the default, while a text without a leading
// number gives 0: ManLevel "" is -3, but LastValue "abc" is 0. Reading stops at the first
// character that does not fit, so "0x10" is 0 and "1.5" is 1.
TEST_F(VoiceTest, KeyTextsAreReadAsTheirLeadingDecimalNumber) {
    using C = MAGICIAN_MGR::_MAGICIAN_CONFIG;
    struct Case {
        const char* key;
        const char* text;
        int C::*field;  // null: the setting
        int expected;
    } const cases[] = {
        {"Magician_ManLevel", "", &C::ManLevel, -3},       {"Magician_ManLevel", "0", &C::ManLevel, 0},
        {"Magician_ManLevel", " -5", &C::ManLevel, -5},    {"Magician_ManLevel", "+7", &C::ManLevel, 7},
        {"Magician_WomanLevel", "70000", &C::WomanLevel, 70000},
        {"Magician_ChildLevel", "0x10", &C::ChildLevel, 0}, {"Magician_ChildLevel", "1.5", &C::ChildLevel, 1},
        // A voice outside the list is the default voice (Monster).
        {"Magician_LoadType", "9", &C::LoadType, 9},       {"Magician_DefaultValue", "12", &C::DefaultValue, 4},
        {"Magician_LastValue", "abc", nullptr, 0},         {"Magician_LastValue", "3abc", nullptr, 3},
        {"Magician_LastValue", "-2", nullptr, 4},          {"Magician_LastValue", "", nullptr, 4},
        {"Magician_LastOnOff", "on", nullptr, 0},          {"Magician_LastOnOff", "1", nullptr, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + "=" + k.text);
        const std::string line = std::string(k.key) + "=" + k.text + "\r\n";
        // A config key goes into the config section with the usual settings behind it. A setting
        // key replaces the setting section, so the other key there is missing.
        if (k.field) {
            LoadConfig(line);
            EXPECT_EQ(mgr.m_Config.*k.field, k.expected);
        } else {
            LoadConfig("", line);
            EXPECT_EQ(std::string(k.key) == "Magician_LastValue" ? mgr.m_Setting.Value : mgr.m_Setting.OnOff,
                      k.expected);
        }
    }
}

// An entry needs exactly one comma, and an empty side of it counts as 0. Parsing stops at the
// first bad entry and keeps those before it: with 1,1 then 3 then 2,2 only the first pair is
// stored.
TEST_F(VoiceTest, ValueMapEntries) {
    struct Case {
        const char* lines;
        int result;
        std::vector<std::pair<int, int>> entries;
    } const cases[] = {
        {"A=3, -2\r\n", 0, {{3, -2}}},
        {"A=3,\r\n", 0, {{3, 0}}},
        {"A=,4\r\n", 0, {{0, 4}}},
        {"A=1,1\r\nB=3\r\nC=2,2\r\n", 1, {{1, 1}}},
        {"A=1,2,3\r\n", 1, {}},
        {"A=\r\n", 1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        // A fresh manager is needed because a failed map leaves the setting as it was; the 2 read
        // by an earlier case would otherwise hide the expected 0.
        Restart();
        WriteConfig(std::string("[Magician_Config]\r\nMagician_UseValueMap=1\r\n[Magician_ValueMap]\r\n") + k.lines +
                    "[Magician_Setting]\r\nMagician_LastValue=2\r\n");
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), k.result);
        EXPECT_EQ(log.Contains(u"***** Magician_Parse_ValueMap ERROR! *****\n"), k.result != 0);
        // The map is read before the setting section, and its failure ends the reading there.
        EXPECT_EQ(mgr.m_Setting.Value, k.result ? 0 : 2) << "a failed map leaves the setting unread";
        std::vector<std::pair<int, int>> got;
        // The map holds pointers, so the values are copied out to be compared.
        for (auto* e : mgr.m_Config.ValueMaps) got.push_back({e->Value1, e->Value2});
        EXPECT_EQ(got, k.entries);
    }
    // A reread of the same file does not pile its entries up.
    WriteConfig("[Magician_Config]\r\nMagician_UseValueMap=1\r\n[Magician_ValueMap]\r\nA=1,2\r\nB=3,4\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    // The second read must clear the list first; appending would give four entries instead of two.
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_Config.ValueMaps.size(), 2u);
    // Not used: a malformed map is never read.
    Restart();
    WriteConfig("[Magician_Config]\r\nMagician_UseValueMap=0\r\n[Magician_ValueMap]\r\nA=3\r\n");
    EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_TRUE(mgr.m_Config.ValueMaps.empty());
}

// The level sits at bytes 4 and 5 of the payload, little-endian two's
// complement; a level beyond 16 bits is held at the nearest end, not wrapped.
TEST_F(VoiceTest, EachVoiceSendsItsLevel) {
    // Worked bytes: 300 is 0x012C and goes out as 2C 01; Man's default -3 is 0xFFFD and goes out
    // as FD FF. Held at the end, 70000 becomes 32767, or FF 7F; wrapped it would have been 4464.
    // Voice 0 sends level 0 whatever the other levels say.
    struct Case {
        const char* levels;
        int voice;
        std::uint8_t low, high;
        bool clamped;
    } const cases[] = {
        {"Magician_WomanLevel=300\r\n", 2, 0x2C, 0x01, false},
        {"", 1, 0xFD, 0xFF, false},
        {"", 4, 0xF6, 0xFF, false},
        {"", 3, 0x0C, 0x00, false},
        {"Magician_ManLevel=99\r\n", 0, 0x00, 0x00, false},
        {"Magician_ChildLevel=32767\r\n", 3, 0xFF, 0x7F, false},
        {"Magician_ChildLevel=-32768\r\n", 3, 0x00, 0x80, false},
        {"Magician_ChildLevel=70000\r\n", 3, 0xFF, 0x7F, true},
        {"Magician_ChildLevel=-70000\r\n", 3, 0x00, 0x80, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.levels) + std::to_string(k.voice));
        Restart();
        Ready(2, k.levels);
        // The bring-up sends the switch last, so a voice block found afterwards can only come from
        // the call below.
        ASSERT_EQ(BringUpHere(), 0);
        // Opened after the bring-up, which may log the same out-of-range level, so that only this
        // call is judged.
        win::DebugCapture log;
        EXPECT_EQ(mgr.Magician_Set_ToDriver(k.voice), 0);
        EXPECT_EQ(Block(), VoiceBlock({0, 0, 0, 0, k.low, k.high, 0, 0, 0, 0}));
        EXPECT_EQ(log.Contains(u"***** Magician level out of range ERROR!"), k.clamped);
    }
}

// Two kinds of refusal: 7 is an error with return 1 and two log lines, while -1 is quietly passed
// over with return 0. Neither sends a block, changes the setting or reaches the file, although
// saving is on.
TEST_F(VoiceTest, ANumberThatIsNoVoiceIsNotSent) {
    Ready(2, "Magician_SaveType=1\r\n");
    ASSERT_EQ(BringUpHere(), 0);
    // Counted after the bring-up, which has sent blocks of its own.
    const auto before = Blocks();
    win::DebugCapture log;
    EXPECT_EQ(mgr.Magician_Set_ToDriver(7), 1);
    EXPECT_EQ(mgr.m_Setting.Value, 1) << "refused, so not kept";
    EXPECT_TRUE(log.Contains(u"***** Magician_Set ERROR! *****\n"));
    EXPECT_TRUE(log.Contains(u"***** Magician_Set_ToDriver ERROR! (ret = 1) *****\n"));
    // Emptied so that the check after -1 does not see the messages of 7.
    log.Clear();
    EXPECT_EQ(mgr.Magician_Set_ToDriver(-1), 0);
    EXPECT_EQ(mgr.m_Setting.Value, 1);
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(Blocks(), before);
    EXPECT_EQ(OnDisk("Magician_LastValue"), "1");
}

// Any switch value other than 0 counts as on: 5 is sent, kept and saved as 1. In the faces the
// first place is the missing None button and the last is the switch, so "-UUSUU" is Child selected
// with the switch off.
TEST_F(VoiceTest, BringUpSendsTheVoiceThenTheSwitch) {
    struct Case {
        int onOff, value;
        std::uint32_t blocks;
        int sentOnOff, onOffAfter;
        const char* faces;
        bool voiceLogged;
    } const cases[] = {
        {0, 3, 2, 0, 0, "-UUSUU", false},
        {5, 2, 2, 1, 1, "-USUUS", false},
        // A voice outside the list (a hand edit) is the default voice, Monster.
        {1, 7, 2, 1, 1, "-UUUSS", false},
        {0, -1, 2, 0, 0, "-UUUSU", false},
        {1, 0, 2, 1, 1, "-UUUUS", false},  // no None button on this layout
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.onOff) + "/" + std::to_string(k.value));
        Restart();
        // Opened before Ready(), so that messages logged while the settings are read are caught as
        // well.
        win::DebugCapture log;
        Ready(2, "Magician_SaveType=1\r\n",
              "Magician_LastOnOff=" + std::to_string(k.onOff) + "\r\nMagician_LastValue=" + std::to_string(k.value) +
                  "\r\n");
        EXPECT_EQ(BringUp(), 0);
        // One block for the voice and one for the switch, even when the voice had to be replaced
        // by the default.
        EXPECT_EQ(Blocks(), k.blocks);
        EXPECT_EQ(Block(), OnOffBlock(k.sentOnOff)) << "the switch comes last";
        EXPECT_EQ(mgr.m_Setting.OnOff, k.onOffAfter);
        const bool outside = k.value < 0 || k.value > 4;
        EXPECT_EQ(mgr.m_Setting.Value, outside ? 4 : k.value);
        EXPECT_EQ(Faces(), k.faces);
        EXPECT_EQ(log.Contains(u"***** Magician_Set ERROR! *****\n"), k.voiceLogged);
        EXPECT_EQ(log.Contains(u"***** Magician_LastValue " + U(std::to_string(k.value)) + u" out of range, 4 is used"),
                  outside);
        // The file holds the normalised switch, so a 5 has become 1.
        EXPECT_EQ(OnDisk("Magician_LastOnOff"), std::to_string(k.onOffAfter));
    }
}

// Load type 0 takes the defaults, 1 to 3 keep the last setting, and any other number is an error
// that leaves the setting alone. With the panel left out the load type is not looked at, so 7
// passes and 0 changes nothing.
TEST_F(VoiceTest, LoadTypes) {
    struct Case {
        int visibleType, loadType, result, onOff, value;
    } const cases[] = {{1, 0, 0, 1, 4}, {1, 1, 0, 0, 2}, {1, 2, 0, 0, 2}, {1, 3, 0, 0, 2},
                       {1, 7, 1, 0, 2}, {1, -1, 1, 0, 2}, {0, 7, 0, 0, 2}, {0, 0, 0, 0, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.visibleType) + "/" + std::to_string(k.loadType));
        // The defaults (on, 4) differ from the last setting (off, 2) in both keys, so the result
        // shows where it came from.
        LoadConfig("Magician_VisibleType=" + std::to_string(k.visibleType) +
                       "\r\nMagician_LoadType=" + std::to_string(k.loadType) +
                       "\r\nMagician_DefaultOnOff=1\r\nMagician_DefaultValue=4\r\n",
                   "Magician_LastOnOff=0\r\nMagician_LastValue=2\r\n");
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_LoadType(), k.result);
        EXPECT_EQ(log.Contains(u"***** Magician_LoadType ERROR! *****\n"), k.result != 0);
        EXPECT_EQ(mgr.m_Setting.OnOff, k.onOff);
        EXPECT_EQ(mgr.m_Setting.Value, k.value);
    }
}

TEST_F(VoiceTest, SavedOnlyWithSaveTypeOneAndOnlyWhenChanged) {
    // Save type 1 has to come last: the checks after the loop need its running device, with Woman
    // and the switch already saved.
    for (int saveType : {2, 0, 1}) {
        SCOPED_TRACE(saveType);
        Restart();
        Ready(1, "Magician_SaveType=" + std::to_string(saveType) + "\r\n");
        ASSERT_EQ(BringUp(), 0);
        ASSERT_TRUE(vcl::test::Click(labels[2]));
        ASSERT_TRUE(vcl::test::Click(onOffLabel));
        EXPECT_EQ(mgr.m_Setting.Value, 2);
        EXPECT_EQ(mgr.m_Setting.OnOff, 1);
        // The setting in memory follows the clicks in each case; with types 2 and 0 the file keeps
        // the 1 and 0 of kSettings.
        EXPECT_EQ(OnDisk("Magician_LastValue"), saveType == 1 ? "2" : "1");
        EXPECT_EQ(OnDisk("Magician_LastOnOff"), saveType == 1 ? "1" : "0");
    }
    // Woman again is sent; the file is not written, so a mark put in from outside survives.
    const auto before = Blocks();
    // The mark lands behind the setting section, the last in the file. A saver replaces that
    // section, so a lost mark shows that a write took place.
    WriteText(m_Config, ConfigOnDisk() + "; mark\r\n");
    ASSERT_TRUE(vcl::test::Click(buttons[2]));
    EXPECT_EQ(Blocks(), before + 1);
    EXPECT_NE(ConfigOnDisk().find("; mark"), std::string::npos);
    // After a cache reset the state is written again.
    Reset_SettingCache(&g_SettingCache);
    // The switch is already saved as on, so it is only the emptied cache that makes this call
    // write.
    EXPECT_EQ(mgr.Magician_Save_OnOff_ToFile(1, true, 1), 0);
    EXPECT_EQ(ConfigOnDisk().find("; mark"), std::string::npos);
    // No reset is needed here, since the state differs from the one last saved.
    EXPECT_EQ(mgr.Magician_Save_OnOff_ToFile(0, true, 1), 0);
    EXPECT_EQ(OnDisk("Magician_LastOnOff"), "0");
}

// A value may enter the setting cache only once it is on disk. If a failed write were remembered,
// the repeated save would be taken for unchanged and skipped, and the file would keep the old
// voice.
TEST_F(VoiceTest, AFailedWriteIsTriedAgain) {
    Ready(2, "Magician_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    const std::string kept = ConfigOnDisk();
    fs::remove(m_Config);
    // A directory under the file's name makes the write fail, also for a user whom file
    // permissions would not stop.
    fs::create_directory(m_Config);  // the file cannot be written
    ASSERT_TRUE(vcl::test::Click(buttons[3]));
    // The device took the voice, so the setting follows even though saving failed.
    EXPECT_EQ(mgr.m_Setting.Value, 3);
    fs::remove(m_Config);
    WriteText(m_Config, kept);
    // The same voice as in the failed attempt, passed to the saver directly so that no click or
    // device is involved.
    ASSERT_EQ(mgr.Magician_Save_Value_ToFile(3, true, 1), 0);
    EXPECT_EQ(OnDisk("Magician_LastValue"), "3");
}

// A press changes the face before anything is sent, so a refusal on release has to put the old
// face back. Setting and file change only after the device has accepted; here they stay at on and
// Man throughout.
TEST_F(VoiceTest, ARefusingDeviceKeepsTheSwitchAndTheVoice) {
    Ready(2, "Magician_SaveType=1\r\n", "Magician_LastOnOff=1\r\nMagician_LastValue=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    // Set after the bring-up, so the device has accepted the starting state and refuses only what
    // follows.
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
    win::DebugCapture log;
    ASSERT_TRUE(vcl::test::MouseDown(onOff, mbLeft, 1, 1));
    EXPECT_EQ(Faces().back(), 'U') << "the press shows the state to come";
    ASSERT_TRUE(vcl::test::MouseUp(onOff, mbLeft, 1, 1));
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_OnOff ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(mgr.m_Setting.OnOff, 1);
    EXPECT_EQ(Faces().back(), 'S') << "the state the device kept";
    ASSERT_TRUE(vcl::test::Click(buttons[4]));
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_Command ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(mgr.m_Setting.Value, 1);
    EXPECT_EQ(Faces(), "-SUUUS") << "the voice the device kept";
    EXPECT_EQ(OnDisk("Magician_LastValue"), "1");
    EXPECT_EQ(OnDisk("Magician_LastOnOff"), "1");
    // The bring-up goes on past both and counts as done.
    EXPECT_EQ(BringUpHere(), 0);
    // The next arrival sends the voice the device kept, not the refused one.
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::None}));
    // Block() shows the last block only, which is the switch after a bring-up. The recorder keeps
    // the order, so the voice can be checked as the first block.
    velquin::test::BlockRecorder recorder;
    EXPECT_EQ(BringUpHere(), 0);
    ASSERT_FALSE(recorder.Blocks().empty());
    // FD FF is -3, the level of Man; the refused Monster would have sent F6 FF.
    EXPECT_EQ(recorder.Blocks()[0].bytes, VoiceBlock({0, 0, 0, 0, 0xFD, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(OnDisk("Magician_LastValue"), "1");
}

TEST_F(VoiceTest, LeftOutRemovedAndClosed) {
    // Left out: nothing stored or sent; close still switches off, to no device.
    MakeForm(2);
    LoadConfig("Magician_VisibleType=0\r\n");
    // With the panel left out the bring-up returns 0 before it stores the device ids, hence the
    // zero m_VID.
    EXPECT_EQ(BringUpHere(), 0);
    EXPECT_EQ(mgr.m_VID, 0);
    EXPECT_EQ(Blocks(), 0u);
    win::DebugCapture log;
    TCloseAction action = caFree;
    // The handler makes no use of VisibleType: it tries to switch off anyway, and the send returns
    // -1 as no device is stored.
    mgr.On_FormClose(nullptr, action);
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_OnOff ERROR! (ret = -1) *****\n"));

    // In use: close switches off and the file still says on; a removal forgets the device only.
    Restart();
    Ready(2, "Magician_SaveType=1\r\n", "Magician_LastOnOff=1\r\nMagician_LastValue=2\r\n");
    ASSERT_EQ(BringUp(), 0);
    // The call with false and zero ids stands for a reload: it sends voice and switch again to the
    // stored device instead of overwriting the ids with zeros.
    ASSERT_EQ(mgr.Init_Device(false, 0, 0, 0, &g_ProgramMgr.m_ReportFormat), 0);
    EXPECT_EQ(mgr.m_VID, kV) << "a reload keeps the device";
    // Two blocks from the bring-up and two from the reload.
    EXPECT_EQ(Blocks(), 4u);
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(Block(), OnOffBlock(0));
    // Switching off at close is not saved, so the next start finds the switch on again.
    EXPECT_EQ(OnDisk("Magician_LastOnOff"), "1");
    EXPECT_EQ(mgr.Device_Remove(), 0);
    EXPECT_EQ(mgr.m_VID, 0);
    // The voice stays in memory, ready for the next arrival.
    EXPECT_EQ(mgr.m_Setting.Value, 2);
}

// Faces over (old voice, new voice) on each layout, from buttons nothing has set ('?').
TEST_F(VoiceTest, FacesMoveFromTheOldVoiceToTheNewOne) {
    // A voice number touches its own button only: 1 to 4 turns Man normal and Monster selected and
    // leaves the rest at '?'. As the old voice, -1 turns all buttons normal before the new one is
    // selected; as the new voice, it selects all except a named old one, so 3 to -1 gives "SSSUS".
    // Numbers without a button, such as -2, 5 or 7, change nothing by themselves. The switch is
    // not touched, hence the last '?'.
    struct Case {
        int layout, oldValue, newValue;
        const char* faces;
    } const cases[] = {
        {1, -1, 2, "UUSUU?"}, {2, -1, 0, "-UUUU?"}, {2, -1, 7, "-UUUU?"}, {1, -1, -1, "SSSSS?"},
        {1, 1, 4, "?U??S?"},  {2, 2, 2, "-?S???"},  {1, 3, -1, "SSSUS?"}, {2, 0, 1, "-S????"},
        {1, -2, 5, "??????"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.layout) + ": " + std::to_string(k.oldValue) + " -> " + std::to_string(k.newValue));
        Restart();
        Ready(k.layout, "");
        // Ready() has given each button its first face from the skin; without this the untouched
        // ones would read 'U' instead of '?'.
        MarkUntouched();
        EXPECT_EQ(mgr.Refresh_Magician_UI(k.oldValue, k.newValue), 0);
        EXPECT_EQ(Faces(), k.faces);
    }
}

TEST_F(VoiceTest, PressShowsReleaseSends) {
    struct Case {
        int layout, onOff, value;
        const char* sender;
        const char* pressed;
        int onOffAfter, valueAfter;
        int lastBlockVoice;  // -1: the switch
    } const cases[] = {
        {1, 1, 1, "Label_Magician_Woman", "?US???", 1, 2, 2},
        {1, 0, 1, "Label_Magician_OnOff_Button", "?????S", 1, 1, -1},
        {1, 1, 2, "Image2S_Magician_None", "S?U???", 1, 0, 0},
        {2, 0, 3, "Image2S_Magician_Monster", "-??US?", 0, 4, 4},
        {2, 1, 4, "Image2S_Magician_Monster", "-???S?", 1, 4, 4},
        {2, 1, 4, "Image2S_Magician_OnOff_Button", "-????U", 0, 4, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.layout) + " " + k.sender);
        Restart();
        Ready(k.layout, "Magician_SaveType=1\r\n",
              "Magician_LastOnOff=" + std::to_string(k.onOff) + "\r\nMagician_LastValue=" + std::to_string(k.value) +
                  "\r\n");
        ASSERT_EQ(BringUp(), 0);
        // Done after the bring-up, which sets faces too, so only what the press changes can be
        // read.
        MarkUntouched();
        // The lookup gives null for a name this layout does not have, so a None sender belongs to
        // layout 1 cases.
        auto* control = dynamic_cast<TControl*>(m_Form->FindComponent(win::FromUtf8(k.sender)));
        ASSERT_NE(control, nullptr);
        const auto before = Blocks();
        // The right button is used on purpose: the manager does not tell the mouse buttons apart,
        // and the other tests click with the left.
        ASSERT_TRUE(vcl::test::MouseDown(control, mbRight, 1, 1));
        EXPECT_EQ(Faces(), k.pressed);
        EXPECT_EQ(Blocks(), before) << "a press sends nothing";
        ASSERT_TRUE(vcl::test::MouseUp(control, mbRight, 1, 1));
        // This holds when the device accepts; after a refusal the release does put the old face
        // back.
        EXPECT_EQ(Faces(), k.pressed) << "a release changes no face";
        EXPECT_EQ(Blocks(), before + 1);
        EXPECT_EQ(mgr.m_Setting.OnOff, k.onOffAfter);
        EXPECT_EQ(mgr.m_Setting.Value, k.valueAfter);
        if (k.lastBlockVoice < 0) {
            EXPECT_EQ(Block(), OnOffBlock(k.onOffAfter));
        } else {
            // Byte 1 only tells a voice command from a switch. Which voice it was is covered by
            // the setting above.
            EXPECT_EQ(Block()[1], 2);
        }
        // Both keys are checked in each case, so saving one must leave the other as it was.
        EXPECT_EQ(OnDisk("Magician_LastValue"), std::to_string(k.valueAfter));
        EXPECT_EQ(OnDisk("Magician_LastOnOff"), std::to_string(k.onOffAfter));
    }
    // The page caption and moves are not the manager's.
    auto* caption = Add<TLabel>(u"Label_Magician_Caption", 0, 0, 60, 16, u"Magician");
    // A label that is neither a voice nor the switch is ignored with 0, not reported as an error.
    EXPECT_EQ(mgr.On_MouseDown(caption, mbLeft, {}, 0, 0, 8), 0);
    EXPECT_EQ(mgr.On_MouseUp(caption, mbLeft, {}, 0, 0, 8), 0);
    EXPECT_EQ(mgr.On_MouseMove(onOff, {}, 0, 0, 8), 0);
}

// First the panel left out, on both layouts: skin and language are loaded and would fit, yet must
// not be applied. Then the panel in use on layout 1, with single controls turned off in the skin
// or the language.
TEST_F(VoiceTest, PanelLooks) {
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        // Left out: every control hidden and left as designed.
        Restart();
        MakeForm(layout);
        LoadSkin();
        LoadLanguage("Label_Magician_Man=1,1,Bloke\r\n");
        LoadConfig("Magician_VisibleType=0\r\n");
        EXPECT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        EXPECT_EQ(mgr.Select_Skin_UI(), 0);
        EXPECT_EQ(mgr.Select_Language_UI(), 0);
        // Layout 1 has five voices and the switch, each with a picture and a label, which makes
        // 12; layout 2 lacks None, which makes 10.
        EXPECT_EQ(mgr.m_ControlList.size() + mgr.m_LabelList.size(), layout == 1 ? 12u : 10u);
        for (TControl* c : mgr.m_ControlList) EXPECT_FALSE(c->Visible) << win::ToUtf8(c->Name());
        for (TControl* c : mgr.m_LabelList) EXPECT_FALSE(c->Visible) << win::ToUtf8(c->Name());
        // Width 0 means that no picture was ever loaded into the button.
        EXPECT_EQ(Shown(buttons[1]), 0);
        // The designed text stays although the language file offers Bloke.
        EXPECT_EQ(labels[1]->Caption(), u"Voice");
    }
    // In use: the skin gives every button its first face and place, whatever the state;
    // each control follows its own store.
    Restart();
    MakeForm(1);
    std::string entries = SkinEntries();
    // 25 is the length of the text searched for, so exactly the two flags change and the rest of
    // the entry stays.
    entries.replace(entries.find("Image2S_Magician_Man=1, 1"), 25, "Image2S_Magician_Man=0, 0");
    LoadSkin(entries + "Label_Magician_Child=0, 0\r\n");
    // Man gets text and colour and stays visible, while both flags of Woman are 0. These entries
    // sit apart from the skin's, where Man is the one turned off.
    LoadLanguage("Label_Magician_Man=1,1,Bloke,102030\r\nLabel_Magician_Woman=0,0,Lady\r\n");
    // Any value other than 0 counts as in use, so -1 shows the panel.
    LoadConfig("Magician_VisibleType=-1\r\n", "Magician_LastOnOff=1\r\nMagician_LastValue=2\r\n");
    ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
    ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
    ASSERT_EQ(mgr.Select_Skin_UI(), 0);
    ASSERT_EQ(mgr.Select_Language_UI(), 0);
    // The saved state is on with Woman, yet the skin step leaves all faces normal; the selected
    // ones appear with the bring-up.
    EXPECT_EQ(Faces(), "UUUUUU");
    // The skin's 10 + 60 * 3, not the designed 250.
    EXPECT_EQ(buttons[3]->Left, 190);
    // The two zeros in the skin entry turn off visibility and transparency of the picture alone;
    // its label goes by the language entry and stays.
    EXPECT_FALSE(buttons[1]->Visible);
    EXPECT_FALSE(buttons[1]->Transparent);
    EXPECT_TRUE(labels[1]->Visible);
    EXPECT_EQ(labels[1]->Caption(), u"Bloke");
    // The language file writes red, green, blue, while TColor keeps red in the lowest byte, so
    // 102030 becomes 0x302010.
    EXPECT_EQ(labels[1]->Font->Color(), TColor(0x302010));
    EXPECT_FALSE(labels[2]->Visible);
    EXPECT_FALSE(labels[2]->Transparent);
    EXPECT_TRUE(labels[3]->Visible) << "a skin entry for a label is not asked";
    EXPECT_TRUE(labels[3]->Transparent);
    EXPECT_TRUE(buttons[4]->Transparent);
}

}  // namespace
