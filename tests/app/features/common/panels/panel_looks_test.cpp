// The looks every feature panel takes from the binder, one table over each
// feature's rows on each layout: each control asks its own store and section
// only, the values and defaults of an entry, the visible types, and a panel
// without skin or language; rows of the other layout are never touched.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/global_slot.h"
#include "app/features/gain/agc_mgr.h"
#include "app/features/gain/boost_mgr.h"
#include "app/features/microphone/mic_mgr.h"
#include "app/features/noise/enc_mgr.h"
#include "app/features/sound_field/sound_field_mgr.h"
#include "app/features/speaker/play_gain_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "tests/support/feature_fixture.h"

namespace {

using velquin::test::U;
using velquin::test::WritePng;
using velquin::test::WriteText;

// Where a control takes its looks: a picture or a shape from the skin, a
// label from the skin (a value label) or from the language.
enum Kind { PICTURE, SHAPE, SKIN_LABEL, LANGUAGE_LABEL };

// Written out here, apart from the code's own tables.
struct Row {
    // The component name of the control on the window, which is also the key of its entry in the
    // skin or language file. Its prefix picks the entry format in Dressing, so a new row needs one
    // of the prefixes known there or it is written as a label.
    const char16_t* name;
    Kind kind;
    int layouts;  // 1, 2, or 3 for both
};

// One manager's panel: its section in skin and language, the key that turns
// it on, and the values of that key that show it.
struct Panel {
    // The same section name is used in the skin file and in the language file; Sections hands it
    // to both loaders.
    const char* section;
    // The section of the configuration file that holds visibleKey. Two panels may share a key
    // name, as the two noise panels do, and are then told apart by this section alone.
    const char* configSection;
    const char* visibleKey;
    // The expected state when the key is missing and also when it is there with an empty value.
    bool shownWithoutKey;
    std::vector<std::string> shownBy;  // the others hide it
    std::vector<Row> rows;
    // An index into Feature::panels, so it depends on the order of the panels in the table; -1
    // matches no panel.
    int hiddenWith = -1;  // a panel whose hiding hides this one too
};

using Mgr = FEATURE_MGR::CFeatureMgr;

// The slots own the managers. The fixture makes and destroys the objects inside them around the
// tests, so a pointer taken from a slot is good only between those two calls.
_GLOBAL_SLOT<AGC_MGR::CAgcMgr> s_Agc;
_GLOBAL_SLOT<BOOST_MGR::CBoostMgr> s_Boost;
_GLOBAL_SLOT<SPEAKER_MGR::CSpeakerMgr> s_Speaker;
_GLOBAL_SLOT<PLAYGAIN_MGR::CPlayGainMgr> s_PlayGain;
_GLOBAL_SLOT<ENC_MGR::CEncMgr> s_Enc;
_GLOBAL_SLOT<SOUNDFIELD_MGR::CSoundFieldMgr> s_SoundField;
_GLOBAL_SLOT<MIC_MGR::CMicMgr> s_Mic;

// Hides the concrete manager type from the fixture: kind is the index in the program's manager
// list, and make and destroy are plain function pointers that work on the slot given to At.
struct Manager {
    int kind;
    Mgr* (*make)();
    void (*destroy)();
};

// Each T gets its own copy of the static pointer below, so the managers don't disturb each other.
// A second call with the same T would turn the functions of the first towards the new slot.
template <class T>
Manager At(int kind, _GLOBAL_SLOT<T>& slot) {
    // A lambda turns into a plain function pointer only if it captures nothing; a static local can
    // be used inside it without a capture, which a parameter can't.
    static _GLOBAL_SLOT<T>* held;
    held = &slot;
    return {kind,
            [] {
                // The object has to exist before Ref is taken, and the base pointer is returned so
                // that the fixture can keep managers of different types in one list.
                held->Make();
                return static_cast<Mgr*>(&held->Ref());
            },
            [] { held->Destroy(); }};
}

// One feature under test. A feature may have fewer managers than panels, as the noise feature does
// with one manager for two panels, so the two lists are not matched by index.
struct Feature {
    const char* name;
    std::vector<Manager> managers;
    std::vector<Panel> panels;
    // The controls a manager keeps in lists of its own, beside the base's.
    std::vector<TControl*> (*ownLists)() = nullptr;
};

// Kept as text because the values are written to the configuration file and compared as strings.
// It stands before the cases at the end of the file, whose initialisation builds the features and
// copies this list.
const std::vector<std::string> kNonZero = {"1", "2", "-1"};

// Both panels have rows for layout 2 only. On layout 1 the list from Rows is empty, and what is
// left to check is that the controls are neither collected nor touched.
const Feature& Gain() {
    // A static local, so that the pointers and references to the feature and its rows held by the
    // cases and tests stay valid through the whole run.
    static const Feature f{"Gain",
                           {At(BASIC_MGR::MGR_KIND_AGC, s_Agc), At(BASIC_MGR::MGR_KIND_BOOST, s_Boost)},
                           {{"AGC", "AGC_Config", "AGC_VisibleType", false, kNonZero,
                             {{u"Image2S_Agc_OnOff", PICTURE, 2}, {u"Label_Agc", LANGUAGE_LABEL, 2}}},
                            {"Boost", "BOOST_Config", "BOOST_VisibleType", false, kNonZero,
                             {{u"Image2S_Boost_OnOff", PICTURE, 2}, {u"Label_Boost", LANGUAGE_LABEL, 2}}}}};
    return f;
}

// The two panels differ when the key is missing or empty: the speaker panel then shows and the
// play gain panel hides.
const Feature& Speaker() {
    static const Feature f{"Speaker",
                           {At(BASIC_MGR::MGR_KIND_SPEAKER, s_Speaker), At(BASIC_MGR::MGR_KIND_PLAYGAIN, s_PlayGain)},
                           {{"Speaker",
                             "Speaker_Config",
                             "Speaker_VisibleType",
                             true,
                             kNonZero,
                             {{u"Image2S_Speaker_OnOff", PICTURE, 2},
                              {u"Image_Speaker_Bar", PICTURE, 2},
                              {u"Image_Speaker_Thumb", PICTURE, 2},
                              {u"Shape_Speaker_Bar", SHAPE, 2},
                              {u"Label_Speaker_Volume", SKIN_LABEL, 2},
                              {u"Label_Speaker", LANGUAGE_LABEL, 2}}},
                            {"PlayGain", "PlayGain_Config", "PlayGain_VisibleType", false, kNonZero,
                             {{u"Image2S_PlayGain_OnOff", PICTURE, 2}, {u"Label_PlayGain", LANGUAGE_LABEL, 2}}}}};
    return f;
}

// The noise channel works only when its key is exactly 1, and only while
// the talk channel shows.
const Feature& Noise() {
    // Both panels read a key of the same name in different sections. With the second key at 2 only
    // the second panel hides; with the first key at 0 both hide, because the closing 0 names panel
    // 0 as the one that hides this one too. The last function reads the manager's own list, so it
    // may run only while the manager exists.
    static const Feature f{"Noise",
                           {At(BASIC_MGR::MGR_KIND_ENC, s_Enc)},
                           {{"ENC",
                             "ENC_Config",
                             "ENC_VisibleType",
                             false,
                             kNonZero,
                             {{u"Image_Enc_Value", PICTURE, 1},
                              {u"Shape_Enc_Bar", SHAPE, 2},
                              {u"Image2S_Enc_OnOff", PICTURE, 3},
                              {u"Image_Enc_Bar", PICTURE, 3},
                              {u"Image_Enc_Thumb", PICTURE, 3},
                              {u"Label_Enc_Value", SKIN_LABEL, 3},
                              {u"Label_Enc", LANGUAGE_LABEL, 3}}},
                            {"ENC_Noise",
                             "ENC_Noise_Config",
                             "ENC_VisibleType",
                             false,
                             {"1"},
                             {{u"Image_Enc_Noise_Bar", PICTURE, 2},
                              {u"Image_Enc_Noise_Thumb", PICTURE, 2},
                              {u"Shape_Enc_Noise_Bar", SHAPE, 2},
                              {u"Label_Enc_Noise_Value", SKIN_LABEL, 2}},
                             0}},
                           [] { return s_Enc.Ref().m_EncNoiseControlList; }};
    return f;
}

const Feature& SoundField() {
    // The sound field has a control for the off state on each layout, under different names: None
    // on layout 1 and the OnOff button on layout 2. The four effects have rows on both.
    static const Feature f{"SoundField",
                           {At(BASIC_MGR::MGR_KIND_SOUNDFIELD, s_SoundField)},
                           {{"SoundField",
                             "SoundField_Config",
                             "SoundField_VisibleType",
                             false,
                             kNonZero,
                             {{u"Image2S_SoundField_None", PICTURE, 1},
                              {u"Image2S_SoundField_OnOff_Button", PICTURE, 2},
                              {u"Image2S_SoundField_Theater", PICTURE, 3},
                              {u"Image2S_SoundField_Bathroom", PICTURE, 3},
                              {u"Image2S_SoundField_Livingroom", PICTURE, 3},
                              {u"Image2S_SoundField_Corridor", PICTURE, 3},
                              {u"ImageXS_SoundField_Picture", PICTURE, 1},
                              {u"Label_SoundField_None", LANGUAGE_LABEL, 1},
                              {u"Label_SoundField_OnOff_Button", LANGUAGE_LABEL, 2},
                              {u"Label_SoundField_Theater", LANGUAGE_LABEL, 3},
                              {u"Label_SoundField_Bathroom", LANGUAGE_LABEL, 3},
                              {u"Label_SoundField_Livingroom", LANGUAGE_LABEL, 3},
                              {u"Label_SoundField_Corridor", LANGUAGE_LABEL, 3}}}}};
    return f;
}

const Feature& Microphone() {
    // This panel shows without its key. Its caption is split by layout: three labels on layout 1
    // and the single Label_Mic on layout 2.
    static const Feature f{"Microphone",
                           {At(BASIC_MGR::MGR_KIND_MIC, s_Mic)},
                           {{"Microphone",
                             "MIC_Config",
                             "MIC_VisibleType",
                             true,
                             kNonZero,
                             {{u"Image_Mic_Custom", PICTURE, 1},
                              {u"Image_Mic_Picture", PICTURE, 1},
                              {u"Image_Mic_Gain", PICTURE, 1},
                              {u"Image_Mic_Graduation", PICTURE, 1},
                              {u"Image_Mic_Value", PICTURE, 1},
                              {u"Image2S_Mic_OnOff", PICTURE, 3},
                              {u"Image_Mic_Bar", PICTURE, 3},
                              {u"Image_Mic_Thumb", PICTURE, 3},
                              {u"Shape_Mic_Bar", SHAPE, 3},
                              {u"Label_Mic_Volume", SKIN_LABEL, 3},
                              {u"Label_Mic_Custom", LANGUAGE_LABEL, 1},
                              {u"Label_Mic_Mute", LANGUAGE_LABEL, 1},
                              {u"Label_Mic_Gain", LANGUAGE_LABEL, 1},
                              {u"Label_Mic", LANGUAGE_LABEL, 2}}}}};
    return f;
}

struct Case {
    const Feature* feature;
    int layout;
};
// GoogleTest finds this overload by argument lookup and uses it to print the parameter of a failed
// test in place of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.feature->name << " on layout " << c.layout; }

std::string Name(const Row& r) { return win::ToUtf8(r.name); }
// A value label counts as a skin control although it is a label; only the language labels take
// their entries from the other store.
bool FromSkin(const Row& r) { return r.kind != LANGUAGE_LABEL; }
// Has to be asked before Transparent, which treats whatever is not an image as a label and would
// follow a null pointer for a shape.
bool HasTransparency(const Row& r) { return r.kind != SHAPE; }

// An entry of the row's kind (its name's prefix) with the visible and
// transparent values given, a picture, a text and a colour of its own and
// bounds that no design has.
std::string Dressing(const Row& r, const std::string& visible, const std::string& transparent) {
    const std::string name = Name(r);
    // For Image2S_Agc_OnOff with "1" and "0" the result is "Image2S_Agc_OnOff=1, 0, Dressed.png,
    // Dressed.png, 1, 2, 3, 4" and a line end. The number of pictures follows the prefix: two, one
    // or four.
    const std::string head = name + "=" + visible + ", " + transparent + ", ";
    const std::string bounds = "1, 2, 3, 4\r\n";
    if (name.starts_with("Image2S_")) return head + "Dressed.png, Dressed.png, " + bounds;
    if (name.starts_with("ImageXS_")) return head + "Dressed.png, " + bounds;
    if (name.starts_with("Image_")) return head + "Dressed.png, Dressed.png, Dressed.png, Dressed.png, " + bounds;
    // A shape has no transparency to test, so its second value stays 0 whatever the caller passes.
    if (name.starts_with("Shape_")) return name + "=" + visible + ", 0, 123456, " + bounds;
    // What is left is a label, with a text, colours and a font in place of pictures.
    return head + "Dressed, 123456, 123456, 123456, 123456, Arial, 9, 0, " + bounds;
}

constexpr int kDressedWidth = 17;

// Runs each test once for every case. The usual order in a test is MakeForm, then the skin,
// language and configuration files, then Use to pick the stores, ResetLooks to set a known start,
// and a pass of the managers whose result is compared with the tables.
class PanelLooksTest : public velquin::test::FeatureTest, public testing::WithParamInterface<Case> {
protected:
    const Feature& F() const { return *GetParam().feature; }
    int Layout() const { return GetParam().layout; }
    // The layouts work as bits: a row with 3 is on layout 1 and on layout 2, a row with 2 gives 2
    // & 1 = 0 on layout 1.
    static bool On(const Row& r, int layout) { return (r.layouts & layout) != 0; }

