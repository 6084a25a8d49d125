// The sound-field manager on the simulated machine, built for each test as
// the program's composition builds it: a small window of either layout with
// the panel's controls, routed as the main windows route them, and a tiny
// skin and language whose pictures tell faces apart by width and whose
// labels tell their colours apart.
#pragma once

#include <array>
#include <string>

#include "app/core/global_slot.h"
#include "app/features/sound_field/sound_field_mgr.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/feature_fixture.h"

namespace sound_field_test {

namespace fs = std::filesystem;
using SOUNDFIELD_MGR::CSoundFieldMgr;
using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;

// Picture widths of the test skin, by room: which face a button shows.
constexpr int OffWidth(int room) { return 20 + room; }
constexpr int OnWidth(int room) { return 30 + room; }
constexpr int RoomPictureWidth(int room) { return 50 + room; }
constexpr int kSwitchOffWidth = 40, kSwitchOnWidth = 41, kPictureWidth = 60;
// Label colours 0 and 3 of the test language, and the mark of an untouched label.
constexpr int kNormalColour = 0x102030, kSelectedColour = 0x405060;
constexpr TColor kUntouched = TColor(0x00FF00FF);

inline const std::array<const char16_t*, 5> kButtons = {
    u"Image2S_SoundField_None", u"Image2S_SoundField_Theater", u"Image2S_SoundField_Bathroom",
    u"Image2S_SoundField_Livingroom", u"Image2S_SoundField_Corridor"};
inline const std::array<const char16_t*, 5> kLabels = {
    u"Label_SoundField_None", u"Label_SoundField_Theater", u"Label_SoundField_Bathroom",
    u"Label_SoundField_Livingroom", u"Label_SoundField_Corridor"};

inline _GLOBAL_SLOT<CSoundFieldMgr> s_SoundFieldMgr;
inline CSoundFieldMgr& g_SoundFieldMgr = s_SoundFieldMgr.Ref();

// The setting section with both keys, which the savers replace.
inline const std::string kSettings = "SoundField_LastOnOff=0\r\nSoundField_LastValue=1\r\n";

// The picture entries of the test skin, given control by control.
inline std::string SkinEntries() {
    std::string s = "Image2S_SoundField_OnOff_Button=1, 1, SwOff.png, SwOn.png, 10, 10, 40, 5\r\n"
                    "ImageXS_SoundField_Picture=1, 1, Picture.png, 0, 40, 60, 5\r\n";
    const char* rooms[5] = {"None", "Theater", "Bathroom", "Livingroom", "Corridor"};
    for (int r = 0; r < 5; ++r) {
        const std::string n = std::to_string(r);
        s += std::string("Image2S_SoundField_") + rooms[r] + "=1, 1, Off" + n + ".png, On" + n + ".png, " +
             std::to_string(10 + 40 * r) + ", 100, -1, -1\r\n";
        s += "ImageLinker_P" + std::to_string(10 * r) + "=1, Room" + n + ".png, -1, -1, -1, -1\r\n";
    }
    return s;
}

class SoundFieldTest : public velquin::test::FeatureTest {
protected:
    CSoundFieldMgr& mgr = g_SoundFieldMgr;

