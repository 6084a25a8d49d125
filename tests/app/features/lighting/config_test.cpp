// The lighting's sections: defaults, number forms, the values that index or
// divide, the mode sequence, the colour texts, the value map and the colour map.
#include <string>
#include <vector>

#include "tests/app/features/lighting/led_fixture.h"

using namespace led_test;

namespace {

using ConfigTest = LedTest;

// An empty file is no error: the reading returns 0 and fills in a default for each absent key.
TEST_F(ConfigTest, MissingSectionsGiveTheDefaults) {
    WriteConfig("");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    const auto& c = mgr.m_Config;
    // The pairs copy the fields as they stand here, so the list has to be built after the reading.
    // A failure names the position in this list, counted from 0.
    const std::vector<std::pair<int, int>> fields = {
        {c.m_VisibleType, 0}, {c.m_LoadType, 1}, {c.m_SaveType, 0}, {c.m_UseMCU, 0}, {c.m_MCU_Address, 0x3A},
        {c.m_I2C_Timeout, 1000}, {c.m_I2C_ContinueSleepTime, 100}, {c.m_Protocol, 1}, {c.m_Number, 1},
        {c.m_Parts, 255}, {c.m_ThumbMinPos, 650}, {c.m_ThumbMaxPos, 865}, {c.m_BarShapePos, 656},
        {c.m_UseColorForm, 1}, {c.m_NonValueMapType, 1}, {c.m_UseValueMap, 0}, {c.m_DefaultMode, 0},
        {mgr.m_CurrentMode, 0}, {mgr.m_ModeSequenceCount, 0},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    for (int m = 1; m < 7; ++m) {
        EXPECT_EQ(c.m_DefaultSpeed[m], 128) << m;
        EXPECT_EQ(mgr.m_ModeSpeed[m], 128) << m;
    }
    // Mode 0 is left out of the loop above because it gets no speed: 0 here, against the 128 of
    // modes 1 to 6.
    EXPECT_EQ(c.m_DefaultSpeed[0], 0);
    // Mode 1 uses one LED, mode 6 LED_Number: their colours are empty.
    EXPECT_EQ(c.m_DefaultColor[1][1], 0xFFFFFFFFu);
    // LED_Number defaults to 1, so mode 6 asks for LED 1 and finds no key. 0xFFFFFFFF marks a
    // colour that was asked for and missing, 0 an entry the reading did not touch.
    EXPECT_EQ(mgr.m_ModeColor[6][1], 0xFFFFFFFFu);
    EXPECT_EQ(mgr.m_ModeColor[1][2], 0u);  // never asked for
}

// Reading stops at the first character that does not fit: "12abc" gives 12, and decimal "0x10"
// gives 0, which LED_Parts then turns into 255. "abc" gives 0 for LED_LoadType and not its default
// of 1. The address takes hexadecimal with or without a prefix and stops at 0x7FFFFFFF when the
// text is too large.
TEST_F(ConfigTest, NumbersReadDecimalAndTheAddressHexadecimal) {
    struct Case {
        const char* key;
        const char* text;
        int expect;
    };
    const Case cases[] = {
        {"LED_LoadType", "abc", 0}, {"LED_Parts", "12abc", 12}, {"LED_Parts", "0x10", 255 /* 0 is no step count */},
        {"LED_MCU_Address", "58", 0x58}, {"LED_MCU_Address", "3A", 0x3A}, {"LED_MCU_Address", "0X3a", 0x3A},
        {"LED_MCU_Address", "FFFFFFFFF", 0x7FFFFFFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + "=" + k.text);
        const bool mcu = std::string(k.key) == "LED_MCU_Address";
        WriteConfig(std::string(mcu ? "[LED_MCU_Config]\r\n" : "[LED_Config]\r\n") + k.key + "=" + k.text + "\r\n");
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
        // A key added to the table needs its own branch here; otherwise its row is compared with
        // m_Parts.
        const int got = mcu ? mgr.m_Config.m_MCU_Address
                            : std::string(k.key) == "LED_LoadType" ? mgr.m_Config.m_LoadType : mgr.m_Config.m_Parts;
        EXPECT_EQ(got, k.expect);
    }
}

// Values that index the tables or divide the slider are kept in range.
TEST_F(ConfigTest, ValuesOutsideTheirRangeTakeDefaultsOrLimits) {
    // Two kinds of correction are at work. LED_Number=40 is cut to the limit of 16, while the
    // others fall back to defaults. Equal thumb positions (300 and 300) leave a span of 0 to
    // divide by, so both ends are replaced together.
    WriteConfig(
        "[LED_Config]\r\nLED_DefaultMode=9\r\nLED_Parts=0\r\nLED_ThumbMinPos=300\r\nLED_ThumbMaxPos=300\r\n"
        "[LED_MCU_Config]\r\nLED_Number=40\r\n[LED_Setting]\r\nLED_LastMode=-2\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_Config.m_DefaultMode, 0);
    EXPECT_EQ(mgr.m_CurrentMode, 0);
    EXPECT_EQ(mgr.m_Config.m_Number, 16);
    EXPECT_EQ(mgr.m_Config.m_Parts, 255);
    EXPECT_EQ(mgr.m_Config.m_ThumbMinPos, 650);
    EXPECT_EQ(mgr.m_Config.m_ThumbMaxPos, 865);
    EXPECT_EQ(mgr.LED_Get_ColorCount(6), 16);
    // 7 is the first value past the modes 0 to 6. This file has no LED_DefaultMode, so the
    // fallback is 0.
    WriteConfig("[LED_Setting]\r\nLED_LastMode=7\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_CurrentMode, 0);
}

// A stored mode that is none of the seven, or one the path cannot show (Ring
// on the chip's own engine), is held to the default mode with its line.
TEST_F(ConfigTest, AStoredModeOutsideTheListOrThePathIsHeldWithALine) {
    // The default mode is settled before the stored one, since it is the fallback: with
    // LED_DefaultMode=2 a stored 7 becomes 2. A default of 6 without the controller is itself
    // replaced by 0, yet the valid stored 3 stays.
    struct Case {
        const char* config;
        const char* stored;
        int mode;
        const char16_t* line;  // null: none
    } const cases[] = {
        {"", "9", 0, u"***** LED_LastMode 9 out of range, 0 is used *****\n"},
        {"", "-1", 0, u"***** LED_LastMode -1 out of range, 0 is used *****\n"},
        {"LED_DefaultMode=2\r\n", "7", 2, u"***** LED_LastMode 7 out of range, 2 is used *****\n"},
        {"", "6", 0, u"***** LED_LastMode 6 is a mode the device's lighting does not have, 0 is used *****\n"},
        {"LED_DefaultMode=6\r\n", "3", 3,
         u"***** LED_DefaultMode 6 is a mode the device's lighting does not have, 0 is used *****\n"},
        {"LED_UseMCU=1\r\n", "6", 6, nullptr},
        {"", "5", 5, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.config) + k.stored);
        WriteConfig(std::string("[LED_Config]\r\n") + k.config + "[LED_Setting]\r\nLED_LastMode=" + k.stored + "\r\n");
        win::DebugCapture log;
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
        EXPECT_EQ(mgr.m_CurrentMode, k.mode);
        if (k.line) {
            EXPECT_TRUE(log.Contains(k.line)) << win::ToUtf8(log.All());
        } else {
            // Searching for the bare key name catches a complaint about the stored mode in
            // whatever wording.
            EXPECT_FALSE(log.Contains(u"LED_LastMode"));
        }
    }
}

// Unknown tokens are skipped without an error, and " MODE1" with its space and "MODE01" count as
// unknown. An empty token between or after commas ends the parse with 1 but keeps the modes before
// it; a wholly empty text is a valid empty sequence. A repeated mode keeps its first place.
TEST_F(ConfigTest, ModeSequenceTokens) {
    struct Case {
        const char16_t* text;
        int result;
        std::vector<int> modes;
    };
    const Case cases[] = {
        {u"", 0, {}},
        {u"MODE6,MODE0,MODE4,MODE1,MODE2,MODE3,MODE5", 0, {6, 0, 4, 1, 2, 3, 5}},
        {u"mode1,Mode2", 0, {1, 2}},
        {u"MODE0, MODE1", 0, {0}},
        {u"MODE7,MODE1", 0, {1}},
        {u"MODE01,MODE3", 0, {3}},
        {u"MODE0,,MODE1", 1, {0}},
        {u"MODE0,MODE1,", 1, {0, 1}},
        // A mode has one place in the menu.
        {u"MODE4,MODE0,MODE4,MODE1,MODE0,MODE2,MODE3,MODE5,MODE6", 0, {4, 0, 1, 2, 3, 5, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(win::ToUtf8(k.text));
        win::DebugCapture log;
        // The rows share one manager, so the parser must clear the previous sequence itself: after
        // the row of seven modes, "mode1,Mode2" has to leave 1, 2 and then -1 in the five other
        // slots.
        EXPECT_EQ(mgr.LED_Parse_ModeSequence(&mgr.m_Config, k.text), k.result);
        ASSERT_EQ(mgr.m_ModeSequenceCount, int(k.modes.size()));
        for (std::size_t p = 0; p < 7; ++p)
            EXPECT_EQ(mgr.m_Config.m_ModeSequence[p], p < k.modes.size() ? k.modes[p] : -1) << p;
        // Comparing the two booleans checks both directions: the line appears on a refusal and is
        // absent on success.
        EXPECT_EQ(log.Contains(u"***** parse_string_token for ModeSequenceT ERROR! *****\n"), k.result == 1);
    }
}

TEST_F(ConfigTest, ARefusedSequenceStopsTheReadingBeforeTheSettings) {
    WriteConfig("[LED_Config]\r\nLED_Mode_Sequence=MODE1,,MODE2\r\nLED_Parts=20\r\n[LED_Setting]\r\nLED_LastMode=3\r\n");
    EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
    // 0 is neither the 20 in the file nor the default 255, which shows that the reading ended
    // before it came to LED_Parts.
    EXPECT_EQ(mgr.m_Config.m_Parts, 0);
    EXPECT_EQ(mgr.m_CurrentMode, 0);
}

// Colours are hexadecimal with or without the prefix, so "255" is 0x255. Negative numbers wrap in
// 32 bits: -0x10 becomes 0xFFFFFFF0. "-1", an empty text and one too large all end as 0xFFFFFFFF,
// the value of a missing colour.
TEST_F(ConfigTest, ColourTexts) {
    const std::pair<const char16_t*, unsigned> cases[] = {
        {u"0x00FF80", 0x00FF80}, {u"00ff80", 0x00FF80}, {u" 0x10", 0x10}, {u"0xFF0000", 0xFF0000}, {u"#00FF80", 0},
        {u"255", 0x255},         {u"123456789", 0xFFFFFFFF}, {u"-1", 0xFFFFFFFF}, {u"", 0xFFFFFFFF}, {u"-0x10", 0xFFFFFFF0},
    };
    for (const auto& [text, colour] : cases) EXPECT_EQ(mgr.LED_Parse_ModeColor(text), colour) << win::ToUtf8(text);
}

TEST_F(ConfigTest, ColoursAreReadForTheLedsEachModeUses) {
    std::string keys = "LED_VisibleType=1\r\n";
    // Keys are written for all 16 LEDs of each mode, so an entry left at 0 was not read, rather
    // than absent from the file. The colour encodes its place: mode 4, LED 7 is 0x470000.
    for (int m = 1; m <= 6; ++m)
        for (int l = 1; l <= 16; ++l)
            keys += "MODE" + std::to_string(m) + "_LED" + std::to_string(l) + "_Color=0x" + std::to_string(m) +
                    std::to_string(l % 10) + "0000\r\n";
    WriteConfig("[LED_MCU_Config]\r\nLED_Number=16\r\n[LED_Config]\r\n" + keys + "[LED_Setting]\r\nMODE4_LED2_Color=0x0000FF\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_Config.m_DefaultColor[6][16], 0x660000u);
    EXPECT_EQ(mgr.m_Config.m_DefaultColor[4][7], 0x470000u);
    EXPECT_EQ(mgr.m_Config.m_DefaultColor[4][8], 0u);  // modes 4 and 5 have seven
    EXPECT_EQ(mgr.m_Config.m_DefaultColor[1][2], 0u);
    EXPECT_EQ(mgr.m_ModeColor[4][2], 0x0000FFu);
    EXPECT_EQ(mgr.m_ModeColor[4][1], 0xFFFFFFFFu);  // missing: not the default

    // Another protocol reads no colour at all.
    WriteConfig("[LED_MCU_Config]\r\nLED_Protocol=2\r\n[LED_Setting]\r\nMODE4_LED2_Color=0x00FF00\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    // The value of the first reading remains; it is neither cleared nor replaced by the 0x00FF00
    // in the file.
    EXPECT_EQ(mgr.m_ModeColor[4][2], 0x0000FFu);
}

TEST_F(ConfigTest, ValueMapEntries) {
    // The file lists the higher product first, so the order checked below cannot come from the
    // order of the lines.
    WriteConfig("[LED_Config]\r\nLED_UseValueMap=1\r\n[LED_ValueMap]\r\nVID_0002&PID_0001=0\r\nVID_0001&PID_0001=1\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    ASSERT_EQ(mgr.m_Config.ValueMaps.size(), 2u);
    EXPECT_EQ(mgr.m_Config.ValueMaps[0]->m_Value, 1);  // key order
    EXPECT_EQ(mgr.m_Config.ValueMaps[1]->m_Value, 0);

    // An entry takes exactly one value. Two values or none fail the entry, then the map, then the
    // whole reading, with a line from each of the first two.
    for (const char* bad : {"1,2", ""}) {
        SCOPED_TRACE(bad);
        WriteConfig(std::string("[LED_Config]\r\nLED_UseValueMap=1\r\n[LED_ValueMap]\r\nVID_0001&PID_0001=") + bad + "\r\n");
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
        EXPECT_TRUE(log.Contains(u"***** LED_Parse_ValueMap ERROR! *****\n"));
        EXPECT_TRUE(log.Contains(u"***** LED_Get_ValueMap ERROR! (ret = 1) *****\n"));
    }
    // Only exactly 1 reads the map.
    WriteConfig("[LED_Config]\r\nLED_UseValueMap=2\r\n[LED_ValueMap]\r\nVID_0001&PID_0001=1,2\r\n");
    // The entry "1,2" would fail if it were read, so the result 0 proves the map was skipped.
    EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
}

TEST_F(ConfigTest, ColourMapEntries) {
    // The second entry repeats the first with prefixes and spaces. The colour numbers tolerate a
    // leading space, but the file name keeps it as part of its text.
    WriteConfig(
        "[LED_Config]\r\nLED_UseColorMap=1\r\nLED_Palette_Color_Number=2\r\n[LED_ColorMap]\r\n"
        "LED_Palette_Map_Color_1=FF0000,0x00FF00,red.png,red_sel.png\r\n"
        "LED_Palette_Map_Color_2=0xFF0000, 0x00FF00, red.png, red_sel.png\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    // This is a reference to the manager's own list, so the size check after the reread sees the
    // new contents: 2, where appending would give 4.
    const auto& list = mgr.m_Config.m_ColorMapList;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->m_Color, 0xFF0000u);
    EXPECT_EQ(list[0]->m_MapColor, 0x00FF00u);
    EXPECT_EQ(list[0]->m_FileName, u"red.png");
    EXPECT_EQ(list[0]->m_SelectedFileName, u"red_sel.png");
    EXPECT_EQ(list[1]->m_MapColor, 0x00FF00u);
    EXPECT_EQ(list[1]->m_FileName, u" red.png");

    // A reread replaces the entries.
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(list.size(), 2u);

    // An entry needs exactly four parts; three and five are both refused. The code changes on the
    // way up: 1 from the entry, 2 from the map, 1 from the reading.
    for (const char* text : {"1,2,a.png", "1,2,a.png,b.png,c.png"}) {
        SCOPED_TRACE(text);
        WriteConfig(std::string("[LED_Config]\r\nLED_UseColorMap=1\r\nLED_Palette_Color_Number=3\r\n[LED_ColorMap]\r\n"
                                "LED_Palette_Map_Color_1=1,2,a,b\r\nLED_Palette_Map_Color_2=") +
                    text + "\r\n");
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
        EXPECT_TRUE(log.Contains(u"***** LED_Parse_ColorMap ERROR! *****\n"));
        EXPECT_TRUE(log.Contains(u"***** LED_Parse_ColorMap ERROR! (ret = 1) *****\n"));
        EXPECT_TRUE(log.Contains(u"***** LED_Get_ColorMap ERROR! (ret = 2) *****\n"));
        // The good first entry stays in the list after the failure, so a failed reading can leave
        // a partly filled map.
        EXPECT_EQ(mgr.m_Config.m_ColorMapList.size(), 1u);
    }
}

TEST_F(ConfigTest, ModeTableLookups) {
    WriteConfig("[LED_MCU_Config]\r\nLED_Number=5\r\n");
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    // Mode 0 has no colour, modes 4 and 5 have seven whatever the LED count, and mode 6 follows
    // LED_Number, here 5.
    const int counts[] = {0, 1, 1, 1, 7, 7, 5};
    const int codes[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xAB};
    for (int m = 0; m < 7; ++m) {
        EXPECT_EQ(mgr.LED_Get_ColorCount(m), counts[m]) << m;
        EXPECT_EQ(mgr.LED_Get_ModeCommand(m), codes[m]) << m;
    }
    // A mode outside the table is answered like mode 0: no colours and the command 0xA1.
    for (int m : {-1, 7}) {
        EXPECT_EQ(mgr.LED_Get_ColorCount(m), 0);
        EXPECT_EQ(mgr.LED_Get_ModeCommand(m), 0xA1);
    }
    // The protocol is changed without a new reading, so the count must consult it at each call;
    // with 0 even the fixed seven of mode 4 become 0.
    mgr.m_Config.m_Protocol = 0;
    for (int m = 0; m < 7; ++m) EXPECT_EQ(mgr.LED_Get_ColorCount(m), 0) << m;
}

}  // namespace
