// The noise-cancellation manager: its sections and value map, the load
// types, the scalar pair, parameter block and on/off on the filter driver,
// the level sliders of both layouts and the saving of switch and levels.
#include <bit>
#include <cstring>
#include <vector>

#include "app/core/slider.h"
#include "tests/app/features/noise/enc_fixture.h"

using namespace enc_test;
using ENC_MGR::CEncMgr;

namespace {

using Block = std::array<std::uint8_t, sim::kBlockSize>;

void PutWord(Block& b, std::size_t at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(w >> (8 * i));
}
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
Block Header(std::uint8_t code, std::uint8_t operation) {
    Block b{};
    b[0] = code;
    b[1] = operation;
    return b;
}
Block ScalarBlock(float first, float second) {
    Block b = Header(4, 13);
    PutWord(b, 146, Bits(first));
    PutWord(b, 162, Bits(second));
    return b;
}
// Words 0 to 7 from byte 134.
Block ParameterBlock(std::initializer_list<std::int32_t> words) {
    Block b = Header(4, 5);
    std::size_t at = 134;
    for (std::int32_t w : words) {
        PutWord(b, at, std::uint32_t(w));
        at += 4;
    }
    return b;
}
Block OnOffBlock(std::uint32_t on) {
    Block b = Header(4, 0);
    PutWord(b, 2, on);
    return b;
}
std::int32_t WordAt(const Block& b, std::size_t at) {
    std::uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = (w << 8) | b[at + i];
    return std::int32_t(w);
}

// Both channels with values of their own, so a block tells them apart.
const std::string kChannels =
    "[ENC_Config]\r\nENC_VisibleType=1\r\nENC_SaveType=1\r\nENC_noiseSuppress=-20\r\nENC_compressionGaindB=6\r\n"
    "ENC_Scalar=0.5\r\n[ENC_Noise_Config]\r\nENC_VisibleType=1\r\nENC_SaveType=1\r\nENC_noiseSuppress=-30\r\n"
    "ENC_compressionGaindB=9\r\nENC_Scalar=0.25\r\n";

class EncTest : public FeatureTest {
protected:
    CEncMgr& mgr = g_EncMgr;