    void Make_Managers() override {
        managers.clear();
        // Called before the list is filled below, so the entries of the feature's own managers are
        // the last to be written.
        Use_Managers({});
        for (const Manager& m : F().managers) {
            managers.push_back(m.make());
            // The list is indexed by kind and not by the order in the feature's table.
            g_ProgramMgr.m_MgrList[std::size_t(m.kind)] = managers.back();
        }
    }
    void Destroy_Managers() override {
        for (const Manager& m : F().managers) m.destroy();
        // The pointers lead to objects in the slots that have just been destroyed, so none may be
        // kept.
        managers.clear();
    }

    // Every row of the feature, of both layouts, on a window of the layout
    // under test, each with its own design bounds and caption.
    void MakeForm() {
        // Rows of the other layout are put on the window on purpose: a manager that picked them up
        // or changed them could not be noticed if they were absent.
        MakeWindow(Layout(), 600, 400);
        // The window may be built several times in one test, and bounds kept from an earlier one
        // would belong to controls that are gone.
        design.clear();
        int i = 0;
        for (const Panel& p : F().panels)
            for (const Row& r : p.rows) {
                // Shifts the four numbers for each row, so the first control gets 6, 11, 21, 13
                // and the next 7, 12, 22, 14. No two controls share bounds, and none has the 1, 2,
                // 3, 4 of Dressing.
                ++i;
                TControl* c = nullptr;
                if (r.kind == PICTURE) c = Add<TImage>(r.name, 5 + i, 10 + i, 20 + i, 12 + i);
                else if (r.kind == SHAPE) c = Add<TShape>(r.name, 5 + i, 10 + i, 20 + i, 12 + i);
                else {
                    auto* label = Add<TLabel>(r.name, 5 + i, 10 + i, 20 + i, 12 + i, Design(r).c_str());
                    // With AutoSize on, a label fits its size to its caption, and the bounds would
                    // no longer be those given.
                    label->AutoSize = false;
                    c = label;
                }
                // Recorded before the managers see the control, so this is the state to which
                // ExpectDesign compares.
                design.push_back({c, c->BoundsRect()});
                // One colour is enough for the whole window: the shapes are created alike and none
                // has its brush changed here, so each shape gives the same value.
                if (auto* shape = dynamic_cast<TShape*>(c)) designColour = shape->Brush->Color;
            }
        m_Form->Show();
        for (Mgr* m : managers) {
            // The managers get the window only after the controls are on it, and each gets its
            // window and layout before it collects its controls.
            m->Set_MainForm(m_Form, Layout());
            m->Set_ControlList();
        }
    }
    // The caption contains the control's own name, so a label that took the text of another row
    // would be noticed as well as one that took "Dressed".
    static std::u16string Design(const Row& r) { return u"Design " + std::u16string(r.name); }

