// FindFirstFileW / FindNextFileW: a sorted snapshot of the matching entries.
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win/file_detail.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// "*" any run of characters, "?" exactly one, letters compared without case.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
    // Greedy match that remembers only the latest star. On a mismatch the pattern restarts just
    // after that star, and the star takes one more character of the name. With "a*bc" against
    // "abbc", the star first takes nothing, "b" matches, then "c" fails against the second "b";
    // the retry gives the star one "b" and the rest fits. An earlier star never needs revisiting,
    // since the later one can absorb whatever the earlier would have.
    std::size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || ToUpperAscii(pattern[p]) == ToUpperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // Only stars may remain once the name is used up, so "a?" does not match "a".
    return p == pattern.size();
}

// The offset is the seconds from 1601 to 1970. A time before 1970 wraps in the unsigned cast and
// the addition wraps it back: -1 gives 11644473599 seconds.
FILETIME ToFileTime(const struct timespec& t) {
    // 100-ns intervals since 1601-01-01.
    ULONGLONG v = (static_cast<ULONGLONG>(t.tv_sec) + 11644473600ull) * 10000000ull +
                  static_cast<ULONGLONG>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// State behind one search handle. The names are fixed when the search starts; next is the index of
// the entry to hand out, and lock guards it when threads share the handle.
class FindObject : public KernelObject {
public:
    fs::path folder;
    std::vector<std::u16string> names;
    std::size_t next = 0;
    std::mutex lock;
};

// Reads the metadata when an entry is handed out, not when the folder was listed. A file deleted
// in between is still reported by name, with zero size and times.
void Fill(const fs::path& folder, const std::u16string& name, WIN32_FIND_DATAW& data) {
    data = WIN32_FIND_DATAW{};
    fs::path path = name == u"." ? folder : name == u".." ? folder.parent_path() : folder / ToUtf8(name);
    DWORD error = ERROR_SUCCESS;
    DWORD attributes = AttributesOf(path, error);
    data.dwFileAttributes = attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : attributes;
    struct stat st {};
    // stat follows symbolic links; lstat is the fallback for a link whose target is missing, which
    // then reports the link's own size and times.
    if (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            auto size = static_cast<ULONGLONG>(st.st_size);
            // A 5 GiB file, 0x140000000 bytes, becomes high 1 and low 0x40000000.
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size);
        }
        data.ftCreationTime = ToFileTime(st.st_ctim);
        data.ftLastAccessTime = ToFileTime(st.st_atim);
        data.ftLastWriteTime = ToFileTime(st.st_mtim);
    }
    // Longer names are cut to leave room for the terminator, which the clearing of data at the top
    // has already put there.
    std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.begin(), n, data.cFileName);
}

}  // namespace

}  // namespace win

HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view text(pattern);
    // Either slash separates, and the folder part keeps its last one: "C:\logs\*.txt" splits into
    // "C:\logs\" and "*.txt".
    std::size_t cut = text.find_last_of(u"\\/");
    std::u16string_view folderText = cut == std::u16string_view::npos ? std::u16string_view() : text.substr(0, cut + 1);
    std::u16string_view last = cut == std::u16string_view::npos ? text : text.substr(cut + 1);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string match(last == u"*.*" ? std::u16string_view(u"*") : last);  // "*.*" takes names without a dot too

    fs::path folder = win::MapPath(folderText.empty() ? std::u16string_view(u".") : folderText);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<win::FindObject>();
    find->folder = folder;
    std::vector<std::u16string> names;
    // With the error code overload, a folder that cannot be opened gives an empty range instead of
    // an exception. The iterator leaves out "." and "..", hence their separate handling below.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::u16string name = win::FromUtf8(entry.path().filename().string());
        if (win::Matches(match, name)) names.push_back(std::move(name));
    }
    // Names that differ only in case can coexist here, so ties fall back to an exact comparison to
    // keep the order fixed.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        int c = win::CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    // A folder other than a drive's root lists "." and ".." first.
    if (win::UnmapPath(folder).size() > 3) {
        // Each is inserted at the front, so going through them backwards leaves "." first.
        for (const char16_t* dots : {u"..", u"."})
            if (win::Matches(match, dots)) names.insert(names.begin(), dots);
    }
    if (names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    find->names = std::move(names);
    win::Fill(folder, find->names[0], *data);
    // Entry 0 has just gone to the caller, so the next call starts at 1.
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return win::NewHandle(std::move(find));
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
    auto find = win::HandleAs<win::FindObject>(handle);
    if (!find || !data) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(find->lock);
    // The index stays at the end, so further calls keep failing the same way and leave data
    // untouched.
    if (find->next >= find->names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    win::Fill(find->folder, find->names[find->next++], *data);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // Checks the type first, because CloseHandle would close a handle of any kind.
    if (!win::HandleAs<win::FindObject>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(handle);
}
