/*
 * Holds the Windows file calls to their results and last errors on a drive C: that is a plain
 * folder under the test's root. Tests prepare and inspect the files from the host side, with
 * std::filesystem and POSIX calls, and act on them through Windows paths in between, so an answer
 * can be compared with what is really on the disk. The last error is shared by the calls, so it
 * has to be read before another call can change it. Besides files, one test plugs in an object of
 * its own through an open handler and reaches it with the same handle calls.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "platform/win/file_objects.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"

namespace fs = std::filesystem;

namespace {

// Joins the two views of one file: C gives the host path, while the calls under test get the
// Windows path. Host paths need the exact letter case, Windows paths do not, so a test often
// writes the two differently on purpose.
class FileCalls : public velquin::test::SystemRootTest {
protected:
    // C("d/f.txt") is the host's name for C:\d\f.txt.
    fs::path C(const std::string& rel) const { return Root() / "drive_c" / rel; }
    // Makes the parent folders and replaces old content. The stream is a temporary, so the file is
    // closed and its content written out before the next statement runs.
    void Touch(const fs::path& p, const std::string& content = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    // A missing file reads as an empty string too, so a test that cares about absence asks
    // fs::exists.
    std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps the permission bits and drops the file type, so a regular file's 0100640 becomes 0640.
    // A link is followed to its target, and a failed stat leaves the zeroed result, which gives 0.
    static mode_t Mode(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Every listed name of a FindFirstFileW/FindNextFileW walk, in order.
    static std::vector<std::u16string> Walk(const char16_t* pattern, DWORD* firstError = nullptr) {
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(pattern, &data);
        // Read at once, before another call can replace it. On success it is set to ERROR_SUCCESS
        // here and not taken from the last error.
        if (firstError) *firstError = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (h == INVALID_HANDLE_VALUE) return names;
        // The first entry comes with the opening call, so it is stored before the next one is
        // asked for.
        do names.push_back(data.cFileName);
        while (FindNextFileW(h, &data));
        // The loop also stops on a real failure; this makes sure that it stopped because the names
        // ran out.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

TEST_F(FileCalls, CreationModesGiveTheirResultsAndLastErrors) {
    // The parent has to be there, or the creating cases would fail with a path error.
    fs::create_directories(C("d"));
    // The last error is checked after successful opens as well: CREATE_ALWAYS and OPEN_ALWAYS
    // succeed on an existing file and still report ERROR_ALREADY_EXISTS, which is how a caller
    // learns that the file was there before.
    struct Case {
        const char* name;
        bool exists;
        DWORD access;
        DWORD creation;
        bool opens;
        DWORD lastError;
        const char* contentAfter;  // null: no file afterwards
    } cases[] = {
        {"new on missing", false, GENERIC_WRITE, CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"new on existing", true, GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"always on missing", false, GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"always on existing", true, GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"always, read access", true, GENERIC_READ, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"existing on missing", false, GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"existing on existing", true, GENERIC_READ, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {"open always on missing", false, GENERIC_READ, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"open always on existing", true, GENERIC_READ, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate on existing", true, GENERIC_WRITE, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"truncate on missing", false, GENERIC_WRITE, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"truncate without write", true, GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER, "old"},
        {"bad creation", true, GENERIC_READ, 9, false, ERROR_INVALID_PARAMETER, "old"},
    };
    for (const auto& k : cases) {
        // Each case starts without the file of the case before, whatever that one left behind.
        fs::remove(C("d/f.txt"));
        if (k.exists) Touch(C("d/f.txt"), "old");
        // An odd value beforehand shows that a successful open sets the last error to
        // ERROR_SUCCESS and does not just leave it alone.
        SetLastError(12345);
        // The folder on the disk is "d", so the capital letter also tests the search that ignores
        // case.
        HANDLE h = CreateFileW(u"C:\\D\\f.txt", k.access, 0, nullptr, k.creation, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, k.opens) << k.name;
        EXPECT_EQ(GetLastError(), k.lastError) << k.name;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // The content tells truncation from plain opening: "old" is emptied by CREATE_ALWAYS even
        // with read access only, but kept by OPEN_ALWAYS.
        if (k.contentAfter) EXPECT_EQ(Slurp(C("d/f.txt")), k.contentAfter) << k.name;
        else EXPECT_FALSE(fs::exists(C("d/f.txt"))) << k.name;
    }
}

TEST_F(FileCalls, OpenErrorsTellFoldersFromFiles) {
    // The content is there to show later that a refused CREATE_ALWAYS did not empty the file.
    Touch(C("d/ro.txt"), "keep");
    ::chmod(C("d/ro.txt").c_str(), 0444);
    // A missing or unusable parent gives a path error, and so does a file standing where a folder
    // is needed, as in ro.txt\x. An existing folder opened as a file gives access denied, and an
    // unknown device name counts as a missing file.
    struct Case {
        const char16_t* path;
        DWORD access;
        DWORD creation;
        DWORD error;
    } cases[] = {
        {u"C:\\no\\such\\f.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"C:\\no\\f.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"C:\\d\\ro.txt\\x", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"C:\\d", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        // Read-only refuses writing for every user, root included.
        {u"C:\\d\\ro.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"C:\\d\\ro.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"\\\\.\\NoSuchDevice", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(CreateFileW(k.path, k.access, 0, nullptr, k.creation, 0, nullptr), INVALID_HANDLE_VALUE)
            << win::ToUtf8(k.path);
        EXPECT_EQ(GetLastError(), k.error) << win::ToUtf8(k.path);
    }
    EXPECT_EQ(Slurp(C("d/ro.txt")), "keep");
    // Read-only stops writing alone; the same file still opens for reading.
    HANDLE h = CreateFileW(u"C:\\d\\ro.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(FileCalls, ReadWriteSeekSizeAndTruncateOnOneHandle) {
    fs::create_directories(C("d"));
    HANDLE h = CreateFileW(u"C:\\d\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    const char text[] = "0123456789";
    ASSERT_TRUE(WriteFile(h, text, 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Set to a value that cannot be right, so the call has to write the zero itself.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);

    // Reads, writes and seeks share one position. From 3, four bytes read give "3456" and move it
    // to 7, two back is 5, and one before the end of ten bytes is 9.
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "3456");
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
    // Sixteen bytes are asked for and one is left: a short read is a success, and the count tells
    // how much came.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "9");
    // At the end a read succeeds with nothing.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);

    // From position 10 this would land at -10.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // A move by zero is the way to ask for the position.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // unmoved by the failure

    LONG hi = 1;  // beyond 4 GiB needs the high word
    // The target is 1 * 2^32 + 5. The low half is the return value, and the high half comes back
    // through the pointer.
    EXPECT_EQ(SetFilePointer(h, 5, &hi, FILE_BEGIN), 5u);
    EXPECT_EQ(hi, 1);
    hi = 0;
    // Sets the place of the cut: SetEndOfFile takes no size but ends the file at the current
    // position, so ten bytes become "0123".
    EXPECT_EQ(SetFilePointer(h, 4, &hi, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 4u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Slurp(C("d/data.bin")), "0123");

    // A reading handle refuses to write, flush or cut, and the reverse.
    h = CreateFileW(u"C:\\d\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_FALSE(FlushFileBuffers(h));
    CloseHandle(h);
    h = CreateFileW(u"C:\\d\\data.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);

    // A closed handle is gone for every call.
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Zero is a valid size, so failure has a value of its own.
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A device-like object of another layer, plugged in through an open handler.
class EchoObject : public win::HandleObject {
public:
    // The bytes of the latest write, which replace those of the one before.
    std::string stored;
    // The result is an error code and not a BOOL, and the count goes out through the reference;
    // WriteFile turns these into its own result and last error.
    DWORD Write(const void* buffer, DWORD toWrite, DWORD& written, OVERLAPPED*) override {
        stored.assign(static_cast<const char*>(buffer), toWrite);
        written = toWrite;
        return ERROR_SUCCESS;
    }
    // Gives at most what is stored and takes nothing away, so the next read starts from the
    // beginning again. With "record" stored and four bytes asked for, it gives "reco" and
    // ERROR_MORE_DATA, because 4 is less than 6.
    DWORD Read(void* buffer, DWORD toRead, DWORD& read, OVERLAPPED*) override {
        read = static_cast<DWORD>(std::min<std::size_t>(toRead, stored.size()));
        std::memcpy(buffer, stored.data(), read);
        return read < stored.size() ? ERROR_MORE_DATA : ERROR_SUCCESS;
    }
};

TEST_F(FileCalls, OpenHandlersServeTheirNamespaceAndFilesTheRest) {
    // Static storage lets the handler reach the object without capturing it, and keeps the
    // variable valid after this function returns.
    static std::shared_ptr<EchoObject> echo;
    echo = std::make_shared<EchoObject>();
    // A namespace of its own: the pipes' handler, there in any program that
    // links them, comes first and claims every \\.\pipe\ name.
    win::RegisterOpenHandler([](const win::OpenRequest& r, std::shared_ptr<win::HandleObject>& object, DWORD& error) {
        // False means that the name is not this handler's and the request goes on to others. The
        // comparison ignores case, so the lower-case names below match.
        if (!win::StartsWithNoCase(r.path, u"\\\\.\\ECHO")) return false;
        // The prefix is eight characters long, so the rest of \\.\echo-busy from index 8 is
        // "-busy". A claimed name gets either an error or an object, and the handler returns true
        // for both.
        if (r.path.size() > 8 && r.path.substr(8) == u"-busy") error = ERROR_PIPE_BUSY;
        else object = echo;
        return true;
    });
    HANDLE h = CreateFileW(u"\\\\.\\echo", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "record", 6, &n, nullptr));
    EXPECT_EQ(echo->stored, "record");
    char buf[4];
    // The object's error comes back with the part it gave.
    EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(n, 4u);
    // Random access is not for such objects.
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(h);

    // The handler claims this name but gives an error, so no handle is made and its code becomes
    // the last error.
    EXPECT_EQ(CreateFileW(u"\\\\.\\echo-busy", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    // Paths outside the namespace still reach the files.
    h = CreateFileW(u"C:\\echo.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(C("echo.txt")));
    echo.reset();
}

TEST_F(FileCalls, DeleteRefusesFoldersAndReadOnlyFilesAndRemovesLinksOnly) {
    Touch(C("d/a.txt"));
    Touch(C("d/ro.txt"));
    Touch(C("target/keep.txt"));
    ::chmod(C("d/ro.txt").c_str(), 0444);
    fs::create_symlink(C("target/keep.txt"), C("d/link.txt"));
    // The order counts: the first case deletes a.txt through other letter case, and the second
    // then finds it gone. The link is removed after the refusals, with its target checked at the
    // end.
    struct Case {
        const char16_t* path;
        BOOL ok;
        DWORD error;
    } cases[] = {
        {u"C:\\D\\A.TXT", TRUE, ERROR_SUCCESS},
        {u"C:\\d\\a.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {u"C:\\nope\\a.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {u"C:\\d", FALSE, ERROR_ACCESS_DENIED},
        {u"C:\\d\\ro.txt", FALSE, ERROR_ACCESS_DENIED},
        {u"C:\\d\\link.txt", TRUE, ERROR_SUCCESS},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(DeleteFileW(k.path), k.ok) << win::ToUtf8(k.path);
        if (!k.ok) {
            EXPECT_EQ(GetLastError(), k.error) << win::ToUtf8(k.path);
        }
    }
    EXPECT_TRUE(fs::exists(C("d/ro.txt")));
    EXPECT_TRUE(fs::exists(C("target/keep.txt")));
    // Looks at the link itself, where a plain exists would follow it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(C("d/link.txt"))));
}

TEST_F(FileCalls, CopyOverwritesOrRefusesAndKeepsModeAndTime) {
    Touch(C("src/app.exe"), "new build");
    ::chmod(C("src/app.exe").c_str(), 0755);
    // The access time is left alone and the modification time is put far back, so a kept time can
    // be told from the time of the copy.
    struct timespec old[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
    ::utimensat(AT_FDCWD, C("src/app.exe").c_str(), old, 0);
    Touch(C("dst/app.exe"), "old build");

    // TRUE asks the copy to fail if the target exists, and APP.EXE counts as the existing app.exe.
    EXPECT_FALSE(CopyFileW(u"C:\\src\\app.exe", u"C:\\dst\\APP.EXE", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(Slurp(C("dst/app.exe")), "old build");
    ASSERT_TRUE(CopyFileW(u"C:\\src\\app.exe", u"C:\\dst\\APP.EXE", FALSE));
    EXPECT_EQ(Slurp(C("dst/app.exe")), "new build");  // the existing name, not a second file
    EXPECT_EQ(Mode(C("dst/app.exe")), 0755u);
    EXPECT_EQ(fs::last_write_time(C("dst/app.exe")), fs::last_write_time(C("src/app.exe")));
    EXPECT_EQ(std::distance(fs::directory_iterator(C("dst")), {}), 1);
    ASSERT_TRUE(CopyFileW(u"C:\\src\\app.exe", u"C:\\dst\\second.exe", TRUE));
    EXPECT_EQ(Slurp(C("dst/second.exe")), "new build");

    ::chmod(C("dst/second.exe").c_str(), 0444);
    // These copies allow overwriting, so the refusals have other causes: a missing file or folder,
    // a folder given as source or target, or, in the last case, a target that was made read-only
    // just before.
    struct Case {
        const char16_t* from;
        const char16_t* to;
        DWORD error;
    } cases[] = {
        {u"C:\\src\\none.exe", u"C:\\dst\\x.exe", ERROR_FILE_NOT_FOUND},
        {u"C:\\nosrc\\none.exe", u"C:\\dst\\x.exe", ERROR_PATH_NOT_FOUND},
        {u"C:\\src", u"C:\\dst\\x.exe", ERROR_ACCESS_DENIED},
        {u"C:\\src\\app.exe", u"C:\\nodst\\x.exe", ERROR_PATH_NOT_FOUND},
        {u"C:\\src\\app.exe", u"C:\\dst", ERROR_ACCESS_DENIED},
        {u"C:\\src\\app.exe", u"C:\\dst\\second.exe", ERROR_ACCESS_DENIED},
    };
    for (const auto& k : cases) {
        EXPECT_FALSE(CopyFileW(k.from, k.to, FALSE)) << win::ToUtf8(k.to);
        EXPECT_EQ(GetLastError(), k.error) << win::ToUtf8(k.from) << " -> " << win::ToUtf8(k.to);
    }
    // A refused copy leaves no empty or partial target behind.
    EXPECT_FALSE(fs::exists(C("dst/x.exe")));
}

TEST_F(FileCalls, CopyOverARunningProgramReplacesItsFile) {
    // Linux refuses to write into a running executable (ETXTBSY); the copy goes
    // beside it and is renamed over, as the installer needs.
    fs::path bin = C("run/sleeper");
    fs::create_directories(bin.parent_path());
    // A private copy of a real program, so that its file can be replaced while it runs.
    fs::copy_file("/bin/sleep", bin);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child becomes the copied program. If that fails it leaves through _exit, which skips the
    // exit handlers and buffers inherited from the test program.
    if (child == 0) {
        ::execl(bin.c_str(), "sleeper", "5", nullptr);
        ::_exit(127);
    }
    // Waits until the child runs the program (bounded; the copy is tested either way).
    std::error_code ec;
    // The link in /proc names the test program until the child has changed over to the sleeper.
    // The wait is at most 500 * 10 ms = 5 seconds, and the error code keeps a failed look from
    // throwing.
    for (int i = 0; i < 500 && fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) != bin; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Touch(C("new/sleeper"), "replacement");
    EXPECT_TRUE(CopyFileW(u"C:\\new\\sleeper", u"C:\\run\\sleeper", FALSE)) << GetLastError();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(Slurp(bin), "replacement");
}

TEST_F(FileCalls, MoveRenamesReplacesOnRequestAndChangesLetterCase) {
    Touch(C("d/a.txt"), "a");
    Touch(C("d/b.txt"), "b");
    // Without the replace flag an existing target is refused and both files stay as they are.
    EXPECT_FALSE(MoveFileExW(u"C:\\d\\a.txt", u"C:\\d\\b.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileExW(u"C:\\d\\a.txt", u"C:\\d\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Slurp(C("d/b.txt")), "a");
    EXPECT_FALSE(fs::exists(C("d/a.txt")));
    // Source and target are the same file when case is ignored, so the existing name must not
    // count as an obstacle here.
    ASSERT_TRUE(MoveFileExW(u"C:\\d\\b.txt", u"C:\\d\\B.txt", 0));
    // The listing shows the name as it is on the disk, which a lookup that ignores case could not
    // prove.
    EXPECT_EQ(win::ListFolder(u"C:\\d", false), std::vector<std::u16string>{u"B.txt"});
    ASSERT_TRUE(MoveFileExW(u"C:\\d", u"C:\\e", 0));  // folders move too
    EXPECT_TRUE(fs::exists(C("e/B.txt")));
    // The folder moved away just above, so its path is what is missing, not only the file in it.
    EXPECT_FALSE(MoveFileExW(u"C:\\d\\B.txt", u"C:\\x.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(MoveFileExW(u"C:\\e\\none", u"C:\\x.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileCalls, FolderCreationAndRemovalErrors) {
    EXPECT_TRUE(CreateDirectoryW(u"C:\\Program Files", nullptr));
    // Other letter case and a closing backslash still name the same folder.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\PROGRAM FILES\\", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b\\c", nullptr));  // one level only
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    Touch(C("file"));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\file", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    Touch(C("Program Files/Velquin/x.ini"));
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\program files\\velquin"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\file"));
    // The name exists but is not a folder, which has an error of its own, apart from a missing
    // name.
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\none"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(DeleteFileW(u"C:\\Program Files\\Velquin\\x.ini"));
    // Works now that the folder's only file is deleted; the closing backslash is accepted here
    // too.
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\program files\\velquin\\"));
    EXPECT_FALSE(fs::exists(C("Program Files/Velquin")));

    // A link to a folder goes as a link, its target stays whole.
    Touch(C("real/inside.txt"));
    fs::create_directory_symlink(C("real"), C("Program Files/junction"));
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\Program Files\\junction"));
    EXPECT_TRUE(fs::exists(C("real/inside.txt")));
}

TEST_F(FileCalls, AttributesReadOnlyDirectoryAndReparsePoint) {
    Touch(C("d/f.txt"));
    fs::create_directory_symlink(C("d"), C("dirlink"));
    // The target does not exist, so the attributes asked for below can only come from the link
    // itself.
    fs::create_symlink(C("missing"), C("dangling"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\d\\f.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(u"C:\\D"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"C:\\dirlink"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(GetFileAttributesW(u"C:\\dangling"), FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(GetFileAttributesW(u"C:\\d\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    ::chmod(C("d/f.txt").c_str(), 0640);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\d\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Read-only takes away the write bits, so 0640 becomes 0440. Hidden has no place in the mode,
    // and so it is missing when the attributes are read back.
    EXPECT_EQ(Mode(C("d/f.txt")), 0440u);
    EXPECT_EQ(GetFileAttributesW(u"C:\\d\\f.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileW(u"C:\\d\\f.txt"));
    // Normal attributes clear read-only, as the installer sets them after a copy.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\d\\f.txt", FILE_ATTRIBUTE_NORMAL));
    // The owner's write bit returns: 0440 with 0200 is 0640 again.
    EXPECT_EQ(Mode(C("d/f.txt")), 0640u);
    EXPECT_TRUE(DeleteFileW(u"C:\\d\\f.txt"));
    EXPECT_FALSE(SetFileAttributesW(u"C:\\d\\f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileCalls, FindListsDotsFirstThenNamesIgnoringCase) {
    // The names are picked so that an order by bytes would differ: it would put "Alpha.png" and
    // "Gamma" before "a.b.c".
    for (const char* n : {"zeta.ini", "Alpha.png", "beta.PNG", "Gamma", "a.b.c"}) {
        if (std::string(n) == "Gamma") fs::create_directories(C("skin") / n);
        else Touch(C("skin") / n);
    }
    EXPECT_EQ(Walk(u"C:\\Skin\\*"), (std::vector<std::u16string>{u".", u"..", u"a.b.c", u"Alpha.png",
                                                                  u"beta.PNG", u"Gamma", u"zeta.ini"}));
    EXPECT_EQ(Walk(u"C:\\skin\\*.*"), Walk(u"C:\\skin\\*"));  // "*.*" takes names without a dot too
    // Forward slashes and a small drive letter work as well, and the extension matches in either
    // case.
    EXPECT_EQ(Walk(u"c:/SKIN/*.png"), (std::vector<std::u16string>{u"Alpha.png", u"beta.PNG"}));
    // The question mark stands for one character, so both "beta" and "zeta" fit.
    EXPECT_EQ(Walk(u"C:\\skin\\?eta.*"), (std::vector<std::u16string>{u"beta.PNG", u"zeta.ini"}));
    EXPECT_EQ(Walk(u"C:\\skin\\GAMMA"), (std::vector<std::u16string>{u"Gamma"}));
    // The pattern has to cover the whole name: "zeta.ini" has an "a" inside but does not end with
    // one.
    EXPECT_EQ(Walk(u"C:\\skin\\*a"), (std::vector<std::u16string>{u"Gamma"}));

    DWORD error = 0;
    // The folder is there but nothing matches, which is a file error; a missing folder below is a
    // path error.
    EXPECT_TRUE(Walk(u"C:\\skin\\*.bmp", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(Walk(u"C:\\noskin\\*", &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    // A drive's root has no "." or "..".
    EXPECT_EQ(Walk(u"C:\\*"), (std::vector<std::u16string>{u"skin"}));
}

TEST_F(FileCalls, FindDataCarriesAttributesAndSizes) {
    Touch(C("d/five.bin"), "12345");
    fs::create_directories(C("d/sub"));
    fs::create_directory_symlink(C("d/sub"), C("d/link"));
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(u"C:\\d\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Kept by name because the checks below do not depend on the order. Each entry is a copy,
    // since the search fills the same structure again at every step.
    std::map<std::u16string, WIN32_FIND_DATAW> seen;
    do seen[data.cFileName] = data;
    while (FindNextFileW(h, &data));
    // Past the end it stays at "no more".
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    EXPECT_EQ(seen[u"."].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(seen[u"five.bin"].dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(seen[u"five.bin"].nFileSizeLow, 5u);
    // FILETIME counts steps of 100 ns from the year 1601, so a present-day time needs the high
    // half.
    EXPECT_NE(seen[u"five.bin"].ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_EQ(seen[u"sub"].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(seen[u"link"].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FileCalls, PathResultsFollowThePlatformsBufferRule) {
    // Two kinds of result share one number. A path that fits returns its length without the zero,
    // 6 for "C:\abc"; one that does not fit returns the size needed with the zero, 10 + 1 = 11. A
    // result of at least the buffer's size therefore means that nothing was copied.
    char16_t buf[8];
    EXPECT_EQ(win::CopyPathOut(u"C:\\abc", buf, 8), 6u);
    EXPECT_EQ(std::u16string(buf), u"C:\\abc");
    EXPECT_EQ(win::CopyPathOut(u"C:\\abcdefg", buf, 8), 11u);  // needed, with its zero
    EXPECT_EQ(std::u16string(buf), u"C:\\abc");                // untouched
    // No buffer at all is the way to ask for the size: seven characters and the zero.
    EXPECT_EQ(win::CopyPathOut(u"C:\\abcd", nullptr, 0), 8u);

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    char16_t here[4096];
    // The count leaves out the zero, so it serves directly as the length of the string.
    DWORD n = GetCurrentDirectoryW(4096, here);
    EXPECT_EQ(std::u16string(here, n), win::UnmapPath(cwd));
}

}  // namespace

namespace {

TEST_F(FileCalls, WideFopenWritesBytesAndMakesProgramsRunnable) {
    // As a resource is written out: "wb" creates or truncates.
    FILE* f = _wfopen(u"C:\\Tool.EXE", u"wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("MZ\0\1", 1, 4, f), 4u);
    EXPECT_EQ(std::fclose(f), 0);
    // The length is given because the data has a zero byte in the middle, where a plain C string
    // would end.
    EXPECT_EQ(Slurp(C("Tool.EXE")), std::string("MZ\0\1", 4));
    // A program's name gets the owner's execute bit when the file is created, while the text file
    // further down stays without one.
    EXPECT_NE(Mode(C("Tool.EXE")) & 0100, 0u);
    f = _wfopen(u"C:\\tool.exe", u"wb");  // the existing name, emptied
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(fs::file_size(C("Tool.EXE")), 0u);

    Touch(C("notes.txt"), "abc");
    f = _wfopen(u"C:\\notes.txt", u"ab");
    ASSERT_NE(f, nullptr);
    std::fputs("def", f);
    std::fclose(f);
    EXPECT_EQ(Slurp(C("notes.txt")), "abcdef");
    EXPECT_EQ(Mode(C("notes.txt")) & 0111, 0u);

    ::chmod(C("notes.txt").c_str(), 0444);
    // This call reports through errno, as the C library does, and the refusal comes before the
    // file can be emptied.
    EXPECT_EQ(_wfopen(u"C:\\notes.txt", u"wb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(Slurp(C("notes.txt")), "abcdef");
    f = _wfopen(u"C:\\notes.txt", u"rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Writing does not create missing folders, and reading does not create a missing file.
    EXPECT_EQ(_wfopen(u"C:\\no\\such.bin", u"wb"), nullptr);
    EXPECT_EQ(_wfopen(u"C:\\none.bin", u"rb"), nullptr);
}

}  // namespace
