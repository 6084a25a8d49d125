#include "app/main_window/config_load_save.h"

#include "app/core/program_mgr.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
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
    if (ret == 0) return;
    const std::u16string line = win::Format(u"Save INI File ERROR! (ret = %d, %s)\n", ret, chosen.c_str());
    OutputDebugStringW(line.c_str());
    // A file that stays as it was must not pass for a saved one.
    ShowMessage(line + win::Format(u"The settings are not saved to %s.", chosen.c_str()));
}

namespace {

// The keys that place a panel's sliders on this window, not settings of the
// user's: a file whose values differ was made for the other main window (or
// another design), and its thumbs would be drawn off their tracks.
bool Is_WindowGeometryKey(const std::u16string& key) {
    for (std::u16string_view end : {u"_ThumbMinPos", u"_ThumbMaxPos", u"_BarShapePos"})
        if (key.ends_with(end)) return true;
    return false;
}

// The first such key that both documents hold with other values, as
// "[Section] Key=value" of the loaded one; empty when none differs.
std::u16string Other_WindowGeometry(const REGINI_MGR::CIniMgr& own, const REGINI_MGR::CIniMgr& loaded) {
    for (const std::u16string& section : own.Get_SectionNames()) {
        std::vector<std::u16string> keys;
        own.Get_SectionKeys(section, keys);
        for (const std::u16string& key : keys) {
            if (!Is_WindowGeometryKey(key)) continue;
            const std::u16string value = loaded.Read_Value(section, key);
            if (!value.empty() && value != own.Read_Value(section, key))
                return win::Format(u"[%s] %s=%s", section.c_str(), key.c_str(), value.c_str());
        }
    }
    return {};
}

// What a Load replaces, kept until it has succeeded: the store's document,
// the program's own file as it is on disk and which features were shown.
// A step that refuses the file puts all of it back, so that neither the
// managers, the window, the device nor the user's file keep any of it.
class CLoadUndo {
public:
    CLoadUndo(PROGRAM_MGR::CProgramMgr* programMgr, REGINI_MGR::CIniMgr* store)
        : m_ProgramMgr(programMgr), m_Store(store), m_OwnName(store->Get_FileName()),
          m_OwnRead(win::ReadWholeFile(m_OwnName, m_OwnBytes) == 0), m_WasShown(programMgr->Shown_Managers()) {
        m_Kept.Swap_Document(*store);
    }
    CLoadUndo(const CLoadUndo&) = delete;
    CLoadUndo& operator=(const CLoadUndo&) = delete;

    const std::vector<bool>& Was_Shown() const { return m_WasShown; }
    // The steps that have acted on the managers and the device so far.
    void Reached_Window() { m_WindowTouched = true; }
    void Reached_Device() { m_DeviceTouched = true; }

    // Back to what was held before the Load.
    void Undo() {
        m_Store->Swap_Document(m_Kept);
        m_Store->Set_FileName(m_OwnName);
        const std::vector<bool> shownByLoad = m_ProgramMgr->Shown_Managers();
        if (int r = m_ProgramMgr->Read_Config_Setting())
            Log_Line(u"***** Load undo: Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", r);
        if (m_WindowTouched) {
            if (int r = m_ProgramMgr->After_Get_Config_Setting_FromINI())
                Log_Line(u"***** Load undo: After_Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", r);
            m_ProgramMgr->Show_Managers(shownByLoad);
        }
        if (m_DeviceTouched) {
            if (int r = m_ProgramMgr->Reload_Init_Device())
                Log_Line(u"***** Load undo: Reload_Init_Device ERROR! (ret = %d) *****\n", r);
        }
        // What the steps and the undo wrote went to the own file: it gets its
        // very bytes back.
        if (m_OwnRead) {
            std::string now;
            if (win::ReadWholeFile(m_OwnName, now) != 0 || now != m_OwnBytes)
                if (DWORD r = win::ReplaceFileAtomically(m_OwnName, m_OwnBytes))
                    Log_Line(u"***** Load undo: %s is not restored (error %u) *****\n", m_OwnName.c_str(),
                             unsigned(r));
        }
    }

private:
    PROGRAM_MGR::CProgramMgr* m_ProgramMgr;
    REGINI_MGR::CIniMgr* m_Store;
    REGINI_MGR::CIniMgr m_Kept;
    const std::u16string m_OwnName;
    std::string m_OwnBytes;
    const bool m_OwnRead;
    const std::vector<bool> m_WasShown;
    bool m_WindowTouched = false;
    bool m_DeviceTouched = false;
};

}  // namespace

