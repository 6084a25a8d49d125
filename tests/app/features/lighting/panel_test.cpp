// The lighting panel: its lists, visibility, the mode view, the mode menu
// measured, drawn and chosen from, the pointer on both layouts, the colours
// from the palette and the colour dialog, and the unsupported-device gate.
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/features/lighting/led_fixture.h"

using namespace led_test;

namespace {

int* s_Notices = nullptr;

constexpr char kLanguage[] =
    "[LED]\r\n"
    "MenuItem_LED_Rainbow=1,Rainbow,,,,FFFFFF,0000FF,00FF00\r\n"
    "MenuItem_LED_Off=1,Off\r\n"
    "MenuItem_LED_Ring=0,Ring\r\n"
    "Label_LED_Save_Button=0,1,Keep\r\n";

class PanelTest : public LedTest {
protected:
    void Language() {
        LoadLanguage("English", kLanguage, {u"LED"});
        g_LanguageName = u"English";
    }
};

TEST_F(PanelTest, ListsOfBothLayouts) {
    for (int uiType : {1, 2}) {
        SCOPED_TRACE(uiType);
        MakeForm(uiType);
        LoadConfig("LED_VisibleType=1\r\n");
        ASSERT_EQ(mgr.After_Get_Config_Setting_FromINI(), 0);
        ASSERT_EQ(mgr.Set_ControlList(), 0);
        EXPECT_EQ(mgr.m_ControlList.size(), uiType == 1 ? 6u : 16u);
        EXPECT_EQ(mgr.m_LabelList.size(), uiType == 1 ? 12u : 14u);
        EXPECT_EQ(mgr.m_ColorLedList.size(), 16u);
        EXPECT_EQ(mgr.m_MenuItemList.size(), uiType == 1 ? 0u : 7u);
        EXPECT_EQ(mgr.m_ModeButtonList.size(), 7u);
        EXPECT_EQ(mgr.m_ColorLedList[0]->Tag, 1);
        EXPECT_EQ(mgr.m_ColorLedList[15]->Tag, 16);
        EXPECT_EQ(mgr.m_ModeButtonList[5]->Name(), u"Image_LED_Multi_Breathe_Mode_Button");
        EXPECT_EQ(mgr.m_LabelList[6]->Name(), u"Label_LED_Ring_Mode_Button");
        if (uiType == 2) {
            EXPECT_EQ(mgr.m_ControlList[0]->Name(), u"Image_LED_Mode_Button");
            EXPECT_EQ(mgr.m_LabelList[7]->Name(), u"Label_LED_Mode_Button");
            EXPECT_EQ(mgr.m_MenuItemList[4]->Name(), u"MenuItem_LED_Rainbow");
        }
        Restart();
    }
}

// The panel's controls that the common steps bind only in part, with a skin
// and a language whose entries hide every one, make it opaque and dress it:
// the ring shows as the form has it and takes its picture; the picked
// colour and the type-1 fill keep their looks; the cover follows its entry
// but keeps its picture and stays when the panel is hidden; the type-1
// page tab is the window's.
TEST_F(PanelTest, ControlsThatTakeOnlySomeOfTheSteps) {
    struct Case {
        int uiType;
        const char16_t* name;
        bool visibleStep, transparentStep, skinStep, languageStep, hiddenWithPanel;
    } const cases[] = {
        {2, u"Image_LED_Circle_Palette", false, false, true, false, true},
        {2, u"Shape_LED_Select_Color", false, false, false, false, true},
        {2, u"Image_LED_Logo_Pad", true, true, false, false, false},
        {2, u"Label_LED_Caption", true, true, false, true, true},
        {2, u"Shape_LED_Speed_Bar", true, false, true, false, true},
        {2, u"Image_LED_Speed_Bar", true, true, true, false, true},
        {1, u"Label_LED_Caption", false, false, false, false, false},
        {1, u"Shape_LED_Speed_Bar", true, false, false, false, true},
    };
    constexpr int kPad = 44;
    const std::string skin =
        "[LED]\r\n"
        "Image_LED_Circle_Palette=0, 0, Pad.png, , , , 1, 2, 3, 4\r\n"
        "Image_LED_Logo_Pad=0, 0, Pad.png, , , , 1, 2, 3, 4\r\n"
        "Image_LED_Speed_Bar=0, 0, Pad.png, , , , 1, 2, 3, 4\r\n"
        "Shape_LED_Select_Color=0, 0, 123456, 1, 2, 3, 4\r\n"
        "Shape_LED_Speed_Bar=0, 0, 123456, 1, 2, 3, 4\r\n"
        "Label_LED_Caption=0, 0, FromTheSkin\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiType) + " " + win::ToUtf8(c.name));
        MakeForm(c.uiType);
        LoadSkin({{"Pad.png", kPad}}, skin, {u"LED"});
        LoadLanguage("Words", "[LED]\r\nLabel_LED_Caption=0,0,Lights\r\n", {u"LED"});
        g_LanguageName = u"Words";
        LoadConfig("LED_VisibleType=1\r\n");
        ASSERT_EQ(mgr.After_Get_Config_Setting_FromINI(), 0);
        ASSERT_EQ(mgr.Set_ControlList(), 0);
        auto* control = dynamic_cast<TControl*>(m_Form->FindComponent(c.name));
        ASSERT_NE(control, nullptr);
        const TColor colour = Shape(c.name) ? Shape(c.name)->Brush->Color() : clNone;
        const std::u16string caption = Label(c.name) ? std::u16string(Label(c.name)->Caption()) : u"";
        control->Visible = true;
        if (Image(c.name)) Image(c.name)->Transparent = true;
        if (Label(c.name)) Label(c.name)->Transparent = true;
        ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        ASSERT_EQ(mgr.Select_Skin_UI(), 0);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
        EXPECT_EQ(control->Visible(), !c.visibleStep);
        if (TImage* image = Image(c.name)) {
            EXPECT_EQ(image->Transparent(), !c.transparentStep);
            EXPECT_EQ(Shown(image), c.skinStep ? kPad : 0);
        }
        if (TShape* shape = Shape(c.name)) {
            EXPECT_EQ(shape->Brush->Color(), c.skinStep ? TColor(0x563412) : colour);
        }
        if (TLabel* label = Label(c.name)) {
            // A language entry's text, its transparency flag too.
            EXPECT_EQ(label->Transparent(), !(c.transparentStep || c.languageStep));
            EXPECT_EQ(label->Caption(), c.languageStep ? u"Lights" : caption);
        }
        LoadConfig("LED_VisibleType=0\r\n");
        control->Visible = true;
        ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        EXPECT_EQ(control->Visible(), !c.hiddenWithPanel);
        Restart();
    }
}

