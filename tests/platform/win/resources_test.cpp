/*
 * Reads resources and version data through the Win32-style calls and checks them against files on
 * disk, the running test binary and a separate probe program. Two helpers fold the find, size and
 * load calls, and the size, read and query calls, into one value, so a test compares a whole
 * result or learns which step failed. Tests of missing items depend on the last error, which has
 * to be read right after the failing call. Files go below the fixture's own root, where drive_c
 * stands behind C:. The last test takes a carried program out of the resources, writes it to C:,
 * starts it and reads its output.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/win/files.h"
#include "platform/win/modules.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"
#include "tests/support/version_block.h"

namespace fs = std::filesystem;
using velquin::test::VersionBlock;
using velquin::test::VersionText;

extern char** environ;

namespace {

// Binary mode keeps zero bytes and line ends as they are. A file that cannot be opened gives an
// empty string and no error, so a comparison alone may not show that a file is missing.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a resource of this program, or nothing with the error.
std::optional<std::string> Resource(const char16_t* name, const char16_t* type, DWORD* error = nullptr) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (!found) {
        // Written on this path only: after a success or a failed load the caller's variable keeps
        // its former value.
        if (error) *error = GetLastError();
        return std::nullopt;
    }
    DWORD size = SizeofResource(nullptr, found);
    const void* data = LockResource(LoadResource(nullptr, found));
    if (!data) return std::nullopt;
    // The size is passed along because the data may hold zero bytes; a string made from the
    // pointer alone would end at the first one.
    return std::string(static_cast<const char*>(data), size);
}

// The "%d.%d.%d.%d" file version of a file, or the step that failed.
std::string FileVersion(const std::u16string& path) {
    // Starts non-zero, so the check below proves that the call itself wrote the zero.
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return "no version info";
    // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return "read failed";
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), u"\\", &value, &length)) return "query failed";
    if (length != sizeof(VS_FIXEDFILEINFO)) return "bad length";
    auto* info = static_cast<VS_FIXEDFILEINFO*>(value);
    if (info->dwSignature != 0xFEEF04BD) return "bad signature";
    // Each DWORD packs two 16-bit parts, the higher one first: 0x00010000 and 0x0003000C give
    // 1.0.3.12.
    return win::ToUtf8(win::Format(u"%d.%d.%d.%d", info->dwFileVersionMS >> 16, info->dwFileVersionMS & 0xFFFF,
                                   info->dwFileVersionLS >> 16, info->dwFileVersionLS & 0xFFFF));
}

std::u16string OwnPath() {
    char16_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    return std::u16string(path, n);
}

// Each test has its own root: path calls would otherwise lay out the default one.
class Resources : public velquin::test::SystemRootTest {};

TEST_F(Resources, FoundByTypeAndIdWithTheFilesBytes) {
    std::string app = Slurp(fs::path(VELQUIN_TEST_DATA) / "resources/app.bin");
    std::string driver = Slurp(fs::path(VELQUIN_TEST_DATA) / "resources/driver.bin");
    ASSERT_FALSE(app.empty());
    ASSERT_EQ(driver.size(), 772u);  // binary, with zero bytes inside
    // Type names ignore letter case; "#106" is the id 106.
    for (const char16_t* type : {u"APP", u"app", u"App"}) EXPECT_EQ(Resource(MAKEINTRESOURCEW(106), type), app);
    EXPECT_EQ(Resource(u"#106", u"APP"), app);
    EXPECT_EQ(Resource(MAKEINTRESOURCEW(102), u"DRIVER"), driver);
    // The same id under another type is another resource.
    EXPECT_EQ(Resource(MAKEINTRESOURCEW(102), u"APP"), std::nullopt);

    HRSRC found = FindResourceW(win::ProgramModule(), MAKEINTRESOURCEW(102), u"driver");
    ASSERT_NE(found, nullptr);
    void* data = LockResource(LoadResource(win::ProgramModule(), found));
    // The address is a multiple of 16, so structures that need up to that alignment can be read in
    // place.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(data, LockResource(LoadResource(nullptr, found)));  // read in place, not copied
    // FALSE is the good result here: there is nothing to release.
    EXPECT_FALSE(FreeResource(data));
}

TEST_F(Resources, MissingOnesSayWhatIsMissing) {
    DWORD error = 0;
    EXPECT_EQ(Resource(MAKEINTRESOURCEW(999), u"APP", &error), std::nullopt);
    EXPECT_EQ(error, ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(Resource(MAKEINTRESOURCEW(117), u"WindowPatch", &error), std::nullopt);
    EXPECT_EQ(error, ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(Resource(u"APP", u"APP", &error), std::nullopt);  // a name is not an id
    EXPECT_EQ(error, ERROR_RESOURCE_NAME_NOT_FOUND);
    // The program itself does have APP 106, so this failure shows that the lookup goes by the
    // module it is given. A module without resources has an error of its own, apart from a missing
    // type or a missing id.
    EXPECT_EQ(FindResourceW(GetModuleHandleW(u"ntdll"), MAKEINTRESOURCEW(106), u"APP"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    // The address of a local is neither null nor a found resource, so a test for null alone would
    // not be enough to refuse it.
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(&error)), nullptr);
}

TEST_F(Resources, TheProgramCarriesItsVersion) {
    EXPECT_EQ(FileVersion(OwnPath()), "1.0.3.12");
    DWORD size = GetFileVersionInfoSizeW(OwnPath().c_str(), nullptr);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(OwnPath().c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    // The texts of this program are under 040904E4. The language half, 0409, is the same here, but
    // the whole table name has to match.
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    // The version resource is an ordinary resource too.
    EXPECT_EQ(Resource(MAKEINTRESOURCEW(1), RT_VERSION)->size(), size);
}

TEST_F(Resources, TheVersionBlockCarriesItsTextsAndTranslation) {
    const std::vector<unsigned char> block = VersionBlock(OwnPath());
    ASSERT_FALSE(block.empty());
    struct Case {
        const char16_t* path;
        // No value means that the path leads nowhere. An empty text is a different answer:
        // Comments exists and holds no characters.
        std::optional<std::u16string> text;
    } cases[] = {
        {u"\\StringFileInfo\\040904E4\\CompanyName", u"JQX"},
        {u"\\StringFileInfo\\040904E4\\FileDescription", u"Velquin platform test"},
        {u"\\StringFileInfo\\040904E4\\Comments", u""},
        {u"\\StringFileInfo\\040904E4\\ProductVersion", u"4.0.2021.503"},
        {u"\\stringfileinfo\\040904e4\\companyname", u"JQX"},  // letter case is ignored
        {u"\\StringFileInfo\\040904E4\\ProductName", std::nullopt},
        {u"\\StringFileInfo\\040904B0\\CompanyName", std::nullopt},  // another table
        {u"\\StringFileInfo\\040904E4\\CompanyName\\More", std::nullopt},
        {u"\\StringFileInfo\\040904E4\\Company", std::nullopt},
        {u"\\FileVersion", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionText(block, c.path), c.text) << win::ToUtf8(c.path);
    // The same pair as in the table name 040904E4, so a reader can build the path to the texts
    // from it.
    EXPECT_EQ(velquin::test::VersionTranslation(block), "0409 04E4");

    // The fixed part: the file's version, and the product's of its own.
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    // Copied out, so the fields are read from an aligned structure wherever the value lies in the
    // block.
    std::memcpy(&info, value, sizeof info);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info.dwFileVersionLS, 0x0003000Cu);
    EXPECT_EQ(info.dwProductVersionMS, 0x00040000u);
    EXPECT_EQ(info.dwProductVersionLS, (2021u << 16) | 503u);
    // The block's first word is its whole length: the tables are inside it.
    WORD total = 0;
    std::memcpy(&total, block.data(), 2);
    // The length is a 16-bit word, so this can hold only while the block is at most 65535 bytes
    // long.
    EXPECT_EQ(total, block.size());
}

class VersionOfFiles : public velquin::test::SystemRootTest {};

// Where a section of a 64-bit ELF file starts.
std::size_t SectionOffset(const std::string& file, const char* wanted) {
    // The string must hold a complete ELF file in the byte order of this machine, because the
    // headers are copied as they stand.
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    auto header = [&](unsigned i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    // This section holds the names of all sections. A header's sh_name is an offset into it, so a
    // name starts at names.sh_offset + sh.sh_name in the file.
    Elf64_Shdr names = header(eh.e_shstrndx);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh = header(i);
        if (std::strcmp(file.data() + names.sh_offset + sh.sh_name, wanted) == 0) return sh.sh_offset;
    }
    return std::string::npos;
}

TEST_F(VersionOfFiles, FilesWithoutVersionGiveZero) {
    fs::create_directories(Root() / "drive_c");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loop asks for it.
    std::ofstream(Root() / "drive_c/readme.txt") << "plain text";
    struct Case {
        std::u16string path;
        DWORD error;
    } cases[] = {
        {u"C:\\none.exe", ERROR_FILE_NOT_FOUND},
        {u"C:\\readme.txt", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"Z:\\bin\\sh", ERROR_RESOURCE_TYPE_NOT_FOUND},  // a program without our resources
    };
    for (const auto& k : cases) {
        EXPECT_EQ(GetFileVersionInfoSizeW(k.path.c_str(), nullptr), 0u) << win::ToUtf8(k.path);
        EXPECT_EQ(GetLastError(), k.error) << win::ToUtf8(k.path);
        char block[128];
        // The read has to fail on its own too, for a caller that brings a buffer without asking
        // for the size first.
        EXPECT_FALSE(GetFileVersionInfoW(k.path.c_str(), 0, sizeof block, block));
    }
}

TEST_F(VersionOfFiles, ADamagedResourceSectionIsNoVersion) {
    std::string bytes = Slurp(VELQUIN_PROBE_EXE);
    std::size_t at = SectionOffset(bytes, "velquin_rsrc");
    // The mark takes the first 8 bytes; the size and count changed below follow at 8 and 12. If
    // the section was not found, the position is npos and compare throws, which ends the test
    // here.
    ASSERT_EQ(bytes.compare(at, 8, "VQRSRC01"), 0);
    fs::path copy = Root() / "drive_c/damaged.exe";
    for (const char* damage : {"size", "count", "magic"}) {
        // Each round starts from the intact bytes, so one damaged field alone is the cause of the
        // failure.
        std::string d = bytes;
        std::string what = damage;
        if (what == "size") d.replace(at + 8, 4, "\xFF\xFF\xFF\x7F", 4);
        // The length 4 is needed because the literal begins with a zero byte. Without it the call
        // would remove four bytes and shift the rest. Read as little-endian, the new count is
        // 65536.
        if (what == "count") d.replace(at + 12, 4, "\x00\x00\x01\x00", 4);
        if (what == "magic") d[at] = 'X';
        std::ofstream(copy, std::ios::binary) << d;
        EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\damaged.exe", nullptr), 0u) << damage;
    }
    // The intact bytes under the same path give a version again, so the failures came from the
    // damage and no earlier answer is kept for the path.
    std::ofstream(copy, std::ios::binary) << bytes;
    EXPECT_EQ(FileVersion(u"C:\\damaged.exe"), "2.5.0.7");
    // Its block has the fixed part only.
    const std::vector<unsigned char> block = VersionBlock(u"C:\\damaged.exe");
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(VersionText(block, u"\\StringFileInfo\\040904E4\\CompanyName"), std::nullopt);
    EXPECT_EQ(velquin::test::VersionTranslation(block), "");
}

TEST_F(VersionOfFiles, ACarriedProgramUnpacksRunsAndFindsItsOwnResource) {
    // What the installer does with the programs it carries.
    auto probe = Resource(MAKEINTRESOURCEW(110), u"APP");
    ASSERT_TRUE(probe);
    EXPECT_EQ(*probe, Slurp(VELQUIN_PROBE_EXE));
    // CreateDirectoryW makes one level at a time, so the parent comes first.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files (x86)", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Program Files (x86)\\Velquin", nullptr));
    const char16_t* target = u"C:\\Program Files (x86)\\Velquin\\Probe.exe";
    HANDLE h = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, probe->data(), static_cast<DWORD>(probe->size()), &written, nullptr));
    // Closed before the program is started: Linux refuses to run a file that is still open for
    // writing.
    CloseHandle(h);
    EXPECT_EQ(FileVersion(target), "2.5.0.7");

    // Run from under the root, it sees itself as a C: program.
    fs::path exe = win::MapPath(target);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The bare name tells the program nothing about its folder, so the full C: path expected in
    // its output must come from its own lookup.
    char* argv[] = {const_cast<char*>("Probe.exe"), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno.
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    char buf[256];
    // Ends when the last write end is closed, which is why the parent closed its own above;
    // otherwise this would wait forever. Reading comes before waitpid, since a child that filled
    // the pipe would block while the parent waited for it.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "update package\nC:\\Program Files (x86)\\Velquin\\Probe.exe\n");
}

}  // namespace
