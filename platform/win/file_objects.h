// What CreateFileW returns, and how ReadFile and WriteFile reach it.
//
// Every handle that ReadFile, WriteFile, FlushFileBuffers, GetFileSize,
// SetFilePointer and SetEndOfFile accept names a HandleObject. A file on disk
// is a FileObject; the device and pipe layers derive their own objects from
// HandleObject and override what they support. The calls do only the Win32
// bookkeeping (handle lookup, null and count checks, SetLastError, the BOOL
// result); the object does the work and answers with a Win32 error code.
//
// CreateFileW asks the registered open handlers first, in registration order:
// a handler claims the paths of its namespace ("\\.\pipe\...", a device
// interface path) and opens them; every path that no handler claims is a file.
// Register from a translation unit that the program links anyway (the one with
// the layer's other entry points, such as CreateNamedPipeW or
// SetupDiGetClassDevsW): a static initializer alone in an archive member that
// nothing references never runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/handles.h"
#include "platform/win/types.h"

struct OVERLAPPED;

namespace win {

class HandleObject : public KernelObject {
public:
    // Each returns ERROR_SUCCESS or the Win32 error for GetLastError. Read and
    // Write set the count they transferred also when they fail (a message pipe
    // gives ERROR_MORE_DATA with a part of the record). `overlapped` is passed
    // through as the caller gave it; file objects ignore it.
    virtual DWORD Read(void* buffer, DWORD toRead, DWORD& read, OVERLAPPED* overlapped);
    virtual DWORD Write(const void* buffer, DWORD toWrite, DWORD& written, OVERLAPPED* overlapped);
    virtual DWORD Flush();
    // Random access: only objects with a size and a position (files). The
    // defaults fail with ERROR_INVALID_FUNCTION, as on a pipe or a device.
    virtual DWORD Size(ULONGLONG& size);
    virtual DWORD Seek(LONGLONG distance, DWORD method, ULONGLONG& position);
    virtual DWORD SetEnd();
};

// What CreateFileW was asked, for the open handlers.
struct OpenRequest {
    std::u16string_view path;
    DWORD access = 0;
    DWORD shareMode = 0;
    DWORD creation = 0;
    DWORD flags = 0;
};

// Returns false when the path is not of the handler's namespace. When it is,
// returns true with either the opened object or, for a failed open, null and
// `error` set.
using OpenHandler =
    std::function<bool(const OpenRequest& request, std::shared_ptr<HandleObject>& object, DWORD& error)>;
void RegisterOpenHandler(OpenHandler handler);

// An open file on disk: a file descriptor, its access rights and position.
class FileObject : public HandleObject {
public:
    FileObject(int fd, DWORD access);
    ~FileObject() override;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    DWORD Read(void* buffer, DWORD toRead, DWORD& read, OVERLAPPED* overlapped) override;
    DWORD Write(const void* buffer, DWORD toWrite, DWORD& written, OVERLAPPED* overlapped) override;
    DWORD Flush() override;
    DWORD Size(ULONGLONG& size) override;
    DWORD Seek(LONGLONG distance, DWORD method, ULONGLONG& position) override;
    DWORD SetEnd() override;

    int Descriptor() const { return m_Fd; }

private:
    int m_Fd;
    DWORD m_Access;
};

}  // namespace win