TEST_F(PanelTest, MenuHoldsTheSequencesModesOnceInItsOrder) {
    MakeForm();
    Language();
    LoadConfig("LED_VisibleType=1\r\nLED_Mode_Sequence=MODE6,MODE0,MODE4,MODE0\r\n");
    StartUp();
    ASSERT_EQ(menu->Items->Count(), 3);
    EXPECT_EQ(menu->Items->Items(0)->Name(), u"MenuItem_LED_Ring");
    EXPECT_EQ(menu->Items->Items(1)->Name(), u"MenuItem_LED_Off");
    EXPECT_EQ(menu->Items->Items(2)->Tag, 4);
    EXPECT_FALSE(menu->Items->Items(0)->Visible);  // its language entry says 0
    EXPECT_EQ(menu->Items->Items(1)->Caption(), u"Off");
    Close();
}

// The text with 14 pixels each side, no narrower than the mode box, by the
// text height and 5 pixels above and below; the highlighted item filled
// with colour 6 and written in colour 5, the others over the background
// strip, each text in its room.
TEST_F(PanelTest, MenuItemsAreMeasuredAndDrawnFromTheLanguage) {
    MakeForm();
    Language();
    LoadConfig("LED_VisibleType=1\r\nLED_Mode_Sequence=MODE4,MODE0\r\n");
    StartUp();
    TMenuItem* rainbow = mgr.m_ModeMenuItems[4];
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::black);
    TCanvas canvas;
    canvas.AttachImage(&image, [] {});
    int w = 0, h = 0;
    mgr.MenuItem_LED_MeasureItem(rainbow, &canvas, w, h);
    const TSize text = canvas.TextExtent(u"Rainbow");
    const int box = Image(u"Image_LED_Mode_Button")->Width;
    EXPECT_EQ(w, std::max(text.cx + 28, box));
    EXPECT_EQ(h, text.cy + 10);

    mgr.MenuItem_LED_DrawItem(rainbow, &canvas, TRect{0, 0, 150, 20}, true);
    EXPECT_EQ(image.pixel(149, 19) & 0xFFFFFF, 0x00FF00u);  // the fill
    bool blueText = false;
    for (int x = 14; x < 14 + text.cx; ++x)
        for (int y = 5; y < 5 + text.cy; ++y) blueText = blueText || (image.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
    EXPECT_TRUE(blueText);
    for (int x = 1; x < 14; ++x) {
        if (x >= 5 && x <= 8) continue;  // the mark of the mode in use
        EXPECT_EQ(image.pixel(x, 10) & 0xFFFFFF, 0x00FF00u) << x << ": text in the margin";
    }

    // No entry: the empty text, as wide as the box.
    mgr.MenuItem_LED_MeasureItem(mgr.m_ModeMenuItems[2], &canvas, w, h);
    EXPECT_EQ(w, box);
    Close();
}

TEST_F(PanelTest, ChoosingAMenuItemSelectsItsModeAndWakesItsWorker) {
    Ready("LED_Mode_Sequence=MODE0,MODE4\r\nLED_SaveType=1\r\n", "LED_LastMode=0\r\nMODE4_LED1_Color=0x102030\r\n");
    vcl::test::SetPopupChooser([](TPopupMenu* m, int, int) { return m->Items->Items(1); });
    EXPECT_EQ(Down(u"Image_LED_Mode_Button"), 1);
    vcl::test::SetPopupChooser(nullptr);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(mgr.m_CurrentMode, 4);
    EXPECT_EQ(Reg(0x434), 0x50);
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"LED_LastMode"), u"4");
    EXPECT_TRUE(Image(u"Image_LED_ColorLED7")->Visible);
    EXPECT_FALSE(Image(u"Image_LED_ColorLED8")->Visible);
    EXPECT_EQ(Zone(1), 0x102030u);
    Close();
}

// A mode the device refuses goes back, once the worker's step has told the
// window: the panel, the model and LED_LastMode show the mode the device kept,
// with a line. The chip's own engine has no Ring: choosing it, from a button
// or the menu, gives the notice that the device does not support it and
// changes nothing, on the chip either.
TEST_F(PanelTest, AModeTheDeviceRefusesShowsTheModeItKept) {
    struct Case {
        const char* what;
        bool refuse;
        int mode;
        bool menu;
        int shown;
        int notices;
    } const cases[] = {{"refused", true, 1, false, 4, 0},
                       {"taken", false, 1, false, 1, 0},
                       {"a Ring on the chip", false, 6, false, 4, 1},
                       {"a Ring from the menu", false, 6, true, 4, 1}};
    int notices = 0;
    s_Notices = &notices;
    FEATURE_MGR::g_ShowNoSupportNotice = [] { ++*s_Notices; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Restart();
        notices = 0;
        Ready("LED_SaveType=1\r\n", "LED_LastMode=4\r\n");
        const std::uint8_t mode = Reg(0x434);
        if (k.refuse) {
            ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
        }
        win::DebugCapture log;
        if (k.menu) {
            mgr.MenuItem_LED_Click(mgr.m_ModeMenuItems[k.mode]);
        } else {
            EXPECT_EQ(Up(k.mode == 1 ? u"Image_LED_Single_Mode_Button" : u"Image_LED_Ring_Mode_Button"), 1);
        }
        ASSERT_TRUE(WaitIdle());
        Application->ProcessMessages();
        EXPECT_EQ(mgr.m_CurrentMode, k.shown);
        EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"LED_LastMode"), win::Format(u"%d", k.shown));
        EXPECT_EQ(ConfigValueOnDisk("LED_LastMode"), std::to_string(k.shown));
        EXPECT_EQ(log.Contains(u"***** LED_Send_Mode ERROR! (mode = 1, ret = 3) *****\n"), k.refuse);
        EXPECT_EQ(notices, k.notices);
        if (k.notices) {
            EXPECT_TRUE(log.Contains(u"***** LED mode 6 is not supported by the device's lighting *****\n"));
            EXPECT_EQ(Reg(0x434), mode);
        }
        Close();
    }
    FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
}