    void Ready(int uiType, const std::string& config, const std::string& settings = Settings()) {
        MakeForm(uiType);
        LoadStateSkin();
        LoadConfig(config, settings);
    }
    Block LastBlock() { return machine.LastBlock(kV, kP, 4).value_or(Block{}); }
    // A drag of the thumb by dx (layout 2) or dy (layout 1), gripped at 5, 5.
    void Drag(TImage* t, int dx, int dy) {
        ASSERT_TRUE(vcl::test::MouseDown(t, mbLeft, 5, 5));
        ASSERT_TRUE(vcl::test::MouseMove(t, 5 + dx, 5 + dy, {ssLeft}));
        ASSERT_TRUE(vcl::test::MouseUp(t, mbLeft, 5 + dx, 5 + dy));
    }
};

// ---- Configuration ----

TEST_F(EncTest, MissingSectionsGiveTheDefaultsInBothRecords) {
    LoadConfig("", "");
    for (const ENC_MGR::_ENC_CONFIG* c : {&mgr.m_EncConfig, &mgr.m_EncNoiseConfig}) {
        const std::vector<std::pair<int, int>> fields = {
            {c->VisibleType, 0},   {c->LoadType, 1},      {c->SaveType, 0},      {c->DefaultOnOff, 0},
            {c->DefaultValue, 0},  {c->noiseSuppress, 0}, {c->compressionGaindB, 0}, {c->Parts, 30},
            {c->ThumbMinPos, 105}, {c->ThumbMaxPos, 220}, {c->BarShapePos, 105}, {c->UseValueMap, 0},
            {c->NonValueMapType, 1},
        };
        for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
        EXPECT_EQ(c->Scalar, 1.0f);
    }
    EXPECT_FALSE(mgr.m_IsNoiseControlUsed);
    EXPECT_EQ(mgr.m_EncSetting.LastOnOff, 0);
    EXPECT_EQ(mgr.m_EncSetting.LastValue, 0);
    EXPECT_EQ(mgr.m_EncNoiseSetting.LastValue, 0);
}

TEST_F(EncTest, KeysReadAsTheRunTimeConvertsThem) {
    struct Case {
        const char* key;
        const char* text;
        float scalar;
        int parts, loadType;
    } const cases[] = {
        {"ENC_Scalar", "", 1.0f, 30, 1},      {"ENC_Scalar", "abc", 0.0f, 30, 1},
        {"ENC_Scalar", "0.75", 0.75f, 30, 1}, {"ENC_Parts", "  12", 1.0f, 12, 1},
        {"ENC_LoadType", "-1", 1.0f, 30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        LoadConfig("[ENC_Config]\r\n" + std::string(c.key) + "=" + c.text + "\r\n");
        EXPECT_EQ(mgr.m_EncConfig.Scalar, c.scalar);
        EXPECT_EQ(mgr.m_EncConfig.Parts, c.parts);
        EXPECT_EQ(mgr.m_EncConfig.LoadType, c.loadType);
    }
}

// A slider of no steps or fewer would have no finite positions: such a
// count is logged and the default 30 steps are used.
TEST_F(EncTest, StepCountsOfZeroOrLessFallBackToThirty) {
    for (const char* text : {"abc", "0", "-5"}) {
        SCOPED_TRACE(text);
        win::DebugCapture log;
        LoadConfig("[ENC_Config]\r\nENC_VisibleType=1\r\nENC_Parts=" + std::string(text) +
                       "\r\n[ENC_Noise_Config]\r\nENC_VisibleType=1\r\nENC_Parts=" + text + "\r\n",
                   Settings(0, 12, 20));
        EXPECT_EQ(mgr.m_EncConfig.Parts, 30);
        EXPECT_EQ(mgr.m_EncNoiseConfig.Parts, 30);
        EXPECT_TRUE(log.Contains(u"***** ENC_Parts Invalid ERROR! (ENC_Config"));
        EXPECT_TRUE(log.Contains(u"***** ENC_Parts Invalid ERROR! (ENC_Noise_Config"));
        EXPECT_EQ(mgr.m_EncSetting.LastValue, 12);
        EXPECT_EQ(mgr.m_EncNoiseSetting.LastValue, 20);
    }
    MakeForm();
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(thumb->Left, Step_To_ThumbPos({105, 220, SliderParts(30)}, 12));
    EXPECT_EQ(noiseThumb->Left, Step_To_ThumbPos({105, 220, SliderParts(30)}, 20));
}

TEST_F(EncTest, TheNoiseRecordReadsNoSwitchDefaultAndNoValueMap) {
    LoadConfig("[ENC_Noise_Config]\r\nENC_DefaultOnOff=1\r\nENC_UseValueMap=1\r\nENC_DefaultValue=7\r\n"
               "[ENC_ValueMap]\r\nVID_0001&PID_0001=1,2,3\r\n");
    EXPECT_EQ(mgr.m_EncNoiseConfig.DefaultOnOff, 0);
    EXPECT_EQ(mgr.m_EncNoiseConfig.DefaultValue, 7);
    EXPECT_EQ(mgr.m_EncNoiseConfig.UseValueMap, 1);
    EXPECT_TRUE(mgr.m_EncNoiseConfig.ValueMaps.empty());
    EXPECT_TRUE(mgr.m_EncConfig.ValueMaps.empty());
}

TEST_F(EncTest, TheNoiseChannelIsUsedOnlyWithVisibleTypeOneOnTheTypeTwoWindow) {
    struct Case {
        int uiType;
        const char* visibleType;
        bool used;
    } const cases[] = {{2, "1", true}, {1, "1", false}, {2, "2", false}, {2, "0", false}, {2, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiType) + " " + c.visibleType);
        mgr.Set_MainForm(nullptr, c.uiType);
        LoadConfig("[ENC_Noise_Config]\r\nENC_VisibleType=" + std::string(c.visibleType) + "\r\n");
        EXPECT_EQ(mgr.m_IsNoiseControlUsed, c.used);
    }
}

TEST_F(EncTest, ValueMapEntriesParseThreeFieldsInKeyOrder) {
    LoadConfig("[ENC_Config]\r\nENC_UseValueMap=1\r\n[ENC_ValueMap]\r\nVID_0002&PID_0001=,,\r\n"
               "VID_0001&PID_0001=5,7,0.5\r\nVID_0003&PID_0001= , , \r\n");
    const auto& maps = mgr.m_EncConfig.ValueMaps;
    ASSERT_EQ(maps.size(), 3u);
    struct Entry {
        int v1, v2;
        float v3;
    } const expect[] = {{5, 7, 0.5f}, {0, 0, 1.0f}, {0, 0, 1.0f}};  // the map trims the text's ends
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(maps[i]->Value1, expect[i].v1) << i;
        EXPECT_EQ(maps[i]->Value2, expect[i].v2) << i;
        EXPECT_EQ(maps[i]->Value3, expect[i].v3) << i;
    }
}

