/*
 * Takes a main window from construction to running, and stops its timers again. Construct_MainForm
 * settles the window type and reads the configuration; Run_StartUp needs the isConfigLoaded result
 * from it and queues a quit when that is false. Otherwise the step table runs in order until a
 * step returns nonzero, and the device comes last. Stop_Timers acts on the data module that
 * Run_StartUp creates.
 */
#include "app/main_window/main_form_startup.h"

#include "app/core/data_module_app.h"
#include "app/core/program_mgr.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/setup_layout/setup_layout.h"
#include "shared/skins/picture_cache.h"

namespace MAIN_FORM {

_MAIN_FORM_MGRS g_MainFormMgrs{};

using PROGRAM_MGR::CProgramMgr;
using PROGRAM_MGR::Log_Line;

// False means the configured window type equals inertType: nothing is loaded and isConfigLoaded is
// left untouched. True says only that the setup ran, even if the configuration failed.
bool Construct_MainForm(TForm* form, CProgramMgr* programMgr, int inertType, int layout, const char16_t* configName,
                        int& uiType, bool& isConfigLoaded) {
    const std::u16string exeName = Application->ExeName();
    OutputDebugStringW(exeName.c_str());
    OutputDebugStringW(u"\n");
    // On a screen 1920 wide a form 1000 wide gets Left 460; a form wider than the screen gets a
    // negative Left.
    form->Left = (Screen->Width() - form->Width) / 2;
    form->Top = (Screen->Height() - form->Height) / 2;
    programMgr->Get_MainForm_UI_Type(uiType);
    if (uiType == inertType) return false;

    std::u16string appFileName;
    programMgr->Get_AppFileName(appFileName);
    LoadSetupLayout(u"SetupLayout.ini", appFileName, &g_ApplicationFolderPath);
    const bool layoutServes = programMgr->Check_SetupLayout() == 0;
    programMgr->Set_MainForm(form, layout);
    const int loaded = programMgr->Get_Config_Setting_FromINI(false, configName);
    programMgr->Show_ConfigError(loaded);
    // A configuration that loads with 0 still counts as not loaded when the layout check gave
    // nonzero.
    isConfigLoaded = loaded == 0 && layoutServes;
    programMgr->Set_ComponentName();
    return true;
}

void Log_AndShow(const std::u16string& line) {
    OutputDebugStringW(line.c_str());
    ShowMessage(line);
}

namespace {

// The start sets most controls' pictures, texts and places more than once, and
// processes messages after many of them: the window is drawn once, as the
// start leaves it, instead of at each of those points.
class DrawingHold {
public:
    explicit DrawingHold(TForm* form) : m_Form(form) { m_Form->LockDrawing(); }
    ~DrawingHold() { Release(); }
    // A copy would unlock the form a second time for a single lock.
    DrawingHold(const DrawingHold&) = delete;
    DrawingHold& operator=(const DrawingHold&) = delete;
    // Clearing the pointer makes a later call do nothing, so the destructor can follow an early
    // release.
    void Release() {
        if (m_Form) m_Form->UnlockDrawing();
        m_Form = nullptr;
    }

private:
    TForm* m_Form;
};

struct StartStep {
    int (CProgramMgr::*Run)();
    const char16_t* ErrorLine;
    bool WithMessageBox;
};

// If Get_Language_FromINI returns 5, its line is shown with "ret = 5" and no later row runs.
const StartStep kStartSteps[] = {
    {&CProgramMgr::After_Get_Config_Setting_FromINI,
     u"***** m_ProgramMgr.After_Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", false},
    {&CProgramMgr::Set_ControlList, u"***** m_ProgramMgr.Set_ControlList ERROR! (ret = %d) *****\n", false},
    {&CProgramMgr::Get_Skin_FromINI, u"***** m_ProgramMgr.Get_Skin_FromINI ERROR! (ret = %d) *****\n", true},
    // Its own box names the settings that do not fit.
    {&CProgramMgr::Check_SkinFitsLayout, u"***** m_ProgramMgr.Check_SkinFitsLayout ERROR! (ret = %d) *****\n",
     false},
    {&CProgramMgr::Get_Language_FromINI, u"***** m_ProgramMgr.Get_Language_FromINI ERROR! (ret = %d) *****\n", true},
    {&CProgramMgr::After_Get_SkinAndLanguage_FromINI,
     u"***** m_ProgramMgr.After_Get_SkinAndLanguage_FromINI ERROR! (ret = %d) *****\n", true},
    {&CProgramMgr::Set_ComponentVisible_UI, u"***** m_ProgramMgr.Set_ComponentVisible_UI ERROR! (ret = %d) *****\n",
     false},
    {&CProgramMgr::Set_ComponentTransparent_UI,
     u"***** m_ProgramMgr.Set_ComponentTransparent_UI ERROR! (ret = %d) *****\n", false},
    {&CProgramMgr::Select_Skin_UI, u"***** m_ProgramMgr.Select_Skin_UI ERROR! (ret = %d) *****\n", false},
    {&CProgramMgr::Select_Language_UI, u"***** m_ProgramMgr.Select_Language_UI ERROR! (ret = %d) *****\n", false},
    {&CProgramMgr::Init_UI, u"***** m_ProgramMgr.Init_UI ERROR! (ret = %d) *****\n", false},
};

}  // namespace

void Run_StartUp(TForm* form, CProgramMgr* programMgr, bool isConfigLoaded, bool& startFlag) {
    Log_Line(u"@@@@@ ==> FormShow @@@@@\n");
    if (startFlag) {
        Log_Line(u"@@@@@ Double FormShow @@@@@\n");
        return;
    }
    // Raised before the work, so a second show that arrives while the steps process messages
    // returns above.
    startFlag = true;
    if (!isConfigLoaded) {
        Log_Line(u"@@@@@ Init ERROR! @@@@@\n");
        // The quit is only queued, so the function has to return by itself.
        PostMessageW(form->Handle(), WM_QUIT, 0, 0);
        return;
    }
    DataModule_App = new TDataModule_App(Application);
    programMgr->Begin_StartUp();
    // Declared before the picture pass and so destroyed after it: on success the window stays
    // locked until the wait at the end is over.
    DrawingHold drawing(form);
    // The start shows many pictures several times over: each file is looked
    // up once for all of them.
    SKIN_MGR::CPictureCache::Pass pictures(SKIN_MGR::PictureCache());
    for (const StartStep& step : kStartSteps) {
        const int ret = (programMgr->*step.Run)();
        if (ret == 0) continue;
        const std::u16string line = win::Format(step.ErrorLine, ret);
        drawing.Release();  // the message box stands before a drawn window
        if (step.WithMessageBox) Log_AndShow(line);
        else OutputDebugStringW(line.c_str());
        programMgr->Set_InitDone(true);
        // Closes Begin_StartUp on the failed path too, with false in place of true.
        programMgr->End_StartUp(false);
        PostMessageW(form->Handle(), WM_QUIT, 0, 0);
        return;
    }
    // A device that does not come up is no failed start: no quit is posted and End_StartUp still
    // gets true.
    if (programMgr->Init_Device(true) == 0) {
        programMgr->Set_InitDone(true);
    } else {
        // The timer's handler retries the bring-up and marks init done.
        DataModule_App->Timer_Init->Interval = unsigned(PROGRAM_MGR::INIT_TIMER_INTERVAL);
        DataModule_App->Timer_Init->Enabled = true;
    }
    programMgr->End_StartUp(true);
    // Pictures decoded ahead for windows that the start did not show are not kept.
    SKIN_MGR::PictureCache().WaitForPrefetch();
}

void Stop_Timers() {
    if (!DataModule_App) return;
    DataModule_App->Timer_Init->Enabled = false;
    DataModule_App->Timer_Speaker_Volume->Enabled = false;
    DataModule_App->Timer_MIC_Volume->Enabled = false;
    DataModule_App->Timer_Channel->Enabled = false;
    // Handles what was already queued, with the timers off, before the caller goes on.
    Application->ProcessMessages();
}

}  // namespace MAIN_FORM
