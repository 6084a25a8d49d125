/*
 * Builds the shared timers, tray menu, image list and file dialogs in one constructor and passes
 * timer ticks and the Close click on to the coordinator. Each component gets the data module as
 * its owner, so all of them go when the module goes. The handlers do no work of their own: they
 * only call through the coordinator pointer that the constructor stores last. The timers are made
 * disabled, so no tick arrives until other code enables one.
 */
#include "app/core/data_module_app.h"

#include "app/core/globals.h"
#include "app/core/program_mgr.h"

TDataModule_App* DataModule_App = nullptr;

namespace {

// The timer comes back stopped and without a handler; the caller attaches OnTimer. The interval is
// in milliseconds, so 2000 is one tick every two seconds once the timer is enabled.
TTimer* MakeTimer(TComponent* owner, const char16_t* name, unsigned interval) {
    auto* timer = new TTimer(owner);
    timer->Name = name;
    timer->Enabled = false;
    timer->Interval = interval;
    return timer;
}

}  // namespace

TDataModule_App::TDataModule_App(TComponent* AOwner) : TDataModule(AOwner) {
    Name = u"DataModule_App";
    Timer_Init = MakeTimer(this, u"Timer_Init", 2000);
    // The handler captures this, which is sound because the module owns the timer and the timer
    // cannot outlive it.
    Timer_Init->OnTimer = [this](TObject* sender) { Timer_InitTimer(sender); };
    Timer_Speaker_Volume = MakeTimer(this, u"Timer_Speaker_Volume", 500);
    Timer_Speaker_Volume->OnTimer = [this](TObject* sender) { Timer_Speaker_VolumeTimer(sender); };
    PopupMenu_App = new TPopupMenu(this);
    PopupMenu_App->Name = u"PopupMenu_App";
    MenuItem_Language = new TMenuItem(this);
    MenuItem_Language->Name = u"MenuItem_Language";
    MenuItem_Language->Caption = u"Language";
    PopupMenu_App->Items->Add(MenuItem_Language);
    MenuItem_Close = new TMenuItem(this);
    MenuItem_Close->Name = u"MenuItem_Close";
    MenuItem_Close->Caption = u"Close";
    MenuItem_Close->OnClick = [this](TObject* sender) { MenuItem_CloseClick(sender); };
    PopupMenu_App->Items->Add(MenuItem_Close);
    ImageList_App = new TImageList(this);
    ImageList_App->Name = u"ImageList_App";
    Timer_MIC_Volume = MakeTimer(this, u"Timer_MIC_Volume", 500);
    Timer_MIC_Volume->OnTimer = [this](TObject* sender) { Timer_MIC_VolumeTimer(sender); };
    Timer_Channel = MakeTimer(this, u"Timer_Channel", 2000);
    Timer_Channel->OnTimer = [this](TObject* sender) { Timer_ChannelTimer(sender); };
    const char16_t* const filter = u"INI Files (*.ini)|*.ini|All Files (*.*)|*.*";
    SaveTextFileDialog = new TSaveTextFileDialog(this);
    SaveTextFileDialog->Name = u"SaveTextFileDialog";
    SaveTextFileDialog->DefaultExt = u"ini";
    SaveTextFileDialog->Filter = filter;
    SaveTextFileDialog->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofExtensionDifferent, ofEnableSizing};
    SaveTextFileDialog->Title = u"Save the APP config file";
    OpenTextFileDialog = new TOpenTextFileDialog(this);
    OpenTextFileDialog->Name = u"OpenTextFileDialog";
    OpenTextFileDialog->DefaultExt = u"ini";
    OpenTextFileDialog->Filter = filter;
    OpenTextFileDialog->Options =
        TOpenOptions{ofHideReadOnly, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofEnableSizing};
    OpenTextFileDialog->Title = u"Open the APP config file";
    // Only the address is taken here. Storing it last is enough, as the timers are still disabled
    // and no handler can have read the pointer yet.
    m_ProgramMgr = &g_ProgramMgr;
}

TDataModule_App::~TDataModule_App() {
    // The global is cleared only if it names this very object, so destroying another instance
    // leaves it alone.
    if (DataModule_App == this) DataModule_App = nullptr;
}

void TDataModule_App::Timer_InitTimer(TObject*) { m_ProgramMgr->On_Timer_Init(); }
void TDataModule_App::Timer_Speaker_VolumeTimer(TObject*) { m_ProgramMgr->On_Timer_Speaker_Volume(); }
void TDataModule_App::Timer_MIC_VolumeTimer(TObject*) { m_ProgramMgr->On_Timer_MIC_Volume(); }
void TDataModule_App::Timer_ChannelTimer(TObject*) { m_ProgramMgr->On_Timer_Channel(); }

void TDataModule_App::MenuItem_CloseClick(TObject*) { m_ProgramMgr->On_MenuItem_CloseClick(); }
