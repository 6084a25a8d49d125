#include "app/main_window/config_load_save.h"

#include "app/core/program_mgr.h"
#include "app/main_window/main_form_startup.h"
#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"

using PROGRAM_MGR::Log_Line;

void Save_AppConfig(PROGRAM_MGR::CProgramMgr* programMgr, REGINI_MGR::CIniMgr* store, TSaveTextFileDialog* dialog) {
    if (!programMgr->Is_DeviceActive()) return;
    if (!dialog->Execute()) return;
    const std::u16string previous = store->Get_FileName();
    Log_Line(u"@@@@@ OriginalFileName = %s\n", previous.c_str());
    const std::u16string chosen = dialog->FileName;
    const int ret = store->Save_FileAs(chosen);
    store->Set_FileName(previous);
    Log_Line(u"@@@@@ OriginalFileName = %s\n", store->Get_FileName().c_str());
    if (ret != 0) Log_Line(u"Save INI File ERROR! (ret = %d, %s)\n", ret, chosen.c_str());
}

void Load_AppConfig(PROGRAM_MGR::CProgramMgr* programMgr, REGINI_MGR::CIniMgr* store, TOpenTextFileDialog* dialog) {
    if (!programMgr->Is_DeviceActive()) return;
    if (!dialog->Execute()) return;
    const std::u16string previous = store->Get_FileName();
    Log_Line(u"@@@@@ OriginalFileName = %s\n", previous.c_str());
    const std::u16string chosen = dialog->FileName;
    auto stop = [](const char16_t* format, int ret) { MAIN_FORM::Log_AndShow(win::Format(format, ret)); };

    // Tried in a document of its own first: a failed load would leave part of
    // the file in the store, which the next setting written saves over the
    // program's own file.
    {
        REGINI_MGR::CIniMgr trial;
        if (int ret = trial.Load_File(chosen)) {
            stop(u"***** Image_App_Load_ButtonClick: g_AppIniMgr.Open ERROR! (ret = %d) *****\n", ret);
            return;
        }
    }
    if (int ret = programMgr->Get_Config_Setting_FromINI(true, chosen)) {
        // The coordinator's own load may still fail (the file changed in
        // between); the program's file, which every write keeps current,
        // gives the store its content back.
        if (ret == -2) store->Load_File(previous);
        store->Set_FileName(previous);
        stop(u"***** m_ProgramMgr.Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", ret);
        return;
    }
    store->Set_FileName(previous);
    if (int ret = programMgr->After_Get_Config_Setting_FromINI()) {
        stop(u"***** m_ProgramMgr.After_Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", ret);
        return;
    }
    if (int ret = programMgr->Reload_Init_Device()) {
        stop(u"***** m_ProgramMgr.Reload_Init_Device ERROR! (ret = %d) *****\n", ret);
        return;
    }
}

