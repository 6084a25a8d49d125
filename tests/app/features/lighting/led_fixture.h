// The lighting manager on the simulated machine: a window with the lighting
// panel's controls of the layout at their design places, the manager at its
// kind in the coordinator's list, and helpers that read the chip's LED
// registers and the lighting controller behind it.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "app/core/global_slot.h"
#include "app/features/lighting/led_mgr.h"
#include "tests/support/feature_fixture.h"

namespace led_test {

using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;

inline _GLOBAL_SLOT<LED_MGR::CLedMgr> s_LedMgr;
inline LED_MGR::CLedMgr& g_LedMgr = s_LedMgr.Ref();

struct _DESIGN {
    const char16_t* Name;
    int Left, Top, Width, Height;
    bool Label;
};

// The type-2 window's lighting controls (the type-1 window has the same
// names but no mode-menu button, palette, picked-colour shape or cover).
inline constexpr _DESIGN kDesign[] = {
    {u"Image_LED_Background", 548, 293, 440, 340, false},
    {u"Image_LED_Save_Button", 861, 425, 80, 25, false},
    {u"Image_LED_Reset_Button", 861, 328, 80, 25, false},
    {u"Label_LED_Save_Button", 882, 427, 32, 16, true},
    {u"Label_LED_Reset_Button", 884, 332, 38, 16, true},
    {u"Label_LED_Caption", 592, 330, 64, 16, true},
    {u"Label_LED_Select_Color", 600, 571, 104, 16, true},
    {u"Label_LED_Slow_Speed", 928, 540, 30, 16, true},
    {u"Label_LED_Fast_Speed", 635, 540, 30, 16, true},
    {u"Label_LED_Speed_Value", 767, 520, 26, 16, true},
    {u"Image_LED_Speed_Bar", 678, 541, 244, 24, false},
    {u"Image_LED_Speed_Thumb", 838, 536, 24, 24, false},
    {u"Image_LED_Ring_Mode_Button", 735, 306, 80, 25, false},
    {u"Image_LED_Single_Mode_Button", 735, 337, 80, 25, false},
    {u"Image_LED_Breathe_Mode_Button", 735, 369, 80, 25, false},
    {u"Image_LED_Blink_Mode_Button", 735, 400, 80, 25, false},
    {u"Image_LED_Multi_Breathe_Mode_Button", 735, 431, 80, 25, false},
    {u"Image_LED_Rainbow_Mode_Button", 735, 462, 80, 25, false},
    {u"Image_LED_Off_Mode_Button", 735, 493, 80, 25, false},
    {u"Label_LED_Ring_Mode_Button", 760, 310, 28, 16, true},
    {u"Label_LED_Single_Mode_Button", 755, 340, 38, 16, true},
    {u"Label_LED_Breathe_Mode_Button", 753, 374, 52, 16, true},
    {u"Label_LED_Blink_Mode_Button", 764, 404, 29, 16, true},
    {u"Label_LED_Multi_Breathe_Mode_Button", 732, 436, 87, 16, true},
    {u"Label_LED_Rainbow_Mode_Button", 747, 468, 55, 16, true},
    {u"Label_LED_Off_Mode_Button", 762, 498, 21, 16, true},
};
inline constexpr _DESIGN kDesign2[] = {
    {u"Image_LED_Mode_Button", 821, 369, 150, 50, false},
    {u"Label_LED_Mode_Button", 838, 383, 116, 16, true},
    {u"Image_LED_Circle_Palette", 582, 376, 128, 128, false},
    // Where the type-2 window designs its cover: not over the panel.
    {u"Image_LED_Logo_Pad", 868, 536, 447, 323, false},
    {u"Label_LED_Logo_Pad", 868, 726, 447, 30, true},
};

class LedTest : public velquin::test::FeatureTest {
protected:
    LED_MGR::CLedMgr& mgr = g_LedMgr;

