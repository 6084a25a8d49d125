// The Win32 file calls on the Linux file system: CreateFileW and the calls on
// its handles, delete, copy, move, folders and attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/win/file_detail.h"
#include "platform/win/devices.h"
#include "platform/win/file_objects.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// Carries out the Win32 file calls with POSIX calls and turns each failure into a Win32 last
// error. An open goes to the registered handlers, then to the device layer, then to the disk, and
// the object that results is wrapped in a handle; the calls on a handle look that object up and
// use its virtual methods. Calls that take a path map it to a Linux path, test it with stat or
// lstat to choose the Win32 error, then act through a descriptor of its folder so that links
// inside the system root are not followed. The handler list is the state that threads share here,
// and this lock guards it.
std::mutex g_handlerLock;
// Made on first use, so a static initializer in another translation unit can register a handler
// whatever the initialization order. Touch the list with g_handlerLock held.
std::vector<OpenHandler>& Handlers() {
    static auto* handlers = new std::vector<OpenHandler>;  // outlives static destructors
    return *handlers;
}

// GENERIC_ALL counts as both reading and writing. An access of 0 gives neither, yet such a handle
// can still be asked for its size and moved, since Size and Seek test no rights.
bool CanRead(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL)) != 0; }
bool CanWrite(DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; }

}  // namespace

// One write bit of any class is enough to make a file writable: 0444 and 0555 are read-only, 0464
// is not.
bool IsReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

// Looks one level up only, at the direct parent. The error_code overload keeps a failing lookup
// from throwing; it then reads as a missing folder.
DWORD MissingPathError(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The zero needs a place too, hence the test with <=: for "abc" a size of 3 copies nothing and
// returns 4, while a size of 4 copies and returns 3. A null buffer asks for the size needed.
DWORD CopyPathOut(std::u16string_view text, char16_t* buffer, DWORD size) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return static_cast<DWORD>(text.size());
}

