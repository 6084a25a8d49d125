#include "app/core/warning_dialog.h"
#include "app/dialogs/color_form.h"
#include "app/dialogs/info_form.h"
#include "app/dialogs/setting_form.h"
#include "app/dialogs/warning_form.h"
#include "app/features/common/feature_mgr.h"
#include "app/program/composition.h"

void Create_Dialogs() {
    Application->CreateForm(WarningForm);
    Application->CreateForm(SettingForm);
    Application->CreateForm(InfoForm);
    Application->CreateForm(ColorForm);
    Wire_Dialogs();
}

void Wire_Dialogs() {
    if (SettingForm) SettingForm->m_InstallMgr = &g_InstallMgr;
    Use_ColorForm(&g_LedMgr);
    FEATURE_MGR::g_ShowNoSupportNotice = Show_NoSupportNotice;
    g_ShowWarningDialog = Ask_WarningForm;
}

void Unwire_Dialogs() {
    Use_ColorForm(nullptr);
    FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
    g_ShowWarningDialog = nullptr;
}