TEST_F(EncTest, AnEntryOfTheWrongFieldCountFailsTheRead) {
    for (const char* bad : {"1,2", "1,2,3,4", ""}) {
        SCOPED_TRACE(bad);
        WriteConfig("[ENC_Config]\r\nENC_UseValueMap=1\r\n[ENC_ValueMap]\r\nVID_0001&PID_0001=1,2,3\r\n"
                    "VID_0002&PID_0001=" +
                    std::string(bad) + "\r\n" + Settings(1, 9, 9));
        mgr.m_EncSetting = {};
        win::DebugCapture log;
        EXPECT_EQ(mgr.Get_Config_Setting_FromINI(), 1);
        EXPECT_TRUE(log.Contains(u"***** ENC_Parse_ValueMap ERROR! *****\n"));
        EXPECT_EQ(mgr.m_EncConfig.ValueMaps.size(), 1u);
        EXPECT_EQ(mgr.m_EncSetting.LastValue, 0);  // the settings are not read
    }
}

// A level is held within 0 and the channel's last step (30 at most) from the
// moment it is read, so no stored level can fail a bring-up.
TEST_F(EncTest, StoredLevelsAreHeldWithinTheirChannel) {
    struct Case {
        const char* talk;
        const char* noise;
        const char* parts;
        int talkLevel, noiseLevel;
    } const cases[] = {
        {"12abc", "abc", "30", 12, 0}, {"31", "40", "30", 30, 30}, {"-4", "0", "30", 0, 0},
        {"25", "25", "20", 20, 20},    {"35", "12", "40", 30, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.talk) + " " + c.noise + " " + c.parts);
        LoadConfig(std::string("[ENC_Config]\r\nENC_Parts=") + c.parts + "\r\n[ENC_Noise_Config]\r\nENC_Parts=" +
                       c.parts + "\r\n",
                   std::string("[ENC_Setting]\r\nENC_LastOnOff=0\r\nENC_LastValue=") + c.talk +
                       "\r\n[ENC_Noise_Setting]\r\nENC_LastValue=" + c.noise + "\r\n");
        EXPECT_EQ(mgr.m_EncSetting.LastValue, c.talkLevel);
        EXPECT_EQ(mgr.m_EncNoiseSetting.LastValue, c.noiseLevel);
    }
}

// ---- Load types ----

