// The coordinator of the control application: holds the main window, the
// current device and the list of the thirteen managers, and runs every
// manager operation over that list. It knows the managers only as CBasicMgr
// and the roles of mgr_roles.h; the program's composition fills the list.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "app/core/basic_mgr.h"
#include "app/core/forward.h"
#include "app/core/mgr_roles.h"
#include "app/core/setting_cache.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "shared/device/usb_hid_mgr.h"

struct _APPLICATION_FOLDER_PATH;
class TMyTrayIcon;

// The start flags, written once by WinMain before any form exists.
extern bool g_IsIDE;
extern bool g_IsMinimizeApp;
extern int g_MainForm_UI_Type;

// Failed bring-up retries of the whole run, from 1; never set back.
extern int IsInitTimes;

namespace PROGRAM_MGR {

inline constexpr int LANGUAGE_MENU_ITEM_COUNT = 11;
inline constexpr int INIT_TIMER_INTERVAL = 2000;
// The chips this product accepts.
inline constexpr WORD ACCEPTED_CHIP_IDS[4] = {0x8010, 0x8012, 0x8014, 0x8016};
inline constexpr const char16_t* AUDIO_DEVICEID_SUBKEY = u"JQX AUDIO DeviceId Group";
inline constexpr int AUDIO_DEVICEID_GROUP = 2;
inline constexpr const char16_t* RESTORE_MESSAGE_NAME = u"WM_JQXApp_RESTORE";
// The developer build's program file, used in place of the own path under -IDE.
inline constexpr const char16_t* IDE_APP_FILE_NAME = u"C:\\Velquin\\Build\\Win32\\Debug\\VelquinApp_x32.exe";

class CProgramMgr {
public:
    CProgramMgr();
    ~CProgramMgr();
    CProgramMgr(const CProgramMgr&) = delete;
    CProgramMgr& operator=(const CProgramMgr&) = delete;

    // The fan-outs: 0, or the failing manager's position + 1.
    virtual int Get_Config_Setting_FromINI(bool isFullPath, const std::u16string& fileName);
    // After a failed start load: the message box of a file that is there but
    // does not serve, naming it and where it fails (logged too); a missing
    // one has had its box from the load.
    void Show_ConfigError(int ret);
    // What tells a user why the configuration file at path was refused: the
    // file and, for a reader's refusal (ret > 0), the place it refused, read
    // before any other reading.
    std::u16string Config_ErrorText(int ret, const std::u16string& path) const;
    // The readers' fan-out over the document the store holds now.
    virtual int Read_Config_Setting();
    virtual int Set_MainForm(TForm* form, int uiType);
    virtual int Set_ComponentName();
    virtual int After_Get_Config_Setting_FromINI();
    virtual int Set_ControlList();
    // The device side of the start: 0, or the failing step 1 to 6.
    virtual int After_Get_SkinAndLanguage_FromINI();
    virtual int Set_ComponentVisible_UI();
    virtual int Set_ComponentTransparent_UI();
    virtual int Select_Skin_UI();
    virtual int Select_Language_UI();
    virtual int Init_UI();
    virtual int Init_LoadType();
    // 0 success or no device; 1 chip refused; 2 a load type failed; 3 +
    // position of the failing manager.
    virtual int Init_Device(bool isNew);
    virtual int Device_Remove();
    // The managers' device initialisation again, after a Load. A manager that
    // was hidden before it (wasShown false, by position) is brought up as a
    // new device is: it has no device identity yet.
    int Reload_Init_Device(const std::vector<bool>& wasShown = {});
    // Which managers show their feature now, by position.
    std::vector<bool> Shown_Managers() const;
    // After a Load changed what is shown: a panel that was hidden gets the
    // look and Init_UI steps the start passed over, one hidden now is hidden.
    // 0, or the failing manager's position + 1.
    virtual int Show_Managers(const std::vector<bool>& wasShown);
    void On_FormClose(TObject* Sender, TCloseAction& Action);