// The defaults still set the count, because ReadFile and WriteFile hand it to the caller after a
// failure as well.
DWORD HandleObject::Read(void*, DWORD, DWORD& read, OVERLAPPED*) {
    read = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD HandleObject::Write(const void*, DWORD, DWORD& written, OVERLAPPED*) {
    written = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD HandleObject::Flush() { return ERROR_INVALID_FUNCTION; }
DWORD HandleObject::Size(ULONGLONG&) { return ERROR_INVALID_FUNCTION; }
DWORD HandleObject::Seek(LONGLONG, DWORD, ULONGLONG&) { return ERROR_INVALID_FUNCTION; }
DWORD HandleObject::SetEnd() { return ERROR_INVALID_FUNCTION; }

// Appends, so the order of registration is the order in which CreateFileW asks. A handler added
// while an open is under way is first seen by the next open, which takes its own copy of the list.
void RegisterOpenHandler(OpenHandler handler) {
    std::lock_guard<std::mutex> g(g_handlerLock);
    Handlers().push_back(std::move(handler));
}

// Takes over the descriptor. The access kept is what the caller asked for, which can be less than
// the descriptor allows, so the methods test m_Access and do not rely on the kernel to refuse.
FileObject::FileObject(int fd, DWORD access) : m_Fd(fd), m_Access(access) {}

// Runs when the last shared_ptr goes. The class cannot be copied, so no second object closes the
// same number.
FileObject::~FileObject() {
    if (m_Fd >= 0) ::close(m_Fd);
}

DWORD FileObject::Read(void* buffer, DWORD toRead, DWORD& read, OVERLAPPED*) {
    read = 0;
    if (!CanRead(m_Access)) return ERROR_ACCESS_DENIED;
    auto* p = static_cast<char*>(buffer);
    // One read may return less than was asked, so it goes on until the count is full or the file
    // ends. With 30 bytes left and 100 asked, the first pass gives 30, the second 0, and the
    // result is success with read at 30. After an error `read` still tells what arrived before it.
    while (read < toRead) {
        ssize_t n = ::read(m_Fd, p + read, toRead - read);
        if (n < 0) {
            // A signal interrupted the call before any data moved; the same piece is tried again.
            if (errno == EINTR) continue;
            return ErrnoToWin32(errno);
        }
        if (n == 0) break;  // end of file: success with what was there
        read += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
}

DWORD FileObject::Write(const void* buffer, DWORD toWrite, DWORD& written, OVERLAPPED*) {
    written = 0;
    if (!CanWrite(m_Access)) return ERROR_ACCESS_DENIED;
    const auto* p = static_cast<const char*>(buffer);
    // A short write is continued from where it stopped, so success means that the whole buffer was
    // taken. On an error `written` holds the part that went out.
    while (written < toWrite) {
        ssize_t n = ::write(m_Fd, p + written, toWrite - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrnoToWin32(errno);
        }
        written += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
}

DWORD FileObject::Flush() {
    if (!CanWrite(m_Access)) return ERROR_ACCESS_DENIED;
    // fsync waits until the kernel has handed the data to the storage device, so this can be slow.
    return ::fsync(m_Fd) == 0 ? ERROR_SUCCESS : ErrnoToWin32(errno);
}

DWORD FileObject::Size(ULONGLONG& size) {
    struct stat st {};
    if (::fstat(m_Fd, &st) != 0) return ErrnoToWin32(errno);
    size = static_cast<ULONGLONG>(st.st_size);
    return ERROR_SUCCESS;
}

// Turns each method into an absolute offset and moves once. In a file of 100 bytes, FILE_END with
// -10 gives position 90, and with -101 gives ERROR_NEGATIVE_SEEK with the position unmoved.
// `position` is written only on success.
DWORD FileObject::Seek(LONGLONG distance, DWORD method, ULONGLONG& position) {
    LONGLONG base = 0;
    if (method == FILE_CURRENT) {
        // A move by 0 only reports the current offset.
        base = ::lseek(m_Fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        ULONGLONG size = 0;
        if (DWORD e = Size(size)) return e;
        base = static_cast<LONGLONG>(size);
    } else if (method != FILE_BEGIN) {
        return ERROR_INVALID_PARAMETER;
    }
    if (base < 0) return ErrnoToWin32(errno);
    if ((distance < 0 && base + distance < 0)) return ERROR_NEGATIVE_SEEK;
    off_t at = ::lseek(m_Fd, static_cast<off_t>(base + distance), SEEK_SET);
    if (at < 0) return ErrnoToWin32(errno);
    position = static_cast<ULONGLONG>(at);
    return ERROR_SUCCESS;
}

// Cuts or extends the file at the current position, so the caller seeks first. Bytes gained by
// extending read as zeros, and the position stays where it was.
DWORD FileObject::SetEnd() {
    if (!CanWrite(m_Access)) return ERROR_ACCESS_DENIED;
    off_t at = ::lseek(m_Fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(m_Fd, at) != 0) return ErrnoToWin32(errno);
    return ERROR_SUCCESS;
}

namespace {

// Windows runs a file by its extension, Linux by its mode: a new ".exe" gets
// the execute bits so that a program written out can be started.
mode_t NewFileMode(const fs::path& target) {
    std::string name = target.filename().string();
    // The name must be longer than the extension: "a.EXE" counts as a program, a file named just
    // ".exe" does not. The umask still takes bits away from either mode when the file is made.
    bool program = name.size() > 4 && EqualsNoCase(FromUtf8(name.substr(name.size() - 4)), u".exe");
    return program ? 0777 : 0666;
}

// Decides the Win32 error from a stat before it opens, since the open alone could not tell all the
// cases apart. On null `error` is set; `existed` tells what the stat found, which CreateFileW
// needs for ERROR_ALREADY_EXISTS.
std::shared_ptr<HandleObject> OpenFile(const OpenRequest& r, DWORD& error, bool& existed) {
    existed = false;
    // The valid dispositions run from 1 to 5 without a gap, so a range test is enough. Truncating
    // is refused unless the caller also asked to write.
    if (r.creation < CREATE_NEW || r.creation > TRUNCATE_EXISTING ||
        (r.creation == TRUNCATE_EXISTING && !CanWrite(r.access))) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (r.path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    fs::path target = MapPath(r.path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        existed = true;
        if (S_ISDIR(st.st_mode)) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        if (r.creation == CREATE_NEW) {
            error = ERROR_FILE_EXISTS;
            return nullptr;
        }
        // CREATE_ALWAYS empties an existing file even for a reading handle, so it counts as a
        // change and a read-only file refuses it.
        bool changes = CanWrite(r.access) || r.creation == CREATE_ALWAYS ||
                       r.creation == TRUNCATE_EXISTING;
        if (changes && IsReadOnlyMode(st.st_mode)) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
    } else if (errno == ENOTDIR) {
        // ENOTDIR means that a part used as a folder is a file. Other stat failures fall to the
        // branches below, where the disposition decides whether a missing file matters.
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    } else if (r.creation == OPEN_EXISTING || r.creation == TRUNCATE_EXISTING) {
        error = MissingPathError(target);
        return nullptr;
    } else {
        std::error_code ec;
        if (!fs::is_directory(target.parent_path(), ec)) {
            error = ERROR_PATH_NOT_FOUND;
            return nullptr;
        }
    }

    int flags = O_CLOEXEC;
    // Creating or truncating needs a writable descriptor even for a reading
    // handle; the handle's own access still decides what ReadFile/WriteFile may do.
    bool writable = CanWrite(r.access) || r.creation == CREATE_ALWAYS ||
                    r.creation == TRUNCATE_EXISTING || (!existed && r.creation != OPEN_EXISTING);
    // A handle that asked for writing alone gets O_WRONLY; other writable cases get O_RDWR.
    // GENERIC_READ with CREATE_ALWAYS therefore opens O_RDWR, while the FileObject still refuses
    // WriteFile, as it keeps the access asked for.
    flags |= writable ? (CanRead(r.access) || !CanWrite(r.access) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (r.creation) {
        // O_EXCL makes the kernel repeat the existence test, so a file that appears after the stat
        // is not opened as if it were new.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: break;
    }
    int fd = OpenInRoot(target, flags, NewFileMode(target));
    if (fd < 0) {
        // The state may have changed since the stat, so a file that appeared or vanished in
        // between gets the same codes as the checks above give.
        error = errno == EEXIST ? ERROR_FILE_EXISTS
                : errno == ENOENT ? MissingPathError(target)
                                  : ErrnoToWin32(errno);
        return nullptr;
    }
    return std::make_shared<FileObject>(fd, r.access);
}

// Sets the last error and returns FALSE in one expression, so a caller can write return Fail(...).
// An errno passed through ErrnoToWin32 is read before SetLastError runs.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Null makes the callers answer ERROR_INVALID_HANDLE. The shared_ptr they hold keeps the object
// alive until their call ends, even when another thread closes the handle meanwhile.
std::shared_ptr<HandleObject> ObjectOf(HANDLE h) { return HandleAs<HandleObject>(h); }

// Writes `from` into a new file beside `to` and renames it over `to`, so that
// the target is never half written and a running program's file is replaced,
// not overwritten. keepExisting: fail with ERROR_FILE_EXISTS when `to` appears.
DWORD CopyContents(const fs::path& from, const struct stat& fromStat, fs::path to, bool keepExisting) {
    std::error_code ec;
    // A rename over a link would replace the link itself. Outside the root the link is therefore
    // resolved first, so that the file it leads to is replaced; a dangling link cannot be resolved
    // and is replaced as it stands.
    if (fs::is_symlink(fs::symlink_status(to, ec))) {
        // Inside the root a link is never followed: the copy fails instead.
        RootedPath at(to);
        if (at.Inside()) {
            at.LinkRefused();
            return ERROR_ACCESS_DENIED;
        }
        fs::path real = fs::canonical(to, ec);
        if (!ec) to = real;
    }
    // The copy is made and renamed in the target's folder as it was reached.
    RootedPath target(to);
    if (!target.Reached()) return ErrnoToWin32(target.Error());
    int in = OpenInRoot(from, O_RDONLY);
    if (in < 0) return ErrnoToWin32(errno);
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep copies made at the same time apart, in this process and in
    // others: the first copy to "a.txt" by process 1234 uses ".a.txt.copy-1234-0". It must lie in
    // the target's folder, as a rename does not cross file systems.
    const std::string temp = "." + to.filename().string() + ".copy-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++);
    // Mode 0600 keeps other users out while the copy is incomplete; the source's mode is set once
    // the data is there. O_EXCL refuses a name that is already taken.
    int out = ::openat(target.Dir(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        DWORD e = ErrnoToWin32(errno);
        ::close(in);
        return e;
    }
    DWORD error = ERROR_SUCCESS;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ErrnoToWin32(errno);
            break;
        }
        if (n == 0) break;
        // Writes the whole block, however the kernel splits it. The break on an error leaves only
        // this inner loop; the test of `error` after it ends the outer one.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = ErrnoToWin32(errno);
                break;
            }
            done += w;
        }
        if (error) break;
    }
    ::close(in);
    // Comes after the last write, which would otherwise set the write time to now again.
    if (!error) {
        // The copy keeps the source's attributes and last-write time, as on Windows.
        struct timespec times[2] = {{0, UTIME_NOW}, fromStat.st_mtim};
        ::futimens(out, times);
        // The mask drops the file type and keeps the permission bits. fchmod is not subject to the
        // umask, so the source's mode arrives unchanged.
        if (::fchmod(out, fromStat.st_mode & 07777) != 0) error = ErrnoToWin32(errno);
        if (target.Inside()) GiveToRootOwner(out);
    }
    // Some file systems report a failed write only at close, so this result counts too and stops
    // the copy from replacing the target.
    if (::close(out) != 0 && !error) error = ErrnoToWin32(errno);
    if (!error) {
        // linkat fails when the name exists, where renameat would replace it, so a target that
        // appeared during the copy survives. After a link the data has two names and the unlink
        // below removes the temporary one; after a rename that name is already gone; after a
        // failure the unlink drops the unfinished copy.
        if (keepExisting) {
            if (::linkat(target.Dir(), temp.c_str(), target.Dir(), target.Name(), 0) != 0)
                error = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWin32(errno);
        } else if (::renameat(target.Dir(), temp.c_str(), target.Dir(), target.Name()) != 0) {
            error = ErrnoToWin32(errno);
        }
    }
    ::unlinkat(target.Dir(), temp.c_str(), 0);
    return error;
}

// The last component of a Windows-shaped path as the caller spelled it.
std::string LastComponent(std::u16string_view path) {
    // Trailing separators go first, and a drive's colon also ends the component:
    // "C:\Dir\File.TXT\" gives "File.TXT", "C:name" gives "name", and "C:\" gives an empty string.
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == u'\\' || path[end - 1] == u'/')) --end;
    std::size_t begin = end;
    while (begin > 0 && path[begin - 1] != u'\\' && path[begin - 1] != u'/' && path[begin - 1] != u':')
        --begin;
    return ToUtf8(path.substr(begin, end - begin));
}

}  // namespace

}  // namespace win

using win::Fail;
using win::Succeed;

HANDLE CreateFileW(const char16_t* fileName, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES*,
                   DWORD creation, DWORD flags, HANDLE) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The request holds a view of the caller's string, so a handler that needs the path after it
    // returns must copy it.
    win::OpenRequest request{fileName, access, shareMode, creation, flags};
    std::vector<win::OpenHandler> handlers;
    {
        // The handlers run from a copy with the lock released, so one of them may open a file or
        // register another handler without a deadlock.
        std::lock_guard<std::mutex> g(win::g_handlerLock);
        handlers = win::Handlers();
    }
    for (const auto& handler : handlers) {
        std::shared_ptr<win::HandleObject> object;
        DWORD error = ERROR_SUCCESS;
        // The first handler to claim the path settles the call: its failure is final, and no later
        // handler or disk file is tried.
        if (!handler(request, object, error)) continue;
        if (!object) {
            // A layer that fails without naming an error must not leave ERROR_SUCCESS beside an
            // invalid handle.
            SetLastError(error ? error : ERROR_GEN_FAILURE);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return win::NewHandle(std::move(object));
    }
    std::u16string_view path(fileName);
    if (win::IsDevicePath(path)) {
        DWORD error = ERROR_SUCCESS;
        auto device = win::OpenDevicePath(path, access, error);
        if (!device) {
            SetLastError(error ? error : ERROR_GEN_FAILURE);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return win::NewHandle(std::move(device));
    }
    // The device namespace holds nothing that no layer claimed.
    if (path.size() >= 4 && path[0] == u'\\' && path[1] == u'\\' && path[2] == u'.' && path[3] == u'\\') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    bool existed = false;
    auto file = win::OpenFile(request, error, existed);
    if (!file) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = win::NewHandle(std::move(file));
    // Set after the handle is made, so that nothing done while making it can replace the value the
    // caller looks at.
    SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                   : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
    // Cleared before the checks, so a call refused for its handle or buffer also reports 0 bytes.
    if (read) *read = 0;
    auto object = win::ObjectOf(file);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    // A null buffer is accepted with a count of 0; the object then still gets the call and can
    // answer with its own error.
    if (!buffer && toRead > 0) return Fail(ERROR_NOACCESS);
    DWORD done = 0;
    DWORD error = object->Read(buffer, toRead, done, overlapped);
    if (read) *read = done;
    return error ? Fail(error) : Succeed();
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped) {
    if (written) *written = 0;
    auto object = win::ObjectOf(file);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (!buffer && toWrite > 0) return Fail(ERROR_NOACCESS);
    DWORD done = 0;
    DWORD error = object->Write(buffer, toWrite, done, overlapped);
    if (written) *written = done;
    return error ? Fail(error) : Succeed();
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = win::ObjectOf(file);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    DWORD error = object->Flush();
    return error ? Fail(error) : Succeed();
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    auto object = win::ObjectOf(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    ULONGLONG size = 0;
    if (DWORD error = object->Size(size)) {
        SetLastError(error);
        return INVALID_FILE_SIZE;
    }
    // A size of 0x100000005 gives 1 in the high word and 5 as the result. With `high` null the
    // upper half is dropped without an error.
    if (high) *high = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);  // tells a size of 0xFFFFFFFF from a failure
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
    auto object = win::ObjectOf(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high word the two halves form one signed 64-bit distance. The low half passes through
    // DWORD so that its sign does not spread into the high half: high -1 with low -10 makes -10,
    // and high 0 with low -1 makes 4294967295. Without a high word the distance is an ordinary
    // signed 32-bit value.
    LONGLONG move = high ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*high)) << 32) |
                                                 static_cast<DWORD>(distance))
                         : static_cast<LONGLONG>(distance);
    ULONGLONG before = 0;
    // Remembers the position, so that a move whose result cannot be returned in 32 bits can be
    // undone below.
    if (!high) object->Seek(0, FILE_CURRENT, before);
    ULONGLONG position = 0;
    if (DWORD error = object->Seek(move, method, position)) {
        SetLastError(error);
        return INVALID_SET_FILE_POINTER;
    }
    // 0xFFFFFFFF is the failure result, so 0xFFFFFFFE is the highest position that can be returned
    // without a high word.
    if (!high && position > 0xFFFFFFFEull) {
        // Without the high word the new position must fit in 32 bits.
        object->Seek(static_cast<LONGLONG>(before), FILE_BEGIN, position);
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (high) *high = static_cast<LONG>(position >> 32);
    // With a high word, a low half of 0xFFFFFFFF is a valid result; the cleared last error is what
    // tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE file) {
    auto object = win::ObjectOf(file);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    DWORD error = object->SetEnd();
    return error ? Fail(error) : Succeed();
}

