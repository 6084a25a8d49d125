// The application's data module: the timers, the tray menu and the tray's
// image list that the coordinator and the main windows share, and the file
// dialogs of the layout-1 window; its events go to the coordinator.
#pragma once

#include "platform/vcl/vcl.h"

namespace PROGRAM_MGR {
class CProgramMgr;
}

class TDataModule_App : public TDataModule {
public:
    explicit TDataModule_App(TComponent* AOwner);
    ~TDataModule_App() override;

    TTimer* Timer_Init;
    TTimer* Timer_Speaker_Volume;
    TPopupMenu* PopupMenu_App;
    TMenuItem* MenuItem_Language;
    TMenuItem* MenuItem_Close;
    TImageList* ImageList_App;
    TTimer* Timer_MIC_Volume;
    // The watch over the channels a device lacked.
    TTimer* Timer_Channel;
    // The layout-1 window's Save and Load of a whole AppConfig file.
    TSaveTextFileDialog* SaveTextFileDialog;
    TOpenTextFileDialog* OpenTextFileDialog;

    void Timer_InitTimer(TObject* Sender);
    void Timer_Speaker_VolumeTimer(TObject* Sender);
    void Timer_MIC_VolumeTimer(TObject* Sender);
    void Timer_ChannelTimer(TObject* Sender);
    void MenuItem_CloseClick(TObject* Sender);

private:
    PROGRAM_MGR::CProgramMgr* m_ProgramMgr;
};

extern TDataModule_App* DataModule_App;
