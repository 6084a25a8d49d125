// Every window, page and dialog of the control application as a user sees
// it, on both layouts and in both shipped languages: the program started as
// it starts (its own managers, the shipped files), each page reached the way
// a user reaches it, each render saved to renders/looks/ and every caption
// checked (tests/support/caption_check.h). Beside the device plugged: no
// device yet, a Load of a saved file, a change of language, the covered
// lighting panel; on each the page list shows one page selected, the shown
// one, the speakers stand on their stage and the sliders' fills start alike.
// And no skin picture draws a word, which no language could reach.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/core/main_forms.h"
#include "app/core/program_mgr.h"
#include "app/core/warning_dialog.h"
#include "app/dialogs/color_form.h"
#include "app/dialogs/info_form.h"
#include "app/dialogs/setting_form.h"
#include "app/dialogs/warning_form.h"
#include "app/features/common/feature_mgr.h"
#include "app/main_window/main_form_v1.h"
#include "app/main_window/main_form_v2.h"
#include "app/core/data_module_app.h"
#include "app/core/slider.h"
#include "app/features/equaliser/eq_mgr.h"
#include "app/program/composition.h"
#include "shared/forms/adjust_form.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/forms/deferred_forms.h"
#include "tests/app/core/app_fixture.h"
#include "tests/support/caption_check.h"
#include "tests/support/files.h"
#include "tests/support/shipped_files.h"

