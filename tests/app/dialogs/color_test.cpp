// The colour picker: the edits show the colour it is given, OK answers 1
// only for another colour, Cancel drops a pick, and values that are no
// channel value are refused with the edits kept.
#include <QImage>

#include "tests/app/dialogs/dialog_fixture.h"

namespace {

using namespace dialogs_test;

// Runs the colour picker against the lighting manager mgr and checks its answer, its edits and the
// colour that ends up stored. Ready comes first in nearly every test, since it writes the palette
// and settings, makes m_Dialog and connects it to mgr. Show then loads mode, LED and colour into
// the form and runs it, with the callback playing the user, and returns the form's result: 1 for a
// new colour accepted, 2 for a cancel or an unchanged one. The test of the missing palette makes
// its own form instead.
class ColorTest : public DialogTest {
protected:
    // A 128x128 palette whose pixel (x, y) is red x, green y, blue 0x33; the
    // lighting takes presses 10 to 60 pixels from its centre (64, 64), in
    // mode 5 on LED 3.
    void Ready() {
        QImage palette(128, 128, QImage::Format_ARGB32);
        for (int x = 0; x < 128; ++x)
            for (int y = 0; y < 128; ++y) palette.setPixel(x, y, qRgb(x, y, 0x33));
        const auto skin = Root() / "Skin" / "Test";
        std::filesystem::create_directories(skin);
        // The folder must exist before the save. A failure here leaves only Ready, not the calling
        // test, which then goes on without a dialog.
        ASSERT_TRUE(palette.save(QString::fromStdString((skin / "Palette.png").string())));
        Skin("[ColorDlg]\r\nImage_Palette=1, 0, Palette.png, , , , 80, 22, 128, 128\r\n");
        Language("English", "[ColorDlg]\r\n");
        // The second text makes mode 5 the last mode and gives its LED 3 the colour 0x12AB34, the
        // same one the tests hand to Show.
        LedTest::Ready("LED_UseColorForm=1\r\nLED_SaveType=1\r\nLED_Circle_Palette_Center_X=64\r\n"
                       "LED_Circle_Palette_Center_Y=64\r\nLED_Circle_Palette_Min_Radius=10\r\n"
                       "LED_Circle_Palette_Max_Radius=60\r\n",
                       "LED_LastMode=5\r\nMODE5_LED3_Color=0x12AB34\r\n");
        mgr.LED_Select_ColorLED(u"Image_LED_ColorLED3");
        m_Dialog = Make(ColorForm);
        Use_ColorForm(&mgr);
    }
    // The dialog for LED 3 of mode 5 holding colour; answer acts while it is up.
    int Show(int colour, std::function<void(TColorForm*)> answer) {
        // Set before every show because one form serves all shows of a test and keeps what the
        // previous one left.
        m_Dialog->m_Mode = 5;
        m_Dialog->m_LedIndex = 3;
        m_Dialog->m_Color = colour;
        ShowModal(m_Dialog, [&](TForm*) { answer(m_Dialog); });
        return m_Dialog->m_Result;
    }
    // Writes the channels in decimal, as a user would type them; Type(255, 0, 128) stands for
    // 0xFF0080.
    void Type(int r, int g, int b) {
        m_Dialog->Edit_Red->Text = win::FromUtf8(std::to_string(r));
        m_Dialog->Edit_Green->Text = win::FromUtf8(std::to_string(g));
        m_Dialog->Edit_Blue->Text = win::FromUtf8(std::to_string(b));
    }
    std::vector<std::u16string> Edits() const {
        return {m_Dialog->Edit_Red->Text(), m_Dialog->Edit_Green->Text(), m_Dialog->Edit_Blue->Text()};
    }
    // OK is clicked on its picture and Cancel on its label, so both parts of a button are
    // exercised.
    static void Ok(TColorForm* d) { ASSERT_TRUE(vcl::test::Click(d->Image_Ok_Button, 5, 5)); }
    static void Cancel(TColorForm* d) { ASSERT_TRUE(vcl::test::Click(d->Label_Cancel_Button, 2, 2)); }

