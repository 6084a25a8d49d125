// The equaliser and GPIO managers on the simulated machine, built for each
// test as the composition builds them: a small main window of either layout
// with every equaliser control, a skin whose pictures tell their states apart
// by width, a language with the switch texts, and a reader of the register
// writes the chip saw.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/global_slot.h"
#include "app/features/equaliser/eq_mgr.h"
#include "app/features/equaliser/gpio_mgr.h"
#include "tests/support/feature_fixture.h"

namespace eq_test {

using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

// Start-up hands this pair to g_ProgramMgr, and Trace, ClearLog and Block read the same pair back,
// so a test on another product id has to query the machine itself.
constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;

// Picture widths of the test skin, so a control tells which picture it shows.
constexpr int kOff = 11, kOn = 12, kFace0 = 20, kFace1 = 21, kFace3 = 23, kBar = 30, kThumb = 31;

// Each slot stands above its reference because Ref() is called on it during static initialisation,
// before Make() has built a manager. The references may therefore be used only between
// Make_Managers and Destroy_Managers.
inline _GLOBAL_SLOT<EQ_MGR::CEqMgr> s_EqMgr;
inline EQ_MGR::CEqMgr& g_EqMgr = s_EqMgr.Ref();
inline _GLOBAL_SLOT<GPIO_MGR::CGpioMgr> s_GpioMgr;
inline GPIO_MGR::CGpioMgr& g_GpioMgr = s_GpioMgr.Ref();

// [EQ_Config] keys over a software type-2 configuration of five bands.
inline std::string EqConfig(std::map<std::string, std::string> keys = {}) {
    // The scale spans 12 dB in 12 parts over thumb tops 520 to 345, so one part is 1 dB and 175 /
    // 12, about 14.6, pixels.
    std::map<std::string, std::string> all = {
        {"EQ_VisibleType", "1"},     {"EQ_LoadType", "1"},       {"EQ_SaveType", "1"},
        {"EQ_WorkType", "1"},        {"EQ_MaxBandNumber", "5"},  {"EQ_Min_dB", "-6"},
        {"EQ_Max_dB", "6"},          {"EQ_Parts", "12"},         {"EQ_ThumbMinPos", "345"},
        {"EQ_ThumbMaxPos", "520"},   {"EQ_BarShapePos", "536"},  {"EQ_Scalar", "1.5"},
        {"EQ_DefaultSelectProfile", "1"},
    };
    for (int b = 1; b <= 10; ++b) all["EQ_Band" + std::to_string(b)] = std::to_string(b * 100);
    // Profile 3, for example, becomes "3, 0, 0, 0, -3, 1, 1, 1, 1, 1": ten values even though five
    // bands are configured, so the last five show whether code reads past the band count.
    for (int p = 1; p <= 6; ++p)
        all["EQ_Default_Profile" + std::to_string(p)] =
            std::to_string(p) + ", 0, 0, 0, -" + std::to_string(p) + ", 1, 1, 1, 1, 1";
    // Laid over the defaults last, so the caller's value wins and a key without a default is
    // simply added.
    for (auto& [k, v] : keys) all[k] = v;
    std::string text = "[EQ_Config]\r\n";
    for (auto& [k, v] : all)
        if (v != "<none>") text += k + "=" + v + "\r\n";
    return text;
}

// Given rows replace the stored profiles from the first one on, and the rest keep a generated row.
// With one row passed, profile 1 is that row and profile 2 starts with 2.5. Profile 6 starts with
// 6.5, which lies past the default scale end of 6 dB.
inline std::string EqSetting(int onOff = 1, int threeD = 0, int profile = 1,
                             std::vector<std::string> rows = {}) {
    std::string text = "[EQ_Setting]\r\nEQ_LastOnOff=" + std::to_string(onOff) +
                       "\r\nEQ_Last3D_OnOff=" + std::to_string(threeD) + "\r\nEQ_LastSelectProfile=" +
                       std::to_string(profile) + "\r\n";
    for (int p = 1; p <= 6; ++p) {
        const std::string row = std::size_t(p) <= rows.size() ? rows[p - 1]
                                                             : std::to_string(p) + ".5, 1.0, 0.0, -1.0, 2.0, 0, 0, 0, 0, 0";
        text += "EQ_Current_Profile" + std::to_string(p) + "=" + row + "\r\n";
    }
    return text;
}

// One register step the chip saw: "Rxxx" a read, "Wxxx" a write ("W100=vv"
// with its value for the configuration-access register), "E" the empty
// report that closes a sequence.
inline std::vector<std::string> RegisterTrace(const std::vector<sim::LoggedReport>& log) {
    std::vector<std::string> trace;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto& r = log[i].bytes;
        // The size test also guards the fixed indexes below, which reach byte 4.
        if (log[i].direction != 0 || r.size() < 5) continue;
        // Byte 0 is not looked at, so only bytes 1 to 4 decide that a report is empty.
        if (r[1] == 0 && r[2] == 0 && r[3] == 0 && r[4] == 0) {
            trace.push_back("E");
            continue;
        }
        if (r[1] != 0x60 || r[4] != 0x10) continue;
        char text[16];
        // Low byte first: 0x29 and 0x01 give 0x129.
        const unsigned address = unsigned(r[2]) | unsigned(r[3]) << 8;
        // Only the very next log entry counts. Anything logged between the two halves, a report of
        // the other direction included, would turn the write into a read in the trace.
        if (i + 1 < log.size() && log[i + 1].direction == 0 && log[i + 1].bytes.size() >= 5 &&
            log[i + 1].bytes[4] == 0x20) {
            if (address == 0x100) std::snprintf(text, sizeof text, "W100=%02X", log[i + 1].bytes[2]);
            else std::snprintf(text, sizeof text, "W%03X", address);
            // Steps over the data half, which has been used up with its address.
            ++i;
        } else {
            std::snprintf(text, sizeof text, "R%03X", address);
        }
        trace.push_back(text);
    }
    return trace;
}

