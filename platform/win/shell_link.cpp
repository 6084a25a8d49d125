/*
 * Collects a shortcut's texts through COM setters and writes them out as a desktop entry.
 * CreateShellLink hands out the object, the setters only store Windows-shaped texts, and the disk
 * is untouched until Save checks the destination and has Entry build the file's content. Paths are
 * mapped to Linux only at that point. The reference count is atomic but the texts have no lock, so
 * setters and Save must not overlap on one object.
 */
#include "platform/win/shell_link.h"

#include <atomic>
#include <filesystem>

#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Arguments of an Exec line: quoted when they hold a reserved character, and
// inside quotes the four characters that stay special escaped.
std::string QuoteExecArgument(const std::string& arg) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument must still be quoted, as "", or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The value escapes of a desktop entry's strings.
std::string EscapeValue(const std::string& text) {
    // A raw newline would end the entry's line and let the rest of the text pass for another key.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out.push_back(c);
    }
    return out;
}

std::string LinuxPath(const std::u16string& windowsPath) { return win::MapPath(windowsPath).string(); }

class ShellLink final : public IShellLinkW, public IPersistFile {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        // Both bases bring their own IUnknown, so the cast has to pick one; always picking
        // IShellLinkW gives callers a single identity pointer to compare.
        if (iid == IID_IShellLinkW || iid == IID_IUnknown) *object = static_cast<IShellLinkW*>(this);
        else if (iid == IID_IPersistFile) *object = static_cast<IPersistFile*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override {
        // The count is kept in a local because the object may be gone by the return.
        const ULONG left = --m_Refs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetPath(const char16_t* file) override { return Take(file, m_Target); }
    HRESULT SetArguments(const char16_t* arguments) override { return Take(arguments, m_Arguments); }
    HRESULT SetWorkingDirectory(const char16_t* folder) override { return Take(folder, m_Folder); }
    HRESULT SetIconLocation(const char16_t* iconPath, int icon) override {
        m_IconIndex = icon;
        return Take(iconPath, m_Icon);
    }
    HRESULT SetDescription(const char16_t* description) override { return Take(description, m_Description); }

    HRESULT Save(const char16_t* fileName, BOOL) override {
        if (!fileName || !*fileName) return E_INVALIDARG;
        const std::u16string stored = win::ShortcutFilePath(fileName);
        const std::filesystem::path path = win::MapPath(stored);
        std::error_code ec;
        if (!std::filesystem::is_directory(path.parent_path(), ec)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        if (std::filesystem::is_directory(path, ec)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        const DWORD attributes = GetFileAttributesW(stored.c_str());
        // A missing file yields INVALID_FILE_ATTRIBUTES, which has every bit set, so it must be
        // ruled out before the read-only bit is tested.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        const DWORD r = win::ReplaceFileAtomically(stored, Entry(fileName));
        return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
    }

private:
    static HRESULT Take(const char16_t* text, std::u16string& into) {
        if (!text) return E_INVALIDARG;
        const std::u16string value(text);
        // Checked before the assignment, so a refused text leaves the former value in place; an
        // empty one is accepted and clears it.
        if (value.size() >= MAX_PATH) return E_INVALIDARG;
        into = value;
        return S_OK;
    }

    std::string Entry(const std::u16string& linkName) const {
        // With no separator, npos + 1 wraps to 0 and the whole name is kept.
        std::u16string name = linkName.substr(linkName.find_last_of(u"\\/") + 1);
        const std::size_t dot = name.find_last_of(u'.');
        // Only the last extension goes: "a.b.lnk" gives "a.b", while ".lnk" stays whole rather
        // than becoming empty.
        if (dot != std::u16string::npos && dot > 0) name.resize(dot);
        std::string exec = QuoteExecArgument(LinuxPath(m_Target));
        if (!m_Arguments.empty()) {
            // The "x" fills the program-name slot, which Windows parses by different rules, so the
            // real arguments start at index 1.
            std::vector<std::u16string> args = win::CommandLineToArgv(u"x " + m_Arguments);
            for (std::size_t i = 1; i < args.size(); ++i) exec += " " + QuoteExecArgument(win::ToUtf8(args[i]));
        }
        std::string execValue;
        // A lone % starts a field code in Exec, so "100%" becomes "100%%".
        for (char c : exec) {
            if (c == '%') execValue += "%%";
            else execValue.push_back(c);
        }
        std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
        text += "Name=" + EscapeValue(win::ToUtf8(name)) + "\n";
        // Value escaping comes last because readers undo it first: a$b is quoted as "a\$b" and
        // stored as "a\\$b".
        text += "Exec=" + EscapeValue(execValue) + "\n";
        if (!m_Folder.empty()) text += "Path=" + EscapeValue(LinuxPath(m_Folder)) + "\n";
        if (!m_Icon.empty()) text += "Icon=" + EscapeValue(LinuxPath(m_Icon)) + "\n";
        if (!m_Description.empty()) text += "Comment=" + EscapeValue(win::ToUtf8(m_Description)) + "\n";
        return text;
    }

    // Starts at 1, the creator's own reference.
    std::atomic<ULONG> m_Refs{1};
    std::u16string m_Target, m_Arguments, m_Folder, m_Icon, m_Description;
    int m_IconIndex = 0;
};

}  // namespace

namespace win {

HRESULT CreateShellLink(IUnknown* outer, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_CLASSNOTAVAILABLE;
    auto* link = new ShellLink;
    const HRESULT r = link->QueryInterface(iid, object);
    // Drops the creator's reference: after a successful query the count goes from 2 to 1, after a
    // failed one from 1 to 0, which deletes the object.
    link->Release();
    return r;
}

std::u16string ShortcutFilePath(std::u16string_view linkPath) {
    std::u16string path(linkPath);
    // The length test keeps size() - 4 from wrapping on short names.
    if (path.size() >= 4 && win::EqualsNoCase(std::u16string_view(path).substr(path.size() - 4), u".lnk"))
        path.replace(path.size() - 4, 4, u".desktop");
    return path;
}

}  // namespace win