TEST_F(EncTest, LoadTypesChooseTheStartState) {
    struct Case {
        const char* talkLoad;
        const char* noiseLoad;
        int result;
        int onOff, talk, noise;  // afterwards; the file says 1, 12, 20; the defaults 0, 5, 35
        const char16_t* line;
    } const cases[] = {
        {"0", "0", 0, 0, 5, 30, nullptr},  // the noise default is held within the channel too
        {"1", "1", 0, 1, 12, 20, nullptr},
        {"0", "1", 0, 0, 5, 20, nullptr},
        {"2", "0", 1, 1, 12, 20, u"***** ENC_LoadType ERROR! *****\n"},
        {"1", "-1", 1, 1, 12, 20, u"***** ENC_Noise_LoadType ERROR! *****\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.talkLoad) + " " + c.noiseLoad);
        LoadConfig(std::string("[ENC_Config]\r\nENC_VisibleType=1\r\nENC_DefaultOnOff=0\r\nENC_DefaultValue=5\r\n"
                               "ENC_LoadType=") +
                       c.talkLoad + "\r\n[ENC_Noise_Config]\r\nENC_VisibleType=1\r\nENC_DefaultValue=35\r\nENC_LoadType=" +
                       c.noiseLoad + "\r\n",
                   Settings(1, 12, 20));
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_LoadType(), c.result);
        EXPECT_EQ(mgr.m_EncSetting.LastOnOff, c.onOff);
        EXPECT_EQ(mgr.m_EncSetting.LastValue, c.talk);
        EXPECT_EQ(mgr.m_EncNoiseSetting.LastValue, c.noise);
        EXPECT_TRUE(!c.line || log.Contains(c.line));
    }
    // Without the noise channel its load type is not looked at; a hidden feature looks at none.
    mgr.Set_MainForm(nullptr, 1);
    LoadConfig("[ENC_Config]\r\nENC_VisibleType=1\r\n[ENC_Noise_Config]\r\nENC_LoadType=7\r\n");
    EXPECT_EQ(mgr.Init_LoadType(), 0);
    LoadConfig("[ENC_Config]\r\nENC_LoadType=7\r\n");
    EXPECT_EQ(mgr.Init_LoadType(), 0);
}

// ---- The filter driver ----

// Scalar pair, parameter block and on/off, in this order; without the noise
// channel its words and scalar repeat the talk channel's. A stored on/off of 2
// is on, and the driver gets 1.
TEST_F(EncTest, TheBringUpSendsScalarsParametersAndOnOffInOrder) {
    struct Case {
        int uiType;
        const char* noiseVisible;
        int storedOnOff;
        Block scalar, parameters, onOff;
    } const cases[] = {
        {2, "1", 1, ScalarBlock(0.5f, 0.25f), ParameterBlock({-20, 6, 12, 0, -30, 9, 20, 0}), OnOffBlock(1)},
        {2, "0", 2, ScalarBlock(0.5f, 0.5f), ParameterBlock({-20, 6, 12, 0, -20, 6, 12, 0}), OnOffBlock(1)},
        {1, "1", 0, ScalarBlock(0.5f, 0.5f), ParameterBlock({-20, 6, 12, 0, -20, 6, 12, 0}), OnOffBlock(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiType) + " noise " + c.noiseVisible);
        std::string config = kChannels;
        config.replace(config.rfind("ENC_VisibleType=1"), 17, std::string("ENC_VisibleType=") + c.noiseVisible);
        Ready(c.uiType, config, Settings(c.storedOnOff, 12, 20));
        velquin::test::BlockRecorder recorder;
        const std::string fileBefore = ConfigOnDisk();
        ASSERT_EQ(BringUp(), 0);
        const auto& blocks = recorder.Blocks();
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0].bytes, c.scalar);
        EXPECT_EQ(blocks[1].bytes, c.parameters);
        EXPECT_EQ(blocks[2].bytes, c.onOff);
        for (const auto& b : blocks) EXPECT_EQ(b.productId, kP);
        EXPECT_EQ(Shown(onOff), c.storedOnOff ? kOnWidth : kOffWidth);
        EXPECT_EQ(value->Caption(), u"12");
        EXPECT_EQ(ConfigOnDisk(), fileBefore);
        Restart();
    }
}

// A level above 30 in the file once failed every bring-up at this manager,
// so no manager after it was ever brought up; the noise level did so on the
// type-1 window too, which has no noise channel.
TEST_F(EncTest, AStoredLevelAboveThirtyDoesNotBlockTheOtherManagers) {
    struct Case {
        int uiType;
        int talk, noise;
    } const cases[] = {{2, 31, 12}, {2, 12, 31}, {1, 12, 45}, {1, 99, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiType) + ": " + std::to_string(c.talk) + " " + std::to_string(c.noise));
        Ready(c.uiType, kChannels, Settings(1, c.talk, c.noise));
        EXPECT_EQ(BringUp(), 0);
        EXPECT_EQ(probe.devices, 1);
        const Block sent = machine.LastBlock(kV, kP, 4).value_or(Block{});
        EXPECT_EQ(sent[1], 0);  // the on/off came last
        EXPECT_EQ(mgr.m_EncSetting.LastValue, std::min(c.talk, 30));
        EXPECT_EQ(value->Caption(), win::Format(u"%i", std::min(c.talk, 30)));
        Restart();
    }
}

