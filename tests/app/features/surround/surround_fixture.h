// The surround manager on the simulated machine: a small type-2 window with
// the panel's controls at their design places, the AppConfig sections of the
// shipped geometry, and a tiny skin whose pictures tell the faces apart by
// width.
#pragma once

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/global_slot.h"
#include "app/core/warning_dialog.h"
#include "app/features/surround/surround_mgr.h"
#include "app/features/surround/surround_payload.h"
#include "platform/vcl/testing.h"
#include "tests/support/feature_fixture.h"

namespace surround_test {

using SURROUND_MGR::CSurroundMgr;
using SURROUND_MGR::SurroundDataT;
using velquin::test::U;
using velquin::test::WriteText;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;

// Picture widths of the test skin.
constexpr int kIconNormal = 11, kIconSelected = 12, kResetNormal = 13, kResetPressed = 14;
constexpr int kOff = 15, kOn = 16;
constexpr int kCW[4] = {17, 18, 19, 20};   // states 4 to 7
constexpr int kCCW[4] = {21, 22, 23, 24};  // states 4 to 7

// The region centre and the speakers' default places (speaker index order).
constexpr int kCX = 500, kCY = 150;
constexpr SurroundDataT kDefault[8] = {{440, 80}, {536, 80}, {488, 63}, {483, 93},
                                       {413, 138}, {563, 138}, {440, 195}, {536, 195}};
constexpr const char* kAngles[8] = {"100, 170, 40, 104", "10, 80, 40, 104",   "80, 100, 40, 104",
                                    "45, 135, 10, 70",   "170, 200, 40, 104", "10, 350, 40, 104",
                                    "200, 260, 40, 104", "280, 340, 40, 104"};
constexpr const char* kSuffix[8] = {"LF", "RF", "C", "S", "LS", "RS", "LR", "RR"};

inline std::string Pair(SurroundDataT p) { return std::to_string(p.x) + ", " + std::to_string(p.y); }

// [Surround_Config] with the lists, the given keys first.
inline std::string ConfigSection(const std::string& keys) {
    std::ostringstream s;
    s << "[Surround_Config]\r\n" << keys;
    for (int i = 0; i < 8; ++i) s << "Surround_Angle_" << kSuffix[i] << "=" << kAngles[i] << "\r\n";
    for (int i = 0; i < 8; ++i) s << "Surround_Default_" << kSuffix[i] << "=" << Pair(kDefault[i]) << "\r\n";
    return s.str();
}
// [Surround_Setting] with the positions given (the defaults when none).
inline std::string SettingSection(int onOff = 0, int motion = 0, int select = 3,
                                  const std::array<SurroundDataT, 8>* positions = nullptr) {
    std::ostringstream s;
    s << "[Surround_Setting]\r\nSurround_LastOnOff=" << onOff << "\r\nSurround_LastMotion=" << motion
      << "\r\nSurround_LastSelectSpeaker=" << select << "\r\n";
    for (int i = 0; i < 8; ++i)
        s << "Surround_Current_" << kSuffix[i] << "=" << Pair(positions ? (*positions)[i] : kDefault[i]) << "\r\n";
    return s.str();
}
inline constexpr char kShown[] =
    "Surround_VisibleType=1\r\nSurround_SaveType=1\r\nSurround_Motion_Center_X=500\r\nSurround_Motion_Center_Y=150\r\n";

inline _GLOBAL_SLOT<CSurroundMgr> s_SurroundMgr;
inline CSurroundMgr& g_SurroundMgr = s_SurroundMgr.Ref();

class SurroundTest : public velquin::test::FeatureTest {
protected:
    CSurroundMgr& mgr = g_SurroundMgr;

