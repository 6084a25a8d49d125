// The setup operations' view of the running system, read once at construction,
// and the operations that install and remove the product: services, devices
// and their filter lists, resources written to files, programs run and
// awaited, the uninstall entry and the start-up value, the filter driver, the
// Windows update package, shell links and folders.
#pragma once

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/types.h"
#include "shared/install/device_id_texts.h"
#include "shared/install/version_info_mgr.h"

struct GUID;
struct SP_DEVINFO_DATA;
struct _PRESENT_DEVICE_LIST;
using HDEVINFO = void*;

// One uninstall entry below HKEY_LOCAL_MACHINE.
struct _REG_UNINSTALL_INFO {
    std::u16string KeyPath;
    std::u16string DisplayName;
    std::u16string UninstallString;
    std::u16string DisplayIcon;
    std::u16string DisplayVersion;
    std::u16string Publisher;
    DWORD EstimatedSize = 0;
};

// One shell link: SubFolderName below the special folder SpecialFolderId,
// named LinkFileName.
struct _SHORTCUT_INFO {
    std::u16string SubFolderName;
    std::u16string TargetPath;
    std::u16string LinkFileName;
    std::u16string Arguments;
    std::u16string WorkingDirectory;
    int SpecialFolderId = 0;
    std::u16string IconLocation;
};

namespace INSTALL_MGR {

// The device service, a driver or any other service: 0 start and wait until
// it runs, 1 stop and wait until it has stopped, any other code sent as a
// control. 0 done; 1 no service manager; 2 no such service; 3 no status;
// 4 stop refused; 5 not stopped after the last poll; 6 start refused; 7 not
// running after the last poll.
int ServiceControl(std::u16string serviceName, unsigned int control);

// Device state through the setup calls. Disable: 0, 1 parameters refused,
// 2 the class installer failed. Enable: 0, 1 no install parameters, 2 a
// restart is needed. Restart: true when the enable gave 0.
int DisableDeviceInstance(HDEVINFO set, SP_DEVINFO_DATA* device);
int EnableDeviceInstance(HDEVINFO set, SP_DEVINFO_DATA* device);
bool RestartDevice(HDEVINFO set, SP_DEVINFO_DATA* device);
// The property's bytes (null when it can't be read), with room to spare after
// them; the caller frees the block with delete[].
BYTE* GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type);
// True when the multi-string property holds the text (letter case ignored).
bool HasDevicePropertyEntry(HDEVINFO set, SP_DEVINFO_DATA* device, std::u16string text, DWORD property);
// 0 with the name; 1 not readable; 2 empty.
int GetDeviceEnumeratorName(HDEVINFO set, SP_DEVINFO_DATA* device, std::u16string& name);
bool IsIntelSmartSoundPresent();
// True when a node of the device tree with this vendor and product, connected
// or not, is disabled.
bool IsDeviceLeftDisabled(WORD vendorId, WORD productId);

// True when some device-ID text has the hardware ID's length and agrees with
// it, upper-cased, at every position but those where the text holds "X".
bool MatchHardwareIdPattern(const DeviceIdTexts& group, std::u16string hardwareId);

class CInstallMgr {
public:
    CInstallMgr();
    // The same, with the folder look-ups and the bitness (the first look-up on
    // a fresh system lays its standard folders out) left to another thread
    // until Finish_Init; nothing may read them before that.
    struct OverlappedStart {};
    explicit CInstallMgr(OverlappedStart);
    ~CInstallMgr();
    // Waits for an overlapped construction's look-ups; at once otherwise.
    void Finish_Init();
    CInstallMgr(const CInstallMgr&) = delete;
    CInstallMgr& operator=(const CInstallMgr&) = delete;

    std::u16string GetSystemFolder();
    std::u16string GetNativeSystemFolder();
    std::u16string GetProgramFilesFolder();

    // WOW64 file-system redirection of the calling thread; always in pairs.
    int DisableWow64FsRedirection(void** oldValue);
    int RevertWow64FsRedirection(void* oldValue);

    // Appends the name of every sub-folder of folder (not "." or "..") in the
    // order of the search; 0 done, 1 the folder can't be searched. Needs no
    // system facts, so callers may use it without an object.
    static int GetSubFolderNames(std::u16string folder, std::vector<std::u16string>& names);

    // ---- Resources and programs ----