TEST_F(EncTest, AHiddenFeatureSendsNothingAndKeepsNoIdentity) {
    Ready(2, "[ENC_Config]\r\nENC_VisibleType=0\r\n");
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(machine.BlockCount(kV, kP, 4), 0u);
    EXPECT_EQ(mgr.m_VID, 0);
    EXPECT_EQ(probe.devices, 1);
}

// Each of the three blocks refused in its turn: the bring-up fails at that
// step with its line, after the blocks before it and with none after it; the
// face, the number and the thumbs are set before any device call.
TEST_F(EncTest, RefusedBlocksFailTheBringUpAtTheirStep) {
    struct Case {
        std::size_t refused;
        int result;
        const char16_t* line;
    } const cases[] = {
        {1, 1, u"***** Audio_Set_Scalar ERROR! (ret = 1) *****\n"},
        {2, 4, u"***** Audio_Set_Parameters ERROR! (ret = 1) *****\n"},
        {3, 5, u"***** Audio_Set_OnOff ERROR! (ret = 1) *****\n"},
    };
    const Block sent[] = {ScalarBlock(0.5f, 0.25f), ParameterBlock({-20, 6, 12, 0, -30, 9, 20, 0}), OnOffBlock(1)};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.refused);
        Ready(2, kChannels, Settings(1, 12, 20));
        velquin::test::BlockRecorder recorder;
        recorder.Refuse(k.refused);
        win::DebugCapture log;
        EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, nullptr), k.result);
        EXPECT_TRUE(log.Contains(k.line));
        const auto& blocks = recorder.Blocks();
        ASSERT_EQ(blocks.size(), k.refused - 1);
        for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].bytes, sent[i]) << i;
        EXPECT_EQ(Shown(onOff), kOnWidth);
        EXPECT_EQ(thumb->Left, Step_To_ThumbPos({105, 220, SliderParts(30)}, 12));
        EXPECT_EQ(value->Caption(), u"12");
        EXPECT_EQ(noiseValue->Caption(), u"20");
        Restart();
    }
    // No filter driver at all: the first step fails with the channel's own result.
    machine.Plug(kV, kP, sim::PlugOptions{.filterDriver = false});
    Ready(2, kChannels, Settings(1, 12, 20));
    win::DebugCapture log;
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, nullptr), 1);
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_Scalar ERROR! (ret = -1) *****\n"));
}

// ---- The sliders ----

// Each layout's slider: a level is placed, and the thumb where it stands
// reads back as that level, for every level; the ends give 0 and the last
// step; the type-1 slider runs upwards.
TEST_F(EncTest, SliderGeometryOfBothLayouts) {
    for (int uiType : {1, 2}) {
        SCOPED_TRACE(uiType);
        Ready(uiType, kChannels, Settings(0, 0, 0));
        ASSERT_EQ(BringUp(), 0);
        const bool vertical = uiType == 1;
        auto position = [&] { return vertical ? int(thumb->Top) : int(thumb->Left); };
        for (int level = 0; level <= 30; ++level) {
            mgr.m_EncSetting.LastValue = level;
            g_ProgramMgr.m_IsMgrInit[BASIC_MGR::MGR_KIND_ENC] = false;
            ASSERT_EQ(BringUp(), 0);
            const int expected = vertical ? Step_To_ThumbPos({220, 105, SliderParts(30)}, level)
                                          : Step_To_ThumbPos({105, 220, SliderParts(30)}, level);
            EXPECT_EQ(position(), expected) << level;
            EXPECT_TRUE(vertical || barShape->Width == thumb->Left - barShape->Left + 10) << level;
            EXPECT_EQ(value->Caption(), win::Format(u"%i", level));
            ASSERT_EQ(mgr.Send_Parameters(), 0);
            EXPECT_EQ(mgr.m_EncSetting.LastValue, level) << "read back at " << position();
        }
        struct End {
            int position, level;
        } const ends[] = {{105, vertical ? 30 : 0}, {220, vertical ? 0 : 30}, {80, vertical ? 30 : 0},
                          {250, vertical ? 0 : 30}};
        for (const End& e : ends) {
            if (vertical) thumb->Top = e.position;
            else thumb->Left = e.position;
            ASSERT_EQ(mgr.Send_Parameters(), 0);
            EXPECT_EQ(mgr.m_EncSetting.LastValue, e.level) << e.position;
        }
        Restart();
    }
}

