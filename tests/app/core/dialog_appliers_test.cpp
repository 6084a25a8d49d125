// The run-time pictures and labels of a dialog take the skin's look, then the
// language's; designed controls and other kinds are left to the dialog.
#include <memory>

#include "app/core/dialog_appliers.h"
#include "shared/languages/language_mgr.h"
#include "tests/shared/skins/skin_fixture.h"

using namespace skins_test;

namespace {

// Fixture for the two appliers: SetUp loads one skin section, lets the skin manager create its pad
// controls on a real form, and adds one designed label by hand. Both appliers then get the same
// name list, m_Names, so a test can disturb a control, apply skin or language, and see which
// properties come back.
class DialogAppliersTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        WritePng(m_SkinRoot / "Dark" / "pad.png", 17, 9);
        WriteSkin("Dark",
                  "[SettingDlg]\n"
                  "ImagePad_Logo=DlgForm, , 0, pad.png, , , , 5, 6, 40, 30\n"
                  "LabelPad_Hint=DlgForm, , 0, Skin hint, 102030, 2, 3, 4, Arial, 9, 1, 10, 20, 90, 15\n"
                  "LabelUrlPad_Site=DlgForm, , 0, Site, http://x, 405060, 2, 3, 4, Arial, 9, 0, 10, 40, 90, 15\n"
                  "ShapePad_Dot=DlgForm, , 0, 4, FF0000, 1, 1, 8, 8\n"
                  "LabelPad_Elsewhere=OtherForm, , 0, Far, 1, 2, 3, 4, Arial, 9, 1, 1, 1, 9, 9\n"
                  "Label_Designed=1, 0, Skin designed, 1, 2, 3, 4, Arial, 9, 1, 1, 1, 9, 9\n");
        ASSERT_EQ(Load({u"SettingDlg"}), 0);
        m_Form = std::make_unique<TForm>(Application);
        // Create_PadComponents is handed no form, and the skin entries refer to theirs as DlgForm,
        // so the form needs this name before that call.
        m_Form->Name = u"DlgForm";
        m_Designed = new TLabel(m_Form.get());
        m_Designed->Name = u"Label_Designed";
        m_Designed->Caption = u"Own";
        m_Skins.Create_PadComponents(SkinRoot(), u"Dark", u"SettingDlg");
        ASSERT_EQ(m_Skins.Get_SectionComponentNames(u"Dark", u"SettingDlg", m_Names), 0);
        m_English = m_Languages.Add_Language(u"English");
    }
    void TearDown() override {
        // Deleting the form also deletes the label it owns, so m_Designed dangles from here on.
        m_Form.reset();
        SkinTest::TearDown();
    }
    template <class T>
    T* Find(const char16_t* name) {
        // Gives null both for a missing name and for a control of another type.
        return dynamic_cast<T*>(m_Form->FindComponent(name));
    }
    void ApplySkin(const std::u16string& skin = u"Dark") {
        ApplySkinToForm(m_Skins, m_Names, m_Form.get(), SkinRoot(), skin, u"SettingDlg");
    }
    void ApplyLanguage(const std::u16string& language = u"English") {
        ApplyLanguageToForm(m_Languages, m_Names, m_Form.get(), language, u"SettingDlg");
    }

    std::unique_ptr<TForm> m_Form;
    TLabel* m_Designed = nullptr;
    std::vector<std::u16string> m_Names;
    MULTI_LANGUAGE_MGR::CLanguageMgr m_Languages;
    MULTI_LANGUAGE_MGR::CLanguage* m_English = nullptr;
};