namespace velquin::test {
namespace {

namespace fs = std::filesystem;

constexpr UINT kDeviceChange = 0x0219;

class AppLooks : public SimDeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        vcl::test::SetTrayAvailable(true);
        g_IsIDE = true;
        m_Folder = win::MapPath(u"C:\\Velquin\\Build\\Win32\\Debug\\");
        CopyShipped(m_Folder, {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini", "DeviceConfig.ini",
                               "DeviceActive.ico", "DeviceUnactive.ico", "Skin", "Language"});
        WriteDeviceGroup(u"JQX AUDIO DeviceId Group", {u"USB\\VID_E1E5&PID_51XX"});
        InitGlobals();
    }
    void TearDown() override {
        vcl::test::SetModalHandler(nullptr);
        if (m_Form) m_Form->Close();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        SHARED_FORMS::Drop_DeferredForms();
        Application->DestroyComponents();
        // The tray's two icons belong to nobody; the program's exit leaves them to the system.
        delete g_ProgramMgr.m_ActiveIcon;
        delete g_ProgramMgr.m_UnactiveIcon;
        g_ProgramMgr.m_ActiveIcon = g_ProgramMgr.m_UnactiveIcon = nullptr;
        Unwire_Dialogs();
        ExitGlobals();
        g_IsIDE = false;
        vcl::test::Reset();
    }
    void SetLayout(const std::string& key, const std::string& value) {
        SetIniKey(m_Folder / "SetupLayout.ini", key, value);
    }
    // The program's start in that layout with its skin, the device plugged
    // or not there yet.
    void Start(int layout, bool plugged = true, bool filter = true) {
        const std::string skin = layout == 1 ? "Compact" : "Default";
        SetLayout("MainForm_UI_Type", std::to_string(layout));
        SetLayout("DefaultSkin", skin);
        SetLayout("AppSkin", skin);
        if (plugged) Plug(Options(filter));
        g_MainForm_UI_Type = layout;
        Create_Forms();
        m_Form = layout == 1 ? static_cast<TForm*>(MainForm_V1) : static_cast<TForm*>(MainForm_V2);
        ASSERT_NE(m_Form, nullptr);
        m_Form->Show();
        Pump();
        ASSERT_EQ(g_ProgramMgr.Is_DeviceActive(), plugged) << "the simulated device is up when plugged";
    }
    static sim::PlugOptions Options(bool filter) {
        sim::PlugOptions options;
        options.shape = 5;
        options.filterDriver = filter;
        return options;
    }
    void Plug(const sim::PlugOptions& options = Options(true)) {
        ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, options));
    }
    // The device without its filter driver, its endpoints, or both.
    void PlugWithout(bool filter, bool endpoints) {
        Plug(Options(!filter));
        auto v = machine.Endpoints(sim::kVendorId, sim::kProductId5).value();
        v.mic.present = v.speaker.present = !endpoints;
        ASSERT_TRUE(machine.SetEndpoints(sim::kVendorId, sim::kProductId5, v));
    }
    // The render and its checks, with those of the main window's own looks.
    void Look(const std::string& name) {
        m_Looks.Look(m_Form, name);
        m_Looks.Add(PageListFaults(name));
        m_Looks.Add(StageFaults(name));
        m_Looks.Add(SliderFaults(name));
    }
    TControl* Find(const char16_t* name) const { return dynamic_cast<TControl*>(m_Form->FindComponent(name)); }
    // Layout 1: the page list draws one caption selected, the shown page's.
    std::vector<std::string> PageListFaults(const std::string& where) const {
        static const std::pair<const char16_t*, const char16_t*> kPages[] = {
            {u"MIC_Page", u"Label_Mic_Caption"},           {u"ENC_Page", u"Label_Enc_Caption"},
            {u"Surround_Page", u"Label_Surround_Caption"}, {u"Magician_Page", u"Label_Magician_Caption"},
            {u"SoundField_Page", u"Label_SoundField_Caption"}, {u"EQ_Page", u"Label_EQ_Caption"},
            {u"LED_Page", u"Label_LED_Caption"}};
        std::vector<std::string> faults;
        auto* notebook = dynamic_cast<TNotebook*>(Find(u"Notebook_App"));
        if (m_Form != MainForm_V1 || !notebook) return faults;
        std::map<TColor, std::vector<std::string>> byColour;
        TColor shown = clNone;
        for (const auto& [page, caption] : kPages) {
            auto* label = dynamic_cast<TLabel*>(Find(caption));
            if (!label) continue;
            byColour[label->Font->Color].push_back(win::ToUtf8(caption));
            if (notebook->ActivePage() == page) shown = label->Font->Color;
        }
        const std::size_t selected = byColour.count(shown) ? byColour[shown].size() : 0;
        if (byColour.size() != 2 || selected != 1) {
            std::string told = where + ": the page list draws " + std::to_string(byColour.size()) +
                               " colours for the page " + win::ToUtf8(notebook->ActivePage()) + " shown:";
            for (const auto& [colour, names] : byColour) {
                told += " " + std::to_string(unsigned(colour)) + " (";
                for (const std::string& n : names) told += n + " ";
                told += ")";
            }
            faults.push_back(told);
        }
        return faults;
    }
    // The surround speakers stand on their stage whenever it shows.
    std::vector<std::string> StageFaults(const std::string& where) const {
        std::vector<std::string> faults;
        auto* stage = Find(u"Image_Surround_Background");
        if (!stage || !stage->Showing()) return faults;
        const QRect on = FormRect(stage, m_Form);
        for (const char16_t* speaker : {u"Image_Surround_LF", u"Image_Surround_RF", u"Image_Surround_C",
                                        u"Image_Surround_S", u"Image_Surround_LS", u"Image_Surround_RS",
                                        u"Image_Surround_LR", u"Image_Surround_RR"}) {
            TControl* icon = Find(speaker);
            if (!icon || !icon->Showing()) continue;
            const QRect at = FormRect(icon, m_Form);
            if (!on.contains(at))
                faults.push_back(where + ": " + win::ToUtf8(speaker) + " at " + Describe(at) + " is off its stage at " +
                                 Describe(on));
        }
        return faults;
    }
    // Layout 2: each slider's fill starts at one place on its bar.
    std::vector<std::string> SliderFaults(const std::string& where) const {
        std::vector<std::string> faults;
        if (m_Form != MainForm_V2) return faults;
        std::optional<QPoint> first;
        for (const char* slider : {"Speaker", "Mic", "Enc", "Enc_Noise"}) {
            TControl* bar = Find(win::FromUtf8(std::string("Image_") + slider + "_Bar").c_str());
            TControl* fill = Find(win::FromUtf8(std::string("Shape_") + slider + "_Bar").c_str());
            if (!bar || !fill || !bar->Showing() || !fill->Showing()) continue;
            const QPoint offset(fill->Left - bar->Left, fill->Top - bar->Top);
            if (!first) first = offset;
            else if (offset != *first)
                faults.push_back(where + ": the fill of the " + slider + " slider starts at " +
                                 std::to_string(offset.x()) + "," + std::to_string(offset.y()) +
                                 " on its bar, the speaker's at " + std::to_string(first->x()) + "," +
                                 std::to_string(first->y()));
        }
        return faults;
    }
    // A horizontal slider of layout 2 and where its stored step and its
    // configuration are.
    struct StoredSlider {
        const char* Name;  // Image_<Name>_Thumb, Shape_<Name>_Bar
        const char* Value;  // the label of its number
        const char* Setting;
        const char* Key;
        const char* Config;
        const char* Prefix;  // of the configuration keys
    };
    // Each slider shows its stored step, all three ways: the number, the
    // thumb at that step's place, and the fill ending under the thumb.
    std::vector<std::string> StoredSliderFaults(const std::string& where, std::initializer_list<StoredSlider> sliders) {
        std::vector<std::string> faults;
        const fs::path file = m_Folder / "AppConfig-V2.ini";
        auto number = [&](const char* section, const std::string& key) {
            return std::stoi(SectionValue(file, section, key));
        };
        for (const StoredSlider& s : sliders) {
            const std::string name = s.Name;
            TControl* thumb = Find(win::FromUtf8("Image_" + name + "_Thumb").c_str());
            TControl* fill = Find(win::FromUtf8("Shape_" + name + "_Bar").c_str());
            TControl* value = Find(win::FromUtf8(s.Value).c_str());
            if (!thumb || !fill || !value) {
                faults.push_back(where + ": no slider " + name);
                continue;
            }
            const int step = number(s.Setting, s.Key);
            const std::string prefix = s.Prefix;
            const int left = Step_To_ThumbPos({number(s.Config, prefix + "_ThumbMinPos"),
                                               number(s.Config, prefix + "_ThumbMaxPos"),
                                               SliderParts(number(s.Config, prefix + "_Parts"))},
                                              step);
            const std::string shown = win::ToUtf8(value->Caption());
            if (shown != std::to_string(step))
                faults.push_back(where + ": " + name + " reads " + shown + ", stored " + std::to_string(step));
            if (thumb->Left != left)
                faults.push_back(where + ": the " + name + " thumb stands at " + std::to_string(thumb->Left) +
                                 ", step " + std::to_string(step) + " is at " + std::to_string(left));
            const int end = fill->Left + fill->Width;
            if (end < thumb->Left || end > thumb->Left + thumb->Width)
                faults.push_back(where + ": the " + name + " fill ends at " + std::to_string(end) +
                                 ", its thumb spans " + std::to_string(thumb->Left) + " to " +
                                 std::to_string(thumb->Left + thumb->Width));
        }
        return faults;
    }
    // Layout 2's equaliser shows the stored profile's bands with its switch
    // and caption off.
    std::vector<std::string> StoredEqFaults(const std::string& where, const std::vector<float>& bands) {
        std::vector<std::string> faults;
        const EQ_MGR::_EQ_CONFIG& c = g_EqMgr.m_Config;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const std::string name = "Image_EQ_Band" + std::to_string(b + 1) + "_Thumb";
            TControl* thumb = Find(win::FromUtf8(name).c_str());
            if (!thumb) continue;
            const int top = g_EqMgr.dB_To_ThumbPos(c.ThumbMinPos, c.ThumbMaxPos, c.Parts, bands[b]);
            if (thumb->Top != top)
                faults.push_back(where + ": " + name + " stands at " + std::to_string(thumb->Top) + ", " +
                                 std::to_string(bands[b]) + " dB is at " + std::to_string(top));
        }
        auto* caption = dynamic_cast<TLabel*>(Find(u"Label_EQ_OnOff_Button"));
        if (!caption || caption->Caption() != u"OFF")
            faults.push_back(where + ": the equaliser that is off reads " +
                             (caption ? win::ToUtf8(caption->Caption()) : std::string("nothing")));
        return faults;
    }
    // The width a label's text takes in its font.
    static int TextWidth(TLabel* label) {
        TCanvas canvas;
        QImage scratch(1, 1, QImage::Format_ARGB32);
        canvas.AttachImage(&scratch, nullptr);
        canvas.Font->Assign(label->Font);
        return canvas.TextExtent(label->Caption()).cx;
    }
    // Captions on button pictures keep room from the buttons' sides.
    std::vector<std::string> ButtonCaptionFaults(const std::string& where,
                                                 std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs,
                                                 int room) {
        std::vector<std::string> faults;
        for (const auto& [caption, button] : pairs) {
            auto* label = dynamic_cast<TLabel*>(Find(caption));
            TControl* frame = Find(button);
            if (!label || !frame || !label->Showing() || !frame->Showing()) continue;
            const QRect at = FormRect(label, m_Form), on = FormRect(frame, m_Form);
            int left = at.left();
            const int width = TextWidth(label);
            if (label->Alignment == taCenter) left += (at.width() - width) / 2;
            else if (label->Alignment == taRightJustify) left += at.width() - width;
            const int before = left - on.left(), after = on.left() + on.width() - (left + width);
            if (before < room || after < room)
                faults.push_back(where + ": \"" + win::ToUtf8(label->Caption()) + "\" keeps " + std::to_string(before) +
                                 " and " + std::to_string(after) + " px from the sides of " + win::ToUtf8(button));
        }
        return faults;
    }
    // Controls that stand in the middle of the window, a pixel either way
    // (a label by the text it draws).
    std::vector<std::string> CentredFaults(const std::string& where, std::initializer_list<const char16_t*> names) {
        std::vector<std::string> faults;
        const int middle = m_Form->ClientWidth / 2;
        for (const char16_t* name : names) {
            TControl* control = Find(name);
            if (!control || !control->Showing()) {
                faults.push_back(where + ": " + win::ToUtf8(name) + " does not show");
                continue;
            }
            const QRect at = FormRect(control, m_Form);
            int left = at.left(), width = at.width();
            if (auto* label = dynamic_cast<TLabel*>(control)) {
                width = TextWidth(label);
                if (label->Alignment == taCenter) left += (at.width() - width) / 2;
                else if (label->Alignment == taRightJustify) left += at.width() - width;
            }
            const int centre = left + width / 2;
            if (std::abs(centre - middle) > 1)
                faults.push_back(where + ": " + win::ToUtf8(name) + " is centred at " + std::to_string(centre) +
                                 ", the window's middle is " + std::to_string(middle));
        }
        return faults;
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    // The language as the tray menu picks it.
    void Language(const std::string& name) {
        const SECTION_PAIR_LIST& map = g_ApplicationFolderPath.MultiLanguageFolderMap;
        for (std::size_t i = 0; i < map.size(); ++i)
            if (map[i].first == win::FromUtf8(name)) {
                TMenuItem* item = g_ProgramMgr.m_LanguageMenuItems[i];
                ASSERT_NE(item, nullptr);
                item->OnClick(item);
                Pump();
                ASSERT_EQ(g_LanguageName, win::FromUtf8(name));
                return;
            }
        FAIL() << "no language " << name;
    }
    static void Arrive(bool arrive) {
        USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(sim::kVendorId, sim::kProductId5, nullptr, kDeviceChange,
                                                   arrive ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
        Pump();
    }
    // A dialog, opened the way the program opens it, looked at while it is up.
    void LookAtDialog(const std::string& name, const std::function<void()>& open) {
        bool shown = false;
        vcl::test::SetModalHandler([&](TForm* dialog) {
            shown = true;
            m_Looks.Look(dialog, name);
            dialog->Close();
        });
        open();
        vcl::test::SetModalHandler(nullptr);
        EXPECT_TRUE(shown) << name;
    }
    void LookAtDialogs(const std::string& prefix) {
        LookAtDialog(prefix + "_notice", [] { FEATURE_MGR::g_ShowNoSupportNotice(); });
        LookAtDialog(prefix + "_confirmation", [] { g_ShowWarningDialog(u""); });
        LookAtDialog(prefix + "_settings", [this] { vcl::test::Click(m_Form, u"Image_App_Setting_Button"); });
        LookAtDialog(prefix + "_colour", [] {
            unsigned colour = 0x27B4E8;
            Show_ColorForm(nullptr, 0, 0, colour);
        });
    }
    void NoDevice(int layout) {
        Start(layout, false);
        for (const char* language : {"English", "German"}) {
            SCOPED_TRACE(language);
            Language(language);
            Look("v" + std::to_string(layout) + "_" + language + "_nodevice");
        }
        Plug();
        Arrive(true);
        ASSERT_TRUE(g_ProgramMgr.Is_DeviceActive());
        Look("v" + std::to_string(layout) + "_German_arrived");
    }
    void Covered(const std::string& entry, const std::string& kind) {
        const fs::path config = m_Folder / "AppConfig-V2.ini";
        SetIniKey(config, "LED_UseValueMap", "1");
        WriteText(config, ReadText(config) + "\r\n[LED_ValueMap]\r\n" + entry + "\r\n");
        Start(2);
        for (const char* language : {"English", "German"}) {
            SCOPED_TRACE(language);
            Language(language);
            Look(std::string("v2_") + language + "_covered_" + kind);
            for (const char16_t* name : {u"Label_LED_Speed_Value", u"Image_LED_ColorLED1", u"Label_LED_Fast_Speed",
                                         u"Image_LED_Speed_Thumb"})
                EXPECT_FALSE(Find(name)->Showing()) << win::ToUtf8(name) << " shows under the cover";
            m_Looks.Add(CoverFaults(std::string("v2_") + language + "_covered_" + kind));
        }
    }
    // The cover lies on the lighting panel's frame: the panel picture's
    // opaque part, inside its glow.
    std::vector<std::string> CoverFaults(const std::string& where) const {
        auto* panel = dynamic_cast<TImage*>(Find(u"Image_LED_Background"));
        TControl* cover = Find(u"Image_LED_Logo_Pad");
        if (!panel || !cover || !panel->Picture->Graphic()) return {where + ": no panel or cover"};
        const TGraphic* picture = panel->Picture->Graphic();
        const int w = picture->Width(), h = picture->Height();
        int left = 0, right = w - 1, top = 0, bottom = h - 1;
        while (left < w - 1 && picture->GetAlpha(left, h / 2) < 255) ++left;
        while (right > 0 && picture->GetAlpha(right, h / 2) < 255) --right;
        while (top < h - 1 && picture->GetAlpha(w / 2, top) < 255) ++top;
        while (bottom > 0 && picture->GetAlpha(w / 2, bottom) < 255) --bottom;
        const QRect on = FormRect(panel, m_Form);
        const QRect frame(on.left() + left, on.top() + top, right - left + 1, bottom - top + 1);
        const QRect at = FormRect(cover, m_Form);
        if (at != frame) return {where + ": the cover stands at " + Describe(at) + ", the panel's frame at " + Describe(frame)};
        return {};
    }
    fs::path m_Folder;
    TForm* m_Form = nullptr;
    LooksLog m_Looks{fs::path(VELQUIN_BINARY_DIR) / "renders" / "looks"};
};

TEST_F(AppLooks, EveryPageAndDialogOfLayoutTwoInBothLanguages) {
    Start(2);
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Language(language);
        const std::string prefix = std::string("v2_") + language;
        Look(prefix + "_main");
        // Each lighting mode shows its own controls and its name on the mode
        // button; the chip's own engine has no Ring (its look is the controller's).
        for (const char* mode : {"Single", "Breathe", "Blink", "Multi_Breathe", "Off", "Rainbow"}) {
            ASSERT_TRUE(vcl::test::Click(m_Form, win::FromUtf8(std::string("Image_LED_") + mode + "_Mode_Button")));
            Pump();
            Look(prefix + "_main_led_" + mode);
            const std::string where = prefix + "_main_led_" + mode;
            m_Looks.Add(ButtonCaptionFaults(where, {{u"Label_LED_Mode_Button", u"Image_LED_Mode_Button"}}, 8));
            m_Looks.Add(ButtonCaptionFaults(
                where,
                {{u"Label_LED_Off_Mode_Button", u"Image_LED_Off_Mode_Button"},
                 {u"Label_LED_Single_Mode_Button", u"Image_LED_Single_Mode_Button"},
                 {u"Label_LED_Blink_Mode_Button", u"Image_LED_Blink_Mode_Button"},
                 {u"Label_LED_Breathe_Mode_Button", u"Image_LED_Breathe_Mode_Button"},
                 {u"Label_LED_Rainbow_Mode_Button", u"Image_LED_Rainbow_Mode_Button"},
                 {u"Label_LED_Multi_Breathe_Mode_Button", u"Image_LED_Multi_Breathe_Mode_Button"},
                 {u"Label_LED_Ring_Mode_Button", u"Image_LED_Ring_Mode_Button"}},
                5));
        }
        Arrive(false);
        Look(prefix + "_connect");
        m_Looks.Add(CentredFaults(prefix + "_connect", {u"Image_App_DeviceUnconnect", u"Label_ConnectDevice_Msg"}));
        Arrive(true);
        LookAtDialogs(prefix);
    }
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// Ring lights only through the lighting controller.
TEST_F(AppLooks, TheRingModeOfTheLightingControllerInBothLanguages) {
    SetIniKey(m_Folder / "AppConfig-V2.ini", "LED_UseMCU", "1");
    Start(2);
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Language(language);
        ASSERT_TRUE(vcl::test::Click(m_Form, u"Image_LED_Ring_Mode_Button"));
        Pump();
        Look(std::string("v2_") + language + "_main_led_Ring");
    }
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

TEST_F(AppLooks, EveryPageAndDialogOfLayoutOneInBothLanguages) {
    Start(1);
    const char16_t* captions[] = {u"Label_EQ_Caption",       u"Label_SoundField_Caption", u"Label_Mic_Caption",
                                  u"Label_Surround_Caption", u"Label_Enc_Caption",        u"Label_Magician_Caption",
                                  u"Label_LED_Caption"};
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Language(language);
        const std::string prefix = std::string("v1_") + language;
        for (const char16_t* caption : captions) {
            ASSERT_TRUE(vcl::test::Click(m_Form, caption)) << win::ToUtf8(caption);
            Pump();
            std::string page = win::ToUtf8(caption).substr(6);
            page = page.substr(0, page.size() - 8);
            Look(prefix + "_" + page);
        }
        Arrive(false);
        Look(prefix + "_unconnected");
        Arrive(true);
        LookAtDialogs(prefix);
    }
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// Started before the device is there: the window a user looks at until it
// arrives, in both languages; its arrival then moves nothing the check
// looks at.
TEST_F(AppLooks, LayoutOneWithNoDeviceInBothLanguages) {
    NoDevice(1);
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

TEST_F(AppLooks, LayoutTwoWithNoDeviceInBothLanguages) {
    NoDevice(2);
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// Layout 1: a page chosen, the settings saved to a file and loaded again,
// another page chosen, the device out and in, the language changed there
// and back: one page is drawn selected throughout, the shown one.
TEST_F(AppLooks, LayoutOneAfterALoadAReplugAndALanguageChange) {
    Start(1);
    Language("German");
    const std::u16string saved = win::FromUtf8((m_Folder / "Saved.ini").string());
    vcl::test::SetFileDialogAnswer([&](const std::u16string&) { return std::optional<std::u16string>(saved); });
    ASSERT_TRUE(vcl::test::Click(m_Form, u"Label_LED_Caption"));
    Pump();
    ASSERT_TRUE(vcl::test::Click(m_Form, u"Image_App_Save_Button"));
    Pump();
    ASSERT_TRUE(fs::exists(m_Folder / "Saved.ini"));
    ASSERT_TRUE(vcl::test::Click(m_Form, u"Image_App_Load_Button"));
    Pump();
    Look("v1_English_loaded");
    ASSERT_TRUE(vcl::test::Click(m_Form, u"Label_Mic_Caption"));
    Pump();
    Look("v1_English_loaded_Mic");
    Arrive(false);
    Arrive(true);
    ASSERT_TRUE(vcl::test::Click(m_Form, u"Label_EQ_Caption"));
    Pump();
    Look("v1_English_replugged_EQ");
    for (const char* language : {"German", "English"}) {
        Language(language);
        Look(std::string("v1_") + language + "_changed_EQ");
    }
    vcl::test::SetFileDialogAnswer(nullptr);
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// Layout 2 with the lighting covered: a device the value map does not know,
// and one it names without lighting; the cover speaks each language and
// nothing of the panel shows through it.
TEST_F(AppLooks, LayoutTwoWithTheLightingOfAnUnknownDeviceCovered) {
    Covered("VID_0001&PID_0001=1", "unknown");
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

TEST_F(AppLooks, LayoutTwoWithTheLightingOfAnUnlitDeviceCovered) {
    Covered("VID_E1E5&PID_5105=0", "unlit");
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// A channel the device lacks at the start: the panels that need it show
// the stored values, drawn off, not the design's or another device's.
TEST_F(AppLooks, PanelsOffForAMissingChannelShowTheStoredValues) {
    const fs::path config = m_Folder / "AppConfig-V2.ini";
    SetIniKey(config, "EQ_Current_Profile1", "4.0, 3.0, 2.0, 0.0, -1.0, -1.0, 0.0, 2.0, 3.0, 4.0");
    SetIniKey(config, "Speaker_LastVolume", "37");
    SetIniKey(config, "MIC_LastVolume", "62");
    const StoredSlider noise[] = {
        {"Enc", "Label_Enc_Value", "ENC_Setting", "ENC_LastValue", "ENC_Config", "ENC"},
        {"Enc_Noise", "Label_Enc_Noise_Value", "ENC_Noise_Setting", "ENC_LastValue", "ENC_Noise_Config", "ENC"}};
    const StoredSlider speaker = {"Speaker",         "Label_Speaker_Volume", "Speaker_Setting",
                                  "Speaker_LastVolume", "Speaker_Config",    "Speaker"};
    const StoredSlider mic = {"Mic", "Label_Mic_Volume", "MIC_Setting", "MIC_LastVolume", "MIC_Config", "MIC"};
    const std::vector<float> bands = {4, 3, 2, 0, -1, -1, 0, 2, 3, 4};
    auto check = [&](const std::string& where) {
        m_Looks.Add(StoredSliderFaults(where, {noise[0], noise[1], speaker, mic}));
        m_Looks.Add(StoredEqFaults(where, bands));
    };
    // A device that has none of the three.
    Start(2, false);
    ASSERT_NO_FATAL_FAILURE(PlugWithout(true, true));
    Arrive(true);
    ASSERT_TRUE(g_ProgramMgr.Is_DeviceActive());
    Look("v2_English_nochannels");
    check("no channel");
    // Plugged again without them after a device that had them, which read
    // its own volumes.
    Arrive(false);
    ASSERT_NO_FATAL_FAILURE(PlugWithout(false, false));
    Arrive(true);
    Arrive(false);
    ASSERT_NO_FATAL_FAILURE(PlugWithout(true, true));
    Arrive(true);
    check("no channel after a device with them");
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// Layout 1's noise page without the filter driver.
TEST_F(AppLooks, LayoutOnePagesOffForAMissingChannelShowTheStoredValues) {
    const fs::path config = m_Folder / "AppConfig-V1.ini";
    SetIniKey(config, "ENC_LastValue", "13");
    Start(1, true, false);
    ASSERT_TRUE(vcl::test::Click(m_Form, u"Label_Enc_Caption"));
    Pump();
    Look("v1_English_nofilter_Enc");
    auto* value = dynamic_cast<TLabel*>(Find(u"Label_Enc_Value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(win::ToUtf8(value->Caption()), "13");
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// Layout 2's lighting mode menu, in both languages: it opens below the
// mode box, clear of its frame, as wide as the box at least; it has a frame
// of its own, room around each text, and the mode in use marked.
TEST_F(AppLooks, TheLightingModeMenuIsFramedAndMarksTheModeInUse) {
    Start(2);
    auto* menu = dynamic_cast<TPopupMenu*>(m_Form->FindComponent(u"PopupMenu_LED_Mode"));
    auto* box = Find(u"Image_LED_Mode_Button");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(box, nullptr);
    std::optional<TPoint> at;
    vcl::test::SetPopupChooser([&](TPopupMenu*, int x, int y) -> TMenuItem* {
        at = TPoint{x, y};
        return nullptr;
    });
    std::vector<std::string> faults;
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Language(language);
        ASSERT_TRUE(vcl::test::Click(m_Form, u"Image_LED_Rainbow_Mode_Button"));
        Pump();
        at.reset();
        ASSERT_TRUE(vcl::test::Click(m_Form, u"Image_LED_Mode_Button"));
        ASSERT_TRUE(at.has_value()) << "the menu did not open";
        const TPoint foot = box->Parent()->ClientToScreen(TPoint{box->Left, box->Top + box->Height});
        if (at->Y <= foot.Y || at->X != foot.X)
            faults.push_back(std::string(language) + ": the menu opens at " + std::to_string(at->X) + "," +
                             std::to_string(at->Y) + ", on the mode box's foot at " + std::to_string(foot.X) + "," +
                             std::to_string(foot.Y));
        const QImage drawn = vcl::test::RenderMenu(menu);
        const std::string name = std::string("v2_") + language + "_led_menu";
        drawn.save(QString::fromStdString((fs::path(VELQUIN_BINARY_DIR) / "renders" / "looks" / (name + ".png")).string()));
        if (auto fault = CheckAgainstReference(drawn, name, fs::path(VELQUIN_BINARY_DIR) / "renders" / "looks"))
            faults.push_back(*fault);
        if (drawn.width() < box->Width)
            faults.push_back(name + ": " + std::to_string(drawn.width()) + " wide, narrower than the mode box");
        // The frame: the outer ring of pixels is one colour, not the menu's ground.
        const QRgb frame = drawn.pixel(0, 0);
        const QRgb ground = drawn.pixel(drawn.width() / 2, 2);
        bool whole = frame != ground;
        for (int x = 0; x < drawn.width(); ++x)
            whole = whole && drawn.pixel(x, 0) == frame && drawn.pixel(x, drawn.height() - 1) == frame;
        for (int y = 0; y < drawn.height(); ++y)
            whole = whole && drawn.pixel(0, y) == frame && drawn.pixel(drawn.width() - 1, y) == frame;
        if (!whole) faults.push_back(name + ": no frame round the menu");
        // Each row: its text keeps room from the frame, and only the row of
        // the mode in use shows the frame's colour inside.
        const std::vector<TMenuItem*> items = [&] {
            std::vector<TMenuItem*> shown;
            for (int i = 0; i < menu->Items->Count(); ++i)
                if (menu->Items->Items(i)->Visible) shown.push_back(menu->Items->Items(i));
            return shown;
        }();
        const int rowHeight = items.empty() ? 0 : drawn.height() / int(items.size());
        for (std::size_t r = 0; r < items.size(); ++r) {
            int left = drawn.width(), right = -1;
            bool accent = false;
            const std::string item = name + " " + win::ToUtf8(items[r]->Name());
            const bool current = items[r]->Name() == u"MenuItem_LED_Rainbow";
            for (int y = int(r) * rowHeight + 1; y < int(r + 1) * rowHeight - 1; ++y)
                for (int x = 1; x < drawn.width() - 1; ++x) {
                    // Text and marks are light on the dark ground.
                    const QRgb p = drawn.pixel(x, y);
                    if (qGray(p) < 100) continue;
                    accent = accent || p == frame;
                    // The mark of the mode in use stands in the text's room.
                    if (current && x <= 10) continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            if (left < 12 || right > drawn.width() - 13)
                faults.push_back(item + ": its text runs from " + std::to_string(left) + " to " + std::to_string(right) +
                                 " in a menu " + std::to_string(drawn.width()) + " wide");
            if (accent != current)
                faults.push_back(item + (current ? ": the mode in use is not marked" : ": marked, not in use"));
        }
    }
    vcl::test::SetPopupChooser(nullptr);
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& f : faults) all += f + "\n";
        return all;
    }();
}

// The layout tool's labels show their whole text in the face drawn.
TEST_F(AppLooks, TheLayoutToolShowsItsLabelsWhole) {
    Start(2);
    TAdjustForm* tool = SHARED_FORMS::Need_Form(AdjustForm);
    ASSERT_NE(tool, nullptr);
    tool->Show();
    Pump();
    std::vector<std::string> faults;
    for (std::string& f : CaptionFaults(tool, "adjust_form"))
        if (f.find("Tahoma is drawn") == std::string::npos) faults.push_back(std::move(f));
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << [&] {
        std::string all;
        for (const std::string& f : faults) all += f + "\n";
        return all;
    }();
    tool->Hide();
}

// A word a user reads comes from the language: no skin picture may draw one,
// as no language could reach it. What a picture may carry: the product's
// name, the speakers' channel marks, numbers and signs.
TEST(SkinPictures, DrawNoWordALanguageCannotReach) {
    const std::vector<std::string> allowed = {"Velquin", "Velquin Audio", "VELQUIN AUDIO", "AUDIO", "V", "LF", "RF", "C",
                                              "SUB",     "LS",            "RS",    "LR", "RR"};
    std::vector<std::string> faults;
    const fs::path skins = fs::path(VELQUIN_SOURCE_DIR) / "data" / "Skin";
    const std::regex text(R"re(^\s*text\s[^"]*"([^"]*)")re");
    for (const auto& skin : fs::directory_iterator(skins))
        for (const auto& file : fs::directory_iterator(skin.path())) {
            if (file.path().extension() != ".txt") continue;
            std::ifstream in(file.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, text)) continue;
                const std::string words = m[1];
                const bool letters = std::any_of(words.begin(), words.end(), [](unsigned char c) { return std::isalpha(c); });
                if (letters && std::find(allowed.begin(), allowed.end(), words) == allowed.end())
                    faults.push_back(fs::relative(file.path(), skins).string() + ":" + std::to_string(n) + " draws \"" +
                                     words + "\"");
            }
        }
    std::sort(faults.begin(), faults.end());
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " words in pictures:\n" << all;
}

}  // namespace
}  // namespace velquin::test