    TColorForm* m_Dialog = nullptr;
};

TEST_F(ColorTest, TheShowPutsTheColourIntoTheEditsAndTheShape) {
    Ready();
    std::vector<std::u16string> shown;
    TColor shape{};
    Show(0x12AB34, [&](TColorForm* d) {
        shown = Edits();
        shape = d->Shape_LED_Select_Color->Brush->Color;
        Cancel(d);
    });
    // 0x12AB34 split into channels: 0x12 is 18, 0xAB is 171, 0x34 is 52.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"18", u"171", u"52"}));
    // A TColor keeps red in the lowest byte, so 0x12AB34 becomes 0x34AB12.
    EXPECT_EQ(shape, TColor(0x34AB12));
}

TEST_F(ColorTest, OkAnswersOneOnlyForAnotherColourAndLogsTheOldOne) {
    Ready();
    struct Case {
        int r, g, b;
        int result, colour;
        bool logged;
    } cases[] = {
        {0x12, 0xAB, 0x34, 2, 0x12AB34, false},  // unchanged
        {255, 0, 128, 1, 0xFF0080, true},
        {0, 0, 0, 1, 0x000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        win::DebugCapture log;
        const int result = Show(0x12AB34, [&](TColorForm* d) {
            log.Clear();  // the show's own line
            Type(c.r, c.g, c.b);
            Ok(d);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_Dialog->m_Color, c.colour);
        EXPECT_EQ(log.Contains(u"@@@@@ Mode = 5, LED3, Old Color = 0x12AB34 @@@@@"), c.logged) << win::ToUtf8(log.All());
    }
}

TEST_F(ColorTest, APickShowsItsColourAndCancelDropsIt) {
    Ready();
    std::vector<std::u16string> picked;
    TColor shape{};
    const int result = Show(0x12AB34, [&](TColorForm* d) {
        // (100, 64) lies on the ring: red 100, green 64, blue 0x33.
        ASSERT_TRUE(vcl::test::MouseDown(d->Image_Palette, mbRight, 100, 64));
        vcl::test::MouseUp(d->Image_Palette, mbRight, 100, 64);
        picked = Edits();
        shape = d->Shape_LED_Select_Color->Brush->Color;
        Cancel(d);
    });
    // The press is 100 - 64 = 36 pixels from the centre, between the radii 10 and 60. The right
    // button picks too. Blue 0x33 reads 51.
    EXPECT_EQ(picked, (std::vector<std::u16string>{u"100", u"64", u"51"}));
    // Red 100 is 0x64 and green 64 is 0x40, with blue 0x33 in the high byte.
    EXPECT_EQ(shape, TColor(0x334064));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(m_Dialog->m_Color, 0x12AB34);
    // The pick reached only the dialog; the lighting's own colour for the LED is as before.
    EXPECT_EQ(mgr.m_ModeColor[5][3], 0x12AB34u);
}

TEST_F(ColorTest, APressTheLightingIgnoresLeavesTheEditsAsTheyAre) {
    Ready();
    std::vector<std::u16string> after;
    TColor shape{};
    Show(0x12AB34, [&](TColorForm* d) {
        // Values unlike the shown colour are typed first, so a press that rewrote the edits would
        // be seen.
        Type(1, 2, 3);
        // The centre is inside the ring's hole: no pick, not black.
        ASSERT_TRUE(vcl::test::MouseDown(d->Image_Palette, mbLeft, 64, 64));
        vcl::test::MouseUp(d->Image_Palette, mbLeft, 64, 64);
        after = Edits();
        shape = d->Shape_LED_Select_Color->Brush->Color;
        Ok(d);
    });
    EXPECT_EQ(after, (std::vector<std::u16string>{u"1", u"2", u"3"}));
    // Typing does not repaint the shape, which still has the colour from the show. OK goes by the
    // edits, hence 0x010203 below.
    EXPECT_EQ(shape, TColor(0x34AB12));
    EXPECT_EQ(m_Dialog->m_Color, 0x010203);
}

TEST_F(ColorTest, AValueThatIsNoChannelIsRefusedAndTheDialogStaysOpen) {
    Ready();
    // The remarks in the table follow from joining the channels as red * 65536 + green * 256 +
    // blue. Green 256 gives 0x10000, which is one step of red; blue 1000 is 0x3E8, whose 3 lands
    // in green.
    struct Case {
        const char16_t* red;
        const char16_t* green;
        const char16_t* blue;
    } cases[] = {
        {u"0", u"256", u"0"},   // would add to red
        {u"-1", u"0", u"0"},    // would set every bit
        {u"0", u"0", u"1000"},  // would reach green
        {u"0", u"abc", u"0"},
        {u"", u"0", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::ToUtf8(std::u16string(c.red) + u"/" + c.green + u"/" + c.blue));
        vcl::test::ClearMessageBoxes();
        m_Dialog->m_Result = 7;  // untouched by a refused OK
        bool open = false;
        std::vector<std::u16string> kept;
        Show(0x12AB34, [&](TColorForm* d) {
            d->Edit_Red->Text = c.red;
            d->Edit_Green->Text = c.green;
            d->Edit_Blue->Text = c.blue;
            Ok(d);
            // Read between the refused OK and the Cancel, which is needed to end the modal show.
            open = d->Visible() && d->ModalResult == mrNone;
            kept = Edits();
            Cancel(d);
        });
        EXPECT_TRUE(open);
        EXPECT_EQ(kept, (std::vector<std::u16string>{c.red, c.green, c.blue}));
        // One refused OK brings up one message box, not one per edit.
        EXPECT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(m_Dialog->m_Color, 0x12AB34);
    }
}

// Return takes the colour typed as OK does, Escape drops it as Cancel does.
TEST_F(ColorTest, ReturnAndEscapeAnswerAsOkAndCancel) {
    Ready();
    struct Case {
        const char* name;
        WORD key;
        int result, colour;
    } cases[] = {{"return", VK_RETURN, 1, 0x010203}, {"escape", VK_ESCAPE, 2, 0x12AB34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the result of the previous key cannot pass for this one's.
        m_Dialog->m_Result = 0;
        bool closed = false;
        EXPECT_EQ(Show(0x12AB34,
                       [&](TColorForm* d) {
                           Type(1, 2, 3);
                           vcl::test::KeyDown(d, c.key);
                           closed = !d->Visible() || d->ModalResult != mrNone;
                       }),
                  c.result);
        EXPECT_TRUE(closed);
        EXPECT_EQ(m_Dialog->m_Color, c.colour);
        m_Dialog->m_Color = 0x12AB34;
    }
}

// The refusal is told in the language shown, after the value as typed; a
// language without the text tells it in English.
TEST_F(ColorTest, TheRefusalSpeaksTheLanguageShown) {
    Ready();
    // The English file from Ready has no Text_Color_Range, so the English case checks the built-in
    // text.
    Language("German", "[ColorDlg]\r\nText_Color_Range=1,1,ist kein Farbwert von 0 bis 255.\r\n");
    struct Case {
        const char16_t* language;
        const char16_t* red;
        const char16_t* told;
    } cases[] = {
        {u"German", u"300", u"'300' ist kein Farbwert von 0 bis 255."},
        {u"German", u"abc", u"'abc' ist kein Farbwert von 0 bis 255."},
        {u"English", u"300", u"'300' is not a colour value from 0 to 255."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::ToUtf8(std::u16string(c.language) + u" " + c.red));
        g_LanguageName = c.language;
        vcl::test::ClearMessageBoxes();
        Show(0x12AB34, [&](TColorForm* d) {
            d->Edit_Red->Text = c.red;
            Ok(d);
            Cancel(d);
        });
        // The test has to stop here if there is no box, since the next line reads the first one.
        ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, c.told);
    }
}

TEST_F(ColorTest, ADoubleClickOnASwatchStoresOnlyANewColour) {
    Ready();
    TImage* swatch = Image(u"Image_LED_ColorLED3");
    // Cancel goes first, while the stored colour is still 0x12AB34. The other way round, the
    // accepted 0x010203 would already be in place when the cancel is checked.
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        vcl::test::SetModalHandler([answer](TForm* f) {
            auto* d = dynamic_cast<TColorForm*>(f);
            if (answer == 1) {
                d->Edit_Red->Text = u"1";
                d->Edit_Green->Text = u"2";
                d->Edit_Blue->Text = u"3";
                vcl::test::Click(d->Image_Ok_Button, 5, 5);
            } else {
                vcl::test::Click(d->Image_Cancel_Button, 5, 5);
            }
        });
        mgr.On_LED_DblClick(swatch);
        vcl::test::SetModalHandler(nullptr);
        EXPECT_EQ(mgr.m_ModeColor[5][3], answer == 1 ? 0x010203u : 0x12AB34u);
    }
    // The accepted colour is also written to the settings, under a key made of the mode and the
    // LED.
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"MODE5_LED3_Color"), u"0x010203");
    // A show that ends without OK or Cancel answers nothing, whatever came before.
    vcl::test::SetModalHandler([](TForm* f) { f->ModalResult = mrAbort; });
    unsigned colour = 0x445566;
    // The show before this one ended with an accepted colour, so a result carried over would
    // answer 1. The answer must be 0 and the caller's colour stay as passed in.
    EXPECT_EQ(Show_ColorForm(swatch, 5, 3, colour), 0);
    vcl::test::SetModalHandler(nullptr);
    EXPECT_EQ(colour, 0x445566u);
}

TEST_F(ColorTest, AMissingPaletteIsLoggedAndTheShowGoesOn) {
    Skin("[ColorDlg]\r\nImage_Palette=1, 0, gone.png, , , , 80, 22, 128, 128\r\n");
    Language("English", "[ColorDlg]\r\n");
    TColorForm* form = Make(ColorForm);
    win::DebugCapture log;
    std::vector<std::u16string> shown;
    // The colour is set on the form directly, because Show works on m_Dialog, which only Ready
    // fills.
    form->m_Color = 0x010203;
    ShowModal(form, [&](TForm*) {
        shown = {form->Edit_Red->Text(), form->Edit_Green->Text(), form->Edit_Blue->Text()};
    });
    EXPECT_TRUE(log.Contains(u"***** Load palette picture ERROR!")) << win::ToUtf8(log.All());
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"1", u"2", u"3"}));
    EXPECT_TRUE(form->m_PalettePicture.Empty());
    // The failed load does not break off the first show: the edits are filled and its steps count
    // as done.
    EXPECT_EQ(form->Is_FirstShowDone(), 1);
}

}  // namespace