    // Each panel's key as given, the others' at 1; a missing value leaves the key out.
    void LoadConfig(int panel = -1, const char* value = "1") {
        // LoadConfig(1, "0") on the gain feature writes AGC_VisibleType=1 and BOOST_VisibleType=0,
        // each under its own section. With the default -1 no panel matches and each key is 1.
        std::string text;
        for (std::size_t p = 0; p < F().panels.size(); ++p) {
            const Panel& pn = F().panels[p];
            text += "[" + std::string(pn.configSection) + "]\r\n";
            const char* v = int(p) == panel ? value : "1";
            // An empty value is not the same as a missing one: "" still writes the key with
            // nothing after the equals sign, while a null pointer leaves the line out and only the
            // section heading remains.
            if (v) text += std::string(pn.visibleKey) + "=" + v + "\r\n";
        }
        WriteConfig(text);
        for (Mgr* m : managers) ASSERT_EQ(m->Get_Config_Setting_FromINI(), 0);
    }
    std::vector<std::u16string> Sections() const {
        // The loaders are also given a section that belongs to no panel, so that an entry there
        // really is loaded and a test can show that the panels don't use it.
        std::vector<std::u16string> s = {u"Elsewhere"};
        for (const Panel& p : F().panels) s.push_back(win::FromUtf8(p.section));
        return s;
    }
    void WriteSkin(const std::string& skin, const std::string& ini) {
        // The folder name becomes the name by which Use selects the skin. The picture is written
        // beside the settings because the entries name it without a path.
        WriteText(Root() / "Skin" / skin / "SkinSetting.ini", ini);
        WritePng(Root() / "Skin" / skin / "Dressed.png", kDressedWidth, 5);
    }
    void LoadSkins() {
        g_SkinFolderPath = U(Root() / "Skin");
        // Reads the whole skin folder in one go, so each WriteSkin of a test has to come before
        // it.
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", Sections(), nullptr, 0), 0);
    }
    void LoadLanguage(const std::string& name, const std::string& ini) {
        // The qualified call is needed: this overload hides the one in the base class.
        FeatureTest::LoadLanguage(name, ini, Sections());
    }
    void Use(const std::string& skin, const std::string& language) {
        // Changes only the selected names. The controls keep their looks until the managers run
        // again.
        g_SkinName = win::FromUtf8(skin);
        g_LanguageName = win::FromUtf8(language);
    }
    void Visible_And_Transparent() {
        for (Mgr* m : managers) {
            EXPECT_EQ(m->Set_ComponentVisible_UI(), 0);
            EXPECT_EQ(m->Set_ComponentTransparent_UI(), 0);
        }
    }
    void Bind() {
        // Visibility and transparency come before the looks of skin and language. A return of 0 is
        // expected from each step, also when the selected stores are not loaded.
        Visible_And_Transparent();
        for (Mgr* m : managers) {
            EXPECT_EQ(m->Select_Skin_UI(), 0);
            EXPECT_EQ(m->Select_Language_UI(), 0);
        }
    }