void Load_AppConfig(PROGRAM_MGR::CProgramMgr* programMgr, REGINI_MGR::CIniMgr* store, TOpenTextFileDialog* dialog) {
    if (!programMgr->Is_DeviceActive()) return;
    if (!dialog->Execute()) return;
    const std::u16string previous = store->Get_FileName();
    Log_Line(u"@@@@@ OriginalFileName = %s\n", previous.c_str());
    const std::u16string chosen = dialog->FileName;
    // The step's line, and beneath it which file was refused and why.
    auto stop = [&](const std::u16string& line, const std::u16string& why) {
        OutputDebugStringW(line.c_str());
        Log_Line(u"***** %s *****\n", why.c_str());
        ShowMessage(line + why);
    };
    // The device can go while the dialog is open: the file is good, there
    // is nothing to send it to.
    if (!programMgr->Is_DeviceActive()) {
        stop(u"***** Image_App_Load_ButtonClick: no device *****\n",
             win::Format(u"No device is connected: the settings of %s are not loaded.", chosen.c_str()));
        return;
    }

    // Tried in a document of its own first: a file that does not load costs
    // the store nothing.
    {
        REGINI_MGR::CIniMgr trial;
        if (int ret = trial.Load_File(chosen)) {
            stop(win::Format(u"***** Image_App_Load_ButtonClick: g_AppIniMgr.Open ERROR! (ret = %d) *****\n", ret),
                 programMgr->Config_ErrorText(0, chosen));
            return;
        }
        const std::u16string other = Other_WindowGeometry(*store, trial);
        if (!other.empty()) {
            stop(u"***** Image_App_Load_ButtonClick: the file does not fit this window *****\n",
                 win::Format(u"INI File ERROR! (%s, %s)", chosen.c_str(), other.c_str()));
            return;
        }
    }
    CLoadUndo undo(programMgr, store);
    if (int ret = programMgr->Get_Config_Setting_FromINI(true, chosen)) {
        // Named before the undo's readers read elsewhere.
        const std::u16string why = programMgr->Config_ErrorText(ret, chosen);
        undo.Undo();
        stop(win::Format(u"***** m_ProgramMgr.Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", ret), why);
        return;
    }
    store->Set_FileName(previous);
    // A later step's refusal names the manager that refused.
    auto refused = [&](int ret) {
        return win::Format(u"INI File ERROR! (%s, %s)", chosen.c_str(), BASIC_MGR::Get_MgrKindName(ret - 1));
    };
    undo.Reached_Window();
    if (int ret = programMgr->After_Get_Config_Setting_FromINI()) {
        undo.Undo();
        stop(win::Format(u"***** m_ProgramMgr.After_Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", ret),
             refused(ret));
        return;
    }
    // A feature that the file turns on comes up whole, as at the start.
    if (int ret = programMgr->Show_Managers(undo.Was_Shown())) {
        undo.Undo();
        stop(win::Format(u"***** m_ProgramMgr.Show_Managers ERROR! (ret = %d) *****\n", ret), refused(ret));
        return;
    }
    undo.Reached_Device();
    if (int ret = programMgr->Reload_Init_Device(undo.Was_Shown())) {
        undo.Undo();
        // 1 is the load types' fan-out, which reads the file; the rest a
        // manager's position + 1, whose bring-up the device refused.
        stop(win::Format(u"***** m_ProgramMgr.Reload_Init_Device ERROR! (ret = %d) *****\n", ret),
             ret == 1 ? programMgr->Config_ErrorText(0, chosen)
                      : win::Format(u"The device did not take the settings of %s (%s): the settings before stay.",
                                    chosen.c_str(), BASIC_MGR::Get_MgrKindName(ret - 1)));
        return;
    }
}
