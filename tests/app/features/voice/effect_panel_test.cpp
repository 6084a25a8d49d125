// The effect group of the type-2 window, voice changer and sound field
// together, in the shipped settings, skin and both languages: every text
// fits its label and stands inside the group, no two controls overlap, and
// the panel is drawn to PNG files in the build folder (renders/) for a look.
#include <QFontMetrics>

#include "app/features/sound_field/sound_field_mgr.h"
#include "tests/app/features/voice/voice_fixture.h"

using namespace voice_test;

namespace {

// The reference is bound at start-up, while the slot is filled later by Make(), so it may be used
// only between Make_Managers() and Destroy_Managers().
inline _GLOBAL_SLOT<SOUNDFIELD_MGR::CSoundFieldMgr> s_SoundFieldMgr;
inline SOUNDFIELD_MGR::CSoundFieldMgr& g_SoundFieldMgr = s_SoundFieldMgr.Ref();

// The group's place on the page, from the shipped skin.
constexpr int kGroupLeft = 670, kGroupTop = 6, kGroupWidth = 320, kGroupHeight = 284;

// Each pass runs in a fixed order: Restart(), MakePage(), LoadShipped(), BringUp(). The page must
// exist and be attached before the shipped data is applied, because the managers place and caption
// the attached controls.
class EffectPanelTest : public velquin::test::FeatureTest {
protected:
    void Make_Managers() override {
        s_MagicianMgr.Make();
        s_SoundFieldMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_MAGICIAN, &g_MagicianMgr}, {BASIC_MGR::MGR_KIND_SOUNDFIELD, &g_SoundFieldMgr}});
    }
    void Destroy_Managers() override {
        // Taken down in the reverse order of Make_Managers().
        s_SoundFieldMgr.Destroy();
        s_MagicianMgr.Destroy();
    }
    // The page's controls of the group, by their window names, routed as the window routes them.
    void MakePage() {
        // The window has to hold the whole group: its right edge is 670 + 320 = 990 of 1000, its
        // bottom 6 + 284 = 290 of 330.
        MakeWindow(2, 1000, 330);
        group = Add<TImage>(u"Image_Effect_Background", 0, 0, 10, 10);
        caption = Add<TLabel>(u"Label_Effect_Caption", 0, 0, 10, 10, u"Voice and Effects");
        // The pictures take their places from the skin; the labels keep the
        // places the window designs for them, centred under their pictures.
        struct Caption {
            const char* name;
            int left, top, width, height;
        };
        const Caption voices[] = {{"OnOff_Button", 700, 58, 100, 16}, {"Man", 696, 139, 64, 16},
                                  {"Woman", 764, 139, 64, 16},        {"Child", 832, 139, 64, 16},
                                  {"Monster", 900, 139, 64, 16}};
        // These labels leave no slack: Livingroom ends at 824 + 82 = 906, exactly where Corridor
        // starts. Overlap() lets edges touch, but one pixel more on either would fail the test.
        const Caption rooms[] = {{"OnOff_Button", 700, 174, 100, 16}, {"Theater", 696, 255, 64, 16},
                                 {"Bathroom", 762, 255, 62, 16},      {"Livingroom", 824, 255, 82, 16},
                                 {"Corridor", 906, 255, 58, 16}};
        for (const Caption& v : voices) {
            // The 10 by 10 box at the origin lies outside the group, so a picture the skin does
            // not place fails Inside().
            Route(Add<TImage>(win::FromUtf8(std::string("Image2S_Magician_") + v.name).c_str(), 0, 0, 10, 10), 8);
            Route(Add<TLabel>(win::FromUtf8(std::string("Label_Magician_") + v.name).c_str(), v.left, v.top, v.width,
                              v.height, u"?"),
                  8);
        }
        for (const Caption& r : rooms) {
            Route(Add<TImage>(win::FromUtf8(std::string("Image2S_SoundField_") + r.name).c_str(), 0, 0, 10, 10), 9);
            Route(Add<TLabel>(win::FromUtf8(std::string("Label_SoundField_") + r.name).c_str(), r.left, r.top, r.width,
                              r.height, u"?"),
                  9);
        }
        Attach({&g_MagicianMgr, &g_SoundFieldMgr}, 2);
        g_SoundFieldMgr.Set_ComponentName();
        m_Form->Show();
    }
    void Route(TControl* c, int kind) {
        // Kind 8 goes to the voice changer and any other value to the sound field, so a wrong kind
        // is not noticed here.
        BASIC_MGR::CBasicMgr* m = kind == 8 ? static_cast<BASIC_MGR::CBasicMgr*>(&g_MagicianMgr)
                                            : static_cast<BASIC_MGR::CBasicMgr*>(&g_SoundFieldMgr);
        // The handler copies the manager pointer, not the local variable, since it runs long after
        // Route() has returned. The last argument is the page id, -1 as in VoiceTest::MakeForm for
        // a window that is not type 1.
        c->OnMouseDown = [m](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { m->On_MouseDown(s, b, sh, x, y, -1); };
        c->OnMouseUp = [m](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { m->On_MouseUp(s, b, sh, x, y, -1); };
    }
    // Needs MakePage() first, as it dresses group, caption and the attached controls. A failed
    // ASSERT leaves only this function, not the test that called it.
    void LoadShipped(const char16_t* language) {
        const fs::path bin = fs::path(VELQUIN_BINARY_DIR) / "bin";
        const fs::path data = fs::path(VELQUIN_SOURCE_DIR) / "data";
        // The test works on a copy, so the clicks later on cannot change the settings file in the
        // source tree. Without overwrite_existing the copy would fail when m_Config already
        // exists.
        fs::copy_file(data / "AppConfig-V2.ini", m_Config, fs::copy_options::overwrite_existing);
        ASSERT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 0);
        g_SkinFolderPath = U(bin / "Skin");
        g_SkinName = u"Default";
        // The section list must name Group_Background too, because the frame is drawn from it
        // below, outside both managers. The skin comes from the build folder, the settings and
        // language from the source tree.
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", {u"Group_Background", u"Magician", u"SoundField"},
                                       nullptr, 0),
                  0);
        ASSERT_EQ(g_LanguageMgr.Load_Languages(language, U(data / "Language" / win::ToUtf8(language) / "Language.ini"),
                                               {u"Group_Caption", u"Magician", u"SoundField"}, nullptr, 0),
                  0);
        g_LanguageName = language;
        for (BASIC_MGR::CBasicMgr* m : {static_cast<BASIC_MGR::CBasicMgr*>(&g_MagicianMgr),
                                        static_cast<BASIC_MGR::CBasicMgr*>(&g_SoundFieldMgr)}) {
            // The settings are read first because VisibleType decides whether the later steps
            // dress the controls or leave them hidden as designed.
            ASSERT_EQ(m->Get_Config_Setting_FromINI(), 0);
            ASSERT_EQ(m->Set_ComponentVisible_UI(), 0);
            ASSERT_EQ(m->Set_ComponentTransparent_UI(), 0);
            ASSERT_EQ(m->Select_Skin_UI(), 0);
            ASSERT_EQ(m->Select_Language_UI(), 0);
        }
        // The group's frame, as the window's layout gives it.
        g_SkinMgr.Set_ImageSkin(group, 3, g_SkinFolderPath, g_SkinName, u"Group_Background", SKIN_MGR::SKIN_APPLY_ALL);
        g_LanguageMgr.Set_ControlText(caption, 3, g_LanguageName, u"Group_Caption", SKIN_MGR::SKIN_APPLY_ALL);
    }
    // Gathers what the managers themselves collected, not what MakePage() added, so a control they
    // failed to pick up shows as a wrong count. The frame and its caption are not among them.
    std::vector<TControl*> Panel() const {
        std::vector<TControl*> all;
        for (auto* m : {static_cast<const FEATURE_MGR::CFeatureMgr*>(&g_MagicianMgr),
                        static_cast<const FEATURE_MGR::CFeatureMgr*>(&g_SoundFieldMgr)}) {
            all.insert(all.end(), m->m_ControlList.begin(), m->m_ControlList.end());
            all.insert(all.end(), m->m_LabelList.begin(), m->m_LabelList.end());
        }
        return all;
    }
    // Edges are inclusive: a control may end exactly at 990 across or 290 down.
    static bool Inside(const TControl* c) {
        return c->Left >= kGroupLeft && c->Top >= kGroupTop && c->Left + c->Width <= kGroupLeft + kGroupWidth &&
               c->Top + c->Height <= kGroupTop + kGroupHeight;
    }
    // The comparisons are strict, so controls that merely share an edge do not overlap.
    static bool Overlap(const TControl* a, const TControl* b) {
        return a->Left < b->Left + b->Width && b->Left < a->Left + a->Width && a->Top < b->Top + b->Height &&
               b->Top < a->Top + a->Height;
    }
    TImage* group = nullptr;
    TLabel* caption = nullptr;
};

