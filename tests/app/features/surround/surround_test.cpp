// The surround manager: its sections, the device commands and their bytes,
// the bring-up, the on/off switch with its add-ons, the drag of the speaker
// icons, the reset, the motion buttons and the writers of [Surround_Setting].
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "tests/app/features/surround/surround_fixture.h"
#include "tests/support/block_recorder.h"

using namespace surround_test;

namespace {

// The output reports that carry only their report ID: the end of an HID sequence.
int EmptyReports(const std::vector<sim::LoggedReport>& log) {
    // Byte 0 is the report ID and is skipped, so each logged report needs at least that byte. A
    // report holding nothing else counts as empty too, since all_of is true for an empty range.
    return int(std::count_if(log.begin(), log.end(), [](const sim::LoggedReport& r) {
        return r.direction == 0 && std::all_of(r.bytes.begin() + 1, r.bytes.end(), [](std::uint8_t b) { return b == 0; });
    }));
}

}  // namespace

// ---- Configuration ----

TEST_F(SurroundTest, MissingScalarKeysGiveTheDefaultsAndTheBackgroundsCentre) {
    MakeWindow(2, 700, 320);
    // The odd size shows the integer division of the centre: 100 + 301 / 2 = 250 and 40 + 201 / 2
    // = 140. With no centre keys these become the motion centre.
    Add<TImage>(u"Image_Surround_Background", 100, 40, 301, 201);
    mgr.Set_MainForm(m_Form, 2);
    ASSERT_EQ(LoadConfig(""), 0);
    const auto& c = mgr.m_SurroundConfig;
    const std::vector<std::pair<int, int>> fields = {
        {c.Surround_VisibleType, 0},   {c.Surround_LoadType, 1},         {c.Surround_SaveType, 0},
        {c.Surround_DefaultOnOff, 0},  {c.Surround_DefaultMotion, -1},   {c.Surround_Motion_Center_X, 250},
        {c.Surround_Motion_Center_Y, 140}, {c.Surround_DefaultSelectSpeaker, 3}, {c.Surround_Mode, 0},
        {c.Surround_Speed, 20},        {c.Surround_PlusType, 0},         {c.Surround_EchoValue, 70},
        {c.Surround_Reset_WarningType, 0}, {c.Surround_UseValueMap, 0},  {c.Surround_NonValueMapType, 1},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    EXPECT_EQ(c.Surround_Scalar, 1.0f);
    EXPECT_EQ(c.Surround_Angle[5].angleMax, 350);
    EXPECT_EQ(c.Surround_Default[7].y, 195);
}

TEST_F(SurroundTest, ScalarKeysReadAsTheRunTimeConvertsThem) {
    struct Case {
        const char* keys;
        int speed, echo, plus;
        float scalar;
    };
    // Numbers are read up to the first character that does not fit, so 15ms gives 15. Text without
    // a number gives 0, while an empty value counts as missing and gives the default: abc makes
    // the scalar 0, nothing makes it 1.
    const Case cases[] = {
        {"Surround_Speed=15ms\r\nSurround_EchoValue= -3\r\nSurround_PlusType=x\r\nSurround_Scalar=0.75dB\r\n", 15, -3,
         0, 0.75f},
        {"Surround_Scalar=abc\r\n", 20, 70, 0, 0.0f},
        {"Surround_Scalar=\r\n", 20, 70, 0, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        ASSERT_EQ(LoadConfig(k.keys), 0);
        EXPECT_EQ(mgr.m_SurroundConfig.Surround_Speed, k.speed);
        EXPECT_EQ(mgr.m_SurroundConfig.Surround_EchoValue, k.echo);
        EXPECT_EQ(mgr.m_SurroundConfig.Surround_PlusType, k.plus);
        EXPECT_EQ(mgr.m_SurroundConfig.Surround_Scalar, k.scalar);
    }
}

// Values the driver or the timer cannot take are refused where they are read.
TEST_F(SurroundTest, OutOfRangeScalarsAreRefusedAtRead) {
    // 1e99 and -1e39 read as doubles but exceed the range of a float, about 3.4e38. All four
    // values would reach the device as infinity or not a number, so the default 1.0 stands in and
    // a line is logged.
    for (const char* scalar : {"1e99", "-1e39", "inf", "nan"}) {
        win::DebugCapture log;
        ASSERT_EQ(LoadConfig(std::string("Surround_Scalar=") + scalar + "\r\n"), 0);
        EXPECT_EQ(mgr.m_SurroundConfig.Surround_Scalar, 1.0f) << scalar;
        EXPECT_TRUE(log.Contains(u"***** Surround_Scalar ERROR! *****\n")) << scalar;
    }
    // The speed becomes the timer period, where zero or less makes no sense; the default 20 is
    // used and the load still succeeds.
    for (const char* speed : {"0", "-5"}) {
        win::DebugCapture log;
        ASSERT_EQ(LoadConfig(std::string("Surround_Speed=") + speed + "\r\n"), 0);
        EXPECT_EQ(mgr.m_SurroundConfig.Surround_Speed, 20) << speed;
        EXPECT_TRUE(log.Contains(u"***** Surround_Speed ERROR! *****\n"));
    }
}

TEST_F(SurroundTest, RegionsWithoutAnOuterRadiusFailTheConfiguration) {
    for (const char* outer : {"0", "-10"}) {
        SCOPED_TRACE(outer);
        std::string text = ConfigSection("");
        const std::string good = std::string("Surround_Angle_LR=") + kAngles[6];
        // Only the outer radius of LR changes, the fourth number, so the failure can have no other
        // cause.
        text.replace(text.find(good), good.size(), std::string("Surround_Angle_LR=200, 260, 40, ") + outer);
        WriteConfig(text + SettingSection());
        win::DebugCapture log;
        // Distances are divided by the outer radius, so a bad one fails the whole load instead of
        // taking a default. The logged 6003 is the speaker index 6 times 1000 plus the parser's
        // code 3.
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
        EXPECT_TRUE(log.Contains(u"***** Surround_Parse_Angle ERROR! (ret = 6003) *****\n"));
    }
}

TEST_F(SurroundTest, ListEntriesParseAsTheirItemsSay) {
    struct Case {
        const char* text;
        int code;
        SurroundDataT value;  // from {7, 8}
    };
    // Code 1 means a wrong number of pieces and leaves the output as it was; code 2 means an empty
    // piece and sets it to zero. A trailing comma makes a further piece, so "10, 20," has three
    // and gives 1, while "10," has two and gives 2.
    const Case cases[] = {
        {"10,20", 0, {10, 20}}, {"  10 , 20  ", 0, {10, 20}}, {"-5, 300", 0, {-5, 300}},
        {"abc, def", 0, {0, 0}}, {"1e3, 0x10", 0, {1, 0}},   {"10, 20, 30", 1, {7, 8}},
        {"10, 20,", 1, {7, 8}},  {"10,", 2, {0, 0}},         {"", 1, {7, 8}},
    };
    for (const Case& k : cases) {
        // The start value {7, 8} tells an untouched output from a zeroed one.
        SurroundDataT d{7, 8};
        EXPECT_EQ(CSurroundMgr::Surround_Parse_Data(win::FromUtf8(k.text), d), k.code) << k.text;
        EXPECT_EQ(d.x, k.value.x) << k.text;
        EXPECT_EQ(d.y, k.value.y) << k.text;
    }
    SURROUND_MGR::SurroundAngleT a{1, 2, 3, 4};
    // Four pieces are the right number for an angle entry, but the second is empty: code 2, and
    // all four fields are cleared, from a sum of 10 to 0.
    EXPECT_EQ(CSurroundMgr::Surround_Parse_Angle(u"10,,20,30", a), 2);
    EXPECT_EQ(a.angleMin + a.angleMax + a.radiusMin + a.radiusMax, 0);
}

// The program writes the places itself: one that is missing or does not
// read (an older version's file, a hand edit) takes its default with a line,
// and the others and the scalars are read as they are.
TEST_F(SurroundTest, AMissingOrMalformedPlaceTakesItsDefault) {
    // Each stored place lies one pixel off its default, so a check can tell which of the two was
    // taken.
    std::array<SurroundDataT, 8> moved;
    for (int i = 0; i < 8; ++i) moved[i] = {kDefault[i].x + 1, kDefault[i].y + 1};
    // This must match the line SettingSection writes to the letter, because the cases find and
    // replace it in the finished text.
    const std::string good = "Surround_Current_S=" + Pair(moved[3]) + "\r\n";
    struct Case {
        const char* name;
        std::string replacement;  // of S's line
        int code;
    } const cases[] = {
        {"missing", "", 3001},
        {"one number", "Surround_Current_S=440\r\n", 3001},
        {"three numbers", "Surround_Current_S=1, 2, 3\r\n", 3001},
        {"an empty piece", "Surround_Current_S=440,\r\n", 3002},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string setting = SettingSection(1, 1, 2, &moved);
        setting.replace(setting.find(good), good.size(), k.replacement);
        win::DebugCapture log;
        // A value that is neither stored nor default: if the load merely skipped the bad line, {1,
        // 2} would still be here afterwards.
        mgr.m_CurrentPosition[3] = {1, 2};
        EXPECT_EQ(LoadConfig("", setting), 0);
        // The code is built from the speaker index and the parser's result: S is 3, so an empty
        // piece logs 3 * 1000 + 2 = 3002.
        EXPECT_TRUE(log.Contains(win::Format(u"***** Surround_Parse_Data ERROR! (ret = %d) *****\n", k.code)));
        EXPECT_TRUE(log.Contains(u"***** Surround_Current_S is not read: its default is used *****\n"));
        EXPECT_EQ(mgr.m_CurrentPosition[2].x, moved[2].x);
        EXPECT_EQ(mgr.m_CurrentPosition[3].x, kDefault[3].x);
        EXPECT_EQ(mgr.m_CurrentPosition[3].y, kDefault[3].y);
        // LS comes after S in the list, so this fails if the reading stops at the bad entry.
        EXPECT_EQ(mgr.m_CurrentPosition[4].x, moved[4].x) << "read after S";
        EXPECT_EQ(mgr.m_CurrentOnOff, 1);
        EXPECT_EQ(mgr.m_CurrentMotion, 1);
    }
}

TEST_F(SurroundTest, SavedScalarsTakeTheirDefaultsAndStayInRange) {
    struct Case {
        const char* onOff;
        const char* motion;
        const char* select;
        int wantOnOff, wantMotion, wantSelect;
    };
    // Any on/off value other than 0 becomes 1, and a speaker outside 0 to 7 becomes 3. The motion
    // is kept as read, even 5; an empty one gives -1.
    const Case cases[] = {
        {"", "", "", 0, -1, 3},     {"1", " 1", "5", 1, 1, 5},   {"7", "5", "8", 1, 5, 3},
        {"-2", "0", "-1", 1, 0, 3}, {"0", "-1", "99", 0, -1, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.onOff) + "/" + k.motion + "/" + k.select);
        std::string setting = "[Surround_Setting]\r\nSurround_LastOnOff=" + std::string(k.onOff) +
                              "\r\nSurround_LastMotion=" + k.motion + "\r\nSurround_LastSelectSpeaker=" + k.select +
                              "\r\n";
        for (int i = 0; i < 8; ++i) setting += std::string("Surround_Current_") + kSuffix[i] + "=1, 2\r\n";
        ASSERT_EQ(LoadConfig("", setting), 0);
        EXPECT_EQ(mgr.m_CurrentOnOff, k.wantOnOff);
        EXPECT_EQ(mgr.m_CurrentMotion, k.wantMotion);  // checked where it is used
        EXPECT_EQ(mgr.m_CurrentSelectSpeaker, k.wantSelect);
    }
}

TEST_F(SurroundTest, ValueMapEntriesAreParsedOnceAndReplacedOnEveryRead) {
    // The second entry has an empty middle piece, which here counts as 0 and is no error, unlike
    // in the lists of places and angles.
    const std::string map = "[Surround_ValueMap]\r\nVID_0001&PID_0001=3, 7, 0.5\r\nVID_0002&PID_0001=3,,2.5\r\n"
                            "VID_0003&PID_0001= 3 , 7 , 1e-1 \r\n";
    WriteConfig(ConfigSection("Surround_UseValueMap=1\r\n") + map + SettingSection());
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    ASSERT_EQ(mgr.m_SurroundConfig.ValueMaps.size(), 3u);
    EXPECT_EQ(mgr.m_SurroundConfig.ValueMaps[1]->Value2, 0);
    EXPECT_EQ(mgr.m_SurroundConfig.ValueMaps[1]->Value3, 2.5f);
    EXPECT_EQ(mgr.m_SurroundConfig.ValueMaps[2]->Value3, 0.1f);
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    // Still three and not six: a second read replaces the entries and does not append to them.
    EXPECT_EQ(mgr.m_SurroundConfig.ValueMaps.size(), 3u);
    // A file that no longer uses the map leaves no entry of the old one.
    WriteConfig(ConfigSection("Surround_UseValueMap=0\r\n") + map + SettingSection());
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_TRUE(mgr.m_SurroundConfig.ValueMaps.empty());

    WriteConfig(ConfigSection("Surround_UseValueMap=1\r\n") +
                "[Surround_ValueMap]\r\nA=1, 2, 3\r\nB=1, 2\r\nC=4, 5, 6\r\n" + SettingSection());
    win::DebugCapture log;
    EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
    EXPECT_TRUE(log.Contains(u"***** Surround_Parse_ValueMap ERROR! *****\n"));
    // The reading ends at B, which has two pieces instead of three. A was stored before it, and C
    // is not reached.
    EXPECT_EQ(mgr.m_SurroundConfig.ValueMaps.size(), 1u);
}

// Before any device the stage shows the places the bring-up will take, not
// the form's design places: the stored ones, or the defaults when the load
// type starts from them, and a stored place outside its region as its default.
TEST_F(SurroundTest, TheFirstShowPlacesTheSpeakersWithoutADevice) {
    std::array<SurroundDataT, 8> stored;
    for (int i = 0; i < 8; ++i) stored[i] = {kDefault[i].x + 3, kDefault[i].y - 2};
    std::array<SurroundDataT, 8> outside = stored;
    // LF's icon lands about 300 px to the right of the centre, past its outer radius of 104 and
    // far from its sector of 100 to 170 degrees.
    outside[0] = {kCX + 300, kCY};
    struct Case {
        const char* name;
        const char* loadType;
        const std::array<SurroundDataT, 8>* setting;
        SurroundDataT first, second;
    } const cases[] = {
        {"stored", "1", &stored, stored[0], stored[1]},
        {"defaults", "0", &stored, kDefault[0], kDefault[1]},
        {"outside its region", "1", &outside, kDefault[0], stored[1]},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Restart();
        // The steps of Ready are written out here because Ready ends with the bring-up, and this
        // test needs the panel as it is before that.
        MakeForm(1);
        // The icons start at places no case expects. Otherwise the defaults case would pass even
        // if nothing moved them, as MakeForm already puts them at the default places.
        for (int i = 0; i < 8; ++i) icon[i]->SetBounds(i, 2 * i, icon[i]->Width, icon[i]->Height);
        LoadTestSkin();
        LoadTestLanguage();
        ASSERT_EQ(LoadConfig(std::string(kShown) + "Surround_LoadType=" + k.loadType + "\r\n",
                             SettingSection(0, 0, 3, k.setting)),
                  0);
        mgr.Set_ControlList();
        mgr.Select_Skin_UI();
        mgr.Select_Language_UI();
        mgr.Init_UI();
        auto at = [](TImage* i) { return std::pair<int, int>(i->Left, i->Top); };
        EXPECT_EQ(at(icon[0]), std::pair(k.first.x, k.first.y));
        EXPECT_EQ(at(icon[1]), std::pair(k.second.x, k.second.y));
        EXPECT_EQ(Blocks(2), 0u) << "nothing is sent before a device comes up";
    }
}

// ---- Device commands ----

// Four speakers 50 px from the centre on the four axes (outer radius 100),
// the other four on the centre itself.
TEST_F(SurroundTest, ThePositionBlockCarriesTheseExactBytes) {
    MakeForm();
    ASSERT_EQ(LoadConfig(kShown), 0);
    mgr.Set_ControlList();
    mgr.Init_UI();
    // A full circle with an outer radius of 100 makes the numbers plain: 50 px is scaled to 50 *
    // 1.7 / 100 = 0.85.
    for (int i = 0; i < 8; ++i) mgr.m_RegionMgr.Set_Region(i, 0, 360, 0, 100);
    // No bring-up runs in this test, so the IDs the send goes to are set by hand; they are 0 until
    // a device is taken.
    mgr.m_VID = kV;
    mgr.m_PID = kP;
    auto at = [&](int i, int dx, int dy) {
        // Places are top-left corners while distances are measured from icon centres. The half
        // size is read for each speaker because S has a larger icon than the others.
        const int half = mgr.m_RegionMgr.m_HalfSize[i];
        return SurroundDataT{kCX + dx - half, kCY - dy - half};
    };
    const SurroundDataT p[8] = {at(0, 0, 50), at(1, 50, 0), at(2, -50, 0), at(3, 0, -50),
                                at(4, 0, 0),  at(5, 0, 0),  at(6, 0, 0),   at(7, 0, 0)};
    ASSERT_EQ(mgr.Surround_Send_Value(p), 0);
    const std::vector<std::uint8_t> b = Block(2);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 2);  // a command
    // One zero word, eight distances and eight angles, all little-endian floats in speaker order:
    // 4 + 32 + 32 = 68 bytes. 0.85 is 0x3F59999A and is sent as 9A 99 59 3F.
    const std::uint8_t expect[68] = {
        0x00, 0x00, 0x00, 0x00,                                       // always 0
        0x9A, 0x99, 0x59, 0x3F, 0x9A, 0x99, 0x59, 0x3F, 0x9A, 0x99, 0x59, 0x3F, 0x9A, 0x99, 0x59, 0x3F,  // 0.85
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,               // on the centre
        0xDB, 0x0F, 0xC9, 0x3F,                                       // LF up: pi / 2
        0x00, 0x00, 0x00, 0x00,                                       // RF right: 0
        0xDB, 0x0F, 0x49, 0x40,                                       // C left: pi
        0xE4, 0xCB, 0x96, 0x40,                                       // S down: 3 pi / 2
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    for (int k = 0; k < 68; ++k) EXPECT_EQ(b[2 + k], expect[k]) << "byte " << k;
    // The payload ends at byte 2 + 68 = 70; the rest of the block must be zero and not carry
    // leftovers.
    for (int k = 70; k < 286; ++k) ASSERT_EQ(b[k], 0) << "byte " << k;
}

TEST_F(SurroundTest, TheEchoBlockIsAZeroWordAndTheValue) {
    EXPECT_EQ(SURROUND_MGR::Build_EchoBlock(70), (PAYLOAD::_PAYLOAD{0, 0, 0, 0, 70, 0, 0, 0}));
    // -3 as a 32-bit two's complement number is 0xFFFFFFFD, so the low byte FD comes first.
    EXPECT_EQ(SURROUND_MGR::Build_EchoBlock(-3), (PAYLOAD::_PAYLOAD{0, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));
    // Closing with the echo add-on sends the echo command, then its switch-off.
    Ready(std::string(kShown) + "Surround_PlusType=1\r\nSurround_EchoValue=300\r\n", SettingSection(1));
    // Counted after the bring-up, which has already sent echo blocks of its own; only the two of
    // the closing may be added.
    const std::uint32_t before = Blocks(3);
    TCloseAction action = caFree;
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(Blocks(3), before + 2);
    EXPECT_EQ(Block(3)[1], 0);  // the switch last
    EXPECT_EQ(Block(2)[2], 0);  // the effect off
    // The device is switched off but the file still says on, so the next start brings the effect
    // back.
    EXPECT_EQ(Setting("Surround_LastOnOff"), "1");  // closing keeps the saved state
}

// Every block of the bring-up, in order, with what it carries: the scalar,
// the stored positions, the switch, then the add-on's own blocks.
TEST_F(SurroundTest, TheBringUpSendsScalarPositionsSwitchAndTheAddOn) {
    struct Sent {
        int code, operation;
    };
    // Types 0 and 4 add no block. Type 1 sends the echo command and then its switch, type 3 only a
    // switch under code 16, both also while the surround is off. Type 2 works through registers
    // and has its own test below.
    struct Case {
        int plus;
        int onOff;
        std::vector<Sent> addOn;
    } const cases[] = {
        {0, 1, {}},
        {1, 1, {{3, 2}, {3, 0}}},
        {1, 0, {{3, 2}, {3, 0}}},
        {3, 1, {{16, 0}}},
        {3, 0, {{16, 0}}},
        {4, 1, {}},
    };
    std::array<SurroundDataT, 8> stored;
    for (int i = 0; i < 8; ++i) stored[i] = {kDefault[i].x + 3, kDefault[i].y - 2};
    SurroundDataT positions[8];
    std::copy(stored.begin(), stored.end(), positions);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.plus) + " on " + std::to_string(k.onOff));
        // Made before Ready, so that it sees the bring-up from the first block on.
        velquin::test::BlockRecorder recorder;
        Ready(std::string(kShown) + "Surround_PlusType=" + std::to_string(k.plus) +
                  "\r\nSurround_Scalar=0.375\r\nSurround_EchoValue=-7\r\n",
              SettingSection(k.onOff, 0, 3, &stored));
        const auto& blocks = recorder.Blocks();
        ASSERT_EQ(blocks.size(), 3 + k.addOn.size());
        // Copies four bytes out of a block with memcpy, since offsets such as 2 and 230 need not
        // be aligned for a 32-bit read.
        auto word = [&](std::size_t n, std::size_t at) {
            std::uint32_t w;
            std::memcpy(&w, blocks[n].bytes.data() + at, sizeof w);
            return w;
        };
        EXPECT_EQ(blocks[0].bytes[0], 2);
        EXPECT_EQ(blocks[0].bytes[1], 13);
        // Compared as bits, so the float must arrive unchanged and not just nearly equal.
        EXPECT_EQ(word(0, 230), std::bit_cast<std::uint32_t>(0.375f));
        EXPECT_EQ(blocks[1].bytes[0], 2);
        EXPECT_EQ(blocks[1].bytes[1], 2);
        std::array<float, 16> sent;
        // The floats start at byte 6: two bytes of code and operation, then the zero word.
        std::memcpy(sent.data(), blocks[1].bytes.data() + 6, sizeof sent);
        EXPECT_EQ(sent, Expected(positions));
        EXPECT_EQ(blocks[2].bytes[0], 2);
        EXPECT_EQ(blocks[2].bytes[1], 0);
        EXPECT_EQ(word(2, 2), std::uint32_t(k.onOff));
        for (std::size_t i = 0; i < k.addOn.size(); ++i) {
            const std::size_t n = 3 + i;
            EXPECT_EQ(blocks[n].bytes[0], k.addOn[i].code) << n;
            EXPECT_EQ(blocks[n].bytes[1], k.addOn[i].operation) << n;
            // A command carries the echo value, a switch the surround's state.
            if (k.addOn[i].operation == 2) {
                // The echo value follows a zero word, so it sits at byte 6, while a switch has its
                // state right at byte 2.
                EXPECT_EQ(std::int32_t(word(n, 6)), -7) << n;
            } else {
                EXPECT_EQ(word(n, 2), std::uint32_t(k.onOff)) << n;
            }
        }
        EXPECT_EQ(Shown(onOff), k.onOff ? kOn : kOff);
        EXPECT_EQ(onOffLabel->Caption(), k.onOff ? u"ON" : u"OFF");
        Restart();
    }
}