    // The bytes of a resource of this program, or null (size untouched).
    const BYTE* UnpackResource(WORD resourceId, std::u16string typeName, DWORD* size);
    // 0 written; 1 the file can't be opened; 2 written short.
    int WriteResourceToFile(std::u16string path, const BYTE* data, DWORD size);
    // Stops the service, writes the resource as native system folder + name +
    // ".exe", runs it and waits up to 100 s, then starts the service. 0; 1 no
    // resource; 2 not written; 3 not ended in time; 4 not started.
    int RunExeAndWait(std::u16string name, WORD resourceId, std::u16string typeName, std::u16string arguments);
    // Stops the service and runs its program from the native system folder,
    // waiting up to 100 s. 0 not started; 1 not ended in time; 2 ended.
    int RunSystemExeAndWait(std::u16string name, std::u16string arguments);
    // wait < 0 until it ends, > 0 that long with messages flowing, 0 not at
    // all. 0 started, 1 not started.
    int CreateProcessAndWait(std::u16string commandLine, int showState, int wait, DWORD creationFlags);
    int ShellExecuteAndWait(std::u16string file, int showValue, int wait);
    // Writes the restart utility into this run's private folder (when unpack
    // is set) and runs it with the parameters enclosed in one more pair of
    // quotes. Modes 0 hidden and waited for (at most 100 s), 1 hidden and not
    // waited for, 2 through CreateProcessAndWait. 0 run; 1 no resource; 2 not
    // written; 3 not started; 4 mode 0 or 2 did not end in time; 5 mode 0 or 2
    // ended, but the device tree did not take a device's new state.
    int ExecuteRestartDevice(bool unpack, WORD resourceId, std::u16string typeName, std::u16string parameters,
                             int mode);
    // The folder made for this run's programs (mode 0700), created at the first
    // call below the temporary folder; empty when it can't be made. It goes,
    // with what is in it, when the object does.
    std::u16string GetPrivateRunFolder();
    // The run folders of earlier runs of either setup program that ended
    // without removing theirs (killed); a live run's folder stays. The number
    // removed.
    int RemoveEndedRunFolders();

    // ---- Devices a run has disabled ----

    // Kept until the device is enabled again, so that the next run of either
    // setup program can, when this one ends early or the device was unplugged
    // while it was disabled.
    void RememberDisabledDevice(WORD vendorId, WORD productId);
    // Drops from the list each device that no node of the device tree holds
    // disabled any more; the number that stay.
    int ForgetEnabledDevices();
    // Enables, through the restart utility, every device an earlier run left
    // disabled, then forgets those that came back. 0 done or nothing to do;
    // else the utility's result, and the list stays.
    int EnableRememberedDevices(WORD restartResourceId);
    // What a setup program does first: what ended runs left, the run folders
    // and the devices, is mended.
    int RepairEarlierRuns(WORD restartResourceId);

    // ---- Device filter lists ----

    BYTE* GetDeviceMultiSzProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property);
    int GetMultiSzLength(const BYTE* buffer);
    bool RemoveFromDeviceFilterList(HDEVINFO set, SP_DEVINFO_DATA* device, std::u16string name, DWORD property);
    int RemoveFilterFromMatchingDevices(const GUID* classGuid, int hardwareIdLength, const DeviceIdTexts& group,
                                        std::u16string name, DWORD property);
    int RestartMatchingDevices(const GUID* classGuid, int hardwareIdLength, const DeviceIdTexts& group);
    void DeleteFilterDriver(const GUID* classGuid, int hardwareIdLength, const DeviceIdTexts& group,
                            std::u16string name, DWORD property);

    // ---- Registry entries ----

    bool WriteUninstallKey(const _REG_UNINSTALL_INFO* info);
    void DeleteUninstallKey(std::u16string keyPath);
    // 0 the file written (the entry's own outcome does not count); 1 no
    // resource; 2 the file not written.
    int InstallUninstallProgram(WORD resourceId, std::u16string typeName, std::u16string filePath,
                                const _REG_UNINSTALL_INFO* info);
    // The value that starts the program at log-on: the data of Boot_Run_Data.
    // 0 written; 1 the key neither opens nor is made; 2 the value not written.
    int WriteRunValue(std::u16string valueName, std::u16string valueData);
    // 0 gone (also when there was none); 1 the key does not open for writing;
    // 2 the value not deleted.
    int DeleteRunValue(std::u16string valueName);

    // ---- Filter driver ----

    int CreateDriverServiceKey(std::u16string serviceName);
    // 0; 1 no service key; 2 no resource; 3 the file not written.
    int InstallFilterDriverFile(std::u16string filterName, WORD resourceId, std::u16string typeName);

    // ---- Windows update ----

    // 0; 1 no resource; 2 not written.
    int WriteWindowsPatchFile(WORD resourceId, std::u16string typeName, std::u16string folder);
    // 0 nothing to do or the update ran; 1 the package could not be opened.
    int InstallKB3033929(std::u16string folder);
    bool FindServicingPackage(std::u16string shortName);
    bool HasApplicabilityCacheEntry(std::u16string packageName);
    // The package file: folder (this run's private folder when empty) +
    // "Windows6.1-KB3033929.msu".
    std::u16string WindowsPatchPath(const std::u16string& folder);

    // ---- Shortcuts ----

    // 0 saved; 1 no link object; 2 working folder, 3 target, 4 arguments,
    // 5 icon refused; 6 no persist interface; 7 the special folder is unknown,
    // the path too long or the save failed.
    int CreateShortcutV2(_SHORTCUT_INFO info);

    // ---- Folders ----

    // False when nothing could be done (a path without a parent folder, a
    // source that can't be searched) or when any folder or file of the walk
    // could not be made or copied; the walk goes on past such a failure.
    bool CopyFolderTree(std::u16string source, std::u16string target);

    // ---- Removal (the uninstaller) ----

    // Deletes the link linkFile in subFolder (may be empty) of the special
    // folder, then subFolder and the folders above it while they are empty.
    // Names that would leave the special folder delete nothing. Always 0.
    int DeleteShortcutFile(std::u16string subFolder, std::u16string linkFile, int specialFolderId);
    // A file, or a folder with everything below it. Links are removed as
    // links, never followed; a file that can't be deleted keeps its folders.
    // False when there is nothing to list (no such path, an empty path).
    bool DeleteFolderTree(std::u16string path);
    // One file, with WOW64 redirection off on 64-bit Windows.
    void DeleteOneFile(std::u16string path);
    // Writes the final-removal relay into this run's private folder as
    // Tidewipe.exe and starts it hidden with the folder in quotes, not
    // waiting. 0 started (or asked to); 1 no resource; 2 not written.
    int ExecuteTidewipe(WORD resourceId, std::u16string typeName, std::u16string folder);
    int CopyOneFile(std::u16string existingFile, std::u16string newFile);
    void CreateFolderPath(std::u16string path);

    int m_IsWow64 = 0;
    int m_Is64BitSystem = 0;
    int m_OsCode = 0;
    int m_OsVersion = 0;
    int m_ServicePack = 0;
    std::u16string m_SystemFolder;
    std::u16string m_NativeSystemFolder;
    std::u16string m_ProgramFilesFolder;
    std::u16string m_CommonDocumentsFolder;
    std::u16string m_AppDataFolder;
    std::u16string m_CommonAppDataFolder;
    std::u16string m_TempFolder;
    VERSIONINFO_MGR::CVersionInfoMgr m_VersionInfoMgr;

private:
    void ReadFolders();
    void ReadWindowsVersion();

    std::u16string m_PrivateRunFolder;
    std::thread m_FolderReader;
};

// One setup program at a time on the machine (the installer or the
// uninstaller): the lock, held until the program ends, or null when another
// one holds it.
HANDLE AcquireSetupLock();
// The setup programs' command line: "ParamStr(%d) = %s" for every argument
// (0 the program's path), and whether "-IDE" (any letter case) is among the
// arguments after the path.
void Log_Arguments(const std::vector<std::u16string>& arguments);
bool Has_IdeSwitch(const std::vector<std::u16string>& arguments);
// The administrator check of the setup programs: the process token is elevated.
bool IsElevatedProcess();
inline constexpr char16_t kSetupRunningNotice[] =
    u"Another setup of Velquin Audio is running. Please wait until it has finished.";
inline constexpr char16_t kRegistryBusyNotice[] =
    u"The system registry is busy: another program holds it. Please start the setup again in a moment.";

// For the registry calls of a setup program's start, made before its window
// shows: together they wait out another program's hold on the registry as
// long as one call of a worker would; the window's brief wait comes back
// after them.
class CStartRegistryWait {
public:
    CStartRegistryWait();
    ~CStartRegistryWait();
    CStartRegistryWait(const CStartRegistryWait&) = delete;
    CStartRegistryWait& operator=(const CStartRegistryWait&) = delete;
};

// Remembers every device of the list (as far as it holds them) as disabled.
void RememberPresentDevices(CInstallMgr& mgr, const _PRESENT_DEVICE_LIST& list);

// The Run value's data for the program installed in targetFolder (ending
// in "\"): its full path in quotes, then the log-on switch.
std::u16string Boot_Run_Data(const std::u16string& targetFolder, const std::u16string& appFileName);

}  // namespace INSTALL_MGR