    // Gives null for a name that is not on the window. The callers use the result unchecked, so
    // MakeForm has to run first.
    TControl* C(const Row& r) const { return dynamic_cast<TControl*>(m_Form->FindComponent(r.name)); }
    bool Transparent(const Row& r) const {
        if (auto* image = dynamic_cast<TImage*>(C(r))) return image->Transparent;
        return dynamic_cast<TLabel*>(C(r))->Transparent;
    }
    void ResetLooks(bool visible, bool transparent) {
        // Covers the rows of both layouts. Tests pass the opposite of what they expect where they
        // can, so that a control the managers never reached fails instead of passing by chance.
        for (const Panel& p : F().panels)
            for (const Row& r : p.rows) {
                C(r)->Visible = visible;
                if (auto* image = dynamic_cast<TImage*>(C(r))) image->Transparent = transparent;
                else if (auto* label = dynamic_cast<TLabel*>(C(r))) label->Transparent = transparent;
            }
    }
    // The rows of the layout under test that the configuration shows.
    std::vector<const Row*> Rows() const {
        std::vector<const Row*> rows;
        for (const Panel& p : F().panels)
            for (const Row& r : p.rows)
                if (On(r, Layout())) rows.push_back(&r);
        return rows;
    }
    // From hidden and opaque: every row but `only` shows and is transparent,
    // `only` (when given) is hidden and opaque.
    void ExpectOnly(const Row* only) {
        ResetLooks(false, false);
        Visible_And_Transparent();
        for (const Row* r : Rows()) {
            // Compares addresses, so `only` has to point into the feature's table and not to a
            // copy of a row. With a null pointer no row matches, and each has to show and be
            // transparent.
            const bool hit = r == only;
            EXPECT_EQ(C(*r)->Visible(), !hit) << Name(*r);
            if (HasTransparency(*r)) {
                EXPECT_EQ(Transparent(*r), !hit) << Name(*r);
            }
        }
    }
    // The control as designed: its bounds, its caption, no picture, the
    // shape's own colour.
    void ExpectDesign(const Row& r) {
        SCOPED_TRACE(Name(r));
        TControl* c = C(r);
        // The recorded bounds are searched by control, as the list has no key by name.
        for (const auto& [control, bounds] : design) {
            if (control == c) {
                EXPECT_EQ(c->BoundsRect(), bounds);
            }
        }
        if (auto* image = dynamic_cast<TImage*>(c)) {
            // No picture may have been put into the image, although the skin in some tests has one
            // to offer.
            EXPECT_EQ(Shown(image), 0);
        }
        if (auto* label = dynamic_cast<TLabel*>(c)) {
            EXPECT_EQ(label->Caption(), Design(r));
        }
        if (auto* shape = dynamic_cast<TShape*>(c)) {
            EXPECT_EQ(shape->Brush->Color(), designColour);
        }
    }