TEST_F(SurroundTest, TheHardware3DSwitchEndsEachSequenceWithOneEmptyReport) {
    Ready(std::string(kShown) + "Surround_PlusType=2\r\n");
    // In this register 0x40 stays set in both states, and 0x80 follows the switch: 0x40 is off,
    // 0xC0 is on.
    EXPECT_EQ(Reg(0x18A) & 0xC0, 0x40);  // configured, off
    // The bring-up has sent reports of its own; clearing the log leaves only those of the click to
    // be counted.
    machine.ClearReportLog(kV, kP);
    Click(onOff);
    EXPECT_EQ(Reg(0x18A) & 0xC0, 0xC0);
    EXPECT_EQ(Reg(0x129) & 0x10, 0x10);
    // Exactly one: none would leave the sequence open, and two would mean that it was ended twice
    // or split in two.
    EXPECT_EQ(EmptyReports(machine.ReportLog(kV, kP)), 1);
    machine.ClearReportLog(kV, kP);
    Click(onOff);
    EXPECT_EQ(Reg(0x18A) & 0xC0, 0x40);
    EXPECT_EQ(Reg(0x129) & 0x10, 0);
    EXPECT_EQ(EmptyReports(machine.ReportLog(kV, kP)), 1);

    // A failing configuration step: logged, one empty report, the switch still turns.
    machine.ClearReportLog(kV, kP);
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::FailAt, 0, 1}));
    win::DebugCapture log;
    Click(onOff);
    EXPECT_TRUE(log.Contains(u"***** UsbQ4xxMgr.HW3D_Config ERROR! *****\n"));
    EXPECT_EQ(EmptyReports(machine.ReportLog(kV, kP)), 1);
    // An add-on that fails does not hold the switch back. Only a failed surround command does, as
    // the next test shows.
    EXPECT_EQ(Shown(onOff), kOn);
    EXPECT_EQ(mgr.m_CurrentOnOff, 1);
}

