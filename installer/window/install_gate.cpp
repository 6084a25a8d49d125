// The Install button's gate (an earlier installation, the device check),
// the worker's start, its progress on the window's thread and its result.
#include "installer/window/main_form.h"

#include "platform/win/debug.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace INSTALLER {

namespace {

bool Key_Exists(const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

bool TMainForm::Is_Installing() {
    EnterCriticalSection(&m_StateLock);
    const bool installing = m_IsInstalling;
    LeaveCriticalSection(&m_StateLock);
    return installing;
}

void TMainForm::Set_ButtonPicture(TImage* image, int picture) {
    m_SkinMgr.Set_ImageSkin(image, picture, m_SkinFolderPath, m_SkinName, kSection, SKIN_MGR::SKIN_APPLY_PICTURE);
}

void TMainForm::Image_Install_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Set_ButtonPicture(Image_Install_Button, 1);
}

void TMainForm::Show_Notice(MESSAGE_TEXT text, const char16_t* section) {
    SHARED_FORMS::TInfoForm* notice = SHARED_FORMS::InfoForm;
    MULTI_LANGUAGE_MGR::CTextComponent& message = m_MessageTexts[text];
    m_LanguageMgr.Get_TextComponent(&message, m_LanguageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    if (!notice) return;
    m_LanguageMgr.Set_LabelText(notice->Label_InfoText_Msg, &message, u"", SKIN_MGR::SKIN_APPLY_ALL);
    if (text == TEXT_INSERT_DEVICE || text == TEXT_REMOVE_DEVICE || text == TEXT_PLUG_DEVICE)
        m_LanguageMgr.Set_ControlText(notice->Label_InfoOk_Button, 0, m_LanguageName, kInfoSection,
                                      SKIN_MGR::SKIN_APPLY_ALL);
    notice->ShowModal();
}

void TMainForm::Image_Install_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (Is_Installing() || Notebook_Install->PageIndex != 0) return;
    const bool earlier = Key_Exists(kEarlierUninstallKeyPath);
    if (earlier || Key_Exists(kUninstallKeyPath)) {
        Show_Notice(earlier ? TEXT_V1_INSTALLED : TEXT_V2_INSTALLED, kInfoSection);
        Set_ButtonPicture(Image_Install_Button, 0);
        return;
    }
    m_PresentDeviceList = _PRESENT_DEVICE_LIST{};
    const int search = Search_PresentDevices();
    if (search != 0) {
        win::Log_Line(u"***** SearchPresentDevice ERROR! (ret = %d) *****\n", search);
        Set_ButtonPicture(Image_Install_Button, 0);
        return;
    }
    const std::u16string& check = m_ApplicationFolderPath.Install_CheckHardwareDevice;
    if (check == u"1" && m_PresentDeviceList.DeviceCount == 0) {
        Show_Notice(TEXT_INSERT_DEVICE, kSection);
        Set_ButtonPicture(Image_Install_Button, 0);
        return;
    }
    if (check == u"2" && m_PresentDeviceList.DeviceCount > 0) {
        for (int i = 0; i < m_PresentDeviceList.DeviceCount; ++i)
            win::Log_Line(u"Present VID = 0x%.4X, PID = 0x%.4X\n", unsigned(m_PresentDeviceList.VID[i]),
                          unsigned(m_PresentDeviceList.PID[i]));
        Show_Notice(TEXT_REMOVE_DEVICE, kSection);
        Set_ButtonPicture(Image_Install_Button, 0);
        return;
    }

    EnterCriticalSection(&m_StateLock);
    m_IsDeviceDisabled = false;
    m_IsInstalling = true;
    LeaveCriticalSection(&m_StateLock);
    Image_Close_Button->Picture->Assign(Image_Close_Disable->Picture);
    Notebook_Install->PageIndex = 1;
    m_InstallThread = Start_InstallThread();
    if (!m_InstallThread) {
        // Nothing will ever post a result: back to the first page, closable.
        win::Log_Line(u"***** CreateThread ERROR! (%d) *****\n", int(GetLastError()));
        EnterCriticalSection(&m_StateLock);
        m_IsInstalling = false;
        LeaveCriticalSection(&m_StateLock);
        Image_Close_Button->Picture->Assign(Image_Close_Enable->Picture);
        Notebook_Install->PageIndex = 0;
        Set_ButtonPicture(Image_Install_Button, 0);
        Show_Notice(TEXT_INSTALL_ERROR, kSection);
    }
}

int TMainForm::Search_PresentDevices() { return m_DeviceIdMgr.SearchPresentDevice(m_PresentDeviceList); }

HANDLE TMainForm::Start_InstallThread() {
    return CreateThread(nullptr, 0, InstallThreadProc, static_cast<CInstallWindow*>(this), 0, nullptr);
}

void TMainForm::ShowProgress(int value) {
    // Controls change on the window's thread only; the worker waits for it.
    SendMessageW(Handle(), WM_INSTALL_PROGRESS, WPARAM(value), 0);
}

void TMainForm::PostInstallDone(DWORD code) { PostMessageW(Handle(), WM_INSTALL_DONE, WPARAM(code), 0); }

void TMainForm::WndProc(TMessage& Message) {
    if (Message.Msg == WM_INSTALL_PROGRESS) {
        const int value = int(Message.WParam);
        win::Log_Line(u"@@@@@ Install progress = %d @@@@@\n", value);
        Taskbar_App->ProgressMaxValue = 100;
        Taskbar_App->ProgressState = TTaskBarProgressState::Normal;
        Taskbar_App->ProgressValue = value;
        if (value >= 0 && value / 10 < PROGRESS_STEPS && m_ProgressImages[value / 10])
            ImageXS_Install_Percent->Picture->Assign(m_ProgressImages[value / 10]->Picture);
        Message.Result = 0;
        return;
    }
    if (Message.Msg == WM_INSTALL_DONE) Install_Done(DWORD(Message.WParam));
    if (Message.Msg == WM_INSTALL_PLUG_DEVICE) Show_Notice(TEXT_PLUG_DEVICE, kSection);
    TForm::WndProc(Message);
}

void TMainForm::Install_Done(DWORD code) {
    win::Log_Line(u"##### Install done (ret = 0x%X) #####\n", unsigned(code));
    Notebook_Install->PageIndex = 2;
    if (code != 0) {
        const std::u16string suffix = win::Format(u" (%X)", unsigned(code));
        m_LanguageMgr.Set_LabelText(Label_InstallSuccess_Msg, &m_MessageTexts[TEXT_INSTALL_ERROR], suffix,
                                    SKIN_MGR::SKIN_APPLY_ALL);
        // The red text alone: the success picture would say the opposite.
        Image_Install_Done->Visible = false;
        Image2S_BootStart_CheckBox->Visible = false;
        Image_BootStart_Button->Visible = false;
        Label_BootStart_Button->Visible = false;
    }
    m_IsInstallSucceeded = code == 0;
    EnterCriticalSection(&m_StateLock);
    m_IsInstalling = false;
    LeaveCriticalSection(&m_StateLock);
    Image_Close_Button->Picture->Assign(Image_Close_Enable->Picture);
    // Not plain success while a device this run or an earlier one disabled
    // is still off (unplugged meanwhile): the user is asked to plug it in.
    // The notice says the installation is complete, so a failed run, whose
    // page names its step, never shows it: a device that stays off then is
    // one the run could not turn back on, and stays on the record for the
    // next start.
    if (code == 0 && m_DevicesLeftDisabled != 0) PostMessageW(Handle(), WM_INSTALL_PLUG_DEVICE, 0, 0);
}

}  // namespace INSTALLER
