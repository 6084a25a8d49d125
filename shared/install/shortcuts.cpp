#include "platform/win/shell_link.h"
#include "platform/win/sysinfo.h"
#include "shared/install/install_mgr.h"

namespace INSTALL_MGR {

int CInstallMgr::CreateShortcutV2(_SHORTCUT_INFO info) {
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    auto done = [&](int code) {
        if (persist) persist->Release();
        if (link) link->Release();
        CoUninitialize();
        return code;
    };
    if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IShellLinkW, reinterpret_cast<void**>(&link)) !=
            S_OK ||
        !link) {
        link = nullptr;
        return done(1);
    }
    if (!info.WorkingDirectory.empty() && link->SetWorkingDirectory(info.WorkingDirectory.c_str()) != S_OK)
        return done(2);
    if (link->SetPath(info.TargetPath.c_str()) != S_OK) return done(3);
    if (!info.Arguments.empty() && link->SetArguments(info.Arguments.c_str()) != S_OK) return done(4);
    if (!info.IconLocation.empty() && link->SetIconLocation(info.IconLocation.c_str(), 0) != S_OK) return done(5);

    char16_t folder[MAX_PATH] = {};
    // A link needs a known folder and a path of at most MAX_PATH - 1
    // characters; anything else is a failure, never a cut path.
    if (!SHGetSpecialFolderPathW(nullptr, folder, info.SpecialFolderId, FALSE) || !folder[0]) return done(7);
    std::u16string path(folder);
    if (!info.SubFolderName.empty()) {
        path += u"\\" + info.SubFolderName;
        if (path.size() >= MAX_PATH) return done(7);
        CreateFolderPath(path);
    }
    path += u"\\" + info.LinkFileName;
    if (path.size() >= MAX_PATH) return done(7);

    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)) != S_OK || !persist) {
        persist = nullptr;
        return done(6);
    }
    // A link that was not saved is a failure of its own.
    if (persist->Save(path.c_str(), TRUE) != S_OK) return done(7);
    return done(0);
}

}  // namespace INSTALL_MGR