TEST_F(SurroundTest, TheSwitchSendsPositionsOnlyWhenItTurnsOnAndSavesItsState) {
    Ready(kShown);
    std::uint32_t blocks = Blocks(2);
    Click(onOffLabel);  // the label acts as the button
    // Turning on sends the positions and then the switch, turning off the switch alone. The last
    // block is therefore the switch both times, with its state in byte 2.
    EXPECT_EQ(Blocks(2), blocks + 2);
    EXPECT_EQ(Block(2)[2], 1);
    EXPECT_EQ(Shown(onOff), kOn);
    EXPECT_EQ(onOffLabel->Caption(), u"ON");
    EXPECT_EQ(Setting("Surround_LastOnOff"), "1");
    blocks = Blocks(2);
    Click(onOff);
    EXPECT_EQ(Blocks(2), blocks + 1);
    EXPECT_EQ(Block(2)[2], 0);
    EXPECT_EQ(onOffLabel->Caption(), u"OFF");
    EXPECT_EQ(Setting("Surround_LastOnOff"), "0");

    // No device answering: the first step fails and nothing changes.
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
    win::DebugCapture log;
    Click(onOff);
    EXPECT_TRUE(log.Contains(u"***** Set Surround Command ERROR! *****\n"));
    // The send comes before the face, the caption, the state and the file are changed. Its failure
    // ends the click early, and all four still say off.
    EXPECT_TRUE(log.Contains(u"***** Surround_Send_OnOff ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(Shown(onOff), kOff);
    EXPECT_EQ(mgr.m_CurrentOnOff, 0);
    EXPECT_EQ(Setting("Surround_LastOnOff"), "0");
}

TEST_F(SurroundTest, AHiddenFeatureDoesNothingButStillSwitchesOffAtClose) {
    Ready("Surround_VisibleType=0\r\n");
    EXPECT_EQ(Blocks(2), 0u);
    // A hidden feature takes no device at the bring-up, so the IDs stay 0.
    EXPECT_EQ(mgr.m_VID, 0);
    EXPECT_FALSE(icon[0]->Visible);
    EXPECT_FALSE(background->Visible);
    win::DebugCapture log;
    TCloseAction action = caFree;
    mgr.On_FormClose(nullptr, action);
    // The closing tries the switch-off without asking for visibility; with no device taken it
    // fails with -1, and that is only logged.
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_OnOff ERROR! (ret = -1) *****\n"));
}

TEST_F(SurroundTest, TheLoadTypeChoosesDefaultsOrTheSavedState) {
    std::array<SurroundDataT, 8> saved;
    for (int i = 0; i < 8; ++i) saved[i] = {kDefault[i].x + 3, kDefault[i].y};
    for (int loadType : {0, 1}) {
        SCOPED_TRACE(loadType);
        // The defaults and the saved state differ in each checked value: on against off, the
        // default place against 3 px to the right, speaker 3 against speaker 2.
        Ready(std::string(kShown) + "Surround_LoadType=" + std::to_string(loadType) +
                  "\r\nSurround_DefaultOnOff=1\r\nSurround_DefaultMotion=0\r\n",
              SettingSection(0, 0, 2, &saved));
        EXPECT_EQ(mgr.m_CurrentOnOff, loadType == 0 ? 1 : 0);
        EXPECT_EQ(icon[0]->Left, loadType == 0 ? kDefault[0].x : saved[0].x);
        EXPECT_EQ(mgr.m_CurrentSelectSpeaker, loadType == 0 ? 3 : 2);
        Restart();
    }
}

// A stored place outside its speaker's region could never be dragged back
// and would send a distance past the outer radius: the speaker takes its
// default place. Places the motion left are not stored ones and stay.
TEST_F(SurroundTest, AStoredPositionOutsideItsRegionTakesItsDefault) {
    std::array<SurroundDataT, 8> saved;
    for (int i = 0; i < 8; ++i) saved[i] = {kDefault[i].x + 3, kDefault[i].y};
    saved[0] = {-300, 5000};    // LF far off the panel
    // LF's place lies at about 130 degrees, while RS takes only the wedge round 0 between 350 and
    // 10.
    saved[5] = kDefault[0];     // RS in LF's sector
    // The angle of the centre counts as 0, which is outside S's sector of 45 to 135 degrees.
    saved[3] = {kCX - 17, kCY - 17};  // S on the centre, inside its inner radius
    win::DebugCapture log;
    Ready(std::string(kShown) + "Surround_LoadType=1\r\n", SettingSection(1, 0, 3, &saved));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(kSuffix[i]);
        const bool refused = i == 0 || i == 5 || i == 3;
        const SurroundDataT want = refused ? kDefault[i] : saved[i];
        EXPECT_EQ(icon[i]->Left, want.x);
        EXPECT_EQ(icon[i]->Top, want.y);
        EXPECT_EQ(mgr.m_CurrentPosition[i].x, want.x);
        EXPECT_EQ(mgr.m_CurrentPosition[i].y, want.y);
        // Each speaker is checked both ways: a refused one must be named in the log with the
        // stored numbers, and an accepted one must not be.
        EXPECT_EQ(log.Contains(win::Format(u"***** Surround_Current_%s (%d, %d) outside its region, the default is used *****\n",
                                           win::FromUtf8(kSuffix[i]).c_str(), saved[i].x, saved[i].y)),
                  refused);
    }
    // What the bring-up sent (the switch's block came after it).
    const std::array<float, 16> sent = Expected(mgr.m_CurrentPosition);
    // 1.7 is the scaled distance at the outer radius, so no speaker may be sent from farther out.
    for (int i = 0; i < 8; ++i) EXPECT_LE(sent[i], 1.7f) << kSuffix[i];
    // LF drags again.
    Drag(0, -4, 2);
    EXPECT_EQ(icon[0]->Left, kDefault[0].x - 4);
    EXPECT_EQ(Setting("Surround_Current_LF"), Pair({kDefault[0].x - 4, kDefault[0].y + 2}));

    // The orbit takes the speakers out of their sectors; a removal and a new
    // arrival keep them where it left them.
    Click(cw);
    // A tick turns by one degree clockwise, so 90 ticks bring RS from 0 to 270 degrees, straight
    // below the centre and far outside its wedge.
    for (int k = 0; k < 90; ++k) vcl::test::FireThreadTimers();
    Click(cw);
    const SurroundDataT orbit = mgr.m_CurrentPosition[5];
    ASSERT_FALSE(mgr.m_RegionMgr.Is_InRegion(5, orbit.x, orbit.y));
    g_ProgramMgr.Device_Remove();
    g_ProgramMgr.__Reset_DeviceState();
    // The first bring-up logged three refused places; without the clearing the last check would
    // find those lines.
    log.Clear();
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(icon[5]->Left, orbit.x);
    EXPECT_EQ(icon[5]->Top, orbit.y);
    EXPECT_FALSE(log.Contains(u"outside its region"));
}

// ---- Dragging ----

TEST_F(SurroundTest, ADragInsideTheRegionMovesSendsAndSavesOnRelease) {
    Ready(kShown);
    const std::uint32_t blocks = Blocks(2);
    // LF's centre goes from 48 left and 58 up to 60 left and 50 up: about 140 degrees and 78 px.
    // With the half icon of 12 that is 90, inside the ring of 40 to 104.
    Drag(0, -12, 8);  // LF further left and down, still inside 100..170 degrees
    EXPECT_EQ(icon[0]->Left, kDefault[0].x - 12);
    EXPECT_EQ(icon[0]->Top, kDefault[0].y + 8);
    EXPECT_EQ(Blocks(2), blocks + 1);  // one block, at the release
    SurroundDataT now[8];
    std::copy(std::begin(mgr.m_CurrentPosition), std::end(mgr.m_CurrentPosition), now);
    EXPECT_EQ(now[0].x, kDefault[0].x - 12);
    EXPECT_EQ(Sent(), Expected(now));
    EXPECT_EQ(Setting("Surround_Current_LF"), Pair(now[0]));
    // The same place again writes nothing new but sends again.
    const std::string file = ConfigOnDisk();
    Drag(0, 0, 0);
    EXPECT_EQ(Blocks(2), blocks + 2);
    // The whole file is compared, so a write to any other key would show as well.
    EXPECT_EQ(ConfigOnDisk(), file);
}

// A drop or a Reset the device refuses leaves the icons where the positions
// the device has put them, and stores nothing; once it answers they are taken.
TEST_F(SurroundTest, ARefusedDropOrResetLeavesTheIconsAsTheDeviceHasThem) {
    std::array<SurroundDataT, 8> saved;
    for (int i = 0; i < 8; ++i) saved[i] = kDefault[i];
    // Neither the default nor the place after the drop, so a wrong move in either case changes the
    // icon's place.
    saved[0] = {kDefault[0].x - 6, kDefault[0].y + 4};
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "drop");
        Restart();
        // Speaker 5 is selected because a reset would select 3; a refused one must leave the 5.
        Ready(kShown, SettingSection(0, 0, 5, &saved));
        const std::array<float, 16> sent = Sent();
        const std::string file = ConfigOnDisk();
        ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
        win::DebugCapture log;
        if (reset) Click(this->reset);
        else Drag(0, -6, 4);
        EXPECT_EQ(icon[0]->Left, saved[0].x);
        EXPECT_EQ(icon[0]->Top, saved[0].y);
        EXPECT_EQ(mgr.m_CurrentPosition[0].x, saved[0].x);
        EXPECT_EQ(mgr.m_CurrentPosition[0].y, saved[0].y);
        EXPECT_EQ(mgr.m_CurrentSelectSpeaker, 5);
        EXPECT_EQ(Shown(this->reset), kResetNormal);
        EXPECT_EQ(ConfigOnDisk(), file);
        EXPECT_EQ(log.Contains(u"***** Surround reset refused, the positions stay"), reset);
        ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::None}));
        // The last block the device has is still the one from before the fault, so the icons on
        // the panel and the device agree.
        EXPECT_EQ(Sent(), sent);
        if (reset) Click(this->reset);
        else Drag(0, -6, 4);
        // The same action now succeeds: the reset gives the default place, the drag goes 6 px
        // further left from the saved one.
        EXPECT_EQ(icon[0]->Left, reset ? kDefault[0].x : saved[0].x - 6);
    }
}