    void Make_Managers() override {
        // The motion ticks only when a test fires it.
        vcl::test::SetManualThreadTimers(true);
        s_SurroundMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_SURROUND, &g_SurroundMgr}});
        g_ProgramMgr.m_SurroundMgr = &g_SurroundMgr;
    }
    void Destroy_Managers() override {
        g_ShowWarningDialog = nullptr;
        s_SurroundMgr.Destroy();
    }

    // The panel's controls at their type-2 design places, routed as the window routes them.
    void MakeForm(int uiType = 2) {
        MakeWindow(uiType, 700, 320);
        background = Add<TImage>(u"Image_Surround_Background", 340, 6, 320, 284);
        for (int i = 0; i < 8; ++i) {
            const int size = i == 3 ? 34 : 24;
            icon[i] = Add<TImage>(SURROUND_MGR::kSpeakerIcon[i], kDefault[i].x, kDefault[i].y, size, size);
        }
        onOff = Add<TImage>(u"Image2S_Surround_OnOff_Button", 361, 262, 62, 22);
        reset = Add<TImage>(u"Image_Surround_Reset_Button", 433, 262, 62, 22);
        ccw = Add<TImage>(u"Image4S_Surround_CCW_Button", 505, 262, 62, 22);
        cw = Add<TImage>(u"Image4S_Surround_CW_Button", 577, 262, 59, 22);
        caption = Add<TLabel>(u"Label_Surround_Caption", 370, 24, 60, 16, u"Surround");
        onOffLabel = Add<TLabel>(u"Label_Surround_OnOff_Button", 383, 265, 36, 16, u"ON");
        resetLabel = Add<TLabel>(u"Label_Surround_Reset_Button", 445, 265, 40, 16, u"Reset");
        if (uiType == 1) {
            ccwLabel = Add<TLabel>(u"Label_Surround_CCW_Button", 520, 265, 30, 16, u"CCW");
            cwLabel = Add<TLabel>(u"Label_Surround_CW_Button", 595, 265, 30, 16, u"CW");
        }
        auto down = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_SurroundMgr.On_MouseDown(s, b, sh, x, y, -1);
        };
        auto up = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_SurroundMgr.On_MouseUp(s, b, sh, x, y, -1);
        };
        auto move = [](TObject* s, TShiftState sh, int x, int y) { g_SurroundMgr.On_MouseMove(s, sh, x, y, -1); };
        for (TImage* c : icon) {
            c->OnMouseDown = down;
            c->OnMouseMove = move;
            c->OnMouseUp = up;
        }
        for (TControl* c : std::initializer_list<TControl*>{onOff, reset, ccw, cw, onOffLabel, resetLabel, ccwLabel,
                                                            cwLabel, caption, background}) {
            if (!c) continue;
            c->OnMouseDown = down;
            c->OnMouseUp = up;
        }
        mgr.Set_MainForm(m_Form, uiType);
        mgr.Set_ComponentName();
    }

    void LoadTestSkin(const std::string& extra = "") {
        std::vector<std::pair<std::string, int>> pictures = {{"IconN.png", kIconNormal}, {"IconS.png", kIconSelected},
                                                             {"ResetN.png", kResetNormal}, {"ResetP.png", kResetPressed},
                                                             {"Off.png", kOff},         {"On.png", kOn}};
        for (int k = 0; k < 4; ++k) {
            pictures.push_back({"CW" + std::to_string(k + 4) + ".png", kCW[k]});
            pictures.push_back({"CCW" + std::to_string(k + 4) + ".png", kCCW[k]});
        }
        // The extra entries first: the first of two equal keys counts.
        std::string ini = "[Surround]\r\n" + extra;
        for (const char* s : kSuffix)
            ini += std::string("Image_Surround_") + s + "=1, 1, IconN.png, , , IconS.png, -1, -1, -1, -1\r\n";
        ini += "Image2S_Surround_OnOff_Button=1, 1, Off.png, On.png, -1, -1, -1, -1\r\n"
               "Image_Surround_Reset_Button=1, 1, ResetN.png, ResetP.png, , , -1, -1, -1, -1\r\n"
               "Image4S_Surround_CW_Button=1, 1, CW4.png, CW5.png, CW6.png, CW7.png, -1, -1, -1, -1\r\n"
               "Image4S_Surround_CCW_Button=1, 1, CCW4.png, CCW5.png, CCW6.png, CCW7.png, -1, -1, -1, -1\r\n";
        LoadSkin(pictures, ini, {u"Surround"});
    }
    void LoadTestLanguage(const std::string& extra = "") {
        LoadLanguage("English",
                     "[Surround]\r\nText_Surround_OFF=1,1,OFF,Tahoma,8,1,FFFFFF\r\n"
                     "Text_Surround_ON=1,1,ON,Tahoma,8,1,FFFFFF\r\n" + extra,
                     {u"Surround"});
        g_LanguageName = u"English";
    }
    // Reads the AppConfig file as the coordinator does.
    int LoadConfig(const std::string& configKeys, const std::string& setting = SettingSection()) {
        WriteConfig(ConfigSection(configKeys) + setting);
        return mgr.Get_Config_Setting_FromINI();
    }
    // The start-up of the panel and the bring-up of the plugged device.
    void Ready(const std::string& configKeys, const std::string& setting = SettingSection(), int uiType = 2) {
        MakeForm(uiType);
        LoadTestSkin();
        LoadTestLanguage();
        ASSERT_EQ(LoadConfig(configKeys, setting), 0);
        mgr.Set_ControlList();
        mgr.Set_ComponentVisible_UI();
        mgr.Set_ComponentTransparent_UI();
        mgr.Select_Skin_UI();
        mgr.Select_Language_UI();
        mgr.Init_UI();
        ASSERT_EQ(BringUp(), 0);
    }

    // The last block of a feature code: byte 0 the code, 1 the operation, the payload from 2.
    std::vector<std::uint8_t> Block(std::uint8_t code) {
        auto b = machine.LastBlock(kV, kP, code);
        EXPECT_TRUE(b.has_value()) << int(code);
        return b ? std::vector<std::uint8_t>(b->begin(), b->end()) : std::vector<std::uint8_t>(286, 0xEE);
    }
    std::uint32_t Blocks(std::uint8_t code) { return machine.BlockCount(kV, kP, code); }
    // The position payload of the last code-2 block, as floats.
    std::array<float, 16> Sent() {
        const std::vector<std::uint8_t> b = Block(2);
        std::array<float, 16> f{};
        std::memcpy(f.data(), b.data() + 6, sizeof f);
        return f;
    }
    // What the manager would send for these positions.
    std::array<float, 16> Expected(const SurroundDataT (&positions)[8]) {
        float angle[8], distance[8];
        mgr.m_RegionMgr.Get_DistanceAngle(positions, angle, distance);
        std::array<float, 16> f{};
        for (int i = 0; i < 8; ++i) {
            f[i] = distance[i];
            f[8 + i] = angle[i];
        }
        return f;
    }
    std::string Setting(const std::string& key) {
        const std::string text = ConfigOnDisk();
        const std::size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return "<none>";
        const std::size_t from = at + key.size() + 2;
        return text.substr(from, text.find_first_of("\r\n", from) - from);
    }
    // Presses an icon at (5, 5), moves the pointer by (dx, dy) in steps and
    // releases it; X and Y are in the icon's own pixels, as the window gives them.
    void Drag(int index, int dx, int dy, int steps = 4) {
        TImage* c = icon[index];
        const int grabX = c->Left + 5, grabY = c->Top + 5;
        c->OnMouseDown(c, mbLeft, {}, 5, 5);
        for (int k = 1; k <= steps; ++k)
            c->OnMouseMove(c, {}, grabX + dx * k / steps - c->Left, grabY + dy * k / steps - c->Top);
        c->OnMouseUp(c, mbLeft, {}, grabX + dx - c->Left, grabY + dy - c->Top);
    }

    void Press(TControl* c) { c->OnMouseDown(c, mbLeft, {}, 2, 2); }
    void Release(TControl* c) { c->OnMouseUp(c, mbLeft, {}, 2, 2); }
    void Click(TControl* c) {
        Press(c);
        Release(c);
    }

    TImage* background = nullptr;
    TImage* icon[8] = {};
    TImage *onOff = nullptr, *reset = nullptr, *ccw = nullptr, *cw = nullptr;
    TLabel *caption = nullptr, *onOffLabel = nullptr, *resetLabel = nullptr, *ccwLabel = nullptr, *cwLabel = nullptr;
};

}  // namespace surround_test
