// Shell links through COM: CoInitialize, the shell-link object with its
// IShellLinkW and IPersistFile faces.
//
// The Linux form of a shell link is a freedesktop desktop entry: IPersistFile
// Save writes one, valid for desktop-file-validate, with the link's target and
// arguments as its Exec line (paths mapped to Linux), its working folder as
// Path and its icon file as Icon; Name is the link file's name without its
// extension. A link file named "X.lnk" is stored as "X.desktop" beside where
// X.lnk would be (win::ShortcutFilePath), any other name as it is.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/audio.h"  // COM: IUnknown, CoInitialize, CoCreateInstance
#include "platform/win/types.h"

using CLSID = GUID;
using IID = GUID;

inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;

// Each text may be at most MAX_PATH - 1 characters, else E_INVALIDARG.
struct IShellLinkW : IUnknown {
    virtual HRESULT SetPath(const char16_t* file) = 0;
    virtual HRESULT SetArguments(const char16_t* arguments) = 0;
    virtual HRESULT SetWorkingDirectory(const char16_t* folder) = 0;
    virtual HRESULT SetIconLocation(const char16_t* iconPath, int icon) = 0;
    virtual HRESULT SetDescription(const char16_t* description) = 0;

protected:
    ~IShellLinkW() = default;
};

// Save replaces an existing file; it fails (HRESULT of the file error) when
// the folder is missing or the name is taken by a folder or a read-only file.
struct IPersistFile : IUnknown {
    virtual HRESULT Save(const char16_t* fileName, BOOL remember) = 0;

protected:
    ~IPersistFile() = default;
};

namespace win {

// The shell-link object, for CoCreateInstance.
HRESULT CreateShellLink(IUnknown* outer, const IID& iid, void** object);
// Where a link file of that Windows-shaped name is stored.
std::u16string ShortcutFilePath(std::u16string_view linkPath);

}  // namespace win