TEST_F(PanelTest, ModeViewShowsTheSwatchesAndSpeedControlsOfTheMode) {
    struct Case {
        int mode;
        int swatches;
        bool speed;
    };
    const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 1, true}, {4, 7, true}, {6, 3, true}};
    Ready("[LED_MCU_Config]\r\nLED_Number=3\r\n", "LED_LastMode=5\r\n");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        mgr.LED_Select_Mode(-1, k.mode);
        for (int i = 1; i <= 16; ++i)
            EXPECT_EQ(Image(win::Format(u"Image_LED_ColorLED%d", i).c_str())->Visible, i <= k.swatches) << i;
        EXPECT_EQ(Image(u"Image_LED_Speed_Thumb")->Visible, k.speed);
        EXPECT_EQ(Label(u"Label_LED_Fast_Speed")->Visible, k.speed);
        EXPECT_EQ(mgr.m_SelectedColorLED, Image(u"Image_LED_ColorLED1"));
    }
    Close();
}

TEST_F(PanelTest, SpeedThumbDragShowsStepsAndTheReleaseSendsAndSaves) {
    Ready("LED_SaveType=1\r\n", "LED_LastMode=4\r\nLED_Mode4_LastSpeed=0\r\n");
    TImage* thumb = Image(u"Image_LED_Speed_Thumb");
    EXPECT_EQ(thumb->Left, 650);
    EXPECT_EQ(Down(u"Image_LED_Speed_Thumb", 5, 5), 1);
    EXPECT_EQ(Move(u"Image_LED_Speed_Thumb", 55, 5), 0);  // 650 + 50
    EXPECT_EQ(thumb->Left, 700);
    EXPECT_EQ(Label(u"Label_LED_Speed_Value")->Caption(), u"59");
    EXPECT_EQ(Move(u"Image_LED_Speed_Thumb", 500, 5), 1);  // past the end: refused
    EXPECT_EQ(thumb->Left, 700);
    EXPECT_EQ(Up(u"Image_LED_Speed_Thumb", 55, 5), 1);
    EXPECT_EQ(mgr.m_ModeSpeed[4], 59);
    EXPECT_EQ(Reg(0x432), 1 * 16 + 15);
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"LED_Mode4_LastSpeed"), u"59");
    // In mode 1 no drag starts.
    mgr.LED_Select_Mode(4, 1);
    Down(u"Image_LED_Speed_Thumb", 5, 5);
    EXPECT_EQ(Move(u"Image_LED_Speed_Thumb", 15, 5), 0);
    EXPECT_EQ(thumb->Left, mgr.Speed_Position_Of(mgr.m_ModeSpeed[1]));
    Close();
}

// Stored speeds past the slider's ends (an older version's file, a hand
// edit) are held to them with a line, so the thumb and the value stay on the
// bar on both layouts; the default speeds too.
TEST_F(PanelTest, StoredSpeedsPastTheEndsAreHeldToThem) {
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        win::DebugCapture log;
        Ready("LED_Mode6_DefaultSpeed=300\r\n", "LED_LastMode=4\r\nLED_Mode4_LastSpeed=999\r\nLED_Mode5_LastSpeed=-40\r\n",
              layout);
        EXPECT_EQ(mgr.m_ModeSpeed[4], 255);
        EXPECT_EQ(mgr.m_ModeSpeed[5], 0);
        EXPECT_EQ(mgr.m_Config.m_DefaultSpeed[6], 255);
        EXPECT_TRUE(log.Contains(u"***** LED_Mode4_LastSpeed 999 out of range, 255 is used *****\n"));
        EXPECT_TRUE(log.Contains(u"***** LED_Mode5_LastSpeed -40 out of range, 0 is used *****\n"));
        EXPECT_TRUE(log.Contains(u"***** LED_Mode6_DefaultSpeed 300 out of range, 255 is used *****\n"));
        TImage* thumb = Image(u"Image_LED_Speed_Thumb");
        EXPECT_EQ(Label(u"Label_LED_Speed_Value")->Caption(), u"255");
        EXPECT_GE(thumb->Left, 650);
        EXPECT_LE(thumb->Left, 865);
        mgr.LED_Select_Mode(4, 5);
        EXPECT_EQ(Label(u"Label_LED_Speed_Value")->Caption(), u"0");
        EXPECT_GE(thumb->Left, 650);
        EXPECT_LE(thumb->Left, 865);
        Close();
        Restart();
    }
}

// A lighting path (the controller's or the chip's own engine), whether the
// device refuses, and the line a refusal logs.
struct RefusalCase {
    bool controller, refuse;
    const char16_t* line;
};

// The place of most speeds reads back a step off: a thumb let go where it was
// pressed sends and saves nothing, and a release without a drag (mode 1) neither.
TEST_F(PanelTest, ASpeedThumbLetGoWithoutAMoveKeepsItsSpeed) {
    Ready("LED_SaveType=1\r\n", "LED_LastMode=4\r\nLED_Mode4_LastSpeed=128\r\n");
    TImage* thumb = Image(u"Image_LED_Speed_Thumb");
    ASSERT_EQ(thumb->Left, 757);
    ASSERT_NE(mgr.Speed_Step_At(757), 128);
    const std::uint64_t reports = ReportsOut();
    EXPECT_EQ(Down(u"Image_LED_Speed_Thumb", 5, 5), 1);
    EXPECT_EQ(Up(u"Image_LED_Speed_Thumb", 5, 5), 1);
    EXPECT_EQ(mgr.m_ModeSpeed[4], 128);
    EXPECT_EQ(ConfigValueOnDisk("LED_Mode4_LastSpeed"), "128");
    EXPECT_EQ(Label(u"Label_LED_Speed_Value")->Caption(), u"128");
    EXPECT_EQ(ReportsOut(), reports);
    mgr.LED_Select_Mode(4, 1);
    Down(u"Image_LED_Speed_Thumb", 5, 5);
    EXPECT_EQ(Up(u"Image_LED_Speed_Thumb", 5, 5), 1);
    EXPECT_EQ(ReportsOut(), reports);
    Close();
}