TEST_F(SurroundTest, ADragOutsideTheRegionLeavesTheIconWhereItWas) {
    Ready(kShown);
    const std::array<float, 16> before = Expected(mgr.m_CurrentPosition);
    // C's centre goes from straight above, 75 px, to 60 right and 75 up. That is about 51 degrees,
    // so the only step of this drag is refused.
    Drag(2, 60, 0, 1);  // C towards the right: out of 80..100 degrees
    EXPECT_EQ(icon[2]->Left, kDefault[2].x);
    EXPECT_EQ(icon[2]->Top, kDefault[2].y);
    // The release sends all the same, with the unchanged positions.
    EXPECT_EQ(Sent(), before);
    // Moving back inside jumps straight to the pointer, the grab offset kept.
    TImage* c = icon[2];
    c->OnMouseDown(c, mbLeft, {}, 5, 5);
    // The pointer is given in the icon's own pixels. The refused move leaves the icon in place, so
    // the next move counts from the same corner.
    c->OnMouseMove(c, {}, 5 + 80, 5);
    EXPECT_EQ(c->Left, kDefault[2].x);
    c->OnMouseMove(c, {}, 5 + 2, 5 - 4);
    EXPECT_EQ(c->Left, kDefault[2].x + 2);
    EXPECT_EQ(c->Top, kDefault[2].y - 4);
    // Released at the grab point of the moved icon, so the release itself shifts nothing.
    c->OnMouseUp(c, mbLeft, {}, 5, 5);
}

