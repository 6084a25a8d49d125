/*
 * Creates the main window in use at once, defers the other forms and connects the features' hooks
 * to the dialogs. g_MainForm_UI_Type must be settled before Create_Forms, since
 * MainForm_ConfigFileName reads it again and has to reach the same choice.
 */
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
#include "app/program/composition.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/deferred_forms.h"

using SHARED_FORMS::Defer_Form;

void Create_Forms() {
    APP_MAIN_MGR::Register_FormRegionCut(&Cut_FormRegion_V1);
    // Only 1 selects V1; any other value, 0 included, falls to V2.
    if (g_MainForm_UI_Type == 1) {
        Application->CreateForm(MainForm_V1);
        Defer_Form(MainForm_V2, u"MainForm_V2");
    } else {
        Application->CreateForm(MainForm_V2);
        Defer_Form(MainForm_V1, u"MainForm_V1");
    }
    Create_Dialogs();
    Defer_Form(AdjustForm, u"AdjustForm");
}

const char16_t* MainForm_ConfigFileName() {
    return g_MainForm_UI_Type == 1 ? MAIN_FORM_V1_CONFIG_FILE : MAIN_FORM_V2_CONFIG_FILE;
}

void Create_Dialogs() {
    Defer_Form(WarningForm, u"WarningForm");
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    Defer_Form(SettingForm, u"SettingForm", +[](TSettingForm* form) { form->m_InstallMgr = &g_InstallMgr; });
    Defer_Form(InfoForm, u"InfoForm");
    Defer_Form(ColorForm, u"ColorForm");
    Wire_Dialogs();
}

// Can run again after Unwire_Dialogs without deferring the forms twice.
void Wire_Dialogs() {
    Use_ColorForm(&g_LedMgr);
    FEATURE_MGR::g_ShowNoSupportNotice = Show_NoSupportNotice;
    g_ShowWarningDialog = Ask_WarningForm;
}

// Clears the same three hooks that Wire_Dialogs sets, so the two must change together.
void Unwire_Dialogs() {
    Use_ColorForm(nullptr);
    FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
    g_ShowWarningDialog = nullptr;
}