TEST_F(DialogAppliersTest, SkinReachesRunTimeControlsOnly) {
    auto* logo = Find<TImage>(u"ImagePad_Logo");
    auto* hint = Find<TLabel>(u"LabelPad_Hint");
    ASSERT_TRUE(logo && hint);
    // Disturb what the skin gives, so the applier has something to restore.
    logo->Picture->Assign(nullptr);
    // A 1 by 1 box at the origin matches no skin entry, so the bounds checked below must come from
    // the applier.
    logo->SetBounds(0, 0, 1, 1);
    hint->Caption = u"changed";
    hint->SetBounds(0, 0, 1, 1);
    hint->Font->Color = clBlack;
    m_Designed->Caption = u"Own";

    ApplySkin();
    EXPECT_EQ(logo->Picture->Width(), 17);
    EXPECT_EQ(logo->BoundsRect(), Bounds(5, 6, 40, 30));
    EXPECT_EQ(hint->Caption(), u"Skin hint");
    // The skin writes 102030 as red, green, blue, while TColor keeps blue in the high byte: 10,
    // 20, 30 becomes 0x302010.
    EXPECT_EQ(hint->Font->Color(), TColor(0x302010));
    EXPECT_EQ(hint->BoundsRect(), Bounds(10, 20, 90, 15));
    // A LabelUrlPad entry has an address between caption and colour, so its colour, 405060, sits
    // one field later than in a LabelPad entry.
    EXPECT_EQ(Find<TLabel>(u"LabelUrlPad_Site")->Font->Color(), TColor(0x605040));
    EXPECT_EQ(m_Designed->Caption(), u"Own");
}

TEST_F(DialogAppliersTest, NothingChangesWithoutAList_OrWithAnUnknownSkin) {
    auto* hint = Find<TLabel>(u"LabelPad_Hint");
    hint->Caption = u"changed";
    // Three calls that must do nothing: an empty name list, an unknown skin and a null form. The
    // one check at the end covers them all, since any of them restoring the caption would show.
    ApplySkinToForm(m_Skins, {}, m_Form.get(), SkinRoot(), u"Dark", u"SettingDlg");
    ApplySkin(u"Light");  // not loaded
    ApplySkinToForm(m_Skins, m_Names, nullptr, SkinRoot(), u"Dark", u"SettingDlg");
    EXPECT_EQ(hint->Caption(), u"changed");
}

TEST_F(DialogAppliersTest, LanguageReplacesWhatItGivesAndAlwaysSetsTransparency) {
    // Empty fields and -1 keep what the skin gave. Here the caption and the width change, so 10,
    // 20, 90, 15 becomes 10, 20, 120, 15 and the colour stays.
    m_English->Add_ComponentProperty(u"LabelPad_Hint", u",,0,Language hint,,,,,,,,-1,-1,120,-1", u"SettingDlg");
    m_English->Add_ComponentProperty(u"ImagePad_Logo", u"1,0,other.png", u"SettingDlg");
    m_English->Add_ComponentProperty(u"Label_Designed", u"1,0,Language designed", u"SettingDlg");
    // Differs from the skin's name in letter case only: never reached.
    m_English->Add_ComponentProperty(u"labelurlpad_site", u",,0,Lower", u"SettingDlg");
    ApplySkin();
    auto* hint = Find<TLabel>(u"LabelPad_Hint");
    // The language entry says nothing about transparency, so the true found below comes from the
    // applier itself.
    hint->Transparent = false;

    ApplyLanguage();
    EXPECT_EQ(hint->Caption(), u"Language hint");
    EXPECT_EQ(hint->BoundsRect(), Bounds(10, 20, 120, 15));
    EXPECT_EQ(hint->Font->Color(), TColor(0x302010));
    EXPECT_TRUE(hint->Transparent());
    EXPECT_EQ(Find<TLabel>(u"LabelUrlPad_Site")->Caption(), u"Site");
    // The language entry names other.png, yet the picture keeps the 17 pixel width of the skin's
    // pad.png.
    EXPECT_EQ(Find<TImage>(u"ImagePad_Logo")->Picture->Width(), 17);
    EXPECT_EQ(m_Designed->Caption(), u"Own");

    // Overwritten so that a language wrongly applied for German would show, and so that the
    // ENGLISH call has something to restore.
    hint->Caption = u"changed";
    ApplyLanguage(u"German");  // not loaded
    EXPECT_EQ(hint->Caption(), u"changed");
    ApplyLanguage(u"ENGLISH");  // language names fold a to z
    EXPECT_EQ(hint->Caption(), u"Language hint");
}

}  // namespace