    void Make_Managers() override {
        s_LedMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_LED, &g_LedMgr}});
    }
    void Destroy_Managers() override {
        LED_MGR::g_LedColorDialog = {};
        s_LedMgr.Destroy();
    }

    // The window of the layout with every lighting control, routed to the
    // manager as the main windows route them.
    void MakeForm(int uiType = 2) {
        MakeWindow(uiType, 1000, 700);
        auto down = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_LedMgr.On_MouseDown(s, b, sh, x, y, -1);
        };
        auto up = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { g_LedMgr.On_MouseUp(s, b, sh, x, y, -1); };
        auto move = [](TObject* s, TShiftState sh, int x, int y) { g_LedMgr.On_MouseMove(s, sh, x, y, -1); };
        auto addAll = [&](const auto& rows) {
            for (const _DESIGN& d : rows) {
                TControl* c = d.Label ? static_cast<TControl*>(Add<TLabel>(d.Name, d.Left, d.Top, d.Width, d.Height, d.Name))
                                      : static_cast<TControl*>(Add<TImage>(d.Name, d.Left, d.Top, d.Width, d.Height));
                if (auto* l = dynamic_cast<TLabel*>(c)) l->AutoSize = false;
                c->OnMouseDown = down;
                c->OnMouseUp = up;
                c->OnMouseMove = move;
            }
        };
        addAll(kDesign);
        if (uiType == 2) addAll(kDesign2);
        for (int i = 0; i < 16; ++i) {
            auto* s = Add<TImage>(win::Format(u"Image_LED_ColorLED%d", i + 1).c_str(), 600 + 45 * (i % 8),
                                  588 + 26 * (i / 8), 20, 20);
            s->OnMouseDown = down;
            s->OnMouseUp = up;
            s->OnDblClick = [](TObject* sender) { g_LedMgr.On_LED_DblClick(sender); };
        }
        auto* bar = Add<TShape>(u"Shape_LED_Speed_Bar", 683, 547, 100, 8);
        bar->Brush->Color = clAqua;
        if (uiType == 2) {
            auto* pick = Add<TShape>(u"Shape_LED_Select_Color", 624, 417, 50, 50);
            pick->Shape = stCircle;
            menu = new TPopupMenu(m_Form);
            menu->Name = u"PopupMenu_LED_Mode";
            menu->AutoPopup = false;
            menu->OwnerDraw = true;
        }
        mgr.Set_MainForm(m_Form, uiType);
    }

    // Configuration and setting sections as given, read by the manager.
    void LoadConfig(const std::string& config, const std::string& setting = "") {
        WriteConfig("[LED_Config]\r\n" + config + "[LED_Setting]\r\n" + setting);
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    }

    // The start-up of the first show, as far as the lighting takes part.
    void StartUp() {
        ASSERT_EQ(mgr.After_Get_Config_Setting_FromINI(), 0);
        ASSERT_EQ(mgr.Set_ControlList(), 0);
        ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        ASSERT_EQ(mgr.Select_Skin_UI(), 0);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
        ASSERT_EQ(mgr.Init_UI(), 0);
    }
    // A window, the configuration, the start-up and the device brought up.
    void Ready(const std::string& config, const std::string& setting = "", int uiType = 2) {
        MakeForm(uiType);
        LoadConfig("LED_VisibleType=1\r\n" + config, setting);
        StartUp();
        ASSERT_EQ(BringUp(), 0);
        // The controller's part of the bring-up runs on the send worker.
        ASSERT_TRUE(WaitIdle());
    }

    void Close() {
        TCloseAction action = caFree;
        mgr.On_FormClose(nullptr, action);
    }
    // Waits for the state (never a fixed time); false when it never comes.
    template <class Pred>
    static bool WaitFor(Pred pred, int limitMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool WaitIdle() { return WaitFor([&] { return mgr.LED_Workers_Idle(); }); }

    std::uint8_t Mcu(std::uint8_t target) { return machine.McuRegisters(kV, kP, false).at(target); }
    std::uint32_t McuWrites() { return machine.Device(kV, kP)->counters.mcuWrites; }
    std::uint32_t Interleaves() { return machine.Device(kV, kP)->counters.interleaves; }
    std::uint64_t ReportsOut() { return machine.Device(kV, kP)->counters.reportsOut; }
    // Zone z's colour registers (red, green, blue) as 0xRRGGBB.
    unsigned Zone(int z) {
        const std::uint16_t a = std::uint16_t(0x43A + 3 * (z - 1));
        return unsigned(Reg(a)) << 16 | unsigned(Reg(std::uint16_t(a + 1))) << 8 | Reg(std::uint16_t(a + 2));
    }
    // The controller's colour registers of a command code and LED.
    static std::uint8_t McuRed(int code, int n) {
        switch (code) {
            case 0xA2: return 0x27;
            case 0xA3: return 0x2A;
            case 0xA4: return 0x2D;
            case 0xA5: return std::uint8_t(3 * n + (n <= 5 ? 0x2E : 0x2F));
            case 0xA6: return std::uint8_t(3 * n + (n <= 5 ? 0x0E : 0x0F));
            default: return std::uint8_t(3 * n + (n <= 5 ? 0x4E : n <= 10 ? 0x4F : 0x53));
        }
    }
    unsigned McuColour(int code, int n) {
        const std::uint8_t r = McuRed(code, n);
        return unsigned(Mcu(r)) << 16 | unsigned(Mcu(std::uint8_t(r + 1))) << 8 | Mcu(std::uint8_t(r + 2));
    }
    TImage* Image(const char16_t* name) { return dynamic_cast<TImage*>(m_Form->FindComponent(name)); }
    TLabel* Label(const char16_t* name) { return dynamic_cast<TLabel*>(m_Form->FindComponent(name)); }
    TShape* Shape(const char16_t* name) { return dynamic_cast<TShape*>(m_Form->FindComponent(name)); }
    int Down(const char16_t* name, int x = 1, int y = 1) {
        return mgr.On_MouseDown(m_Form->FindComponent(name), mbLeft, {}, x, y, -1);
    }
    int Up(const char16_t* name, int x = 1, int y = 1) {
        return mgr.On_MouseUp(m_Form->FindComponent(name), mbLeft, {}, x, y, -1);
    }
    int Move(const char16_t* name, int x, int y) { return mgr.On_MouseMove(m_Form->FindComponent(name), {}, x, y, -1); }

    TPopupMenu* menu = nullptr;
};

// The controller path with a pause per colour write that makes a Ring step
// over 16 LEDs last long enough to act during it.
inline std::string SlowController(int pause = 40) {
    return "LED_UseMCU=1\r\n[LED_MCU_Config]\r\nLED_Number=16\r\nLED_I2C_ContinueSleepTime=" + std::to_string(pause) +
           "\r\n";
}

}  // namespace led_test