TEST_F(EffectPanelTest, TheShippedDataDrawsAFinishedGroup) {
    for (const char16_t* language : {u"English", u"German"}) {
        const std::string name = win::ToUtf8(language);
        SCOPED_TRACE(name);
        Restart();
        MakePage();
        LoadShipped(language);
        // A panel left out by the settings would be hidden, and the checks below would say nothing
        // about its layout.
        ASSERT_EQ(g_MagicianMgr.m_Config.VisibleType, 1);
        ASSERT_EQ(g_SoundFieldMgr.m_Config.VisibleType, 1);
        ASSERT_EQ(BringUp(), 0);
        const std::vector<TControl*> panel = Panel();
        // Two managers with five pictures and five labels each.
        ASSERT_EQ(panel.size(), 20u);
        for (TControl* c : panel) {
            SCOPED_TRACE(win::ToUtf8(c->Name()));
            EXPECT_TRUE(c->Visible);
            EXPECT_TRUE(Inside(c));
            if (auto* image = dynamic_cast<TImage*>(c)) {
                EXPECT_EQ(image->Picture->Width(), image->Width) << "the picture fills its control";
                EXPECT_EQ(image->Picture->Height(), image->Height);
            }
            if (auto* label = dynamic_cast<TLabel*>(c)) {
                // Measured with the font the label ends up with after skin and language are
                // applied, as one unwrapped line.
                const QFontMetrics metrics(label->Font->ToQFont());
                EXPECT_LE(metrics.horizontalAdvance(QString::fromStdU16String(label->Caption())), label->Width());
                EXPECT_LE(metrics.height(), label->Height());
                // The placeholder from MakePage() is still there if the language file gave this
                // label no text.
                EXPECT_NE(label->Caption(), u"?");
            }
        }
        // Pictures do not overlap each other, nor labels each other; a switch's
        // caption sits on its switch.
        for (std::size_t i = 0; i < panel.size(); ++i)
            for (std::size_t j = i + 1; j < panel.size(); ++j) {
                // A picture paired with a label matches neither flag and is skipped. Of the 190
                // pairs, 45 picture pairs and 45 label pairs are compared.
                const bool images = dynamic_cast<TImage*>(panel[i]) && dynamic_cast<TImage*>(panel[j]);
                const bool labels = dynamic_cast<TLabel*>(panel[i]) && dynamic_cast<TLabel*>(panel[j]);
                if (images || labels) {
                    EXPECT_FALSE(Overlap(panel[i], panel[j]))
                        << win::ToUtf8(panel[i]->Name()) << " / " << win::ToUtf8(panel[j]->Name());
                }
            }
        const fs::path out = fs::path(VELQUIN_BINARY_DIR) / "renders";
        fs::create_directories(out);
        // Drawn before the clicks, which change the faces for the second picture.
        EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / ("effect_panel_" + name + "_off.png"))));
        ASSERT_TRUE(vcl::test::Click(m_Form, u"Image2S_Magician_OnOff_Button"));
        // The voice is chosen by its label and the room below by its picture, so both kinds of
        // control are shown to reach their manager.
        ASSERT_TRUE(vcl::test::Click(m_Form, u"Label_Magician_Woman"));
        ASSERT_TRUE(vcl::test::Click(m_Form, u"Image2S_SoundField_OnOff_Button"));
        ASSERT_TRUE(vcl::test::Click(m_Form, u"Image2S_SoundField_Livingroom"));
        // Woman is voice 2, its index in kVoices; Livingroom is the third room on the page.
        EXPECT_EQ(g_MagicianMgr.m_Setting.Value, 2);
        EXPECT_EQ(g_SoundFieldMgr.m_Value, 3);
        EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / ("effect_panel_" + name + "_on.png"))));
    }
}

}  // namespace
