#include "app/dialogs/color_form.h"
#include "app/dialogs/info_form.h"
#include "app/dialogs/setting_form.h"
#include "app/dialogs/warning_form.h"
#include "app/core/warning_dialog.h"
#include "app/features/common/feature_mgr.h"
#include "app/features/lighting/led_mgr.h"
#include "app/program/composition.h"

namespace {

void Show_Notice() {
    if (InfoForm) InfoForm->ShowModal();
}

bool Ask_Confirmation(const std::u16string&) {
    if (!WarningForm) return false;
    WarningForm->ShowModal();
    return WarningForm->m_IsYes;
}

int Pick_Color(TImage*, int mode, int led, unsigned& colour) {
    if (!ColorForm) return 0;
    ColorForm->m_Mode = mode;
    ColorForm->m_LedIndex = led;
    ColorForm->m_Color = int(colour & 0xFFFFFF);
    // Only this show's answer counts: a show closed without OK or Cancel answers 0.
    ColorForm->m_Result = 0;
    ColorForm->ShowModal();
    if (ColorForm->m_Result == 1) colour = unsigned(ColorForm->m_Color);
    return ColorForm->m_Result;
}

}  // namespace

void Create_Dialogs() {
    Application->CreateForm(WarningForm);
    Application->CreateForm(SettingForm);
    Application->CreateForm(InfoForm);
    Application->CreateForm(ColorForm);
    Wire_Dialogs();
}

void Wire_Dialogs() {
    if (SettingForm) SettingForm->m_InstallMgr = &g_InstallMgr;
    if (ColorForm) {
        ColorForm->m_LedMgr = &g_LedMgr;
        LED_MGR::g_LedColorDialog = {Pick_Color, &ColorForm->m_PalettePicture, ColorForm->Shape_LED_Select_Color};
    }
    FEATURE_MGR::g_ShowNoSupportNotice = Show_Notice;
    g_ShowWarningDialog = Ask_Confirmation;
}

void Unwire_Dialogs() {
    LED_MGR::g_LedColorDialog = {};
    FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
    g_ShowWarningDialog = nullptr;
}
