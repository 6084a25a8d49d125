/*
 * Drives a list of feature managers through configuration, skin and language set-up, and through
 * the arrival, loss and return of one USB device at a time. Most steps go through FanOut, which
 * makes the same call on the managers in list order and stops at the first failure. The device
 * state, with its per-manager off and initialised flags indexed like the list, is filled by
 * __Take_Device and Init_Device, kept current by two timers and cleared by __Reset_DeviceState.
 * Device changes that come between Begin_StartUp and End_StartUp are held, then replayed or
 * dropped. The two free functions at the end pass device changes and pipe commands to
 * g_ProgramMgr.
 */
#include "app/core/program_mgr.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>

#include "app/core/data_module_app.h"
#include "app/core/globals.h"
#include "app/core/my_tray_icon.h"
#include "app/core/main_forms.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/modules.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_server_mgr.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/deferred_forms.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "shared/skins/picture_cache.h"

bool g_IsIDE = false;
bool g_IsMinimizeApp = false;
int g_MainForm_UI_Type = 2;
int IsInitTimes = 1;
HANDLE g_SpeakerVolumeSemaphore = nullptr;
HANDLE g_MicVolumeSemaphore = nullptr;

namespace PROGRAM_MGR {

using BASIC_MGR::CBasicMgr;
using BASIC_MGR::Get_ChannelName;
using BASIC_MGR::Get_MgrKindName;

// Only the addresses of the globals are taken here, so changes made through these members are seen
// by whatever else uses the same globals.
CProgramMgr::CProgramMgr()
    : m_ApplicationFolderPath(&g_ApplicationFolderPath),
      m_AppIniMgr(&g_AppIniMgr),
      m_SettingCache(&g_SettingCache),
      m_NamedPipeServerMgr(&g_NamedPipeServerMgr),
      m_VersionInfoMgr(&g_VersionInfoMgr),
      m_UsbQ4xxMgr(&g_UsbQ4xxMgr),
      m_DeviceIdMgr(&g_DeviceIdMgr),
      m_SkinMgr(&g_SkinMgr),
      m_SkinName(&g_SkinName),
      m_SkinFolderPath(&g_SkinFolderPath),
      m_LanguageMgr(&g_LanguageMgr),
      m_LanguageName(&g_LanguageName) {
    m_MainForm = nullptr;
    m_UIType = 2;
    // A count of 1 with a maximum of 1 makes each semaphore a lock with one holder at a time.
    // Unlike a mutex, it may be released by a thread other than the one that took it.
    g_SpeakerVolumeSemaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    g_MicVolumeSemaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
}

// The handles are set to null after closing, so that a stale value is not used once the system has
// given it to another object. Clearing the list drops the pointers only; the managers themselves
// are not destroyed here.
CProgramMgr::~CProgramMgr() {
    for (HANDLE* h : {&g_SpeakerVolumeSemaphore, &g_MicVolumeSemaphore}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    m_MgrList.clear();
    m_MgrList.shrink_to_fit();
}

// Returns 0 when every manager succeeded, otherwise the failing manager's index plus one. If the
// manager at index 2 returns 5, the log shows its name with 5 and the caller gets 3. Managers
// after it are not called, and those before it are not undone. The format must take the name first
// and the number second.
template <class Call>
int CProgramMgr::FanOut(const char16_t* errorFormat, Call&& call) {
    for (std::size_t i = 0; i < m_MgrList.size(); ++i) {
        if (int r = call(m_MgrList[i])) {
            Log_Line(errorFormat, Get_MgrKindName(int(i)), r);
            return int(i) + 1;
        }
    }
    return 0;
}

// Reports the global, not m_UIType, which is what Set_MainForm changes.
void CProgramMgr::Get_MainForm_UI_Type(int& uiType) { uiType = g_MainForm_UI_Type; }

void CProgramMgr::Get_AppFileName(std::u16string& fileName) {
    fileName = g_IsIDE ? std::u16string(IDE_APP_FILE_NAME) : Application->ExeName();
}

// The sign of the result tells the stages apart: -1 for a missing file, already shown to the user,
// -2 for a file that did not load, and a positive number for the manager that refused its
// settings. Show_ConfigError and Config_ErrorText depend on this.
int CProgramMgr::Get_Config_Setting_FromINI(bool isFullPath, const std::u16string& fileName) {
    std::u16string path;
    if (isFullPath) {
        path = fileName;
    } else {
        std::u16string appFile;
        Get_AppFileName(appFile);
        // The cut keeps the backslash: C:\App\main.exe with a.ini gives C:\App\a.ini. A name
        // without a backslash leaves the path empty, so the file name is used as it stands,
        // relative to the current directory.
        const std::size_t cut = appFile.rfind(u'\\');
        if (cut != std::u16string::npos) path = appFile.substr(0, cut + 1);
        path.append(fileName);
    }
    if (!FileExists(path)) {
        const std::u16string text = win::Format(u"INI File ERROR! (%s)", path.c_str());
        MessageBoxW(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
        return -1;
    }
    if (int r = m_AppIniMgr->Load_File(path)) {
        Log_Line(u"***** m_AppIniMgr.Open ERROR! (ret = %d) *****\n", r);
        return -2;
    }
    return Read_Config_Setting();
}

// Works on what m_AppIniMgr already holds and loads nothing itself. Its failures are positive, so
// they cannot be mistaken for the -1 and -2 of the load.
int CProgramMgr::Read_Config_Setting() {
    // The cache remembers what the savers wrote to the document held before;
    // the store now holds another one, whose values it must not stand for.
    __Reset_SettingCache();
    return FanOut(u"***** CProgramMgr::Get_Config_Setting_FromINI ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Get_Config_Setting_FromINI(); });
}

void CProgramMgr::Show_ConfigError(int ret) {
    // A missing file has had its box from the load.
    if (ret == 0 || ret == -1) return;
    const std::u16string text = Config_ErrorText(ret, m_AppIniMgr->Get_FileName());
    Log_Line(u"***** %s *****\n", text.c_str());
    MessageBoxW(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
}

std::u16string CProgramMgr::Config_ErrorText(int ret, const std::u16string& path) const {
    // Only a positive result comes from a manager's read. After -2 no manager has read anything,
    // so a recorded place would be left from an earlier read.
    const REGINI_MGR::_READ_PLACE* place = ret > 0 ? &REGINI_MGR::Last_ReadPlace() : nullptr;
    // A place read in another file says nothing of this one.
    if (place && place->File != path) place = nullptr;
    // A file that is there but cannot be taken is told as a missing one is,
    // with the place a manager refused, so that a user knows what to restore.
    if (!place || place->Section.empty()) return win::Format(u"INI File ERROR! (%s)", path.c_str());
    if (place->Key.empty()) return win::Format(u"INI File ERROR! (%s, [%s])", path.c_str(), place->Section.c_str());
    // For a key Volume in section Audio of a.ini the text ends in (a.ini, [Audio] Volume).
    return win::Format(u"INI File ERROR! (%s, [%s] %s)", path.c_str(), place->Section.c_str(), place->Key.c_str());
}

// The form and type are stored before the managers are asked, and stay stored if one of them
// fails. The form may be null; the methods here that use it test for that.
int CProgramMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return FanOut(u"***** CProgramMgr::Set_MainForm ERROR! (%s, ret = %d) *****\n",
                  [&](CBasicMgr* m) { return m->Set_MainForm(form, uiType); });
}

int CProgramMgr::Set_ComponentName() {
    return FanOut(u"***** CProgramMgr::Set_ComponentName ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Set_ComponentName(); });
}

// Both titles are set before the managers run, so they are in place even when one of them fails.
int CProgramMgr::After_Get_Config_Setting_FromINI() {
    if (m_MainForm) m_MainForm->Caption = m_ApplicationFolderPath->AppTitle;
    Application->Title = m_ApplicationFolderPath->AppTitle;
    return FanOut(u"***** After_Get_Config_Setting_FromINI ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->After_Get_Config_Setting_FromINI(); });
}

int CProgramMgr::Set_ControlList() {
    return FanOut(u"***** Set_ControlList ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Set_ControlList(); });
}

// The result names the failed step: 1 device ID subkey, 2 system information, 3 callbacks, 4 a
// manager, 5 the device search, 6 more than one device. A single device is only recorded here; it
// is not active until Init_Device has run.
int CProgramMgr::After_Get_SkinAndLanguage_FromINI() {
    // The tray icon comes before anything that calls __Assign_Icon, which does nothing without
    // one. Its result is not used, because the program can run without a tray. The reset must come
    // before the search below, or it would wipe the VID and PID recorded there.
    __Create_TrayIcon();
    __Reset_DeviceState();
    if (!g_IsMinimizeApp) {
        if (m_MainForm) __Force_ForegroundWindow(m_MainForm->Handle());
        __Set_MinimizeBox();
    } else {
        Log_Line(u"@@@@@ Set TrayIcon minimize @@@@@\n");
        ShowWindow(Application->Handle(), SW_HIDE);
        // Queued messages are handled at this point, so other handlers can run in the middle of
        // this method, before the callbacks are set.
        Application->ProcessMessages();
    }
    if (int r = __ChangeDeviceIdSubKey()) {
        Log_Line(u"***** __ChangeDeviceIdSubKey ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    if (int r = __Get_SystemInformation()) {
        Log_Line(u"***** __Get_SystemInformation ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    if (int r = Set_Callback()) {
        Log_Line(u"***** Set_Callback ERROR! (ret = %d) *****\n", r);
        return 3;
    }
    // Written out instead of using FanOut, whose index plus one would be confused with the step
    // numbers 1 to 3 above.
    for (std::size_t i = 0; i < m_MgrList.size(); ++i) {
        if (int r = m_MgrList[i]->After_Get_SkinAndLanguage_FromINI()) {
            Log_Line(u"***** CProgramMgr::After_Get_SkinAndLanguage_FromINI ERROR! (%s, ret = %d) *****\n",
                     Get_MgrKindName(int(i)), r);
            return 4;
        }
    }
    _PRESENT_DEVICE_LIST list;
    std::memset(&list, 0, sizeof list);
    if (int r = m_UsbQ4xxMgr->SearchPresentDevice(&list)) {
        Log_Line(u"***** m_UsbQ4xxMgr.SearchPresentDevice ERROR! (ret = %d) *****\n", r);
        return 5;
    }
    // The VID, PID, chip ID and manager flags have room for one device only, so two or more at the
    // start count as an error.
    if (list.DeviceCount >= 2) {
        Log_Line(u"***** More devices ERROR! (Device Number = %d) *****\n", int(list.DeviceCount));
        return 6;
    }
    if (list.DeviceCount == 0) {
        m_IsDeviceActive = false;
        __Assign_Icon(false);
        Log_Line(u"@@@@@ Device number == 0 @@@@@\n");
        return 0;
    }
    Log_Line(u"@@@@@ Device number == 1 @@@@@\n");
    // m_IsDeviceActive stays false: these two values only give Init_Device something to work on.
    m_VID = list.VID[0];
    m_PID = list.PID[0];
    return 0;
}

int CProgramMgr::Set_ComponentVisible_UI() {
    return FanOut(u"***** CProgramMgr::Set_ComponentVisible_UI ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Set_ComponentVisible_UI(); });
}

int CProgramMgr::Set_ComponentTransparent_UI() {
    return FanOut(u"***** CProgramMgr::Set_ComponentTransparent_UI ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Set_ComponentTransparent_UI(); });
}

int CProgramMgr::Select_Skin_UI() {
    // The pass must be a named object so that it lasts until the method returns and covers all the
    // managers' skin work; an unnamed temporary would end at once.
    SKIN_MGR::CPictureCache::Pass pictures(SKIN_MGR::PictureCache());
    if (int r = FanOut(u"***** CProgramMgr::Select_Skin_UI ERROR! (%s, ret = %d) *****\n",
                       [](CBasicMgr* m) { return m->Select_Skin_UI(); }))
        return r;
    // Done after the managers have taken the skin, so the window gets the size of the picture
    // present then. A component that is absent or not a TImage leaves the size as it was.
    if (m_MainForm) {
        // A skin without the background picture would leave a 0 x 0 window.
        auto* background = dynamic_cast<TImage*>(m_MainForm->FindComponent(u"Image_App_Background"));
        if (background && background->Picture->Width() > 0 && background->Picture->Height() > 0) {
            m_MainForm->ClientWidth = background->Picture->Width();
            m_MainForm->ClientHeight = background->Picture->Height();
        }
    }
    return 0;
}

int CProgramMgr::Select_Language_UI() {
    return FanOut(u"***** CProgramMgr::Select_Language_UI ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Select_Language_UI(); });
}

int CProgramMgr::Init_UI() {
    return FanOut(u"***** CProgramMgr::Init_UI ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Init_UI(); });
}

int CProgramMgr::Init_LoadType() {
    // A manager that is off would read a channel that is not there.
    return FanOut(u"***** CProgramMgr::Init_LoadType ERROR! (%s, ret = %d) *****\n",
                  [this](CBasicMgr* m) { return Is_MgrOff(m) ? 0 : m->Init_LoadType(); });
}

// Unlike Init_LoadType, this also reaches the managers that are off.
int CProgramMgr::Device_Remove() {
    return FanOut(u"***** CProgramMgr::Device_Remove ERROR! (%s, ret = %d) *****\n",
                  [](CBasicMgr* m) { return m->Device_Remove(); });
}

// Brings the managers in line with newly read settings while the device stays. wasShown must come
// from Shown_Managers before those settings were read, because it is compared with what Is_Shown
// says now.
int CProgramMgr::Reload_Init_Device(const std::vector<bool>& wasShown) {
    // The new settings may need other channels.
    const auto wasOff = std::to_array(m_IsMgrOff);
    if (m_VID != 0 && m_PID != 0) __Check_Channels(true);
    if (Init_LoadType()) return 1;
    for (std::size_t i = 0; i < m_MgrList.size(); ++i) {
        if (m_IsMgrOff[i]) continue;
        // One that was off, or hidden before the Load, has not been given the
        // device yet.
        const bool comesOn = i < wasOff.size() && wasOff[i];
        const bool fresh = i < wasShown.size() && !wasShown[i] && m_MgrList[i]->Is_Shown();
        // The first argument is true for a manager that has not had this device yet. If manager 2
        // was off and its channel is now present, wasOff[2] is true and m_IsMgrOff[2] false, so it
        // gets true; one that was on and shown throughout gets false.
        if (m_MgrList[i]->Init_Device(comesOn || fresh, m_VID, m_PID, m_ChipId, &m_ReportFormat)) {
            Log_Line(u"***** CProgramMgr::Init_Device (%s) ERROR! *****\n", Get_MgrKindName(int(i)));
            return int(i) + 1;
        }
        if (comesOn) m_IsMgrInit[i] = true;
    }
    // The new settings can change which channels are needed, so whether the timer should run is
    // decided again.
    __Watch_Channels();
    return 0;
}

// A snapshot in list order, to be taken before a settings change and handed to Show_Managers and
// Reload_Init_Device afterwards.
std::vector<bool> CProgramMgr::Shown_Managers() const {
    std::vector<bool> shown;
    for (const CBasicMgr* m : m_MgrList) shown.push_back(m->Is_Shown());
    return shown;
}

// Updates only the managers whose visibility differs from the snapshot. One now hidden needs just
// the visibility step; one now shown also goes through transparency, skin, language and initial
// values.
int CProgramMgr::Show_Managers(const std::vector<bool>& wasShown) {
    SKIN_MGR::CPictureCache::Pass pictures(SKIN_MGR::PictureCache());
    for (std::size_t i = 0; i < m_MgrList.size() && i < wasShown.size(); ++i) {
        CBasicMgr* m = m_MgrList[i];
        if (m->Is_Shown() == wasShown[i]) continue;
        int r = m->Set_ComponentVisible_UI();
        if (m->Is_Shown()) {
            // r keeps the first failure and the later steps are skipped, so the log shows the code
            // of the step that really failed.
            if (!r) r = m->Set_ComponentTransparent_UI();
            if (!r) r = m->Select_Skin_UI();
            if (!r) r = m->Select_Language_UI();
            if (!r) r = m->Init_UI();
        }
        if (r) {
            Log_Line(u"***** CProgramMgr::Show_Managers ERROR! (%s, ret = %d) *****\n", Get_MgrKindName(int(i)), r);
            return int(i) + 1;
        }
    }
    return 0;
}

void CProgramMgr::On_FormClose(TObject* Sender, TCloseAction& Action) {
    // A loop of its own, so that every manager has been told to stop its device work before the
    // first one handles the close.
    for (CBasicMgr* m : m_MgrList) m->Stop_DeviceWork();
    // One that is off for a missing channel has nothing there to switch off.
    for (CBasicMgr* m : m_MgrList)
        if (!Is_MgrOff(m)) m->On_FormClose(Sender, Action);
    // Stopped last, so pipe messages can still arrive while the managers are closing.
    m_NamedPipeServerMgr->Stop_Server();
}

// Can be called again after a failure and goes on from where it stopped, because the accepted chip
// and each finished manager are remembered. Returns 0 also when no device is recorded, 1 for the
// chip, 2 for the load types, and index plus 3 for a manager. If managers 0 and 1 succeed and 2
// fails, the result is 5 and the next call skips 0 and 1.
int CProgramMgr::Init_Device(bool isNew) {
    if (m_VID == 0 || m_PID == 0) return 0;
    if (!m_IsChipAccepted) m_IsChipAccepted = __Get_ChipId() == 0;
    if (!m_IsChipAccepted) {
        Log_Line(u"***** CProgramMgr::__Get_ChipId ERROR! *****\n");
        return 1;
    }
    // With false, managers already initialised are left as they are, so a retry does not turn
    // finished ones off.
    __Check_Channels(false);
    if (Init_LoadType()) return 2;
    // The flag is turned to "1" both in memory and in the setup file, so the pause happens once
    // per setup file and not at each arrival. The calling thread is blocked for the 1.5 seconds.
    if (m_ApplicationFolderPath->FirstTimeInsertDevice == u"0") {
        m_ApplicationFolderPath->FirstTimeInsertDevice = u"1";
        WriteIniValue(m_ApplicationFolderPath->SetupLayoutFullPath, u"Application", u"FirstTimeInsertDevice", u"1");
        Sleep(1500);
    }
    for (std::size_t i = 0; i < m_MgrList.size(); ++i) {
        if (m_IsMgrInit[i] || m_IsMgrOff[i]) continue;
        if (m_MgrList[i]->Init_Device(isNew, m_VID, m_PID, m_ChipId, &m_ReportFormat) != 0) {
            Log_Line(u"***** CProgramMgr::Init_Device (%s) ERROR! *****\n", Get_MgrKindName(int(i)));
            return int(i) + 3;
        }
        // Set straight after this manager's own success, not after the loop, since a retry relies
        // on it when a later manager fails.
        m_IsMgrInit[i] = true;
    }
    // Must be set before __Watch_Channels, which starts the timer only for an active device.
    m_IsDeviceActive = true;
    __Assign_Icon(true);
    Log_Line(u"##### Device ready (VID_%.4X&PID_%.4X) #####\n", unsigned(m_VID), unsigned(m_PID));
    __Watch_Channels();
    if (m_UIType == 1) {
        m_AppMainMgr->Set_DeviceStatus_UI(true);
    } else if (m_UIType == 2) {
        // Page 1 is the counterpart of page 0, which is shown while there is no device.
        Show_NotebookPage(1);
        if (m_AppMainMgr->Get_GroupType() == 0) m_AppMainMgr->Select_Group(-2, -1);
        else m_AppMainMgr->Select_Group(-1, m_AppMainMgr->Get_SelectGroup());
    }
    return 0;
}

// Takes and returns a set of channel bits; the result is always part of what was asked, and 0
// means nothing is missing. Asked for filter and microphone with only the microphone absent, it
// returns just CHANNEL_MIC. Channels not asked for are not queried.
unsigned CProgramMgr::__Find_MissingChannels(unsigned channels) {
    unsigned missing = 0;
    if ((channels & BASIC_MGR::CHANNEL_FILTER) && !m_UsbQ4xxMgr->Audio_Is_Present(m_VID, m_PID))
        missing |= BASIC_MGR::CHANNEL_FILTER;
    if ((channels & BASIC_MGR::CHANNEL_MIC) && !m_UsbQ4xxMgr->Mic_Is_Present(m_VID, m_PID))
        missing |= BASIC_MGR::CHANNEL_MIC;
    if ((channels & BASIC_MGR::CHANNEL_SPEAKER) && !m_UsbQ4xxMgr->Speaker_Is_Present(m_VID, m_PID))
        missing |= BASIC_MGR::CHANNEL_SPEAKER;
    return missing;
}

// Sets the off flag of the managers looked at. With all true that is the whole list; with false it
// is only those not yet initialised, and m_MissingChannels then covers only the channels these
// need.
void CProgramMgr::__Check_Channels(bool all) {
    unsigned wanted = 0;
    // The needs are joined first, so each channel is queried once however many managers share it.
    for (std::size_t i = 0; i < m_MgrList.size(); ++i)
        if (all || !m_IsMgrInit[i]) wanted |= m_MgrList[i]->Needed_Channels();
    m_MissingChannels = __Find_MissingChannels(wanted);
    for (std::size_t i = 0; i < m_MgrList.size(); ++i) {
        if (!all && m_IsMgrInit[i]) continue;
        // One absent channel is enough to turn a manager off: needing filter and microphone with
        // the microphone missing leaves the microphone bit. A manager that needs no channel always
        // gets 0 here and stays on.
        const unsigned lacking = m_MgrList[i]->Needed_Channels() & m_MissingChannels;
        if (lacking) __Turn_MgrOff(i, lacking);
        else m_IsMgrOff[i] = false;
    }
}

void CProgramMgr::__Turn_MgrOff(std::size_t i, unsigned lacking) {
    // Logged only on the change from on to off, so repeated checks of a missing channel do not
    // repeat the line.
    if (!m_IsMgrOff[i])
        Log_Line(u"***** CProgramMgr::Init_Device (%s) OFF! (no %s) *****\n", Get_MgrKindName(int(i)),
                 Get_ChannelName(lacking));
    m_IsMgrOff[i] = true;
    // What it sent before stays on the device; it is sent again when it comes on.
    m_IsMgrInit[i] = false;
    // The panel shows no state of an earlier device or channel.
    m_MgrList[i]->Show_ChannelOff();
}

void CProgramMgr::__Watch_Channels() {
    if (!DataModule_App) return;
    // A channel can come, and go, while the device stays: the watch runs
    // while any manager in use goes through one.
    unsigned wanted = 0;
    for (const CBasicMgr* m : m_MgrList) wanted |= m->Needed_Channels();
    TTimer* timer = DataModule_App->Timer_Channel;
    const bool watch = wanted != 0 && m_IsDeviceActive;
    // The interval is set only when the timer is about to start, so calls made while it runs leave
    // its current period alone.
    if (watch && !timer->Enabled) timer->Interval = INIT_TIMER_INTERVAL;
    timer->Enabled = watch;
}

// Each tick is a single shot: the timer is stopped on entry, so no new tick falls into a slow
// pass, and __Watch_Channels at the end starts it again if still needed. During start-up the early
// return leaves it running for a later tick, while without a device it stays off.
void CProgramMgr::On_Timer_Channel() {
    if (m_IsStartingUp) return;
    DataModule_App->Timer_Channel->Enabled = false;
    if (!m_IsDeviceActive || m_VID == 0 || m_PID == 0) return;
    unsigned wanted = 0;
    for (const CBasicMgr* m : m_MgrList) wanted |= m->Needed_Channels();
    // The old set is kept because a manager comes on only when its channels have just become
    // complete. If it needs microphone and speaker, the microphone was missing before and nothing
    // is now, it is tried. If that fails, the next tick finds the microphone absent from the old
    // set and passes over it until a channel goes and returns.
    const unsigned before = m_MissingChannels;
    m_MissingChannels = __Find_MissingChannels(wanted);
    for (std::size_t i = 0; i < m_MgrList.size(); ++i) {
        const unsigned needed = m_MgrList[i]->Needed_Channels();
        // A channel gone while the device stays: its features go off as at
        // a start without it.
        if (!m_IsMgrOff[i]) {
            if (const unsigned lost = needed & m_MissingChannels) __Turn_MgrOff(i, lost);
            // A manager that is on needs nothing more, whether or not it was just turned off.
            continue;
        }
        // Tried once each time its channels come: one that fails then does
        // not fill the log every tick.
        if ((needed & m_MissingChannels) || !(needed & before)) continue;
        CBasicMgr* mgr = m_MgrList[i];
        // The load type is read before the device is initialised, the same order as in
        // Init_Device. On failure the off flag stays set, so Is_MgrOff still keeps the manager out
        // of the close and load-type calls.
        if (mgr->Init_LoadType() != 0 || mgr->Init_Device(true, m_VID, m_PID, m_ChipId, &m_ReportFormat) != 0) {
            Log_Line(u"***** CProgramMgr::Init_Device (%s) ERROR! *****\n", Get_MgrKindName(int(i)));
            continue;
        }
        m_IsMgrOff[i] = false;
        m_IsMgrInit[i] = true;
        Log_Line(u"##### CProgramMgr::Init_Device (%s) ON! (%s) #####\n", Get_MgrKindName(int(i)),
                 Get_ChannelName(needed & before));
    }
    __Watch_Channels();
}

// The flags are held by position, so the manager is first looked up by its pointer. One that is
// not in the list, or lies beyond the flags, counts as on.
bool CProgramMgr::Is_MgrOff(const CBasicMgr* mgr) const {
    for (std::size_t i = 0; i < m_MgrList.size() && i < std::size(m_IsMgrOff); ++i)
        if (m_MgrList[i] == mgr) return m_IsMgrOff[i];
    return false;
}

// Stores the chip ID and report format that Init_Device then passes to the managers. Returns 1
// when they cannot be read and 2 when the chip is not in ACCEPTED_CHIP_IDS.
int CProgramMgr::__Get_ChipId() {
    if (m_UsbQ4xxMgr->GetChipInformation(m_VID, m_PID, &m_ChipId, &m_ReportFormat) != 0) {
        Log_Line(u"***** GetChipInformation ERROR! *****\n");
        return 1;
    }
    return std::find(std::begin(ACCEPTED_CHIP_IDS), std::end(ACCEPTED_CHIP_IDS), m_ChipId) !=
                   std::end(ACCEPTED_CHIP_IDS)
               ? 0
               : 2;
}

void CProgramMgr::__Reset_SettingCache() { Reset_SettingCache(m_SettingCache); }

// Forgets the device without telling the managers; after a removal the caller does that through
// Device_Remove. It also clears m_IsInitDone, so the close button is ignored until
// Set_InitDone(true).
int CProgramMgr::__Reset_DeviceState() {
    m_VID = m_PID = 0;
    m_IsChipAccepted = false;
    m_IsInitDone = false;
    std::fill(std::begin(m_IsMgrInit), std::end(m_IsMgrInit), false);
    std::fill(std::begin(m_IsMgrOff), std::end(m_IsMgrOff), false);
    m_MissingChannels = 0;
    m_IsDeviceActive = false;
    if (DataModule_App) {
        // A pending retry must not run for a device that has just been forgotten.
        DataModule_App->Timer_Init->Enabled = false;
        DataModule_App->Timer_Channel->Enabled = false;
        DataModule_App->Timer_Speaker_Volume->Enabled = false;
        DataModule_App->Timer_MIC_Volume->Enabled = false;
    }
    if (m_UIType == 2) Show_NotebookPage(0);
    __Reset_SettingCache();
    return 0;
}

// A form without a TNotebook of this name is left alone: the cast of a null or differently typed
// component gives null.
void CProgramMgr::Show_NotebookPage(int page) {
    if (!m_MainForm) return;
    if (auto* notebook = dynamic_cast<TNotebook*>(m_MainForm->FindComponent(u"Notebook_App")))
        notebook->PageIndex = page;
}

// Retries a device whose first initialisation failed. The timer is off while the attempt runs and
// is started again at the end only if another try is allowed.
void CProgramMgr::On_Timer_Init() {
    if (m_IsStartingUp) return;
    TTimer* timer = DataModule_App->Timer_Init;
    timer->Enabled = false;
    // Set before the attempt, so the close button works even while the device keeps failing.
    Set_InitDone(true);
    if (Init_Device(true) == 0) {
        timer->Enabled = false;
        Log_Line(u"@@@@@ Init_Device Sussess! @@@@@");
        return;
    }
    ++IsInitTimes;
    Log_Line(u"@@@@@ IsInitTimes = %d @@@@@\n", IsInitTimes);
    // Counting from 1 with a limit of 3, the first failed retry makes 2 and the second 3, and both
    // go on; the third makes 4 and gives up. Text that is not a number reads as 0, so the first
    // failed retry is then the last.
    if (_wtoi(m_ApplicationFolderPath->InitTimerTimes.c_str()) < IsInitTimes) {
        Log_Line(u"***** init device ERROR! *****\n");
        // With the VID and PID at zero, the next arrival counts as a new device, and __Take_Device
        // then clears what the managers had completed for this one.
        m_VID = m_PID = 0;
        m_IsDeviceActive = false;
        __Assign_Icon(false);
        if (m_UIType == 1) m_AppMainMgr->Set_DeviceStatus_UI(false);
        else Show_NotebookPage(0);
        timer->Enabled = false;
        return;
    }
    timer->Enabled = true;
}

int CProgramMgr::__ChangeDeviceIdSubKey() {
    if (int r = m_UsbQ4xxMgr->SetDeviceIdSubKey(AUDIO_DEVICEID_GROUP, AUDIO_DEVICEID_SUBKEY)) {
        Log_Line(u"***** SetDeviceIdSubKey ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    if (int r = m_UsbQ4xxMgr->SetSearchDeviceIdMgr(AUDIO_DEVICEID_GROUP)) {
        Log_Line(u"***** SetSearchDeviceIdMgr ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    return 0;
}

int CProgramMgr::__Get_SystemInformation() { return 0; }

// The pipe name and callback are in place before the server starts, so the first client already
// finds a handler. Returns 1 only when the device callback cannot be set.
int CProgramMgr::Set_Callback() {
    if (int r = m_UsbQ4xxMgr->SetOnDeviceChangeCallback(&__On_Program_DeviceChange)) {
        const std::u16string text = win::Format(u"***** SetOnDeviceChangeCallback ERROR! (ret = %d) *****\n", r);
        MessageBoxW(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
        return 1;
    }
    // Programs that register the same name get the same number, which lets another process ask
    // this one to come back. The result is 0 on failure, and __Check_RestoreMessage takes 0 as
    // having no such message.
    m_RestoreMessageId = RegisterWindowMessageW(RESTORE_MESSAGE_NAME);
    // The close command goes to the window's handle from the pipe's thread:
    // it must exist before the pipe is served.
    if (m_MainForm) m_MainWindow = m_MainForm->Handle();
    m_NamedPipeServerMgr->Set_PipeName(NAMEDPIPE_MGR::IPC_PIPE_NAME);
    m_NamedPipeServerMgr->Set_MessageCallback(&__On_Program_NamedPipeMessage);
    m_NamedPipeServerMgr->Start_Server();
    return 0;
}

// The test for 0 matters: WM_NULL has the number 0 and would otherwise match after a failed
// registration.
void CProgramMgr::__Check_RestoreMessage(CProgramMgr* programMgr, const TMessage& message) {
    if (!programMgr || programMgr->m_RestoreMessageId == 0 || message.Msg != programMgr->m_RestoreMessageId) return;
    Log_Line(u"\n@@@@@ Application Restore Message @@@@@\n");
    Log_Line(u"##### Restore the APP #####\n");
    if (programMgr->m_MyTrayIcon) {
        programMgr->__Restore_FromTray();
        return;
    }
    // Without a notification area nothing else could bring a hidden window
    // back: restore it as the tray icon would.
    Application->Restore();
    ShowWindow(Application->Handle(), SW_RESTORE);
    SetForegroundWindow(Application->Handle());
    programMgr->__On_Program_MyTrayIconRestore(nullptr);
}

void CProgramMgr::Set_InitDone(bool done) { m_IsInitDone = done; }

// From here on device changes are queued, and both timer handlers return without doing anything.
void CProgramMgr::Begin_StartUp() { m_IsStartingUp = true; }

void CProgramMgr::End_StartUp(bool replay) {
    // Cleared before the replay, or the replayed changes would be put back into the queue.
    m_IsStartingUp = false;
    std::vector<_HELD_DEVICE_CHANGE> held;
    // The swap empties the queue in every case, so without replay the held changes are dropped.
    held.swap(m_HeldDeviceChanges);
    if (!replay) return;
    // Through the facade again, which finds the device as it is now.
    for (const _HELD_DEVICE_CHANGE& change : held)
        USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(change.VID, change.PID, nullptr, change.Message, change.Event, 0);
}

bool CProgramMgr::Is_DeviceActive() { return m_IsDeviceActive; }

// Hides the window, then ends the program if ButtonCloseApp is "1" or minimises to the tray
// otherwise. Ignored until m_IsInitDone is set.
void CProgramMgr::On_Image_App_Close_ButtonClick(TObject*) {
    Log_Line(u"==> On_Image_App_Close_ButtonClick\n");
    if (!m_IsInitDone || !m_MainForm) return;
    m_MainForm->Hide();
    if (m_ApplicationFolderPath->ButtonCloseApp == u"1") m_MainForm->Close();
    else if (m_MyTrayIcon) m_MyTrayIcon->Minimize();
}

// Closes whatever ButtonCloseApp says, and also before m_IsInitDone is set.
void CProgramMgr::On_MenuItem_CloseClick() {
    if (!m_MainForm) return;
    m_MainForm->Hide();
    m_MainForm->Close();
}

// The setting only switches the shortcut on: empty or "0" disables it, and other text enables the
// fixed combination Ctrl+Shift+Alt+S, 0x53 being the key code of S.
void CProgramMgr::On_FormKeyUp(TObject*, WORD& Key, TShiftState Shift) {
    const std::u16string& hotKey = m_ApplicationFolderPath->ComponentDialogHotKey;
    if (hotKey.empty() || hotKey == u"0") return;
    if (!Shift.Contains(ssShift) || !Shift.Contains(ssAlt) || !Shift.Contains(ssCtrl) || Key != 0x53) return;
    // A form already set in m_AdjustForm is preferred; Need_Form is asked only without one.
    TForm* tool = m_AdjustForm ? m_AdjustForm : SHARED_FORMS::Need_Form(AdjustForm);
    if (!tool) return;
    tool->Show();
    tool->BringToFront();
}

namespace {

// The picture of an icon file, or the program's own icon when the file
// cannot be read: without a picture there is no tray icon, and a window
// closed to the tray could not come back.
std::unique_ptr<TIcon> Load_TrayPicture(const std::u16string& fileName, int& result) {
    // The owning pointer frees the icon if the resource cannot be loaded either; that exception
    // goes on to the handler in __Create_TrayIcon.
    std::unique_ptr<TIcon> icon(new TIcon());
    try {
        icon->LoadFromFile(fileName);
    } catch (const Exception& e) {
        Log_Line(u"***** __Create_TrayIcon ERROR! (%s) *****\n", e.Message().c_str());
        icon->LoadFromResourceName(GetModuleHandleW(nullptr), u"MAINICON");
        // Set on failure and never cleared here, so one variable gathers the outcome of both
        // files.
        result = 1;
    }
    return icon;
}

}  // namespace

// Returns 1 when a picture had to be replaced by the program's own icon, with the tray still
// working, and also when there is no tray at all; m_MyTrayIcon is null in the second case.
int CProgramMgr::__Create_TrayIcon() {
    const _APPLICATION_FOLDER_PATH& layout = *m_ApplicationFolderPath;
    int result = 0;
    try {
        // Both names are needed: with just one, this block is skipped and the image list is left
        // as it was.
        if (!layout.DeviceUnactiveIconFileName.empty() && !layout.DeviceActiveIconFileName.empty()) {
            std::u16string folder = layout.SourceFolderFullPath;
            if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
            m_UnactiveIconFileName = folder + layout.DeviceUnactiveIconFileName;
            std::unique_ptr<TIcon> unactive = Load_TrayPicture(m_UnactiveIconFileName, result);
            m_ActiveIconFileName = folder + layout.DeviceActiveIconFileName;
            // Both new pictures are loaded before either old one is deleted, so an exception while
            // loading leaves the earlier pair usable.
            std::unique_ptr<TIcon> active = Load_TrayPicture(m_ActiveIconFileName, result);
            // A second creation replaces the pictures; the image list and
            // the icons keep copies of them.
            delete m_UnactiveIcon;
            m_UnactiveIcon = unactive.release();
            delete m_ActiveIcon;
            m_ActiveIcon = active.release();
            DataModule_App->ImageList_App->Clear();
            // The order is fixed: __Assign_Icon uses index 0 for the unactive picture and 1 for
            // the active one. The list is cleared first so that a second creation gives the same
            // indexes.
            DataModule_App->ImageList_App->AddIcon(m_UnactiveIcon);
            DataModule_App->ImageList_App->AddIcon(m_ActiveIcon);
            Application->Icon->Assign(m_ActiveIcon);
            if (m_MainForm) m_MainForm->Icon->Assign(m_ActiveIcon);
            Log_Line(u"@@@@@ Active ICON = %s\n", m_ActiveIconFileName.c_str());
            Log_Line(u"@@@@@ Unactive ICON = %s\n", m_UnactiveIconFileName.c_str());
        }
        m_MyTrayIcon = new TMyTrayIcon(Application);
        m_MyTrayIcon->PopupMenu = DataModule_App->PopupMenu_App;
        m_MyTrayIcon->PopupMenuOn = layout.TrayIconRestoreType == u"0" ? imLeftClickUp : imRightClickUp;
        m_MyTrayIcon->Icons = DataModule_App->ImageList_App;
        m_MyTrayIcon->SetIconIndex(0);
        m_MyTrayIcon->SetVisible(true);
    } catch (const Exception& e) {
        // No notification area, or not even the program's own icon: the
        // application runs without a tray.
        Log_Line(u"***** __Create_TrayIcon ERROR! (%s) *****\n", e.Message().c_str());
        delete m_MyTrayIcon;
        m_MyTrayIcon = nullptr;
        return 1;
    }
    m_MyTrayIcon->OnMinimize = nullptr;
    m_MyTrayIcon->OnRestore = [this](TObject* sender) { __On_Program_MyTrayIconRestore(sender); };
    m_MyTrayIcon->SetHint(layout.TrayIconHint);
    // Paired with PopupMenuOn so that a single left click has one meaning: "0" opens the menu with
    // it and has no restoring click, while "1" restores with it and keeps the menu on the right.
    // "2" restores on a left double click.
    m_MyTrayIcon->RestoreOn = layout.TrayIconRestoreType == u"1"   ? imLeftClickUp
                              : layout.TrayIconRestoreType == u"2" ? imLeftDoubleClick
                                                                   : imNone;
    // Entries beyond the room for language items are left out of the menu.
    const SECTION_PAIR_LIST languages = layout.MultiLanguageFolderMap;
    for (std::size_t i = 0; i < languages.size() && i < std::size_t(LANGUAGE_MENU_ITEM_COUNT); ++i) {
        auto* item = new TMenuItem(Application);
        m_LanguageMenuItems[i] = item;
        // The item's place in the menu equals its index in MultiLanguageFolderMap, which the click
        // handler uses to find the language. Other items must not be put in front of these.
        DataModule_App->MenuItem_Language->Insert(int(i), item);
        item->Caption = languages[i].second;
        item->OnClick = [this](TObject* sender) { __On_Program_MenuItemLanguageClick(sender); };
    }
    return result;
}

void CProgramMgr::__On_Program_MenuItemLanguageClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    const int i = DataModule_App->MenuItem_Language->IndexOf(item);
    const SECTION_PAIR_LIST& languages = m_ApplicationFolderPath->MultiLanguageFolderMap;
    // IndexOf gives -1 for an item not in the menu, and the list may be shorter than when the menu
    // was built.
    if (i < 0 || std::size_t(i) >= languages.size()) return;
    // A copy, because it is still needed for saving after the managers have switched language.
    const std::u16string key = languages[std::size_t(i)].first;
    if (key == *m_LanguageName) return;
    *m_LanguageName = key;
    Select_Language_UI();
    SaveAppLanuageToIniFile(m_ApplicationFolderPath->SetupLayoutFullPath, u"Language", u"", key);
}

// Without a tray icon the window and application icons are left alone too. Without loaded pictures
// only the tray's index changes.
void CProgramMgr::__Assign_Icon(bool active) {
    if (!m_MyTrayIcon) return;
    m_MyTrayIcon->SetIconIndex(active ? 1 : 0);
    TIcon* icon = active ? m_ActiveIcon : m_UnactiveIcon;
    if (!icon) return;
    Log_Line(active ? u"@@@@@ Assign Active ICON @@@@@\n" : u"@@@@@ Assign Unactive ICON @@@@@\n");
    if (m_MainForm) m_MainForm->Icon->Assign(icon);
    Application->Icon->Assign(icon);
}

// Run by the tray icon, and directly by __Check_RestoreMessage when there is none. The window is
// made visible before it is brought to the front.
void CProgramMgr::__On_Program_MyTrayIconRestore(TObject*) {
    Log_Line(u"@@@@@ ==> __On_Program_MyTrayIconRestore @@@@@\n");
    __Assign_Icon(m_IsDeviceActive);
    if (m_MainForm) m_MainForm->Visible = true;
    Application->ShowMainForm = true;
    Application->MainFormOnTaskBar = true;
    if (m_MainForm) __Force_ForegroundWindow(m_MainForm->Handle());
    __Set_MinimizeBox();
    // The region is cut on the first restore at most; the flag is set even when RegionCut is not
    // "1".
    if (!m_IsTrayRestored && m_ApplicationFolderPath->RegionCut == u"1") APP_MAIN_MGR::Run_FormRegionCut();
    m_IsTrayRestored = true;
}

// Windows limits which threads may take the foreground; joining the input of the thread that holds
// it lets this one do so. If that is already this thread, the attach fails and the remaining steps
// still run. The result is always true and does not say whether the window came forward.
bool CProgramMgr::__Force_ForegroundWindow(HWND window) {
    const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD self = GetCurrentThreadId();
    AttachThreadInput(self, foreground, TRUE);
    ShowWindow(window, SW_SHOWNORMAL);
    // Going topmost and straight back raises the window above the others without keeping it there.
    // The flags make Windows ignore the zero position and size.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
    // Undoes the attach above; left joined, the two threads would go on sharing keyboard and focus
    // state.
    AttachThreadInput(self, foreground, FALSE);
    return true;
}

void CProgramMgr::__Set_MinimizeBox() {
    if (!m_MainForm) return;
    const HWND window = m_MainForm->Handle();
    // The bit is added to the present style, so the other style bits survive and repeated calls
    // change nothing.
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_MINIMIZEBOX);
}

// Needs a tray icon; the caller tests for it.
void CProgramMgr::__Restore_FromTray() { m_MyTrayIcon->Restore(); }

// Returns true only when the device is fully initialised. If the same device arrives again while
// partly brought up, its flags are kept and Init_Device continues from the step that failed.
bool CProgramMgr::__Take_Device(WORD vendorId, WORD productId) {
    // What a device given up on left behind was its own, not the new one's.
    if (m_VID == 0 || m_PID == 0) {
        m_IsChipAccepted = false;
        std::fill(std::begin(m_IsMgrInit), std::end(m_IsMgrInit), false);
        std::fill(std::begin(m_IsMgrOff), std::end(m_IsMgrOff), false);
    }
    // Recorded before Init_Device, which reads them from the members. They stay after a failure,
    // so On_Timer_Init knows what to retry.
    m_VID = vendorId;
    m_PID = productId;
    if (Init_Device(true) != 0) {
        Log_Line(u"***** First init device ERROR! Turn-On second init chance! *****\n");
        DataModule_App->Timer_Init->Interval = INIT_TIMER_INTERVAL;
        DataModule_App->Timer_Init->Enabled = true;
        return false;
    }
    Set_InitDone(true);
    return true;
}

// Takes the first listed device other than the one that went away. If the search fails or finds no
// other, the program stays without a device until the next arrival.
void CProgramMgr::__Take_NextPresentDevice(WORD goneVid, WORD gonePid) {
    _PRESENT_DEVICE_LIST list;
    std::memset(&list, 0, sizeof list);
    if (m_UsbQ4xxMgr->SearchPresentDevice(&list) != 0) return;
    for (int i = 0; i < int(list.DeviceCount); ++i) {
        // The removal may come before the device has left the list.
        if (list.VID[i] == goneVid && list.PID[i] == gonePid) continue;
        Log_Line(u"@@@@@ Next present device (VID_%.4X&PID_%.4X) @@@@@\n", unsigned(list.VID[i]),
                 unsigned(list.PID[i]));
        m_UsbQ4xxMgr->SearchDevice(list.VID[i], list.PID[i]);
        // The result is not needed: after a failure __Take_Device has already started the retry
        // timer.
        __Take_Device(list.VID[i], list.PID[i]);
        return;
    }
}

}  // namespace PROGRAM_MGR

using PROGRAM_MGR::Log_Line;

// Any event other than DBT_DEVICEARRIVAL is handled as a removal. Returns 1 when the change was
// carried through, and 0 when it was held, ignored or the device did not initialise.
int __On_Program_DeviceChange(WORD vendorId, WORD productId, HWND, UINT message, WPARAM event, LPARAM) {
    PROGRAM_MGR::CProgramMgr& program = g_ProgramMgr;
    if (program.Is_StartingUp()) {
        Log_Line(u"@@@@@ Device change held until the start-up ends (VID_%.4X&PID_%.4X) @@@@@\n", unsigned(vendorId),
                 unsigned(productId));
        program.m_HeldDeviceChanges.push_back({vendorId, productId, message, event});
        return 0;
    }
    // A recorded device may still be inactive. Its own second arrival is then let through for an
    // immediate new attempt, while another device's arrival is turned away.
    const bool recorded = program.m_VID != 0 && program.m_PID != 0;
    if (event == DBT_DEVICEARRIVAL) {
        // The chip ID, report shape and manager state belong to the recorded
        // device, also while it is only partly brought up: one device at a time.
        if (recorded && (program.m_IsDeviceActive || vendorId != program.m_VID || productId != program.m_PID)) {
            Log_Line(u"@@@@@ Device arrival ignored, a device is taken (VID_%.4X&PID_%.4X) @@@@@\n",
                     unsigned(vendorId), unsigned(productId));
            return 0;
        }
        return program.__Take_Device(vendorId, productId) ? 1 : 0;
    }
    // Another device of the group going away leaves the current one alone.
    if (recorded && (vendorId != program.m_VID || productId != program.m_PID)) return 0;
    Log_Line(u"##### Device removed (VID_%.4X&PID_%.4X) #####\n", unsigned(vendorId), unsigned(productId));
    // The reset clears m_IsInitDone, so it is set again further down; otherwise the close button
    // would stay dead without a device. Looking for another device comes last, because the reset
    // would wipe what that records.
    program.__Reset_DeviceState();
    program.__Assign_Icon(false);
    program.Device_Remove();
    program.Set_InitDone(true);
    // A removal can come while no such manager is set.
    if (program.m_SurroundMgr) program.m_SurroundMgr->Surround_Set_Motion(false, 0);
    program.__Take_NextPresentDevice(vendorId, productId);
    return 1;
}

// The data must hold at least the four bytes of the command; copying them out makes its alignment
// irrelevant. Other commands are ignored but also return 1. SendMessageW waits until the window
// has handled WM_CLOSE, so the pipe's thread is held that long.
int __On_Program_NamedPipeMessage(void* data) {
    DWORD command = 0;
    std::memcpy(&command, data, sizeof command);
    if (command == NAMEDPIPE_MGR::IPC_CMD_CLOSE_APP) {
        Log_Line(u"\n@@@@@ Application Close Message by NamedPipe @@@@@\n");
        // The main window of the layout in use is the coordinator's. A second
        // record can come while the first one's close frees the window.
        if (HWND window = g_ProgramMgr.m_MainWindow) SendMessageW(window, WM_CLOSE, 0, 0);
    }
    return 1;
}