TEST_F(SurroundTest, ADragPausesTheMotionAndTheReleaseResumesIt) {
    Ready(kShown, SettingSection(0, -1));
    ASSERT_TRUE(mgr.m_CircularMotionMgr.Is_Running());
    TImage* c = icon[4];
    c->OnMouseDown(c, mbLeft, {}, 5, 5);
    // The press stops the timer; otherwise a tick would move the icon under the pointer and send
    // while it is being dragged.
    EXPECT_FALSE(mgr.m_CircularMotionMgr.Is_Running());
    EXPECT_EQ(vcl::test::FireThreadTimers(), 0);
    c->OnMouseUp(c, mbLeft, {}, 5, 5);
    EXPECT_TRUE(mgr.m_CircularMotionMgr.Is_Running());
    EXPECT_FALSE(mgr.m_IsMotionPausedByDrag);
    // Resumed from where the icon is now.
    const auto& m = mgr.m_CircularMotionMgr.Motion(4);
    // LS's centre is (425, 150), exactly left of the motion centre (500, 150), hence 180 degrees.
    EXPECT_EQ(m.Angle(), 180);
}

// A release whose send the device refuses must not leave the motion stopped
// while the buttons and the state say it runs. A device that has gone away
// is another matter: its motion would only fail, 50 times a second, until the
// next one comes, whose bring-up starts it again.
TEST_F(SurroundTest, AFailedSendAtTheReleaseResumesThePausedMotionWhileTheDeviceStays) {
    enum class Loss { REFUSED, REMOVED_IN_THE_DRAG, REMOVED_BEFORE_THE_PRESS };
    struct Case {
        Loss loss;
        bool runs;
    } const cases[] = {{Loss::REFUSED, true}, {Loss::REMOVED_IN_THE_DRAG, false}, {Loss::REMOVED_BEFORE_THE_PRESS, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.loss));
        Ready(kShown, SettingSection(0, 1));
        TImage* c = icon[1];
        // Takes the device away in the order the program does it. A failed ASSERT in here leaves
        // only the lambda, and the case goes on.
        auto remove = [&] {
            ASSERT_TRUE(machine.Unplug(kV, kP));
            g_ProgramMgr.Device_Remove();
            mgr.Surround_Set_Motion(false, 0);  // as the device-change callback does
        };
        if (k.loss == Loss::REMOVED_BEFORE_THE_PRESS) remove();
        c->OnMouseDown(c, mbLeft, {}, 5, 5);
        if (k.loss == Loss::REFUSED) {
            ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
        }
        if (k.loss == Loss::REMOVED_IN_THE_DRAG) remove();
        // Read just before the release, so the comparison covers only what the release writes.
        const std::string file = ConfigOnDisk();
        c->OnMouseUp(c, mbLeft, {}, 5, 5);
        EXPECT_EQ(mgr.m_CircularMotionMgr.Is_Running(), k.runs);
        EXPECT_EQ(vcl::test::FireThreadTimers(), k.runs ? 1 : 0);
        // The wanted motion stays 1 in all three cases, even when the timer does not run; the next
        // bring-up starts the motion from this value.
        EXPECT_EQ(mgr.m_CurrentMotion, 1);
        EXPECT_EQ(Shown(ccw), kCCW[1]);
        EXPECT_EQ(ConfigOnDisk(), file);  // nothing saved
        Restart();
    }
}

