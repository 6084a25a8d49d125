// What the uninstall worker, its nine steps and the final removal work on:
// the uninstaller window's members that they read and write, the window's
// progress display and the handle that receives the result. The
// uninstaller's main window derives from it.
#pragma once

#include <string>
#include <vector>

#include "platform/win/sync.h"
#include "platform/win/types.h"
#include "shared/device/device_id_mgr.h"
#include "shared/device/named_pipe_client_mgr.h"
#include "shared/install/install_mgr.h"
#include "shared/setup_layout/setup_layout.h"

namespace UNINSTALLER {

// Posted to the window when the worker ends: WParam 0, or 0xF0000000 + the
// failed step.
inline constexpr UINT WM_UNINSTALL_DONE = 0x0400 + 33;
inline constexpr DWORD UNINSTALL_STEP_FAILED = 0xF0000000u;

inline constexpr char16_t kAudioDeviceIdGroup[] = u"JQX AUDIO DeviceId Group";
inline constexpr char16_t kUninstallKeyPath[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex";

// What a press of Uninstall leads to.
enum class StartCheck { SearchFailed, InsertNotice, RemoveNotice, Start };

class CUninstallWindow;
using UninstallStep = int (CUninstallWindow::*)();

// The entries of a step table. Steps 1 to 9 run one entry each, in this
// order; step 9 runs kEnableDeviceStep, or kRestartDevicesStep where Intel
// Smart Sound is present.
enum UninstallStepEntry : int {
    kNotifyIpcPipeStep,
    kRemoveDeviceServiceStep,
    kDisableDevicesStep,
    kDeleteShortcutsStep,
    kDeleteInstallFoldersStep,
    kDeleteConfigFilesStep,
    kRemoveRegistryEntriesStep,
    kRemoveFilterDriverStep,
    kEnableDeviceStep,
    kRestartDevicesStep,
    kUninstallStepEntries
};
using UninstallStepTable = UninstallStep[kUninstallStepEntries];

class CUninstallWindow {
public:
    CUninstallWindow();
    virtual ~CUninstallWindow();
    CUninstallWindow(const CUninstallWindow&) = delete;
    CUninstallWindow& operator=(const CUninstallWindow&) = delete;

    // The taskbar progress becomes percent and the progress picture the one
    // of holder percent / 10; done on the window's thread before it returns.
    virtual void ShowProgress(int percent) = 0;
    // Hands the result to the window's thread (WM_UNINSTALL_DONE).
    virtual void PostUninstallDone(DWORD code) = 0;
    // The worker's pauses.
    virtual void Pause(DWORD milliseconds);

    // The present-device search and the layout's device condition, on a
    // press of Uninstall: fills m_PresentDeviceList afresh.
    StartCheck CheckStart();
    // Sets the flags of a started uninstall under the lock.
    void MarkStarted();
    // Whether the worker runs, read under the lock.
    bool IsBusy();
    void ClearBusy();

    // ---- The worker ----
    void RunUninstallSequence();
    // The sequence over a table: steps 1 to 8, then step 9's two forms
    // (EnableDevice, RestartDevices).
    void RunUninstallSequenceWith(const UninstallStepTable& steps);
    int RunStep(UninstallStep step);
    int SetUninstallProgress(int percent, int pause);
    // The run's end: what is still disabled, then the result to the window.
    void EndRun(DWORD code);

    // ---- The steps ----
    int NotifyIpcPipe();                  // 1
    int RemoveDeviceService();            // 2
    int DisableDevicesForUninstall();     // 3
    int DeleteShortcuts();                // 4
    int DeleteInstallFolders();           // 5
    int DeleteConfigFiles();              // 6
    int RemoveRegistryEntries();          // 7
    void CloseStartedApp();
    int RemoveFilterDriver();             // 8
    int UnpackFilterInf(const std::u16string& folder);
    int EnableDevice();                   // 9
    int RestartDevices();                 // 9 with Intel Smart Sound

    // ---- On close ----
    int FinalCleanupOnClose();

    // The install folder as the layout names it, when its name stays inside
    // Program Files and reaches it through no link; every removal below it
    // depends on this.
    bool TargetFolderUsable() const;
    // The install folder's name is usable but a link leads to it (made by
    // the user): nothing is removed through it.
    bool TargetFolderBehindLink() const;
    // The product's top folder below Program Files (the first level of
    // TargetFolderName); empty when the name is not usable.
    std::u16string TopFolderName() const;
    // The Uninstall_DeleteFolder value when it names a folder strictly
    // inside the product's top folder that does not hold the install folder.
    bool ExtraDeleteFolderUsable() const;

    int m_Is64BitSystem = 0;
    _APPLICATION_FOLDER_PATH m_ApplicationFolderPath;
    _PRESENT_DEVICE_LIST m_PresentDeviceList{};
    bool m_IsInitOK = false;
    bool m_IsDeviceDisabled = false;
    bool m_IsSkipFinalRemoval = true;
    bool m_IsBusy = false;
    bool m_IsIntelSmartSound = false;
    // The registry holds no device-ID group at the start: an earlier run that
    // passed its start check ended after removing it.
    bool m_IsDeviceIdGroupGone = false;
    // The devices on the record that are still disabled when the run ends
    // (unplugged meanwhile): the window then asks for them to be plugged in.
    int m_DevicesLeftDisabled = 0;
    // What steps 5 and 6 of this run found they could not remove; the run
    // then fails, and the window names them.
    std::vector<std::u16string> m_NotRemoved;
    // Whether the first of them stays because the install folder is a link
    // (removals never follow one), not because it could not be deleted.
    bool m_IsTargetBehindLink = false;
    CRITICAL_SECTION m_CriticalSection;
    DEVICEID_MGR::CDeviceIdMgr m_DeviceIdMgr;
    INSTALL_MGR::CInstallMgr m_InstallMgr;
    NAMEDPIPE_MGR::CNamedPipeClientMgr m_NamedPipeClientMgr;

private:
    int RunForEachDevice(const char16_t* format, int mode, bool logFailure);
    // A file of the install folder by its layout name: deleted when it is
    // there, with its line.
    void RemoveIfPresent(const std::u16string& name);
    // A copied folder goes in step 5, all but its sub-folder kept (the skin
    // or language the window draws with: they go at the close, so that the
    // window of this run and of a run after an interrupted one look whole).
    void RemoveCopiedFolder(const std::u16string& name, const char16_t* key, const std::u16string& kept);
    void RemoveCopiedFolderOnClose(const std::u16string& name);
    // Notes a path that is still there after its removal, with its line.
    void NoteNotRemoved(const std::u16string& path);
    // 0 when steps 5 and 6 removed all they tried; 1 otherwise.
    int NotRemovedResult() const;
};

// A path as a notice shows it: a line may break only after a separator, never
// inside a name (at its blanks or hyphens); a separator after a closing
// bracket is kept apart from it by a narrow space.
std::u16string BreakableAtSeparators(const std::u16string& path);

// The thread entry: runs the sequence on the window; always 0.
DWORD UninstallThreadProc(LPVOID parameter);

}  // namespace UNINSTALLER