// An empty list gives an empty string, which is how a test states that no register step took
// place.
inline std::string Join(const std::vector<std::string>& items) {
    std::string all;
    for (const auto& i : items) all += (all.empty() ? "" : " ") + i;
    return all;
}

// A test normally calls StartUp or StartAndBringUp first, since these build the window, the
// configuration and the looks that the other helpers rely on. The managers live in the global
// slots and the fixture holds only references to them.
class EqTest : public velquin::test::FeatureTest {
protected:
    EQ_MGR::CEqMgr& mgr = g_EqMgr;
    GPIO_MGR::CGpioMgr& gpio = g_GpioMgr;

    // Both slots are filled before their addresses are registered, each under its own kind.
    void Make_Managers() override {
        s_EqMgr.Make();
        s_GpioMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_EQ, &g_EqMgr}, {BASIC_MGR::MGR_KIND_GPIO, &g_GpioMgr}});
    }
    // Runs in the reverse order of Make_Managers.
    void Destroy_Managers() override {
        s_GpioMgr.Destroy();
        s_EqMgr.Destroy();
    }

    // The cast gives null for a control of another class, so Img with the name of a label yields
    // null and not a wrongly typed pointer. Thumb(6) on layout 1, which has five bands, has no
    // control to find either.
    TControl* C(const std::u16string& name) const { return dynamic_cast<TControl*>(m_Form->FindComponent(name)); }
    TImage* Img(const std::u16string& name) const { return dynamic_cast<TImage*>(m_Form->FindComponent(name)); }
    TLabel* Lbl(const std::u16string& name) const { return dynamic_cast<TLabel*>(m_Form->FindComponent(name)); }
    TShape* Shp(const std::u16string& name) const { return dynamic_cast<TShape*>(m_Form->FindComponent(name)); }
    TImage* Thumb(int band) const { return Img(win::Format(u"Image_EQ_Band%d_Thumb", band)); }
    TShape* BarShape(int band) const { return Shp(win::Format(u"Shape_EQ_Band%d_Bar", band)); }

    // Every equaliser control of the layout, routed to the manager as the
    // window routes them.
    void MakeForm(int uiType = 2) {
        // Layout 1 gets five bands, four profiles and the 3D button. Layout 2 gets ten bands, six
        // profiles, the Save button and the bar shapes, so BarShape is of use on layout 2 only.
        MakeWindow(uiType, 1000, 700);
        auto image = [&](const std::u16string& name, int l, int t, int w, int h) {
            Add<TImage>(name.c_str(), l, t, w, h);
        };
        auto label = [&](const std::u16string& name, int l, int t, const char16_t* caption) {
            // With AutoSize off, a caption set later does not change the label's size.
            Add<TLabel>(name.c_str(), l, t, 60, 16, caption)->AutoSize = false;
        };
        const bool v1 = uiType == 1;
        const int bands = v1 ? 5 : 10, profiles = v1 ? 4 : 6;
        image(u"Image_EQ_OnOff_Button", 10, 10, 36, 14);
        image(u"Image_EQ_Reset_Button", 60, 10, 60, 25);
        label(u"Label_EQ_OnOff_Button", 10, 30, u"ON");
        label(u"Label_EQ_Reset_Button", 60, 30, u"Reset");
        if (v1) {
            image(u"Image_EQ_3D_OnOff_Button", 130, 10, 60, 25);
            label(u"Label_EQ_3D_OnOff_Button", 130, 30, u"3D on");
            label(u"Label_EQ_Last_Profile", 200, 30, u"Current Sound Setting: Profile 1");
        } else {
            image(u"Image_EQ_Save_Button", 130, 10, 60, 25);
            label(u"Label_EQ_Save_Button", 130, 30, u"Save");
        }
        for (int d = 1; d <= (v1 ? 9 : 5); ++d) label(win::Format(u"Label_EQ_dB%d", d), 0, 100 + 20 * d, u"dB");
        // Band b stands at 60 + 35 * b, so band 1 is at 95 and band 10 at 410. The thumbs start at
        // 446, a top the display tests also use to tell that a band was not moved.
        for (int b = 1; b <= bands; ++b) {
            label(win::Format(u"Label_EQ_Band%d_Freq", b), 60 + 35 * b, 560, u"f");
            image(win::Format(u"Image_EQ_Band%d_Bar", b), 60 + 35 * b, 337, 20, 200);
            image(win::Format(u"Image_EQ_Band%d_Thumb", b), 60 + 35 * b, 446, 24, 24);
            if (!v1) Add<TShape>(win::Format(u"Shape_EQ_Band%d_Bar", b).c_str(), 68 + 35 * b, 469, 6, 60);
        }
        for (int p = 1; p <= profiles; ++p) {
            image(win::Format(u"Image_EQ_Profile%d_Button", p), 60 * p, 600, 60, 25);
            label(win::Format(u"Label_EQ_Profile%d_Button", p), 60 * p, 630, win::Format(u"Profile%d", p).c_str());
        }
        Add<TLabel>(u"Label_EQ_Caption", 0, 0, 16, 16, u"EQ");
        // Runs after the last Add, because a control created later would have no handlers. Labels
        // are routed as well as pictures.
        for (int i = 0; i < m_Form->ComponentCount(); ++i) {
            auto* c = dynamic_cast<TControl*>(m_Form->Components(i));
            if (!c) continue;
            // The handlers capture nothing and reach the manager through the global reference, so
            // they do not depend on the fixture object.
            c->OnMouseDown = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                g_EqMgr.On_MouseDown(s, b, sh, x, y, -1);
            };
            c->OnMouseUp = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                g_EqMgr.On_MouseUp(s, b, sh, x, y, -1);
            };
            c->OnMouseMove = [](TObject* s, TShiftState sh, int x, int y) { g_EqMgr.On_MouseMove(s, sh, x, y, -1); };
        }
        m_UIType = uiType;
    }

    // A skin whose button pictures differ by state, and a language with the
    // switch texts and state colours.
    void LoadLooks(const std::string& extraSkin = "", const std::string& extraLanguage = "") {
        // The rows cover both layouts at once, so on either form some of them name controls that
        // do not exist. The extra text is appended after them and falls into the [EQ] section
        // unless it opens a section of its own.
        std::string skin = "[EQ]\r\n"
                           "Image_EQ_OnOff_Button=1, 1, Off.png, On.png, , , -1, -1, -1, -1\r\n"
                           "Image_EQ_3D_OnOff_Button=1, 1, Off.png, On.png, , , -1, -1, -1, -1\r\n"
                           "Image_EQ_Reset_Button=1, 1, F0.png, F1.png, , , -1, -1, -1, -1\r\n"
                           "Image_EQ_Save_Button=1, 1, F0.png, F1.png, , , -1, -1, -1, -1\r\n";
        // The third picture is left empty and the fourth is F3.png, so width 23 marks that state
        // on the profile buttons alone.
        for (int p = 1; p <= 6; ++p)
            skin += "Image_EQ_Profile" + std::to_string(p) + "_Button=1, 1, F0.png, F1.png, , F3.png, -1, -1, -1, -1\r\n";
        for (int b = 1; b <= 10; ++b) {
            skin += "Image_EQ_Band" + std::to_string(b) + "_Bar=1, 1, Bar.png, , , , -1, -1, -1, -1\r\n";
            skin += "Image_EQ_Band" + std::to_string(b) + "_Thumb=1, 1, Thumb.png, , , , -1, -1, -1, -1\r\n";
        }
        LoadSkin({{"Off.png", kOff}, {"On.png", kOn}, {"F0.png", kFace0}, {"F1.png", kFace1}, {"F3.png", kFace3},
                  {"Bar.png", kBar}, {"Thumb.png", kThumb}},
                 skin + extraSkin, {u"EQ"});
        LoadLanguage("English",
                     "[EQ]\r\nText_EQ_ON=1,1,EQ is on,Tahoma,9,0,FFFFFF\r\nText_EQ_OFF=1,1,EQ is off,Tahoma,9,0,FFFFFF\r\n"
                     "Text_EQ_3D_ON=1,1,3D is on,Tahoma,9,0,FFFFFF\r\nText_EQ_3D_OFF=1,1,3D is off,Tahoma,9,0,FFFFFF\r\n"
                     "Label_EQ_Last_Profile=1,1,Now:,000000,000000,000000,000000\r\n" +
                         extraLanguage,
                     {u"EQ"});
        g_LanguageName = u"English";
    }

    // The start-up of the panel, as the coordinator runs it.
    int StartUp(const std::string& config, const std::string& setting = EqSetting(), int uiType = 2,
                const std::string& gpio = "") {
        // The window, the looks and the configuration file must exist before the managers are
        // pointed at them. The three texts are joined as they are, so each has to open with its
        // section header and end its last line.
        MakeForm(uiType);
        LoadLooks();
        WriteConfig(config + setting + gpio);
        mgr.Set_MainForm(m_Form, uiType);
        gpio_.Set_MainForm(m_Form, uiType);
        // The offsets tell which step failed: 103 is code 3 from the equaliser's configuration,
        // 203 the same code from the GPIO manager's, and a result without an offset comes from
        // Init_UI.
        if (int r = mgr.Get_Config_Setting_FromINI()) return 100 + r;
        if (int r = gpio_.Get_Config_Setting_FromINI()) return 200 + r;
        mgr.Set_ComponentName();
        mgr.Set_ControlList();
        mgr.Set_ComponentVisible_UI();
        mgr.Set_ComponentTransparent_UI();
        mgr.Select_Skin_UI();
        mgr.Select_Language_UI();
        return mgr.Init_UI();
    }
    int StartAndBringUp(const std::string& config, const std::string& setting = EqSetting(), int uiType = 2,
                        const std::string& gpio = "") {
        // A start-up failure gains 1000 on top of its own offset, so code 3 from the equaliser's
        // configuration arrives here as 1103. A load-type failure gains 2000, and the result of
        // BringUp is passed on unchanged.
        if (int r = StartUp(config, setting, uiType, gpio)) return 1000 + r;
        // The ids are set before the program manager's load type and the bring-up run.
        g_ProgramMgr.m_VID = kV;
        g_ProgramMgr.m_PID = kP;
        if (int r = g_ProgramMgr.Init_LoadType()) return 2000 + r;
        return BringUp();
    }

    std::vector<std::string> Trace() { return RegisterTrace(machine.ReportLog(kV, kP)); }
    void ClearLog() { machine.ClearReportLog(kV, kP); }
    // Returns a copy of the last block sent under this code, or an empty vector if there was none,
    // so a caller that indexes the result needs a block to have been sent.
    std::vector<std::uint8_t> Block(std::uint8_t code) {
        auto b = machine.LastBlock(kV, kP, code);
        return b ? std::vector<std::uint8_t>(b->begin(), b->end()) : std::vector<std::uint8_t>{};
    }
    static float F32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        float f = 0;
        // Offsets such as 6 are not aligned for a float, hence the copy. A read past the end gives
        // 0, so where 0 is the expected value, check the block's size as well.
        if (at + 4 <= bytes.size()) std::memcpy(&f, bytes.data() + at, 4);
        return f;
    }

    // Mouse events as the window delivers them to the control.
    void Down(TControl* c, int x = 5, int y = 5) { c->OnMouseDown(c, mbLeft, {}, x, y); }
    void Move(TControl* c, int x, int y) { c->OnMouseMove(c, {}, x, y); }
    void Up(TControl* c, int x = 5, int y = 5) { c->OnMouseUp(c, mbLeft, {}, x, y); }
    void Click(TControl* c) {
        Down(c);
        Up(c);
    }

    // The parameter gpio of StartUp hides the member of that name, so the manager is reached there
    // through this second reference.
    GPIO_MGR::CGpioMgr& gpio_ = g_GpioMgr;
    int m_UIType = 2;
};

}  // namespace eq_test