TEST_F(SurroundTest, PressesOnTheBackgroundOrCaptionChangeNothing) {
    Ready(kShown);
    const std::uint32_t blocks = Blocks(2);
    for (TControl* c : std::initializer_list<TControl*>{background, caption})
        EXPECT_EQ(mgr.On_MouseDown(c, mbLeft, {}, 1, 1, -1), 0);
    // The result tells whether the control was one the manager handles: 1 for an icon, 0 for the
    // background and the caption.
    EXPECT_EQ(mgr.On_MouseDown(icon[0], mbRight, {}, 1, 1, -1), 1);  // any button
    EXPECT_EQ(mgr.On_MouseUp(icon[0], mbRight, {}, 1, 1, -1), 1);
    // The one block comes from the icon's release, which sends even though nothing was moved.
    EXPECT_EQ(Blocks(2), blocks + 1);
}

// ---- Reset ----

TEST_F(SurroundTest, TheResetAsksWhenConfiguredAndPutsTheDefaultsBack) {
    std::array<SurroundDataT, 8> saved;
    for (int i = 0; i < 8; ++i) saved[i] = kDefault[i];
    saved[3] = {kDefault[3].x, kDefault[3].y - 5};
    Ready(std::string(kShown) + "Surround_Reset_WarningType=1\r\n", SettingSection(0, 0, 5, &saved));
    int asked = 0;
    // Captured by reference, so the same handler answers Cancel first and OK once this is set.
    bool answer = false;
    vcl::test::SetMessageBoxAnswer([&](const vcl::detail::MessageBoxRecord& box) {
        ++asked;
        EXPECT_EQ(box.Text, u"Reset surround settings to default ?");
        return answer ? IDOK : IDCANCEL;
    });
    // Press and release are separate here, because the pressed face can be seen only between them.
    Press(reset);
    EXPECT_EQ(Shown(reset), kResetPressed);
    Release(reset);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Shown(reset), kResetNormal);
    EXPECT_EQ(icon[3]->Top, saved[3].y);  // Cancel: nothing
    EXPECT_EQ(mgr.m_CurrentSelectSpeaker, 5);

    answer = true;
    Click(resetLabel);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(icon[3]->Top, kDefault[3].y);
    EXPECT_EQ(mgr.m_CurrentSelectSpeaker, 3);
    EXPECT_EQ(Setting("Surround_Current_S"), Pair(kDefault[3]));
    // The selection goes back to 3 in memory only, while the place of S was written to the file.
    EXPECT_EQ(Setting("Surround_LastSelectSpeaker"), "5");  // not written by the reset
}

TEST_F(SurroundTest, TheResetWaitsForTheEffectOffAndTheMotionStopped) {
    for (int onOff : {1, 0}) {
        // Each round sets one obstacle alone: the effect on with no motion, then the effect off
        // with a motion running.
        const int motion = onOff ? 0 : -1;
        Ready(kShown, SettingSection(onOff, motion));
        const int face = Shown(reset);
        icon[0]->Left = kDefault[0].x + 4;
        // Moved by hand, so that a reset that ran in spite of the obstacle would put the 4 px
        // back.
        mgr.m_CurrentPosition[0].x = kDefault[0].x + 4;
        Press(reset);
        // The button is dead already at the press: no pressed face is shown.
        EXPECT_EQ(Shown(reset), face);
        Release(reset);
        EXPECT_EQ(mgr.m_CurrentPosition[0].x, kDefault[0].x + 4);
        Restart();
    }
    // Without the warning type the reset runs at once.
    Ready(kShown);
    mgr.m_CurrentPosition[0].x = kDefault[0].x + 4;
    Click(reset);
    EXPECT_EQ(icon[0]->Left, kDefault[0].x);
    EXPECT_TRUE(vcl::test::MessageBoxes().empty());
}

// ---- Motion ----

TEST_F(SurroundTest, TheMotionButtonsStartReverseAndStop) {
    Ready(kShown);
    // The four faces in order: 0 stopped, 1 running, 2 pressed while stopped, 3 pressed while
    // running.
    EXPECT_EQ(Shown(cw), kCW[0]);
    EXPECT_EQ(Shown(ccw), kCCW[0]);
    Press(cw);
    EXPECT_EQ(Shown(cw), kCW[2]);  // pressed, not running
    Release(cw);
    EXPECT_EQ(mgr.m_CurrentMotion, -1);
    EXPECT_EQ(Shown(cw), kCW[1]);
    EXPECT_EQ(Shown(ccw), kCCW[0]);
    EXPECT_TRUE(mgr.m_CircularMotionMgr.Is_Running());
    EXPECT_EQ(Setting("Surround_LastMotion"), "-1");

    // One tick: the icons move one degree clockwise and one block goes out.
    const std::uint32_t blocks = Blocks(2);
    const int rsTop = icon[5]->Top;
    ASSERT_EQ(vcl::test::FireThreadTimers(), 1);
    EXPECT_EQ(Blocks(2), blocks + 1);
    // Clockwise lowers the angle, from 0 to 359. On a radius of 75 the offset is -1.3 and is cut
    // to -1, which is one pixel lower on the screen.
    EXPECT_GT(icon[5]->Top, rsTop);  // RS at 0 degrees goes down
    EXPECT_EQ(Sent(), Expected(mgr.m_CurrentPosition));
    for (int k = 0; k < 5; ++k) vcl::test::FireThreadTimers();
    EXPECT_EQ(Blocks(2), blocks + 6);

    Press(ccw);
    EXPECT_EQ(Shown(ccw), kCCW[2]);
    Release(ccw);
    EXPECT_EQ(mgr.m_CurrentMotion, 1);
    EXPECT_EQ(Shown(cw), kCW[0]);
    EXPECT_EQ(Shown(ccw), kCCW[1]);
    const int top = icon[5]->Top;
    vcl::test::FireThreadTimers();
    EXPECT_LT(icon[5]->Top, top);  // reversed in place

    Press(ccw);
    EXPECT_EQ(Shown(ccw), kCCW[3]);  // pressed while running
    Release(ccw);
    EXPECT_EQ(mgr.m_CurrentMotion, 0);
    EXPECT_FALSE(mgr.m_CircularMotionMgr.Is_Running());
    EXPECT_EQ(Shown(ccw), kCCW[0]);
    EXPECT_EQ(Setting("Surround_LastMotion"), "0");
    // Several ticks have moved RS, but the file still has its default place, as only the state of
    // the motion is stored.
    EXPECT_EQ(Setting("Surround_Current_RS"), Pair(kDefault[5]));  // motion places are not saved
}

