// The voice-changer manager on the simulated machine, built for each test as
// the program's composition builds it: a small window of either layout with
// the panel's controls, routed as the main windows route them, and a tiny
// skin and language whose pictures tell faces apart by width.
#pragma once

#include <array>
#include <string>

#include "app/core/global_slot.h"
#include "app/features/voice/magician_mgr.h"
#include "tests/support/feature_fixture.h"

namespace voice_test {

namespace fs = std::filesystem;
using MAGICIAN_MGR::CMagicianMgr;
using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

// The ids of the simulated device that BringUpHere() announces and the fault tests act on.
constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;

// Picture widths of the test skin, by voice: which face a button shows.
constexpr int OffWidth(int voice) { return 20 + voice; }
// Normal faces are 20 to 24 wide and selected ones 30 to 34. The ranges do not meet, so a width
// names both the voice and its face.
constexpr int OnWidth(int voice) { return 30 + voice; }
constexpr int kSwitchOffWidth = 40, kSwitchOnWidth = 41;

// The index is the voice number the manager uses, and the text is the ending of the control names
// and skin keys, so order and spelling both matter.
inline const std::array<const char*, 5> kVoices = {"None", "Man", "Woman", "Child", "Monster"};
// The setting section with both keys, which the savers replace.
inline const std::string kSettings = "Magician_LastOnOff=0\r\nMagician_LastValue=1\r\n";

inline _GLOBAL_SLOT<CMagicianMgr> s_MagicianMgr;
inline CMagicianMgr& g_MagicianMgr = s_MagicianMgr.Ref();

// Buttons are placed at 10 + 60 * v, while MakeForm() designs them at 10 + 80 * v, so a test can
// tell that the skin moved them. PanelLooks searches this text literally, spaces included.
inline std::string SkinEntries() {
    std::string s = "Image2S_Magician_OnOff_Button=1, 1, SwOff.png, SwOn.png, 10, 10, 40, 5\r\n";
    for (int v = 0; v < 5; ++v)
        s += std::string("Image2S_Magician_") + kVoices[v] + "=1, 1, Off" + std::to_string(v) + ".png, On" +
             std::to_string(v) + ".png, " + std::to_string(10 + 60 * v) + ", 100, -1, -1\r\n";
    return s;
}

// Ready() does the whole set-up short of the device: window, skin, settings, then the manager's UI
// steps. A test then calls BringUp() or BringUpHere() and reads the result through Faces(),
// Block(), Blocks() and OnDisk(). After a Restart() the window has to be made again.
class VoiceTest : public velquin::test::FeatureTest {
protected:
    CMagicianMgr& mgr = g_MagicianMgr;