    void Make_Managers() override {
        s_SoundFieldMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_SOUNDFIELD, &g_SoundFieldMgr}});
    }
    void Destroy_Managers() override { s_SoundFieldMgr.Destroy(); }

    // The panel's controls of that layout, routed as its window routes them.
    void MakeForm(int uiType) {
        MakeWindow(uiType, 420, 200);
        picture = onOff = nullptr;
        onOffLabel = nullptr;
        const int pageId = uiType == 1 ? BASIC_MGR::MGR_KIND_SOUNDFIELD : -1;
        auto route = [pageId](TControl* c) {
            c->OnMouseDown = [pageId](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                g_SoundFieldMgr.On_MouseDown(s, b, sh, x, y, pageId);
            };
            c->OnMouseUp = [pageId](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                g_SoundFieldMgr.On_MouseUp(s, b, sh, x, y, pageId);
            };
        };
        if (uiType == 1) {
            picture = Add<TImage>(u"ImageXS_SoundField_Picture", 0, 40, 300, 60);
        } else {
            onOff = Add<TImage>(u"Image2S_SoundField_OnOff_Button", 10, 10, 40, 20);
            onOffLabel = Add<TLabel>(u"Label_SoundField_OnOff_Button", 60, 10, 80, 16, u"Sound Field");
            route(onOff);
            route(onOffLabel);
        }
        buttons = {};
        labels = {};
        for (int r = uiType == 1 ? 0 : 1; r < 5; ++r) {
            buttons[r] = Add<TImage>(kButtons[r], 10 + 80 * r, 120, 40, 20);
            labels[r] = Add<TLabel>(kLabels[r], 10 + 80 * r, 150, 70, 16, u"Room");
            route(buttons[r]);
            route(labels[r]);
        }
        Attach({&mgr}, uiType);
        mgr.Set_ComponentName();
        m_Form->Show();
    }

    void LoadSkin(const std::string& entries = SkinEntries()) {
        std::vector<std::pair<std::string, int>> files = {
            {"SwOff.png", kSwitchOffWidth}, {"SwOn.png", kSwitchOnWidth}, {"Picture.png", kPictureWidth}};
        for (int r = 0; r < 5; ++r) {
            const std::string n = std::to_string(r);
            files.push_back({"Off" + n + ".png", OffWidth(r)});
            files.push_back({"On" + n + ".png", OnWidth(r)});
            files.push_back({"Room" + n + ".png", RoomPictureWidth(r)});
        }
        velquin::test::FeatureTest::LoadSkin(files, "[SoundField]\r\n" + entries, {u"SoundField"});
    }
    // Every label with its two colours, but those that own gives.
    void LoadLanguage(const std::string& own = "") {
        std::string s = "[SoundField]\r\n" + own;
        std::vector<std::string> names;
        for (const char16_t* l : kLabels) names.push_back(win::ToUtf8(l));
        names.push_back("Label_SoundField_OnOff_Button");
        for (const std::string& n : names)
            if (own.find(n + "=") == std::string::npos) s += n + "=1,1,,102030,,,405060\r\n";
        velquin::test::FeatureTest::LoadLanguage("English", s, {u"SoundField"});
        g_LanguageName = u"English";
    }
    // Writes the AppConfig file and reads it.
    void LoadConfig(const std::string& config, const std::string& setting = kSettings) {
        WriteConfig("[SoundField_Config]\r\n" + config + "[SoundField_Setting]\r\n" + setting);
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    }
    // A window, skin, language and configuration, with the start-up's looks applied.
    void Ready(int uiType, const std::string& config, const std::string& setting = kSettings) {
        MakeForm(uiType);
        LoadSkin();
        LoadLanguage();
        LoadConfig("SoundField_VisibleType=1\r\n" + config, setting);
        ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        ASSERT_EQ(mgr.Select_Skin_UI(), 0);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
    }

    // 'S' selected face, 'U' unselected, '?' anything else, '-' no button.
    std::string Faces() const {
        std::string f;
        for (int r = 0; r < 5; ++r) {
            if (!buttons[r]) f += '-';
            else if (Shown(buttons[r]) == OnWidth(r)) f += 'S';
            else if (Shown(buttons[r]) == OffWidth(r)) f += 'U';
            else f += '?';
        }
        return f;
    }
    // '3' selected colour, '0' normal, '?' untouched, '-' no label.
    std::string Colours() const {
        std::string c;
        for (int r = 0; r < 5; ++r) {
            if (!labels[r]) c += '-';
            else if (labels[r]->Font->Color() == TColor(SKIN_MGR::RGB_To_Color(kSelectedColour))) c += '3';
            else if (labels[r]->Font->Color() == TColor(SKIN_MGR::RGB_To_Color(kNormalColour))) c += '0';
            else c += '?';
        }
        return c;
    }
    // Every button shows no picture and every label the untouched colour.
    void MarkUntouched() {
        for (TImage* b : buttons)
            if (b) b->Picture->Assign(nullptr);
        for (TLabel* l : labels)
            if (l) l->Font->Color = kUntouched;
    }

    std::array<std::uint8_t, sim::kBlockSize> Block() { return LastBlock(1); }
    std::uint32_t Blocks() { return BlockCount(1); }
    std::string OnDisk(const std::string& key) const { return ConfigValueOnDisk(key); }

    TImage* picture = nullptr;
    TImage* onOff = nullptr;
    TLabel* onOffLabel = nullptr;
    std::array<TImage*, 5> buttons{};
    std::array<TLabel*, 5> labels{};
};

// The block of a room command: feature 1, operation 2, a zero word, the room.
inline std::array<std::uint8_t, sim::kBlockSize> RoomBlock(int room) {
    std::array<std::uint8_t, sim::kBlockSize> b{};
    b[0] = 1;
    b[1] = 2;
    b[6] = std::uint8_t(room);
    return b;
}
// The block of an on/off: feature 1, operation 0, the value.
inline std::array<std::uint8_t, sim::kBlockSize> OnOffBlock(int on) {
    std::array<std::uint8_t, sim::kBlockSize> b{};
    b[0] = 1;
    b[2] = std::uint8_t(on);
    return b;
}

}  // namespace sound_field_test