TEST_F(SurroundTest, AnUnknownSavedMotionStartsNothing) {
    Ready(kShown, SettingSection(0, 5));
    EXPECT_FALSE(mgr.m_CircularMotionMgr.Is_Running());
    // 5 is none of the known motions -1, 0 and 1, and the call answers 1 instead of choosing a
    // direction.
    EXPECT_EQ(mgr.Surround_Set_Motion(true, 5), 1);
    Click(cw);
    Click(ccw);
    // The buttons do not replace an unknown value either; it stays in memory and in the file as it
    // was read.
    EXPECT_EQ(mgr.m_CurrentMotion, 5);
    EXPECT_FALSE(mgr.m_CircularMotionMgr.Is_Running());
    EXPECT_EQ(Setting("Surround_LastMotion"), "5");
}

TEST_F(SurroundTest, RemovalStopsTheMotionAndTheNextArrivalResumesIt) {
    Ready(kShown, SettingSection(0, -1));
    ASSERT_TRUE(mgr.m_CircularMotionMgr.Is_Running());
    g_ProgramMgr.Device_Remove();
    mgr.Surround_Set_Motion(false, 0);  // as the device-change callback does
    EXPECT_FALSE(mgr.m_CircularMotionMgr.Is_Running());
    EXPECT_EQ(mgr.m_VID, 0);
    // Stopping with false leaves the wanted motion as it was. If it became 0 here, the next
    // arrival would have nothing to resume.
    EXPECT_EQ(mgr.m_CurrentMotion, -1);
    g_ProgramMgr.__Reset_DeviceState();
    ASSERT_EQ(BringUp(), 0);
    EXPECT_TRUE(mgr.m_CircularMotionMgr.Is_Running());
}

TEST_F(SurroundTest, SequenceModeHighlightsTheNextSpeakerAndSendsItEverywhere) {
    Ready(std::string(kShown) + "Surround_Mode=1\r\n", SettingSection(0, 1, 2));
    EXPECT_EQ(Shown(icon[2]), kIconSelected);
    EXPECT_EQ(Shown(icon[0]), kIconNormal);
    // C at 90 degrees; counter-clockwise the next one is LF at about 130.
    EXPECT_EQ(mgr.m_SpeakerOrder[0], 2);
    ASSERT_EQ(vcl::test::FireThreadTimers(), 1);
    // Taken from the order instead of a fixed number, as C and S both have their centres straight
    // above the motion centre and so share 90 degrees.
    const int next = mgr.m_SpeakerOrder[1];
    EXPECT_EQ(mgr.m_CurrentSelectSpeaker, next);
    EXPECT_EQ(Shown(icon[2]), kIconNormal);
    EXPECT_EQ(Shown(icon[next]), kIconSelected);
    SurroundDataT all[8];
    // All eight entries of the block carry the place of the chosen speaker, so every channel is
    // heard from there.
    for (SurroundDataT& p : all) p = mgr.m_CurrentPosition[next];
    EXPECT_EQ(Sent(), Expected(all));
    EXPECT_EQ(icon[next]->Left, kDefault[next].x);  // no icon moves
}

// ---- Faces ----

TEST_F(SurroundTest, MotionButtonFacesFollowTheMotionAndThePress) {
    Ready(kShown);
    struct Case {
        int motion, cwFace, ccwFace, result;
    };
    for (const Case k : {Case{0, 0, 0, 0}, Case{-1, 1, 0, 0}, Case{1, 0, 1, 0}}) {
        EXPECT_EQ(mgr.Set_MotionButton_Image(k.motion), k.result);
        EXPECT_EQ(Shown(cw), kCW[k.cwFace]) << k.motion;
        EXPECT_EQ(Shown(ccw), kCCW[k.ccwFace]) << k.motion;
    }
    // An unknown motion is refused, and the faces stay those of the last good case, motion 1.
    EXPECT_EQ(mgr.Set_MotionButton_Image(2), 1);  // unchanged
    EXPECT_EQ(Shown(cw), kCW[0]);
    EXPECT_EQ(Shown(ccw), kCCW[1]);
    struct Down {
        int motion, button, face, result;  // face of the pressed button
    };
    // Face 3 is for a press on the button of the running direction, face 2 for any other press:
    // motion -1 with button 1 gives 2.
    for (const Down d : {Down{0, -1, 2, 0}, Down{-1, -1, 3, 0}, Down{1, -1, 2, 0}, Down{1, 1, 3, 0}, Down{-1, 1, 2, 0}}) {
        EXPECT_EQ(mgr.Set_MotionButton_DownImage(d.motion, d.button), d.result);
        EXPECT_EQ(Shown(d.button == -1 ? cw : ccw), (d.button == -1 ? kCW : kCCW)[d.face]) << d.motion << d.button;
    }
    mgr.Set_MotionButton_Image(0);
    // Button 0 is neither of the two and is no error; motion 2 is one. Both must leave the neutral
    // faces alone.
    EXPECT_EQ(mgr.Set_MotionButton_DownImage(-1, 0), 0);
    EXPECT_EQ(mgr.Set_MotionButton_DownImage(2, -1), 1);
    EXPECT_EQ(Shown(cw), kCW[0]);
    EXPECT_EQ(Shown(ccw), kCCW[0]);
}

TEST_F(SurroundTest, SpeakerFacesTakeTheLastStepThatTouchesThem) {
    Ready(kShown);
    struct Case {
        int normal, selected;
        int selectedMask;  // bit i: icon i shows its selected face
    };
    // -1 means all icons, and these steps come before the single ones; within each pair normal
    // comes before selected. So {5, -1} selects all and then sets 5 back, 0xFF without 0x20 =
    // 0xDF, while {2, 2} ends with 2 selected. -2 and 9 touch no icon.
    const Case cases[] = {
        {-1, -2, 0x00}, {-1, 3, 0x08}, {2, 2, 0x04}, {5, -1, 0xDF}, {-1, -1, 0xFF}, {-1, 9, 0x00},
    };
    for (const Case& k : cases) {
        // Sets all icons to normal first, so the mask of a case does not depend on the case before
        // it.
        mgr.Set_SpeakerImage(-1, -2, g_SkinFolderPath, g_SkinName, 1);
        mgr.Set_SpeakerImage(k.normal, k.selected, g_SkinFolderPath, g_SkinName, 1);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Shown(icon[i]), (k.selectedMask >> i & 1) ? kIconSelected : kIconNormal)
                << k.normal << "/" << k.selected << " icon " << i;
    }
    const int left = icon[0]->Left;
    // -3 names no icon, so even with a full mask the faces and the places stay as they are.
    mgr.Set_SpeakerImage(-3, -3, g_SkinFolderPath, g_SkinName, 0xFFFF);
    mgr.Set_SpeakerImage(-1, -1, g_SkinFolderPath, g_SkinName, 0);  // mask 0: nothing
    EXPECT_EQ(Shown(icon[0]), kIconNormal);
    EXPECT_EQ(icon[0]->Left, left);
}