// A speed the device refuses goes back (on the controller path once the send
// worker has told the window): the model, the thumb, its label and the file
// show the speed kept.
TEST_F(PanelTest, ASpeedTheDeviceRefusesShowsTheSpeedItKept) {
    const RefusalCase cases[] = {{true, true, u"***** LED_Send_MCU_Command_V1 ERROR! (mode = 4, ret = "},
                       {true, false, u"LED_Send_MCU_Command_V1 ERROR!"},
                       {false, true, u"***** LED_Send_HID_Speed ERROR! (mode = 4, ret = "},
                       {false, false, u"LED_Send_HID_Speed ERROR!"}};
    for (const RefusalCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.controller << k.refuse);
        const bool refuse = k.refuse;
        Restart();
        Ready("LED_SaveType=1\r\n" + (k.controller ? SlowController(0) : std::string()),
              "LED_LastMode=4\r\nLED_Mode4_LastSpeed=0\r\n");
        TImage* thumb = Image(u"Image_LED_Speed_Thumb");
        ASSERT_EQ(thumb->Left, 650);
        if (refuse) {
            ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
        }
        win::DebugCapture log;
        EXPECT_EQ(Down(u"Image_LED_Speed_Thumb", 5, 5), 1);
        EXPECT_EQ(Move(u"Image_LED_Speed_Thumb", 55, 5), 0);
        EXPECT_EQ(Up(u"Image_LED_Speed_Thumb", 55, 5), 1);
        ASSERT_TRUE(WaitIdle());
        Application->ProcessMessages();
        EXPECT_EQ(mgr.m_ModeSpeed[4], refuse ? 0 : 59);
        EXPECT_EQ(thumb->Left, refuse ? 650 : 700);
        EXPECT_EQ(Label(u"Label_LED_Speed_Value")->Caption(), refuse ? u"0" : u"59");
        EXPECT_EQ(ConfigValueOnDisk("LED_Mode4_LastSpeed"), refuse ? "0" : "59");
        EXPECT_EQ(log.Contains(k.line), refuse);
        Close();
    }
}

// A device lost in the middle of a drag sends no release: the removal ends it.
TEST_F(PanelTest, ARemovalEndsTheSpeedThumbDrag) {
    Ready("LED_SaveType=1\r\n", "LED_LastMode=4\r\nLED_Mode4_LastSpeed=0\r\n");
    TImage* thumb = Image(u"Image_LED_Speed_Thumb");
    EXPECT_EQ(Down(u"Image_LED_Speed_Thumb", 5, 5), 1);
    Move(u"Image_LED_Speed_Thumb", 25, 5);
    ASSERT_EQ(thumb->Left, 670);
    EXPECT_EQ(mgr.Device_Remove(), 0);
    EXPECT_EQ(Move(u"Image_LED_Speed_Thumb", 55, 5), 0);
    EXPECT_EQ(thumb->Left, 670);
    Close();
}

// The speed bar of 650 to 865 in 255 steps, horizontal and vertical.
TEST_F(PanelTest, ThumbConversions) {
    mgr.m_Config.m_ThumbMinPos = 650;
    mgr.m_Config.m_ThumbMaxPos = 865;
    mgr.m_Config.m_Parts = 255;
    mgr.m_Config.m_BarDirection = 0;
    const std::pair<int, int> toStep[] = {{650, 0}, {640, 0}, {651, 1}, {700, 59}, {864, 253}, {865, 255}, {900, 255}};
    for (auto [pos, step] : toStep) EXPECT_EQ(mgr.Speed_Step_At(pos), step) << pos;
    const std::pair<int, int> toPos[] = {{0, 650}, {1, 650}, {59, 699}, {128, 757}, {254, 864}, {255, 865}};
    for (auto [step, pos] : toPos) EXPECT_EQ(mgr.Speed_Position_Of(step), pos) << step;
    mgr.m_Config.m_BarDirection = 1;
    const std::pair<int, int> invStep[] = {{650, 255}, {651, 253}, {700, 195}, {864, 1}, {865, 0}};
    for (auto [pos, step] : invStep) EXPECT_EQ(mgr.Speed_Step_At(pos), step) << pos;
    const std::pair<int, int> invPos[] = {{0, 865}, {1, 865}, {128, 758}, {255, 650}};
    for (auto [step, pos] : invPos) EXPECT_EQ(mgr.Speed_Position_Of(step), pos) << step;
    mgr.m_Config.m_BarDirection = 0;
    mgr.m_Config.m_ThumbMinPos = 0;
    mgr.m_Config.m_ThumbMaxPos = 100;
    mgr.m_Config.m_Parts = 10;
    for (int s = 0; s <= 10; ++s) EXPECT_EQ(mgr.Speed_Step_At(mgr.Speed_Position_Of(s)), s);
}

TEST_F(PanelTest, PaletteRing) {
    mgr.m_Config.m_Circle_Palette_Center_X = 100;
    mgr.m_Config.m_Circle_Palette_Center_Y = 100;
    mgr.m_Config.m_Circle_Palette_Min_Radius = 40;
    mgr.m_Config.m_Circle_Palette_Max_Radius = 90;
    const std::pair<std::pair<int, int>, bool> cases[] = {
        {{140, 100}, true}, {{190, 100}, true}, {{139, 100}, false}, {{191, 100}, false},
        {{163, 163}, true}, {{164, 164}, true}, {{165, 165}, false},
    };
    for (const auto& [point, inside] : cases)
        EXPECT_EQ(mgr.Is_In_CirclePalette(point.first, point.second), inside) << point.first;
}

class PaletteTest : public PanelTest {
protected:
    // A 128x128 palette whose pixel at (x, y) is red x, green y (control order: blue in the high byte).
    void ReadyPalette(const std::string& extra, const std::string& setting) {
        const auto skin = Root() / "Skin" / "Test";
        QImage image(128, 128, QImage::Format_ARGB32);
        for (int x = 0; x < 128; ++x)
            for (int y = 0; y < 128; ++y) image.setPixel(x, y, qRgb(x, y, 0x33));
        std::filesystem::create_directories(skin);
        ASSERT_TRUE(image.save(QString::fromStdString((skin / "Palette.png").string())));
        LoadSkin({}, "[LED]\r\nImage_LED_Circle_Palette=1,1,Palette.png\r\n", {u"LED"});
        Ready("LED_UseColorForm=0\r\nLED_SaveType=1\r\nLED_Circle_Palette_Center_X=64\r\nLED_Circle_Palette_Center_Y=64\r\n"
              "LED_Circle_Palette_Min_Radius=10\r\nLED_Circle_Palette_Max_Radius=200\r\n" + extra,
              setting);
    }
};