// Grabbing the thumb without moving it keeps the level: level 10 stands at
// Left 143, which once read back as 9 and was saved so.
TEST_F(EncTest, GrabbingAThumbKeepsItsLevel) {
    Ready(2, kChannels, Settings(0, 10, 10));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(thumb->Left, 143);
    ASSERT_EQ(noiseThumb->Left, 143);
    for (TImage* t : {thumb, noiseThumb}) Drag(t, 0, 0);
    EXPECT_EQ(mgr.m_EncSetting.LastValue, 10);
    EXPECT_EQ(mgr.m_EncNoiseSetting.LastValue, 10);
    EXPECT_EQ(LastBlock(), ParameterBlock({-20, 6, 10, 0, -30, 9, 10, 0}));
    EXPECT_NE(ConfigOnDisk().find("ENC_LastValue=10"), std::string::npos);
    EXPECT_EQ(ConfigOnDisk().find("ENC_LastValue=9"), std::string::npos);
}

TEST_F(EncTest, DraggingEachThumbSendsAndSavesItsLevel) {
    Ready(2, kChannels, Settings(0, 0, 0));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(thumb->Left, 105);
    // 46 pixels are 12 steps of 3.83.
    Drag(thumb, 46, 0);
    EXPECT_EQ(thumb->Left, 151);
    EXPECT_EQ(barShape->Width, 151 - barShape->Left + 10);
    EXPECT_EQ(value->Caption(), u"12");
    EXPECT_EQ(LastBlock(), ParameterBlock({-20, 6, 12, 0, -30, 9, 0, 0}));
    Drag(noiseThumb, 77, 0);
    EXPECT_EQ(noiseThumb->Left, 182);
    EXPECT_EQ(noiseShape->Width, 182 - noiseShape->Left + 10);
    EXPECT_EQ(noiseValue->Caption(), u"20");
    EXPECT_EQ(LastBlock(), ParameterBlock({-20, 6, 12, 0, -30, 9, 20, 0}));
    const std::string file = ConfigOnDisk();
    EXPECT_NE(file.find("[ENC_Setting]\r\nENC_LastOnOff=0\r\nENC_LastValue=12"), std::string::npos) << file;
    EXPECT_NE(file.find("[ENC_Noise_Setting]\r\nENC_LastValue=20"), std::string::npos) << file;

    // Past the end the move is dropped as a whole; after the release a move is no drag.
    const std::uint32_t count = machine.BlockCount(kV, kP, 4);
    Drag(thumb, 100, 0);
    EXPECT_EQ(thumb->Left, 151);
    EXPECT_EQ(machine.BlockCount(kV, kP, 4), count);
    EXPECT_EQ(mgr.On_MouseMove(thumb, {ssLeft}, 30, 5, -1), 0);
}

TEST_F(EncTest, TheTypeOneSliderDragsUpwards) {
    Ready(1, kChannels, Settings(0, 0, 0));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(thumb->Top, 220);
    Drag(thumb, 0, -46);
    EXPECT_EQ(thumb->Top, 174);
    EXPECT_EQ(value->Caption(), u"12");
    // The noise words repeat the talk words.
    EXPECT_EQ(LastBlock(), ParameterBlock({-20, 6, 12, 0, -20, 6, 12, 0}));
}