// ---- Panel ----

TEST_F(SurroundTest, VisibilityFollowsTheSkinForPicturesAndTheLanguageForLabels) {
    MakeForm(1);
    // The first number of an entry is the visibility. The entries for the caption and the
    // background say 0 as well but must have no effect, since labels follow the language and the
    // background is not in the table.
    LoadTestSkin("Image_Surround_LR=0, 1, IconN.png, , , , -1, -1, -1, -1\r\nLabel_Surround_Caption=0, 1\r\n"
                 "Image_Surround_Background=0, 0, IconN.png, , , , -1, -1, -1, -1\r\n");
    LoadTestLanguage("Label_Surround_CW_Button=0,1,CW\r\n");
    ASSERT_EQ(LoadConfig("Surround_VisibleType=2\r\n"), 0);
    mgr.Set_ControlList();
    EXPECT_EQ(mgr.m_SpeakerList.size(), 8u);
    // The list has its own order and does not follow the speaker index, so an index into it is not
    // a speaker number.
    EXPECT_EQ(mgr.m_SpeakerList[0], icon[3]);  // S first
    EXPECT_EQ(mgr.m_LabelList.size(), 5u);
    EXPECT_EQ(mgr.Set_ComponentVisible_UI(), 0);
    EXPECT_FALSE(icon[6]->Visible);
    EXPECT_TRUE(icon[7]->Visible);
    EXPECT_TRUE(caption->Visible);   // a skin entry does not count for a label
    EXPECT_FALSE(cwLabel->Visible);
    EXPECT_TRUE(background->Visible);  // not in the table
    // Missing entries make pictures and labels transparent; 0 makes them opaque.
    EXPECT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
    EXPECT_TRUE(onOff->Transparent);
    EXPECT_TRUE(ccwLabel->Transparent);
    // Type 0 overrules the skin and the language and hides the background too, although no entry
    // can.
    mgr.m_SurroundConfig.Surround_VisibleType = 0;
    mgr.Set_ComponentVisible_UI();
    for (TControl* c : std::initializer_list<TControl*>{background, icon[0], onOff, cw, caption, ccwLabel})
        EXPECT_FALSE(c->Visible) << win::ToUtf8(c->Name());
}

TEST_F(SurroundTest, TheSkinGivesTheNeutralLookAndTheLanguageTheStateText) {
    MakeForm();
    LoadTestSkin();
    // The button's own entry asks for an opaque label reading Switch. The text for the current
    // state is applied after it and replaces both the caption and the look.
    LoadTestLanguage("Label_Surround_OnOff_Button=1,0,Switch\r\n");
    ASSERT_EQ(LoadConfig(kShown, SettingSection(1, -1)), 0);
    mgr.Set_ControlList();
    mgr.Select_Skin_UI();
    // The saved state is on and a motion is set, yet the skin step shows neither; the bring-up
    // sets the true faces later.
    EXPECT_EQ(Shown(onOff), kOff);  // the off picture whatever the state
    EXPECT_EQ(Shown(cw), kCW[0]);
    EXPECT_EQ(Shown(ccw), kCCW[0]);
    EXPECT_EQ(Shown(icon[3]), kIconNormal);
    mgr.Select_Language_UI();
    EXPECT_EQ(onOffLabel->Caption(), u"ON");
    EXPECT_TRUE(onOffLabel->Transparent);  // the state text wins
}

// ---- Writers ----

// Each writer acts only when the save type is the moment's and the value
// differs from the last written; a failed write is tried again.
TEST_F(SurroundTest, WritersFollowTheSaveTypeAndRetryAFailedWrite) {
    struct Case {
        int saveType, moment;
        bool writes;
    };
    // A write needs the save type and the moment to be equal; the cases cover a mismatch in either
    // direction and type 0.
    const Case cases[] = {{0, 1, false}, {1, 1, true}, {2, 1, false}, {2, 2, true}, {1, 2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.saveType) + " at " + std::to_string(k.moment));
        MakeForm();
        ASSERT_EQ(LoadConfig("Surround_SaveType=" + std::to_string(k.saveType) + "\r\n"), 0);
        SurroundDataT p[8];
        std::copy(std::begin(kDefault), std::end(kDefault), p);
        p[0] = {120, 80};
        EXPECT_EQ(mgr.Surround_Save_CurrentPosition_ToFile(0, p, nullptr, false, true, k.moment), 0);
        EXPECT_EQ(mgr.Surround_Save_Motion_ToFile(1, true, k.moment), 0);
        EXPECT_EQ(mgr.Surround_Save_OnOff_ToFile(true, nullptr, false, true, k.moment), 0);
        // The writers answer 0 whether they wrote or had nothing to do, so only the file shows the
        // difference.
        EXPECT_EQ(Setting("Surround_Current_LF"), k.writes ? "120, 80" : Pair(kDefault[0]));
        EXPECT_EQ(Setting("Surround_LastMotion"), k.writes ? "1" : "0");
        EXPECT_EQ(Setting("Surround_LastOnOff"), k.writes ? "1" : "0");
        // Index 8 is past the last speaker, but it is refused only when the writer acts; at
        // another moment the call returns 0 before it looks at the index.
        EXPECT_EQ(mgr.Surround_Save_CurrentPosition_ToFile(8, p, nullptr, false, true, k.moment), k.writes ? 1 : 0);
        Restart();
    }

    MakeForm();
    ASSERT_EQ(LoadConfig("Surround_SaveType=1\r\n"), 0);
    SurroundDataT p[8];
    std::copy(std::begin(kDefault), std::end(kDefault), p);
    p[4] = {400, 140};
    // Each writer once while the file cannot be saved, then the same value again.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"Surround_Current_LS", "400, 140"}, {"Surround_LastMotion", "-1"}, {"Surround_LastOnOff", "1"}};
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(keys[w].first);
        auto write = [&] {
            if (w == 0) return mgr.Surround_Save_CurrentPosition_ToFile(4, p, nullptr, false, true, 1);
            if (w == 1) return mgr.Surround_Save_Motion_ToFile(-1, true, 1);
            return mgr.Surround_Save_OnOff_ToFile(true, nullptr, false, true, 1);
        };
        // Makes the replacement of the file fail with access denied, so the new value cannot reach
        // the disk.
        win::SetReplaceFaultHook([](const char*) -> DWORD { return ERROR_ACCESS_DENIED; });
        write();
        win::SetReplaceFaultHook({});
        EXPECT_NE(Setting(keys[w].first), keys[w].second);
        // A failed value must not be remembered as the last written one, or this second call would
        // see no difference and skip the write.
        EXPECT_EQ(write(), 0);
        EXPECT_EQ(Setting(keys[w].first), keys[w].second);
    }
    // Unchanged: not written again.
    const std::string file = ConfigOnDisk();
    // LS was written in the loop above and the other places are unchanged, so the file already
    // agrees with p.
    EXPECT_EQ(mgr.Surround_Save_CurrentPosition_ToFile(-1, p, nullptr, false, true, 1), 0);
    EXPECT_EQ(mgr.Surround_Save_Motion_ToFile(-1, true, 1), 0);
    EXPECT_EQ(ConfigOnDisk(), file);
    // The comparison works on the text in the form it has in the file, here the default place of
    // RR.
    EXPECT_EQ(std::u16string(g_SettingCache.SurroundLastPosition[7]), u"536, 195");
}