TEST_F(PaletteTest, APickColoursTheTargetLedStoresSavesAndSendsIt) {
    // The store writes the keys the file has.
    ReadyPalette("", "LED_LastMode=5\r\nMODE5_LED3_Color=0x000000\r\n");
    mgr.LED_Select_Mode(0, 5);  // not current yet: the mode view runs
    mgr.LED_Select_ColorLED(u"Image_LED_ColorLED3");
    EXPECT_EQ(Up(u"Image_LED_Circle_Palette", 100, 20), 1);
    EXPECT_EQ(mgr.m_ModeColor[5][3], 0x641433u);
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"MODE5_LED3_Color"), u"0x641433");
    EXPECT_EQ(Zone(3), 0x641433u);
    EXPECT_EQ(Shape(u"Shape_LED_Select_Color")->Brush->Color, TColor(0x331464));
    // Single-colour modes colour LED 1 whatever is selected.
    mgr.LED_Select_Mode(5, 2);
    mgr.LED_Select_ColorLED(u"Image_LED_ColorLED5");
    mgr.LED_Pick_PaletteColor(30, 40);
    EXPECT_EQ(mgr.m_ModeColor[2][1], 0x1E2833u);
    Close();
}

// A ring larger than the picture must not read past its edge.
// A colour the device refuses goes back (on the controller path once the
// send worker has told the window): the model, the selected-colour shape and
// the file show the colour kept.
TEST_F(PaletteTest, AColourTheDeviceRefusesShowsTheColourItKept) {
    const RefusalCase cases[] = {{true, true, u"***** LED_Send_MCU_Color_V1 ERROR! (mode = 5, LED = 3, ret = "},
                       {true, false, u"LED_Send_MCU_Color_V1 ERROR!"},
                       {false, true, u"***** LED_Send_HID_Color ERROR! (mode = 5, LED = 3, ret = "},
                       {false, false, u"LED_Send_HID_Color ERROR!"}};
    for (const RefusalCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.controller << k.refuse);
        const bool refuse = k.refuse;
        Restart();
        ReadyPalette(k.controller ? SlowController(0) : std::string(),
                     "LED_LastMode=5\r\nMODE5_LED3_Color=0x102030\r\n");
        mgr.LED_Select_Mode(0, 5);
        mgr.LED_Select_ColorLED(u"Image_LED_ColorLED3");
        if (refuse) {
            ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
        }
        const std::uint32_t writes = McuWrites();
        const unsigned zone = Zone(3);
        win::DebugCapture log;
        EXPECT_EQ(Up(u"Image_LED_Circle_Palette", 100, 20), 1);
        ASSERT_TRUE(WaitIdle());
        Application->ProcessMessages();
        const unsigned shown = refuse ? 0x102030u : 0x641433u;
        EXPECT_EQ(mgr.m_ModeColor[5][3], shown);
        EXPECT_EQ(Shape(u"Shape_LED_Select_Color")->Brush->Color, TColor(SKIN_MGR::RGB_To_Color(int(shown))));
        EXPECT_EQ(ConfigValueOnDisk("MODE5_LED3_Color"), refuse ? "0x102030" : "0x641433");
        EXPECT_EQ(log.Contains(k.line), refuse);
        if (k.controller) EXPECT_EQ(McuWrites() > writes, !refuse);
        else EXPECT_EQ(Zone(3), refuse ? zone : 0x641433u);
        Close();
    }
}

TEST_F(PaletteTest, APointOutsideThePictureIsNoPick) {
    ReadyPalette("", "LED_LastMode=2\r\n");
    const unsigned before = mgr.m_ModeColor[2][1];
    EXPECT_EQ(mgr.LED_Pick_PaletteColor(64, 190), 0);
    EXPECT_EQ(mgr.LED_Pick_PaletteColor(-20, 64), 0);
    EXPECT_EQ(mgr.m_ModeColor[2][1], before);
    Close();
}

// Without the controller's protocol the HID path still takes the colour, as
// a colour from the dialog does.
TEST_F(PaletteTest, APickIsSentTheWayADialogColourIs) {
    ReadyPalette("[LED_MCU_Config]\r\nLED_Protocol=2\r\n", "LED_LastMode=2\r\n");
    mgr.LED_Select_Mode(0, 2);
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x43A, 0));
    mgr.LED_Pick_PaletteColor(100, 20);
    EXPECT_EQ(Reg(0x43A), 100);
    Close();
}

TEST_F(PanelTest, SelectingASwatchByAnUnknownNameChangesNothing) {
    Ready("", "LED_LastMode=4\r\n");
    mgr.LED_Select_ColorLED(u"Image_LED_ColorLED2");
    EXPECT_EQ(mgr.LED_Select_ColorLED(u"Image_LED_Nothing"), 0);
    EXPECT_EQ(mgr.LED_Select_ColorLED(u"Label_LED_Caption"), 0);
    EXPECT_EQ(mgr.m_SelectedColorLED, Image(u"Image_LED_ColorLED2"));
    Close();
}

TEST_F(PanelTest, TheColourDialogsAnswerDecides) {
    Ready("LED_SaveType=1\r\n", "LED_LastMode=4\r\nMODE4_LED2_Color=0x010101\r\n");
    int shown = 0;
    int answer = 2;
    LED_MGR::g_LedColorDialog.Show = [&](TImage*, int mode, int led, unsigned& colour) {
        ++shown;
        EXPECT_EQ(mode, 4);
        EXPECT_EQ(led, 2);
        EXPECT_EQ(colour, 0x010101u);
        colour = 0xABCDEF;
        return answer;
    };
    mgr.On_LED_DblClick(Image(u"Image_LED_ColorLED2"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(mgr.m_ModeColor[4][2], 0x010101u);  // cancelled
    answer = 1;
    mgr.On_LED_DblClick(Image(u"Image_LED_ColorLED2"));
    EXPECT_EQ(mgr.m_ModeColor[4][2], 0xABCDEFu);
    EXPECT_EQ(Zone(2), 0xABCDEFu);
    EXPECT_EQ(mgr.m_SelectedColorLED, Image(u"Image_LED_ColorLED2"));
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"MODE4_LED2_Color"), u"0xABCDEF");
    // Mode 0 opens no dialog.
    mgr.LED_Select_Mode(4, 0);
    mgr.On_LED_DblClick(Image(u"Image_LED_ColorLED2"));
    EXPECT_EQ(shown, 2);
    Close();
}