    // Every skin folder under the skin root; the configured skin becomes the
    // current one. 0, or 1 when the skin loader failed.
    int Get_Skin_FromINI();
    // After the setup layout is read: 0, or 1 when a setting that the window
    // cannot be drawn without is missing (the file empty, damaged or gone),
    // told in a box that names the file and the setting, as a damaged
    // AppConfig file is. A layout number that is no layout is told too, and
    // the type-2 window is used as before.
    virtual int Check_SetupLayout();
    // After the skins are read: 0, or 1 when the skin in use has no pictures
    // for the type-2 window's frame, told in a box that names the skin.
    virtual int Check_SkinFitsLayout();
    // Every language of the setup layout's language map; the configured
    // language becomes the current one. 0, or 2 when a language failed.
    int Get_Language_FromINI();

    void Get_MainForm_UI_Type(int& uiType);
    void Get_AppFileName(std::u16string& fileName);

    void __Reset_SettingCache();
    int __Reset_DeviceState();
    int __Get_ChipId();
    int __ChangeDeviceIdSubKey();
    int __Get_SystemInformation();
    int Set_Callback();
    void On_Timer_Init();
    // The watch over the channels of the device: a manager that was off for
    // one is brought up once it is there, one whose channel went away goes off.
    void On_Timer_Channel();
    // Off for a channel the device lacks: its panel takes no action.
    bool Is_MgrOff(const BASIC_MGR::CBasicMgr* mgr) const;
    // The 500 ms polls of the system volumes; nothing while no device is active.
    void On_Timer_Speaker_Volume();
    void On_Timer_MIC_Volume();
    void __Lock_SpeakerVolume();
    void __Unlock_SpeakerVolume();
    void __Lock_MicVolume();
    void __Unlock_MicVolume();
    static void __Check_RestoreMessage(CProgramMgr* programMgr, const TMessage& message);

    void Set_InitDone(bool done);
    bool Is_DeviceActive();
    // While the start-up runs (its skin step lets the window handle pending
    // messages), device changes are held back and the timers do nothing, so
    // no bring-up meets managers that are half made.
    void Begin_StartUp();
    // The changes held back are handled now, in order, when replay; else dropped.
    void End_StartUp(bool replay);
    bool Is_StartingUp() const { return m_IsStartingUp; }
    void On_Image_App_Close_ButtonClick(TObject* Sender);
    void On_MenuItem_CloseClick();
    // Ctrl+Alt+Shift+S opens the layout tool when the setup layout allows it.
    void On_FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);

    // The tray: 0, or 1 when no tray could be made (logged; the start goes on
    // without one and every tray step is then skipped).
    int __Create_TrayIcon();
    void __Assign_Icon(bool active);
    void __On_Program_MyTrayIconRestore(TObject* sender);
    void __On_Program_MenuItemLanguageClick(TObject* sender);
    bool __Force_ForegroundWindow(HWND window);
    void __Set_MinimizeBox();
    void __Restore_FromTray();
    // Records the device and brings it up; false when that failed and the
    // retry timer runs.
    bool __Take_Device(WORD vendorId, WORD productId);
    // After the current device went: the first other listed device that is
    // present is taken, so a second device does not stay unused.
    void __Take_NextPresentDevice(WORD goneVid, WORD gonePid);

