#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/install/product_names.h"

namespace INSTALLER {

using INSTALL_MGR::kFilterName;

namespace {

struct DriverFile {
    const char16_t* type;
    WORD id;
    const char16_t* name;
};

constexpr DriverFile kDriverFiles[] = {
    {u"DRIVER", 102, u"Kavex32.sys"}, {u"DRIVER", 103, u"Kavex64.sys"}, {u"INF", 113, u"Kavex32.inf"},
    {u"INF", 114, u"Kavex64.inf"},    {u"CAT", 115, u"Kavex32.cat"},    {u"CAT", 116, u"Kavex64.cat"},
};

}  // namespace

int UnpackDriverFiles(CInstallWindow* window, const std::u16string& folder) {
    INSTALL_MGR::CInstallMgr& mgr = window->m_InstallMgr;
    int n = 1;
    for (const DriverFile& file : kDriverFiles) {
        DWORD size = 0;
        const BYTE* data = mgr.UnpackResource(file.id, file.type, &size);
        if (!data) return 2 * n - 1;
        if (mgr.WriteResourceToFile(folder + file.name, data, size) != 0) return 2 * n;
        ++n;
    }
    return 0;
}

int InstallFilterDriver(CInstallWindow* window) {
    INSTALL_MGR::CInstallMgr& mgr = window->m_InstallMgr;
    if (window->m_IsSmartSound) {
        const _PRESENT_DEVICE_LIST& list = window->m_PresentDeviceList;
        // Without a present device there is nothing the update could name:
        // 0x0000 IDs would only send the utility after no device.
        if (list.DeviceCount == 0) {
            OutputDebugStringW(u"##### No present device, the filter driver is not updated #####\n");
            return 0;
        }
        // The files go where the utility runs from: this run's own folder.
        const std::u16string folder = mgr.GetPrivateRunFolder();
        const int unpacked = folder.empty() ? 1 : UnpackDriverFiles(window, folder);
        if (unpacked != 0) win::Log_Line(u"***** Upack To Windows Temp Folder:%d ***** \n", unpacked);
        const std::u16string inf = folder + (window->m_Is64BitSystem ? u"Kavex64.inf" : u"Kavex32.inf");
        // The update needs the INF of this Windows; without it the utility
        // would be sent after a file that is not there.
        if (folder.empty() || !FileExists(inf)) {
            OutputDebugStringW(u"***** The filter driver's INF file is missing! *****\n");
            return int(0xE0000702);
        }
        const std::u16string command =
            win::Format(u"\"-U 0x%.4X 0x%.4X \"%s\"\"", unsigned(list.VID[0]), unsigned(list.PID[0]), inf.c_str());
        OutputDebugStringW(command.c_str());
        OutputDebugStringW(u"\n");
        const int result = mgr.ExecuteRestartDevice(true, window->m_Is64BitSystem ? 111 : 110, u"APP", command, 0);
        if (result != 0) {
            win::Log_Line(u"@@@@@ Update Filter Driver Error Code = %d @@@@@\n", result);
            return int(0xE0000A01);
        }
        return 0;
    }
    const int result = mgr.InstallFilterDriverFile(kFilterName, window->m_Is64BitSystem ? 103 : 102, u"DRIVER");
    if (result != 0) {
        win::Log_Line(u"@@@@@ Install Filter Driver Error Code:%d @@@@@\n", result);
        return int(0xE0000701);
    }
    return 0;
}

}  // namespace INSTALLER