// The gate: with a value map in use only the devices it names act.
TEST_F(PanelTest, TheGateClosesTheActionsForADeviceTheValueMapDoesNotName) {
    struct Case {
        int useValueMap;
        const char* entry;  // the device's value-map text, null: no entry
        int nonValueMapType;
        bool closed;
        int notices;  // on one release
    };
    // A device that the map names with lighting is served; the others,
    // and one whose entry is "0" (no lighting), are closed, with the notice
    // on a release for notice type 2 (the feature base's one rule).
    const Case cases[] = {
        {0, "1", 2, false, 0},    {1, nullptr, 2, true, 1}, {1, nullptr, 1, true, 0}, {1, "1", 2, false, 0},
        {2, "1", 2, true, 1},     {1, "0", 2, true, 1},     {1, "0", 1, true, 0},     {1, "2", 0, false, 0},
        {0, "0", 2, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.useValueMap) + " " + (k.entry ? k.entry : "none") + " " +
                     std::to_string(k.nonValueMapType));
        int notices = 0;
        FEATURE_MGR::g_ShowNoSupportNotice = [] { ++*s_Notices; };
        s_Notices = &notices;
        const std::string map = k.entry ? std::string("[LED_ValueMap]\r\nVID_E1E5&PID_5105=") + k.entry + "\r\n" : "";
        Ready("LED_UseValueMap=" + std::to_string(k.useValueMap) + "\r\nLED_NonValueMapType=" +
                  std::to_string(k.nonValueMapType) + "\r\nLED_UseColorForm=1\r\n" + map,
              "LED_LastMode=2\r\n");
        int dialogs = 0;
        LED_MGR::g_LedColorDialog.Show = [&](TImage*, int, int, unsigned&) { return ++dialogs, 2; };
        const auto modeBits = Reg(0x434);
        Up(u"Image_LED_Rainbow_Mode_Button");
        EXPECT_EQ(mgr.m_CurrentMode, k.closed ? 2 : 4);
        if (k.closed) {
            ASSERT_TRUE(WaitIdle());
            EXPECT_EQ(Reg(0x434), modeBits) << "nothing reached the chip";
            if (k.entry && std::string(k.entry) == "0") {
                EXPECT_FALSE(Image(u"Image_LED_ColorLED1")->Visible) << "no swatch came back";
            }
        }
        EXPECT_EQ(notices, k.notices);
        Down(u"Image_LED_Save_Button");
        EXPECT_EQ(notices, k.notices);  // a press never shows it
        mgr.On_LED_DblClick(Image(u"Image_LED_ColorLED1"));
        EXPECT_EQ(dialogs, k.closed ? 0 : 1);
        FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
        Close();
        Restart();
    }
}

TEST_F(PaletteTest, ThePaletteIsGatedLikeEveryOtherAction) {
    ReadyPalette("LED_UseValueMap=1\r\n[LED_ValueMap]\r\nVID_0001&PID_0001=1\r\n", "LED_LastMode=2\r\n");
    const unsigned before = mgr.m_ModeColor[2][1];
    EXPECT_EQ(Up(u"Image_LED_Circle_Palette", 100, 20), 1);
    EXPECT_EQ(mgr.m_ModeColor[2][1], before);
    Close();
}

// Hidden at the start, turned on by a loaded file: the lighting comes up
// whole, with its workers, its looks and the device's identity, so that a
// mode button reaches the device.
TEST_F(PanelTest, ALoadThatShowsTheLightingBringsItUpWhole) {
    MakeForm(1);
    LoadConfig("LED_VisibleType=0\r\n", "LED_LastMode=4\r\n");
    StartUp();
    ASSERT_EQ(BringUp(), 0);
    const std::vector<bool> wasShown = g_ProgramMgr.Shown_Managers();
    LoadConfig("LED_VisibleType=1\r\nLED_SaveType=1\r\n", "LED_LastMode=4\r\n");
    ASSERT_EQ(g_ProgramMgr.Show_Managers(wasShown), 0);
    ASSERT_EQ(g_ProgramMgr.Reload_Init_Device(wasShown), 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Image(u"Image_LED_Single_Mode_Button")->Visible);
    EXPECT_EQ(mgr.m_PID, kP);
    const auto before = ReportsOut();
    EXPECT_EQ(Up(u"Image_LED_Single_Mode_Button"), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(mgr.m_CurrentMode, 1);
    EXPECT_GT(ReportsOut(), before) << "the mode reaches the device";
    Close();
}

TEST_F(PanelTest, NamesCompareWhole) {
    Ready("", "LED_LastMode=6\r\n");
    EXPECT_EQ(Up(u"Image_LED_ColorLED10"), 1);
    EXPECT_EQ(mgr.m_SelectedColorLED, Image(u"Image_LED_ColorLED10"));
    EXPECT_EQ(Up(u"Image_LED_Background"), 0);
    EXPECT_EQ(Down(u"Image_LED_Background"), 0);
    Close();
}

}  // namespace

namespace {

// The colour last written is remembered per mode and LED.
TEST_F(PanelTest, TheSameColourForTwoLedsWritesBothKeys) {
    Ready("LED_SaveType=1\r\n", "LED_LastMode=4\r\nMODE4_LED1_Color=0x000000\r\nMODE4_LED2_Color=0x000000\r\n");
    mgr.LED_Set_Color(4, 1, 0x123456);
    mgr.LED_Set_Color(4, 2, 0x123456);
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"MODE4_LED2_Color"), u"0x123456");
    EXPECT_NE(ConfigOnDisk().find("MODE4_LED2_Color=0x123456"), std::string::npos);
    Close();
}

}  // namespace