// A device that goes away in the middle of a drag sends no release: the
// type-1 window drops mouse events while no device is active. The drag must
// end at the removal, or once a device is back the thumb follows a pointer
// that only hovers over it, and saves the level.
TEST_F(EncTest, ARemovalEndsTheDragOfEachThumb) {
    struct Case {
        int uiType;
        bool noise;
        int dx, dy;
    } const cases[] = {{1, false, 0, -46}, {2, false, 46, 0}, {2, true, 46, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.uiType) + (k.noise ? " noise" : " talk"));
        Ready(k.uiType, kChannels, Settings(0, 0, 0));
        ASSERT_EQ(BringUp(), 0);
        TImage* t = k.noise ? noiseThumb : thumb;
        ASSERT_TRUE(vcl::test::MouseDown(t, mbLeft, 5, 5));
        ASSERT_TRUE(vcl::test::MouseMove(t, 5 + k.dx / 2, 5 + k.dy / 2, {ssLeft}));
        g_ProgramMgr.Device_Remove();
        g_ProgramMgr.__Reset_DeviceState();
        ASSERT_EQ(BringUp(), 0);
        const int left = t->Left, top = t->Top;
        const std::string file = ConfigOnDisk();
        // The button is up: the pointer only passes over the thumb.
        ASSERT_TRUE(vcl::test::MouseMove(t, 5 + k.dx, 5 + k.dy, {}));
        EXPECT_EQ(t->Left, left);
        EXPECT_EQ(t->Top, top);
        EXPECT_EQ(ConfigOnDisk(), file);
        Restart();
    }
}

// With more than 30 steps the top of the slider is past the device's range:
// the level sent, kept, shown and saved stops at 30.
TEST_F(EncTest, MoreThanThirtyStepsStopTheLevelAtThirty) {
    Ready(2, kChannels, Settings(0, 0, 0));
    mgr.m_EncConfig.Parts = 40;
    ASSERT_EQ(BringUp(), 0);
    Drag(thumb, 115, 0);  // the right end: step 40
    EXPECT_EQ(thumb->Left, 220);
    EXPECT_EQ(mgr.m_EncSetting.LastValue, 30);
    EXPECT_EQ(value->Caption(), u"30");
    EXPECT_EQ(WordAt(LastBlock(), 142), 30);
    EXPECT_NE(ConfigOnDisk().find("ENC_LastValue=30"), std::string::npos);
}

TEST_F(EncTest, TheSameLevelIsWrittenOnceUntilTheDeviceComesAgain) {
    Ready(2, kChannels, Settings(0, 0, 0));
    ASSERT_EQ(BringUp(), 0);
    Drag(thumb, 46, 0);
    ASSERT_EQ(g_SettingCache.EncLastValue, 12);
    // The file is changed from outside; an unchanged level does not write it.
    ASSERT_EQ(g_AppIniMgr.Write_Value(u"ENC_Setting", u"ENC_LastValue", u"3"), 0);
    Drag(thumb, 0, 0);
    EXPECT_NE(ConfigOnDisk().find("ENC_LastValue=3"), std::string::npos);
    g_ProgramMgr.Device_Remove();
    g_ProgramMgr.__Reset_DeviceState();
    ASSERT_EQ(BringUp(), 0);
    Drag(thumb, 0, 0);
    EXPECT_NE(ConfigOnDisk().find("ENC_LastValue=12"), std::string::npos);
}

TEST_F(EncTest, SaveTypesOtherThanOneNeverWrite) {
    for (const char* saveType : {"0", "2"}) {
        SCOPED_TRACE(saveType);
        std::string config = kChannels;
        for (std::size_t at = config.find("ENC_SaveType=1"); at != std::string::npos; at = config.find("ENC_SaveType=1"))
            config.replace(at, 14, std::string("ENC_SaveType=") + saveType);
        Ready(2, config, Settings(0, 0, 0));
        ASSERT_EQ(BringUp(), 0);
        const std::string before = ConfigOnDisk();
        Drag(thumb, 46, 0);
        Drag(noiseThumb, 46, 0);
        ASSERT_TRUE(vcl::test::Click(onOff));
        EXPECT_EQ(mgr.m_EncSetting.LastOnOff, 1);
        EXPECT_EQ(ConfigOnDisk(), before);
        Restart();
    }
}