    TForm* m_MainForm = nullptr;
    // The main window's handle, for the control pipe's readers: a record read
    // while the program ends finds no window behind it, where the form itself
    // would already be freed.
    std::atomic<HWND> m_MainWindow{nullptr};
    // Another layout tool than the program's AdjustForm (tests).
    TForm* m_AdjustForm = nullptr;
    int m_UIType = 2;
    WORD m_VID = 0;
    WORD m_PID = 0;
    WORD m_ChipId = 0;
    TMyTrayIcon* m_MyTrayIcon = nullptr;
    TIcon* m_UnactiveIcon = nullptr;
    TIcon* m_ActiveIcon = nullptr;
    TMenuItem* m_LanguageMenuItems[LANGUAGE_MENU_ITEM_COUNT] = {};
    std::u16string m_UnactiveIconFileName;
    std::u16string m_ActiveIconFileName;
    bool m_IsChipAccepted = false;
    bool m_IsMgrInit[14] = {};
    // Left out of the bring-up until a channel it needs is there.
    bool m_IsMgrOff[14] = {};
    // The channels found missing at the last look (of those looked for).
    unsigned m_MissingChannels = 0;
    UINT m_RestoreMessageId = 0;
    bool m_IsDeviceActive = false;
    std::vector<BASIC_MGR::CBasicMgr*> m_MgrList;
    bool m_IsInitDone = false;
    bool m_IsTrayRestored = false;
    bool m_IsStartingUp = false;
    struct _HELD_DEVICE_CHANGE {
        WORD VID;
        WORD PID;
        UINT Message;
        WPARAM Event;
    };
    std::vector<_HELD_DEVICE_CHANGE> m_HeldDeviceChanges;
    _REPORT_FORMAT m_ReportFormat{};
    _APPLICATION_FOLDER_PATH* m_ApplicationFolderPath;
    REGINI_MGR::CIniMgr* m_AppIniMgr;
    _SETTING_CACHE* m_SettingCache;
    NAMEDPIPE_MGR::CNamedPipeServerMgr* m_NamedPipeServerMgr;
    VERSIONINFO_MGR::CVersionInfoMgr* m_VersionInfoMgr;
    USBQ4XX_MGR::CUsbQ4xxMgr* m_UsbQ4xxMgr;
    DEVICEID_MGR::CDeviceIdMgr* m_DeviceIdMgr;
    SKIN_MGR::CSkinMgr* m_SkinMgr;
    std::u16string* m_SkinName;
    std::u16string* m_SkinFolderPath;
    MULTI_LANGUAGE_MGR::CLanguageMgr* m_LanguageMgr;
    std::u16string* m_LanguageName;
    // Set by the program's composition with the manager list.
    BASIC_MGR::CAppMainRole* m_AppMainMgr = nullptr;
    BASIC_MGR::CSpeakerVolumeRole* m_SpeakerMgr = nullptr;
    BASIC_MGR::CMicVolumeRole* m_MicMgr = nullptr;
    BASIC_MGR::CSurroundMotionRole* m_SurroundMgr = nullptr;

private:
    template <class Call>
    int FanOut(const char16_t* errorFormat, Call&& call);
    // Which of the channels the device lacks now.
    unsigned __Find_MissingChannels(unsigned channels);
    // Looks at the channels that the managers not brought up yet need (every
    // manager when all): each that needs a missing one goes off, with one
    // line when it does, and the others on.
    void __Check_Channels(bool all);
    // The manager at i goes off for the channels it lacks: one line when it
    // was on, and its panel drawn off.
    void __Turn_MgrOff(std::size_t i, unsigned lacking);
    // Runs the watch while the device is up and a manager in use needs a channel.
    void __Watch_Channels();

    void Show_NotebookPage(int page);
};

}  // namespace PROGRAM_MGR

// Poll semaphores of the speaker and microphone volume polls.
extern HANDLE g_SpeakerVolumeSemaphore;
extern HANDLE g_MicVolumeSemaphore;

// The device facade's device-change callback: non-zero accepts the event.
int __On_Program_DeviceChange(WORD vendorId, WORD productId, HWND window, UINT message, WPARAM event,
                              LPARAM data);
// The control pipe's raw-message callback; always 1.
int __On_Program_NamedPipeMessage(void* data);

namespace PROGRAM_MGR {
// The coordinator's diagnostic lines go through the system's one writer.
using win::Log_Line;
}  // namespace PROGRAM_MGR