namespace {

TEST_F(PanelTest, TheValueMapDecidesWhetherTheDeviceHasLighting) {
    struct Case {
        const char* entry;  // the device's value-map text, null: no entry
        bool lit;
        const char16_t* line;
    };
    const Case cases[] = {
        {nullptr, false, u"***** Can't get the MapValue, Vid = 0xE1E5, Pid = 0x5105\n"},
        {"0", false, u"@@@@@ Set the LED Non-Visible! (Vid = 0xE1E5, Pid = 0x5105) @@@@@\n"},
        {"1", true, u"@@@@@ Set the LED Visible! (Vid = 0xE1E5, Pid = 0x5105) @@@@@\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry ? k.entry : "none");
        MakeForm();
        LoadSkin({{"Pad.png", 44}}, "[LED]\r\nImage_LED_Logo_Pad=1,1,Pad.png\r\n", {u"LED"});
        LoadConfig(std::string("LED_VisibleType=1\r\nLED_UseValueMap=1\r\n[LED_ValueMap]\r\n") +
                   (k.entry ? std::string("VID_E1E5&PID_5105=") + k.entry + "\r\n" : std::string("VID_0001&PID_0001=1\r\n")));
        LoadLanguage("Words", "[LED]\r\nLabel_LED_Logo_Pad=1,1,Keine Beleuchtung\r\n", {u"LED"});
        g_LanguageName = u"Words";
        StartUp();
        win::DebugCapture log;
        ASSERT_EQ(BringUp(), 0);
        EXPECT_TRUE(log.Contains(k.line));
        TImage* pad = Image(u"Image_LED_Logo_Pad");
        EXPECT_EQ(pad->Visible, !k.lit);
        // The cover's words are the language's, on the cover.
        auto* words = dynamic_cast<TLabel*>(m_Form->FindComponent(u"Label_LED_Logo_Pad"));
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words->Visible, !k.lit);
        if (!k.lit) {
            EXPECT_EQ(words->Caption(), u"Keine Beleuchtung");
            EXPECT_TRUE(pad->BoundsRect().Contains(TPoint{words->Left + words->Width / 2, words->Top + words->Height / 2}));
        }
        EXPECT_EQ(Reg(0x200) & 0x10, k.lit ? 0x10 : 0);
        if (!k.lit) {
            // The cover shows its picture over the whole panel.
            const TImage* panel = Image(u"Image_LED_Background");
            EXPECT_EQ(std::vector<int>({pad->Left, pad->Top, pad->Width, pad->Height}),
                      std::vector<int>({panel->Left, panel->Top, panel->Width, panel->Height}));
            EXPECT_EQ(Shown(pad), 44) << "the cover's picture";
        }
        // Under a see-through cover nothing of the panel may show, a device
        // the map does not know included.
        if (!k.lit) {
            EXPECT_FALSE(Image(u"Image_LED_Speed_Thumb")->Visible);
            EXPECT_FALSE(Image(u"Image_LED_ColorLED1")->Visible);
            for (const char16_t* button : {u"Image_LED_Ring_Mode_Button", u"Image_LED_Off_Mode_Button"})
                EXPECT_FALSE(Image(button)->Visible) << "no mode button is left";
        }
        Close();
        Restart();
    }
}

// On layout 1 a device whose entry is "0" leaves no control of the page:
// no swatch, no mode button.
TEST_F(PanelTest, ADeviceWithoutLightingLeavesNoControlOnTheTypeOnePage) {
    MakeForm(1);
    LoadConfig("LED_VisibleType=1\r\nLED_UseValueMap=1\r\n[LED_ValueMap]\r\nVID_E1E5&PID_5105=0\r\n");
    StartUp();
    ASSERT_EQ(BringUp(), 0);
    for (const _DESIGN& d : kDesign) {
        // The page's background and its caption in the page list stay.
        if (std::u16string(d.Name) == u"Image_LED_Background" || std::u16string(d.Name) == u"Label_LED_Caption") continue;
        EXPECT_FALSE(dynamic_cast<TControl*>(m_Form->FindComponent(d.Name))->Visible) << win::ToUtf8(d.Name);
    }
    for (int i = 1; i <= 16; ++i) EXPECT_FALSE(Image(win::Format(u"Image_LED_ColorLED%d", i).c_str())->Visible) << i;
    Close();
}

}  // namespace

namespace {

constexpr char kModeLanguage[] =
    "[LED]\r\n"
    "Label_LED_Single_Mode_Button=1,1,Single,111111,111111,111111,444444\r\n"
    "Label_LED_Rainbow_Mode_Button=1,1,Rainbow,111111,111111,111111,444444\r\n"
    "Label_LED_Select_Color=1,1,LED colours\r\n"
    "Label_LED_Slow_Speed=1,1,Slow\r\n"
    "Label_LED_Fast_Speed=1,1,Fast\r\n";

class PanelLooksTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        LoadLanguage("English", kModeLanguage, {u"LED"});
        g_LanguageName = u"English";
    }
    TColor Face(const char16_t* label) { return Label(label)->Font->Color; }
};

// A file loaded on layout 1 that changes the mode leaves one mode shown as
// chosen, the new one, and the chip's own engine lights it (its mode bits in
// 0x434, its first zone's colour), either way round.
TEST_F(PanelLooksTest, ALoadedFileThatChangesTheModeLeavesOneModeChosen) {
    struct Case {
        int from, to;
        const char16_t *fromLabel, *toLabel;
        std::uint8_t fromBits, toBits;
    } const cases[] = {{4, 1, u"Label_LED_Rainbow_Mode_Button", u"Label_LED_Single_Mode_Button", 0x50, 0x40},
                       {1, 4, u"Label_LED_Single_Mode_Button", u"Label_LED_Rainbow_Mode_Button", 0x40, 0x50}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to);
        Restart();  // its SetUp loads the language again
        Ready("", "LED_LastMode=" + std::to_string(k.from) + "\r\n", 1);
        ASSERT_EQ(Face(k.fromLabel), TColor(0x444444));
        EXPECT_EQ(Reg(0x434) & 0xF0, k.fromBits) << "a new device lights the stored mode";
        WriteConfig("[LED_Config]\r\nLED_VisibleType=1\r\n[LED_Setting]\r\nLED_LastMode=" + std::to_string(k.to) +
                    "\r\nMODE" + std::to_string(k.to) + "_LED1_Color=0x123456\r\n");
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
        ASSERT_EQ(g_ProgramMgr.Reload_Init_Device(), 0);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Face(k.toLabel), TColor(0x444444));
        EXPECT_EQ(Face(k.fromLabel), TColor(0x111111)) << "the old mode is not chosen any more";
        EXPECT_EQ(Reg(0x434) & 0xF0, k.toBits) << "the chip lights the loaded mode";
        EXPECT_EQ(Zone(1), 0x123456u);
        Close();
    }
}

// Off has no colours: no swatch and no heading above them; a mode with
// colours brings both back.
TEST_F(PanelLooksTest, OffShowsNoColourHeading) {
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        Ready("", "LED_LastMode=0\r\n", layout);
        EXPECT_FALSE(Label(u"Label_LED_Select_Color")->Visible);
        EXPECT_FALSE(Image(u"Image_LED_ColorLED1")->Visible);
        Up(u"Image_LED_Single_Mode_Button");
        EXPECT_TRUE(Label(u"Label_LED_Select_Color")->Visible);
        EXPECT_TRUE(Image(u"Image_LED_ColorLED1")->Visible);
        Up(u"Image_LED_Off_Mode_Button");
        EXPECT_FALSE(Label(u"Label_LED_Select_Color")->Visible);
        Close();
        Restart();  // its SetUp loads the language again
    }
}