    // Borrowed from the slots; refilled by Make_Managers and emptied by Destroy_Managers.
    std::vector<Mgr*> managers;
    std::vector<std::pair<TControl*, TRect>> design;
    TColor designColour = clNone;
};

// For each control: its entry in its own store and section hides it and
// makes it opaque; the same entry in the other store, or in another section
// of its own store, changes nothing, and neither does a store that is not
// loaded.
TEST_P(PanelLooksTest, EachControlTakesVisibilityAndTransparencyFromItsOwnSourceOnly) {
    MakeForm();
    LoadConfig();
    std::size_t i = 0;
    for (const Panel& p : F().panels)
        for (const Row& r : p.rows) {
            // Hidden and opaque is the opposite of what a control gets without an entry, so one
            // entry that takes effect stands out among the other rows.
            const std::string hiding = Name(r) + "=0, 0\r\n";
            const std::string right = "[" + std::string(p.section) + "]\r\n" + hiding;
            const std::string elsewhere = "[Elsewhere]\r\n" + hiding;
            const std::string tag = std::to_string(i++);
            // Each row gets three pairs of stores under one number: R has the entry in the right
            // place, W has it in the right section of the other store, and S has it in the right
            // store under Elsewhere. For Label_Agc, R0 to S0 belong to the image before it and R1,
            // W1 and S1 to the label itself.
            WriteSkin("R" + tag, FromSkin(r) ? right : "");
            WriteSkin("W" + tag, FromSkin(r) ? "" : right);
            WriteSkin("S" + tag, FromSkin(r) ? elsewhere : "");
            LoadLanguage("R" + tag, FromSkin(r) ? "[Elsewhere]\r\n" : right);
            LoadLanguage("W" + tag, FromSkin(r) ? right : "[Elsewhere]\r\n");
            LoadLanguage("S" + tag, FromSkin(r) ? "[Elsewhere]\r\n" : elsewhere);
        }
    LoadSkins();
    // The second walk counts the rows again in the same order, which is how it finds the stores
    // written for each row.
    i = 0;
    for (const Panel& p : F().panels)
        for (const Row& r : p.rows) {
            SCOPED_TRACE(Name(r));
            const std::string tag = std::to_string(i++);
            Use("R" + tag, "R" + tag);
            // An entry for a row of the other layout must not affect the rows of this one, so
            // nothing is expected to hide then.
            ExpectOnly(On(r, Layout()) ? &r : nullptr);
            Use("W" + tag, "W" + tag);
            ExpectOnly(nullptr);
            Use("S" + tag, "S" + tag);
            ExpectOnly(nullptr);
        }
    Use("NoSuchSkin", "NoSuchLanguage");
    ExpectOnly(nullptr);
}

// Only 0 hides or makes opaque; an entry that gives no transparency is
// opaque in a skin and transparent in a language.
TEST_P(PanelLooksTest, NonZeroValuesShowAndEntryDefaultsDifferByStore) {
    struct Value {
        const char* entry;
        bool visible;
        bool skinTransparent, languageTransparent;
    } const values[] = {
        {"2", true, false, true},
        {"-7, 3", true, true, true},
        {"1, 0", true, false, false},
        {"1, -3", true, true, true},
        {"0, 1", false, true, true},
    };
    MakeForm();
    LoadConfig();
    for (std::size_t v = 0; v < std::size(values); ++v) {
        std::string skin, language;
        for (const Panel& p : F().panels) {
            std::string s = "[" + std::string(p.section) + "]\r\n", l = s;
            // The choice yields a reference to one of the two strings, so the entry is appended to
            // the store the row really reads. Both strings begin with the same section heading.
            for (const Row& r : p.rows) (FromSkin(r) ? s : l) += Name(r) + "=" + values[v].entry + "\r\n";
            skin += s;
            language += l;
        }
        WriteSkin("V" + std::to_string(v), skin);
        LoadLanguage("V" + std::to_string(v), language);
    }
    LoadSkins();
    for (std::size_t v = 0; v < std::size(values); ++v) {
        SCOPED_TRACE(values[v].entry);
        Use("V" + std::to_string(v), "V" + std::to_string(v));
        // Visibility starts at the opposite of the expected value, so a control that is left alone
        // fails.
        ResetLooks(!values[v].visible, false);
        Visible_And_Transparent();
        for (const Row* r : Rows()) {
            EXPECT_EQ(C(*r)->Visible(), values[v].visible) << Name(*r);
            if (HasTransparency(*r)) {
                EXPECT_EQ(Transparent(*r), FromSkin(*r) ? values[v].skinTransparent : values[v].languageTransparent)
                    << Name(*r);
            }
        }
    }
}

// Each panel's key alone: the values that show it let every control follow
// its entry, the others hide the panel with its design looks (transparency
// still follows the entries), and the other panels show as their own keys say.
TEST_P(PanelLooksTest, TheVisibleTypeShowsOrHidesThePanelWithItsDesignLooks) {
    for (std::size_t panel = 0; panel < F().panels.size(); ++panel) {
        const Panel& pn = F().panels[panel];
        // The empty string and the null pointer are the two ways to have no value; LoadConfig
        // writes them differently but the same result is expected.
        std::vector<const char*> values = {"1", "2", "-1", "0", "", nullptr};
        for (const char* value : values) {
            SCOPED_TRACE(std::string(pn.section) + " " + (value ? "\"" + std::string(value) + "\"" : "no key"));
            MakeForm();
            std::string skin, language;
            for (const Panel& p : F().panels) {
                std::string s = "[" + std::string(p.section) + "]\r\n", l = s;
                for (const Row& r : p.rows) {
                    // Each row gets an entry in both stores, asking for visible and opaque. A
                    // hidden panel therefore hides against its entries, and only its key can be
                    // the reason.
                    s += Dressing(r, "1", "0");
                    l += Dressing(r, "1", "0");
                }
                skin += s;
                language += l;
            }
            WriteSkin("Test", skin);
            LoadSkins();
            LoadLanguage("Test", language);
            Use("Test", "Test");
            LoadConfig(int(panel), value);
            // Starting transparent shows that the entries were applied: a hidden control has to
            // turn opaque although it keeps its design looks.
            ResetLooks(true, true);
            Bind();
            // The list holds strings, so the search compares text and not addresses. For the noise
            // channel "2" is not in its list {"1"} and hides it, while the same value shows the
            // talk panel.
            const bool shown = !value || !*value ? pn.shownWithoutKey
                                                 : std::find(pn.shownBy.begin(), pn.shownBy.end(), value) !=
                                                       pn.shownBy.end();
            for (std::size_t p = 0; p < F().panels.size(); ++p) {
                // A panel hides through its own key or through the panel it depends on. With the
                // talk key at 0 the noise channel is expected to hide although its own key is 1.
                const bool hidden = (p == panel && !shown) || (F().panels[p].hiddenWith == int(panel) && !shown);
                for (const Row& r : F().panels[p].rows) {
                    if (!On(r, Layout())) continue;
                    EXPECT_EQ(C(r)->Visible(), !hidden) << Name(r);
                    if (!hidden) continue;
                    if (HasTransparency(r)) {
                        EXPECT_FALSE(Transparent(r)) << Name(r);
                    }
                    ExpectDesign(r);
                }
            }
            // Ends the round for this value; the next one builds its window and files anew.
            Restart();
        }
    }
}

// A skin and a language that are not loaded: every control shows,
// transparent, as designed.
TEST_P(PanelLooksTest, WithoutSkinOrLanguageEveryControlShowsTransparentAsDesigned) {
    MakeForm();
    LoadConfig();
    Use("NoSuchSkin", "NoSuchLanguage");
    // Hidden and opaque at the start, so both expected values have to be set by the managers.
    ResetLooks(false, false);
    Bind();
    for (const Row* r : Rows()) {
        EXPECT_TRUE(C(*r)->Visible()) << Name(*r);
        if (HasTransparency(*r)) {
            EXPECT_TRUE(Transparent(*r)) << Name(*r);
        }
        ExpectDesign(*r);
    }
}

// The rows of the layout are collected, those of the other layout are not,
// and their controls, when a window has them, keep what they had whatever
// the entries say.
TEST_P(PanelLooksTest, OnlyTheRowsOfTheLayoutAreCollectedAndTouched) {
    MakeForm();
    std::string skin, language;
    for (const Panel& p : F().panels) {
        std::string s = "[" + std::string(p.section) + "]\r\n", l = s;
        for (const Row& r : p.rows) {
            // The entries ask to hide and to be opaque, while the controls start visible and
            // transparent. A row of the other layout that was touched by mistake would show it in
            // either value.
            s += Dressing(r, "0", "0");
            l += Dressing(r, "0", "0");
        }
        skin += s;
        language += l;
    }
    WriteSkin("Test", skin);
    LoadSkins();
    LoadLanguage("Test", language);
    Use("Test", "Test");
    LoadConfig();
    ResetLooks(true, true);
    Bind();
    std::vector<TControl*> collected;
    for (Mgr* m : managers) {
        collected.insert(collected.end(), m->m_ControlList.begin(), m->m_ControlList.end());
        collected.insert(collected.end(), m->m_LabelList.begin(), m->m_LabelList.end());
    }
    if (F().ownLists) {
        // The function returns a new vector on each call. Keeping it in a local makes begin and
        // end belong to the same one.
        const std::vector<TControl*> own = F().ownLists();
        collected.insert(collected.end(), own.begin(), own.end());
    }
    for (const Panel& p : F().panels)
        for (const Row& r : p.rows) {
            SCOPED_TRACE(Name(r));
            if (On(r, Layout())) {
                // Exactly one, over the lists of all managers together: a control collected twice
                // fails just like a missing one.
                EXPECT_EQ(std::count(collected.begin(), collected.end(), C(r)), 1);
                continue;
            }
            EXPECT_EQ(std::count(collected.begin(), collected.end(), C(r)), 0);
            EXPECT_TRUE(C(r)->Visible());
            if (HasTransparency(r)) {
                EXPECT_TRUE(Transparent(r));
            }
            ExpectDesign(r);
        }
}

// Building this table calls the feature functions for the first time, during the initialisation of
// the file's globals.
const Case kCases[] = {
    {&Gain(), 1},       {&Gain(), 2},       {&Speaker(), 1},    {&Speaker(), 2},      {&Noise(), 1},
    {&Noise(), 2},      {&SoundField(), 1}, {&SoundField(), 2}, {&Microphone(), 1}, {&Microphone(), 2},
};

INSTANTIATE_TEST_SUITE_P(Features, PanelLooksTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Gives names such as GainLayout1. GoogleTest needs them to be unique
                             // and made of letters, digits and underscores, so a feature name may
                             // not contain a space.
                             return std::string(info.param.feature->name) + "Layout" +
                                    std::to_string(info.param.layout);
                         });

}  // namespace