// ---- The switch ----

TEST_F(EncTest, APressShowsTheComingStateAndTheReleaseSwitches) {
    Ready(2, kChannels, Settings(0, 0, 0));
    ASSERT_EQ(BringUp(), 0);
    for (TControl* c : std::initializer_list<TControl*>{onOff, caption, onOff}) {
        const int was = mgr.m_EncSetting.LastOnOff;
        ASSERT_TRUE(vcl::test::MouseDown(c, mbLeft, 1, 1));
        EXPECT_EQ(Shown(onOff), was ? kOffWidth : kOnWidth);
        EXPECT_EQ(mgr.m_EncSetting.LastOnOff, was);
        ASSERT_TRUE(vcl::test::MouseUp(c, mbLeft, 1, 1));
        EXPECT_EQ(mgr.m_EncSetting.LastOnOff, was ? 0 : 1);
        EXPECT_EQ(LastBlock(), OnOffBlock(was ? 0 : 1));
        EXPECT_NE(ConfigOnDisk().find("ENC_LastOnOff=" + std::to_string(was ? 0 : 1)), std::string::npos);
    }
}

// A refused switch once left the face of the state it did not reach.
TEST_F(EncTest, ARefusedSwitchShowsTheStateTheDeviceKept) {
    Ready(2, kChannels, Settings(1, 0, 0));
    ASSERT_EQ(BringUp(), 0);
    machine.Plug(kV, kP, sim::PlugOptions{.filterDriver = false});
    const std::string before = ConfigOnDisk();
    win::DebugCapture log;
    ASSERT_TRUE(vcl::test::Click(onOff));
    EXPECT_TRUE(log.Contains(u"***** Audio_Set_OnOff ERROR! (ret = -1) *****\n"));
    EXPECT_EQ(mgr.m_EncSetting.LastOnOff, 1);
    EXPECT_EQ(Shown(onOff), kOnWidth);
    EXPECT_EQ(ConfigOnDisk(), before);
}

// A level the device refuses is not taken: the thumb, its label, the state
// and the file keep the level the device has, for either thumb.
TEST_F(EncTest, ARefusedLevelLeavesTheThumbAtTheLevelTheDeviceKept) {
    Ready(2, kChannels, Settings(0, 10, 10));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(thumb->Left, 143);
    const std::string before = ConfigOnDisk();
    const auto sent = LastBlock();
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
    for (TImage* t : {thumb, noiseThumb}) {
        win::DebugCapture log;
        Drag(t, 46, 0);
        EXPECT_TRUE(log.Contains(u"***** Audio_Set_Parameters ERROR!"));
        EXPECT_EQ(t->Left, 143);
    }
    EXPECT_EQ(value->Caption(), u"10");
    EXPECT_EQ(noiseValue->Caption(), u"10");
    EXPECT_EQ(barShape->Width, 143 - barShape->Left + 10);
    EXPECT_EQ(mgr.m_EncSetting.LastValue, 10);
    EXPECT_EQ(mgr.m_EncNoiseSetting.LastValue, 10);
    EXPECT_EQ(ConfigOnDisk(), before);
    EXPECT_EQ(LastBlock(), sent);
}

TEST_F(EncTest, ClosingSwitchesOffAndKeepsTheStoredState) {
    Ready(2, kChannels, Settings(1, 0, 0));
    ASSERT_EQ(BringUp(), 0);
    const std::string before = ConfigOnDisk();
    TCloseAction action = caFree;
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(LastBlock(), OnOffBlock(0));
    EXPECT_EQ(mgr.m_EncSetting.LastOnOff, 1);
    EXPECT_EQ(ConfigOnDisk(), before);
    // No device known: nothing to switch off.
    g_ProgramMgr.Device_Remove();
    const std::uint32_t count = machine.BlockCount(kV, kP, 4);
    win::DebugCapture log;
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(machine.BlockCount(kV, kP, 4), count);
    EXPECT_FALSE(log.Contains(u"*****"));
}

}  // namespace