// The speed's ends read as each layout designs them: type 1 slow at the
// left (Label_LED_Fast_Speed), type 2 fast at the left.
TEST_F(PanelLooksTest, TheSpeedEndsReadAsTheLayoutDesignsThem) {
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        Ready("", "LED_LastMode=4\r\n", layout);
        EXPECT_EQ(Label(u"Label_LED_Fast_Speed")->Caption, layout == 1 ? u"Slow" : u"Fast");
        EXPECT_EQ(Label(u"Label_LED_Slow_Speed")->Caption, layout == 1 ? u"Fast" : u"Slow");
        Close();
        Restart();  // its SetUp loads the language again
    }
}

// A lighting that is not used answers no press: nothing shows, nothing is
// saved or sent.
TEST_F(PanelLooksTest, ALightingThatIsNotUsedAnswersNoPress) {
    MakeForm(1);
    LoadConfig("LED_VisibleType=0\r\n", "LED_LastMode=4\r\n");
    StartUp();
    ASSERT_EQ(BringUp(), 0);
    const auto reports = ReportsOut();
    for (const char16_t* name : {u"Image_LED_Ring_Mode_Button", u"Label_LED_Ring_Mode_Button", u"Image_LED_Save_Button",
                                 u"Image_LED_ColorLED1", u"Image_LED_Speed_Thumb"}) {
        Down(name);
        Up(name);
        mgr.On_LED_DblClick(m_Form->FindComponent(name));
    }
    EXPECT_EQ(mgr.m_CurrentMode, 4);
    EXPECT_EQ(ReadText(m_Config).find("LED_LastMode=6"), std::string::npos);
    EXPECT_FALSE(Image(u"Image_LED_ColorLED1")->Visible);
    EXPECT_FALSE(Image(u"Image_LED_Ring_Mode_Button")->Visible);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReportsOut(), reports);
    Close();
}

// A colour that the colour map has no picture for is drawn on the swatch:
// the swatch shows the colour its LED has.
TEST_F(PaletteTest, AColourWithoutAPictureIsDrawnOnItsSwatch) {
    // LED 4 starts in green, whose 20x20 picture the map names.
    const auto skin = Root() / "Skin" / "Test";
    std::filesystem::create_directories(skin);
    QImage green(20, 20, QImage::Format_ARGB32);
    green.fill(qRgb(0, 0xFF, 0));
    for (const char* file : {"g.png", "gs.png"}) ASSERT_TRUE(green.save(QString::fromStdString((skin / file).string())));
    ReadyPalette("LED_UseColorMap=1\r\nLED_Palette_Color_Number=1\r\n[LED_ColorMap]\r\n"
                 "LED_Palette_Map_Color_1=00FF00,00FF00,g.png,gs.png\r\n",
                 "LED_LastMode=4\r\nMODE4_LED4_Color=0x00FF00\r\n");
    TImage* swatch = Image(u"Image_LED_ColorLED4");
    ASSERT_TRUE(swatch->Visible);
    ASSERT_EQ(Shown(swatch), 20);
    mgr.LED_Select_ColorLED(u"Image_LED_ColorLED4");
    mgr.LED_Set_Color(4, 4, 0xFF0093);
    mgr.LED_Select_ColorLED(u"Image_LED_ColorLED4");
    ASSERT_EQ(Shown(swatch), 20);
    const TGraphic* shown = swatch->Picture->Graphic();
    EXPECT_EQ(shown->GetPixel(10, 10), TColor(0x9300FF)) << "the new colour, in control order";
    EXPECT_EQ(shown->GetPixel(0, 0), TColor(0x00FF00)) << "inside the frame of the picture it had";
    EXPECT_EQ(Zone(4), 0xFF0093u);
    Close();
}

}  // namespace

namespace {

// What the start-up's visibility, transparency, skin and language steps give
// the panel's controls, read back from the controls themselves.
TEST_F(PanelTest, TheStartUpGivesEachControlItsSkinAndLanguage) {
    auto looks = [&] {
        LoadSkin({{"save.png", 31}, {"swatch.png", 17}, {"thumb.png", 23}},
                 "[LED]\r\n"
                 "Image_LED_Save_Button=1, 0, save.png, , , , 101, 102, 81, 26\r\n"
                 "Image_LED_ColorLED1=1, 1, swatch.png, , , , , , ,\r\n"
                 "Image_LED_Reset_Button=0, 1, thumb.png, , , , , , ,\r\n"
                 "Label_LED_Speed_Value=1, 1, , 123456, 123456, 123456, 123456, Tahoma, 9, 1, 700, 510, 40, 18\r\n",
                 {u"LED"});
        LoadLanguage("English",
                     "[LED]\r\n"
                     "Label_LED_Save_Button=1,0,Keep,ABCDEF,ABCDEF,ABCDEF,ABCDEF,Tahoma,8,1,880,420,58,16\r\n"
                     "Label_LED_Reset_Button=0,1,Again\r\n",
                     {u"LED"});
        g_LanguageName = u"English";
    };
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        looks();
        Ready("", "LED_LastMode=4\r\n", layout);
        TImage* save = Image(u"Image_LED_Save_Button");
        EXPECT_TRUE(save->Visible);
        EXPECT_FALSE(save->Transparent);
        EXPECT_EQ(Shown(save), 31);
        EXPECT_EQ(std::vector<int>({save->Left, save->Top, save->Width, save->Height}), std::vector<int>({101, 102, 81, 26}));
        EXPECT_TRUE(Image(u"Image_LED_ColorLED1")->Transparent);
        EXPECT_EQ(Shown(Image(u"Image_LED_ColorLED1")), 17);
        EXPECT_FALSE(Image(u"Image_LED_Reset_Button")->Visible) << "the skin hides it";
        TLabel* value = Label(u"Label_LED_Speed_Value");
        EXPECT_EQ(value->Font->Color, TColor(0x563412));
        EXPECT_EQ(value->Left, 700);
        TLabel* label = Label(u"Label_LED_Save_Button");
        EXPECT_EQ(label->Caption, u"Keep");
        EXPECT_FALSE(label->Transparent);
        EXPECT_EQ(label->Font->Color, TColor(0xEFCDAB));
        EXPECT_EQ(std::vector<int>({label->Left, label->Top, label->Width, label->Height}),
                  std::vector<int>({880, 420, 58, 16}));
        EXPECT_FALSE(Label(u"Label_LED_Reset_Button")->Visible) << "the language hides it";
        Close();
        Restart();
    }
}

}  // namespace
