// What the install worker and its ten steps work on: the installer window's
// members that they read and write, the window's progress display and the
// handle that receives the result. The installer's main window derives from
// it; the steps take it as their only argument.
#pragma once

#include <string>

#include "platform/win/sync.h"
#include "platform/win/types.h"
#include "shared/device/device_id_mgr.h"
#include "shared/device/named_pipe_client_mgr.h"
#include "shared/install/install_mgr.h"
#include "shared/setup_layout/setup_layout.h"

namespace INSTALLER {

// Posted to the window when the worker ends: WParam 0, or 0xF0000000 + the
// failed step.
inline constexpr UINT WM_INSTALL_DONE = 0x0400 + 33;
inline constexpr DWORD INSTALL_STEP_FAILED = 0xF0000000u;

inline constexpr char16_t kUninstallKeyPath[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex";

class CInstallWindow {
public:
    CInstallWindow();
    virtual ~CInstallWindow();
    CInstallWindow(const CInstallWindow&) = delete;
    CInstallWindow& operator=(const CInstallWindow&) = delete;

    // The window's taskbar progress becomes value and its progress picture the
    // one of holder value / 10; done on the window's thread before it returns.
    virtual void ShowProgress(int value) = 0;
    // Hands the result to the window's thread (WM_INSTALL_DONE).
    virtual void PostInstallDone(DWORD code) = 0;
    // The worker's pauses.
    virtual void Pause(DWORD milliseconds);

    // The uninstall entry from the layout and the installer's version.
    void Set_UninstallInfo();

    _APPLICATION_FOLDER_PATH m_ApplicationFolderPath;
    _REG_UNINSTALL_INFO m_RegUninstallInfo;
    _PRESENT_DEVICE_LIST m_PresentDeviceList{};
    int m_Is64BitSystem = 0;
    std::u16string m_FileVersion;
    std::u16string m_LanguageName;
    bool m_IsDeviceDisabled = false;
    bool m_IsInstallFinished = false;
    bool m_IsInstalling = false;
    bool m_IsSmartSound = false;
    // The devices on the record that are still disabled when the run ends
    // (unplugged meanwhile): the window then asks for them to be plugged in.
    int m_DevicesLeftDisabled = 0;
    CRITICAL_SECTION m_StateLock;
    DEVICEID_MGR::CDeviceIdMgr m_DeviceIdMgr;
    INSTALL_MGR::CInstallMgr m_InstallMgr;
    NAMEDPIPE_MGR::CNamedPipeClientMgr m_NamedPipeClientMgr;
};

using InstallStep = int (*)(CInstallWindow* window);

// The worker: the thread entry and the sequence it runs.
DWORD InstallThreadProc(LPVOID parameter);
void RunInstallSequence(CInstallWindow* window);
// The sequence over a table of ten steps; the restore after a failed middle
// step is the table's step 9.
void RunInstallSequenceWith(CInstallWindow* window, const InstallStep (&steps)[10]);
int SetInstallProgress(CInstallWindow* window, int value, int milliseconds);
// The run's end: what is still disabled, then the result to the window.
void EndInstallRun(CInstallWindow* window, DWORD code);
int FinishInstall(CInstallWindow* window);
void RollbackInstallRegistry(CInstallWindow* window);

// The ten steps and their parts.
int NotifyIpcPipe(CInstallWindow* window);
int RemoveDeviceServiceAndFilter(CInstallWindow* window);
int DisableDevices(CInstallWindow* window);
int CopyInstallFiles(CInstallWindow* window);
int CopyConfigFiles(CInstallWindow* window);
int UnpackAppFiles(CInstallWindow* window);
int CopySkinFolder(CInstallWindow* window);
int CopyLanguageFolders(CInstallWindow* window);
int UnpackWindowsPatch(CInstallWindow* window);
int InstallUninstaller(CInstallWindow* window);
int CreateAppShortcuts(CInstallWindow* window);
int InstallFilterDriver(CInstallWindow* window);
int UnpackDriverFiles(CInstallWindow* window, const std::u16string& folder);
int InstallDeviceService(CInstallWindow* window);
int EnableDevices(CInstallWindow* window);
int InstallWindowsPatch(CInstallWindow* window);

// Names from the layout that the steps join into paths they write with full
// rights: a file name is one plain name; a folder name may have several
// levels, each one a plain name.
bool IsSafeFileName(const std::u16string& name);
bool IsSafeFolderName(const std::u16string& name);
// The shortcut-name test of steps 5 and 6: 0 the extension reads LNK; 1 no
// "."; 2 another extension. extension gets the upper-cased extension.
int CheckLinkExtension(const std::u16string& name, std::u16string& extension);

}  // namespace INSTALLER