BOOL DeleteFileW(const char16_t* fileName) {
    if (!fileName || !*fileName) return Fail(ERROR_PATH_NOT_FOUND);
    fs::path target = win::MapPath(fileName);
    struct stat st {};
    // lstat looks at the link and not at its target, so a link, even a dangling one, is itself
    // what gets deleted.
    if (::lstat(target.c_str(), &st) != 0)
        return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win::MissingPathError(target));
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // Linux asks for write permission on the folder and not on the file when a name is removed, so
    // the read-only rule has to be kept here.
    if (!S_ISLNK(st.st_mode) && win::IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    const win::RootedPath at(target);
    if (!at.Reached()) return Fail(win::ErrnoToWin32(at.Error()));
    if (::unlinkat(at.Dir(), at.Name(), 0) != 0) return Fail(win::ErrnoToWin32(errno));
    return Succeed();
}

BOOL CopyFileW(const char16_t* existing, const char16_t* target, BOOL failIfExists) {
    if (!existing || !target || !*existing || !*target) return Fail(ERROR_PATH_NOT_FOUND);
    fs::path from = win::MapPath(existing);
    fs::path to = win::MapPath(target);
    struct stat src {};
    // stat follows a link, so the contents, mode and time copied are those of the file it leads
    // to.
    if (::stat(from.c_str(), &src) != 0)
        return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win::MissingPathError(from));
    if (S_ISDIR(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    struct stat dst {};
    if (::stat(to.c_str(), &dst) == 0) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        // The rename at the end of the copy would replace a read-only file without complaint, so
        // it is refused beforehand.
        if (S_ISDIR(dst.st_mode) || win::IsReadOnlyMode(dst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    } else {
        std::error_code ec;
        if (!fs::is_directory(to.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
    }
    // failIfExists goes along because the target can still appear between the stat above and the
    // end of the copy.
    DWORD error = win::CopyContents(from, src, to, failIfExists != FALSE);
    return error ? Fail(error) : Succeed();
}

BOOL MoveFileExW(const char16_t* existing, const char16_t* target, DWORD flags) {
    if (!existing || !target || !*existing || !*target) return Fail(ERROR_INVALID_PARAMETER);
    fs::path from = win::MapPath(existing);
    fs::path to = win::MapPath(target);
    struct stat src {};
    if (::lstat(from.c_str(), &src) != 0)
        return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win::MissingPathError(from));
    struct stat dst {};
    if (::lstat(to.c_str(), &dst) == 0) {
        // MapPath finds names whatever their case, so moving "readme.txt" to "README.TXT" maps
        // both to the existing file. The new name is then taken from the caller's spelling, and
        // MOVEFILE_REPLACE_EXISTING is not needed.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            // The same entry under another letter case: a rename of the case.
            to = to.parent_path() / win::LastComponent(target);
        } else {
            if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
            // An existing folder is not replaced even with the flag. A link is replaced as a link,
            // whatever the mode of its target.
            if (S_ISDIR(dst.st_mode) || (!S_ISLNK(dst.st_mode) && win::IsReadOnlyMode(dst.st_mode)))
                return Fail(ERROR_ACCESS_DENIED);
        }
    } else {
        std::error_code ec;
        if (!fs::is_directory(to.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
    }
    {
        const win::RootedPath source(from), destination(to);
        if (!source.Reached()) return Fail(win::ErrnoToWin32(source.Error()));
        if (!destination.Reached()) return Fail(win::ErrnoToWin32(destination.Error()));
        if (::renameat(source.Dir(), source.Name(), destination.Dir(), destination.Name()) == 0) return Succeed();
    }
    // Only a move between file systems goes on from here; other rename failures are final.
    if (errno != EXDEV) return Fail(win::ErrnoToWin32(errno));
    // The fallback copies one file's contents, so folders and links are not moved across file
    // systems even when copying is allowed.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(src.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    // An existing target was already accepted or refused above, so the copy may replace it. The
    // source is removed only after the copy has taken its place; a failed copy leaves it there.
    if (DWORD error = win::CopyContents(from, src, to, false)) return Fail(error);
    ::unlink(from.c_str());
    return Succeed();
}

BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES*) {
    if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
    fs::path folder = win::MapPath(path);
    struct stat st {};
    // Anything under that name counts as existing, including a file or a dangling link.
    if (::lstat(folder.c_str(), &st) == 0) return Fail(ERROR_ALREADY_EXISTS);
    std::error_code ec;
    // Makes one level only; the folder above must already be there.
    if (!fs::is_directory(folder.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
    const win::RootedPath at(folder);
    if (!at.Reached()) return Fail(win::ErrnoToWin32(at.Error()));
    // The umask narrows 0777. EEXIST here means that the name appeared after the lstat.
    if (::mkdirat(at.Dir(), at.Name(), 0777) != 0)
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : win::ErrnoToWin32(errno));
    if (at.Inside()) win::GiveToRootOwnerAt(at.Dir(), at.Name());
    return Succeed();
}

BOOL RemoveDirectoryW(const char16_t* path) {
    if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
    fs::path folder = win::MapPath(path);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win::MissingPathError(folder));
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder goes as a link; what it points to stays.
        struct stat target {};
        // A link to a file and a dangling link are both refused as not being a folder.
        if (::stat(folder.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return Fail(ERROR_DIRECTORY);
    }
    if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    const win::RootedPath at(folder);
    if (!at.Reached()) return Fail(win::ErrnoToWin32(at.Error()));
    // A link has to be removed like a file, since AT_REMOVEDIR fails on it even when it leads to a
    // folder.
    if (S_ISLNK(st.st_mode)) {
        if (::unlinkat(at.Dir(), at.Name(), 0) != 0) return Fail(win::ErrnoToWin32(errno));
        return Succeed();
    }
    // POSIX lets a system report a folder with entries by either of the two errno values.
    if (::unlinkat(at.Dir(), at.Name(), AT_REMOVEDIR) != 0)
        return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : win::ErrnoToWin32(errno));
    return Succeed();
}

namespace win {

DWORD AttributesOf(const fs::path& path, DWORD& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : MissingPathError(path);
        return INVALID_FILE_ATTRIBUTES;
    }
    error = ERROR_SUCCESS;
    DWORD attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        // Overwrites `st` with the target's data, so the tests below describe what the link leads
        // to. A link to a read-only folder gives 0x400 + 0x10 + 0x1 = 0x411; a dangling one gives
        // 0x400 alone.
        if (::stat(path.c_str(), &st) != 0) return attributes;  // a dangling link
    }
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnlyMode(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands only for the absence of the others: a plain writable file gives
    // 0x80.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace win

DWORD GetFileAttributesW(const char16_t* path) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD error = ERROR_SUCCESS;
    DWORD attributes = win::AttributesOf(win::MapPath(path), error);
    SetLastError(error);
    return attributes;
}

BOOL SetFileAttributesW(const char16_t* path, DWORD attributes) {
    if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
    fs::path target = win::MapPath(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win::MissingPathError(target));
    mode_t mode = st.st_mode & 07777;
    // Setting the attribute takes all three write bits away; clearing it gives back only the
    // owner's. A file of mode 0664 thus becomes 0444 and then 0644. One that is already writable
    // keeps its mode when the attribute is absent.
    if (attributes & FILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(0222);
    else if (win::IsReadOnlyMode(mode)) mode |= S_IWUSR;
    // With nothing to change the file is not opened, so the call succeeds even where it could not
    // be read.
    if (mode == (st.st_mode & 07777)) return Succeed();
    // Through a descriptor of the file itself, reached without a link inside the root.
    const int fd = win::OpenInRoot(target, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return Fail(win::ErrnoToWin32(errno));
    const bool changed = ::fchmod(fd, mode) == 0;
    // Saved before the close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (!changed) return Fail(win::ErrnoToWin32(error));
    return Succeed();
}

FILE* _wfopen(const char16_t* path, const char16_t* mode) {
    if (!path || !mode || !*path || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::u16string_view m(mode);
    // The plus may stand anywhere, so "r+b" and "rb+" mean the same. The "b" has no effect, as
    // Linux does not tell text from binary files.
    bool plus = m.find(u'+') != std::u16string_view::npos;
    int flags = O_CLOEXEC;
    switch (m[0]) {
        case u'r': flags |= plus ? O_RDWR : O_RDONLY; break;
        case u'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case u'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: errno = EINVAL; return nullptr;
    }
    fs::path target = win::MapPath(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        // Tested here because root could open a read-only file for writing. A failed stat is
        // passed over: the open below makes the file or sets errno itself.
        if (S_ISDIR(st.st_mode) || (((flags & O_ACCMODE) != O_RDONLY) && win::IsReadOnlyMode(st.st_mode))) {
            errno = EACCES;
            return nullptr;
        }
    }
    int fd = win::OpenInRoot(target, flags, win::NewFileMode(target));
    if (fd < 0) return nullptr;
    // Rebuilt from the parts understood above, so it agrees with the descriptor's access. fdopen
    // does not truncate for "w"; O_TRUNC has already done that at the open.
    std::string cmode = m[0] == u'r' ? (plus ? "r+" : "r") : m[0] == u'w' ? (plus ? "w+" : "w") : (plus ? "a+" : "a");
    FILE* f = ::fdopen(fd, cmode.c_str());
    // The stream owns the descriptor only once fdopen succeeds. Until then it must be closed here,
    // with errno kept for the caller.
    if (!f) {
        int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}