    void Make_Managers() override {
        s_MagicianMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_MAGICIAN, &g_MagicianMgr}});
    }
    void Destroy_Managers() override { s_MagicianMgr.Destroy(); }

    void MakeForm(int uiType) {
        MakeWindow(uiType, 420, 200);
        // Layout 1 passes the manager's own page id with each mouse event, the other layout passes
        // -1.
        const int pageId = uiType == 1 ? BASIC_MGR::MGR_KIND_MAGICIAN : -1;
        auto route = [pageId](TControl* c) {
            // The page id is captured by value because the handlers outlive MakeForm().
            c->OnMouseDown = [pageId](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                g_MagicianMgr.On_MouseDown(s, b, sh, x, y, pageId);
            };
            c->OnMouseUp = [pageId](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                g_MagicianMgr.On_MouseUp(s, b, sh, x, y, pageId);
            };
        };
        onOff = Add<TImage>(u"Image2S_Magician_OnOff_Button", 10, 10, 40, 20);
        onOffLabel = Add<TLabel>(u"Label_Magician_OnOff_Button", 60, 10, 80, 16, u"Magician");
        route(onOff);
        route(onOffLabel);
        // Cleared because a test may go from layout 1 to layout 2, which has no None button; slot
        // 0 would otherwise keep pointing at a control of the earlier window.
        buttons = {};
        labels = {};
        for (int v = uiType == 1 ? 0 : 1; v < 5; ++v) {
            buttons[v] = Add<TImage>(win::FromUtf8(std::string("Image2S_Magician_") + kVoices[v]).c_str(), 10 + 80 * v,
                                     120, 40, 20);
            labels[v] = Add<TLabel>(win::FromUtf8(std::string("Label_Magician_") + kVoices[v]).c_str(), 10 + 80 * v,
                                    150, 70, 16, u"Voice");
            route(buttons[v]);
            route(labels[v]);
        }
        Attach({&mgr}, uiType);
        m_Form->Show();
    }
    void LoadSkin(const std::string& entries = SkinEntries()) {
        std::vector<std::pair<std::string, int>> files = {{"SwOff.png", kSwitchOffWidth}, {"SwOn.png", kSwitchOnWidth}};
        for (int v = 0; v < 5; ++v) {
            files.push_back({"Off" + std::to_string(v) + ".png", OffWidth(v)});
            files.push_back({"On" + std::to_string(v) + ".png", OnWidth(v)});
        }
        // The base class is named because this LoadSkin() hides the inherited one.
        velquin::test::FeatureTest::LoadSkin(files, "[Magician]\r\n" + entries, {u"Magician"});
    }
    void LoadLanguage(const std::string& entries) {
        velquin::test::FeatureTest::LoadLanguage("English", "[Magician]\r\n" + entries, {u"Magician"});
        g_LanguageName = u"English";
    }
    // Replaces the whole file. Both texts must end their lines with CRLF, or the next section
    // header would join the last key.
    void LoadConfig(const std::string& config, const std::string& setting = kSettings) {
        WriteConfig("[Magician_Config]\r\n" + config + "[Magician_Setting]\r\n" + setting);
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    }
    // The window comes first, since the UI steps work on attached controls. No language is loaded,
    // so labels keep their designed text.
    void Ready(int uiType, const std::string& config, const std::string& setting = kSettings) {
        MakeForm(uiType);
        LoadSkin();
        LoadConfig("Magician_VisibleType=1\r\n" + config, setting);
        ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        ASSERT_EQ(mgr.Select_Skin_UI(), 0);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
    }
    // Calls the manager directly, so its own return value can be checked.
    int BringUpHere() { return mgr.Init_Device(true, kV, kP, 0x8012, &g_ProgramMgr.m_ReportFormat); }

    // 'S' selected face, 'U' normal, '?' anything else, '-' no button; the switch last.
    std::string Faces() const {
        std::string f;
        // Each width is compared with that of the button's own voice: 32 on button 2 is 'S', but
        // on button 3 it is '?'. "-USUUS" reads as no None button, Woman selected, switch on.
        for (int v = 0; v < 5; ++v) {
            if (!buttons[v]) f += '-';
            else if (Shown(buttons[v]) == OnWidth(v)) f += 'S';
            else if (Shown(buttons[v]) == OffWidth(v)) f += 'U';
            else f += '?';
        }
        f += Shown(onOff) == kSwitchOnWidth ? 'S' : Shown(onOff) == kSwitchOffWidth ? 'U' : '?';
        return f;
    }
    // An empty picture matches no known width and reads as '?', so a later 'S' or 'U' proves that
    // the face was set since.
    void MarkUntouched() {
        for (TImage* b : buttons)
            if (b) b->Picture->Assign(nullptr);
        onOff->Picture->Assign(nullptr);
    }

    std::array<std::uint8_t, sim::kBlockSize> Block() { return LastBlock(7); }
    std::uint32_t Blocks() { return BlockCount(7); }
    std::string OnDisk(const std::string& key) const { return ConfigValueOnDisk(key); }

    TImage* onOff = nullptr;
    TLabel* onOffLabel = nullptr;
    // Indexed by voice; slot 0 stays null on layout 2.
    std::array<TImage*, 5> buttons{};
    std::array<TLabel*, 5> labels{};
};

// The block of a voice command: feature 7, operation 2, then the 10-byte payload.
inline std::array<std::uint8_t, sim::kBlockSize> VoiceBlock(std::initializer_list<std::uint8_t> payload) {
    std::array<std::uint8_t, sim::kBlockSize> b{};
    b[0] = 7;
    b[1] = 2;
    // The payload starts at byte 2, so its level bytes 4 and 5 land in block bytes 6 and 7.
    std::size_t i = 2;
    for (std::uint8_t byte : payload) b[i++] = byte;
    return b;
}
// Byte 1 stays 0, which tells this block from a voice command with its 2.
inline std::array<std::uint8_t, sim::kBlockSize> OnOffBlock(int on) {
    std::array<std::uint8_t, sim::kBlockSize> b{};
    b[0] = 7;
    b[2] = std::uint8_t(on);
    return b;
}

}  // namespace voice_test
