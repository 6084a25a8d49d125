/*
 * Checks registry calls that keep their keys in a SQLite file below the directory named by
 * VELQUIN_SYSTEM_ROOT. Create and Open of the fixture record handles in m_Open for TearDown to
 * close, while free helpers turn text and numbers into stored bytes and back. The cases go from
 * single values through paths, views, enumeration, deletion and rights to held locks, forked
 * processes and threads. They share the root variable, the registry wait and g_SyncDelayMs, so a
 * case that changes one puts it back. A handle opened under one root is invalid under another, so
 * cases that switch roots also empty m_Open.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"

// A disk whose syncs take their time, as a busy machine's can: the test
// program's own fdatasync stands in front of the C library's for SQLite.
// While it is slowed, it only sleeps, so that the time a sync takes is the
// same whatever the machine's own disk is doing.
std::atomic<int> g_SyncDelayMs{0};
// The C linkage gives this definition the plain symbol name that SQLite calls, which is what lets
// it stand in front. g_SyncDelayMs is copied by fork, so a delay set before RunInProcesses also
// slows the children.
extern "C" int fdatasync(int fd) {
    // RTLD_NEXT searches the objects after this one. A search from the start could find this very
    // function, and the call below would then recurse. The static is set on the first call, and
    // C++ makes that initialisation happen once even with several threads.
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    // The delay is loaded once, so the value tested and the value slept are the same even if
    // another thread changes it in between. Zero means no slowing and goes on to the real sync.
    if (const int ms = g_SyncDelayMs.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return 0;
    }
    return real(fd);
}

namespace {

// Each case gets a machine of its own.
class Registry : public velquin::test::SystemRootTest {
protected:
    // The results of closing are dropped, because m_Open may hold the null handle of a failed
    // Create, which RegCloseKey answers with ERROR_INVALID_HANDLE. A case that closes a recorded
    // handle itself has to take it out of m_Open first.
    void TearDown() override {
        for (HKEY h : m_Open) RegCloseKey(h);
    }

    // Uses EXPECT and not ASSERT, since a fatal assertion needs a function returning void. The
    // case therefore goes on after a failure with whatever h holds. Without a view flag in sam, a
    // path below the machine's SOFTWARE lands in the 32-bit view, not where a 64-bit reader of the
    // same path looks.
    HKEY Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                                  &h, nullptr),
                  LONG(ERROR_SUCCESS))
            << win::ToUtf8(path);
        m_Open.push_back(h);
        return h;
    }
    // Hands back the status without judging it, so a case can expect a failure. Only a successful
    // open is recorded, as a failed one leaves nothing to close.
    LSTATUS Open(HKEY root, const char16_t* path, REGSAM sam, HKEY* out) {
        LSTATUS r = RegOpenKeyExW(root, path, 0, sam, out);
        if (r == ERROR_SUCCESS) m_Open.push_back(*out);
        return r;
    }
    // False means that the open failed for whatever reason: a missing key, refused rights or an
    // unusable database. The handle of a successful probe stays in m_Open until TearDown, so a key
    // that is probed and then deleted still has an open handle on it.
    bool Exists(HKEY root, const char16_t* path, REGSAM sam = KEY_READ) {
        HKEY h;
        return Open(root, path, sam, &h) == ERROR_SUCCESS;
    }

    // Handles that TearDown has to close. Handles a case opens by calling the API directly are not
    // in here unless the case pushes them, and it then closes them itself.
    std::vector<HKEY> m_Open;
};

// The copy is needed for its terminator, which a string_view need not have. The size is in bytes
// and counts that terminator: u"three" is stored as (5 + 1) * 2 = 12 bytes. To store text without
// a terminator, a case calls RegSetValueExW directly.
LSTATUS SetSz(HKEY key, const char16_t* name, std::u16string_view text, DWORD type = REG_SZ) {
    std::u16string data(text);
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                          DWORD((data.size() + 1) * 2));
}

// Stores the four bytes of v as they lie in memory, so on a little-endian machine 3 becomes 03 00
// 00 00, the same bytes as the Dword row of the round-trip case.
LSTATUS SetDword(HKEY key, const char16_t* name, DWORD v) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

// The text of a string value, or "<error n>".
std::u16string GetSz(HKEY key, const char16_t* name) {
    // The zero fill and the two bytes held back from size keep the last character zero, so text
    // stored without a terminator still ends. At most 1022 bytes fit; a longer value comes back as
    // an error text. The type is fetched but not checked, and an embedded zero cuts the result
    // short.
    char16_t buffer[512] = {};
    DWORD size = sizeof buffer - 2;
    DWORD type = 0;
    LSTATUS r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (r != ERROR_SUCCESS) return u"<error " + win::ToWide(r) + u">";
    return buffer;
}

// Walks the indexes from 0 until ERROR_NO_MORE_ITEMS and keeps the order of the enumeration, which
// cases compare exactly. Keys must not be added or removed meanwhile, since the indexes would
// shift.
std::vector<std::u16string> SubKeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // Has to be set again in each round, because the call overwrites it. Going in it is the
        // room in characters with the terminator, coming out it is the length without: 256 in and
        // 5 out for "alpha".
        DWORD length = 256;
        LSTATUS r = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(r, LONG(ERROR_SUCCESS));
        // An unexpected error has to end the loop as well. With the same failure at each index
        // ERROR_NO_MORE_ITEMS would not come, and the loop would run on without end.
        if (r != ERROR_SUCCESS) break;
        EXPECT_EQ(length, win::WideLength(name));
        names.emplace_back(name, length);
    }
    return names;
}

// Works like SubKeys but on values, whose order is that of their first writing and not of the
// alphabet. The default value appears as an empty string. A name of 256 characters or more does
// not fit, so it fails the expectation and ends the list early.
std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD length = 256;
        LSTATUS r = RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(r, LONG(ERROR_SUCCESS));
        if (r != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// Takes ints so that a byte above 127, such as 0xFF, can be written in braces without a narrowing
// error where char is signed. Zero bytes are kept, as the string has its own length.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(char(v));
    return s;
}

// Writes each character low byte first, the order in which UTF-16 text lies in a registry value:
// u"ab" becomes 61 00 62 00. It adds no terminator and keeps embedded zeros, so the caller decides
// exactly what is stored.
std::string WideBytes(std::u16string_view text) {
    std::string s;
    for (char16_t c : text) {
        s.push_back(char(c & 0xFF));
        s.push_back(char(c >> 8));
    }
    return s;
}

// ---- values ----

TEST_F(Registry, EachTypeRoundTripsWithItsSizeAndBufferRules) {
    // The explicit lengths in the rows keep zeros that a plain literal conversion would stop at.
    // u"a\0bc\0\0" with length 6 gives 12 bytes: two strings, each with its terminator, and the
    // zero that closes the list.
    struct Case {
        const char16_t* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {u"Sz", REG_SZ, WideBytes(std::u16string(u"JQX Kavex\0", 10))},
        {u"Expand", REG_EXPAND_SZ, WideBytes(std::u16string(u"System32\\DRIVERS\\Kavex.sys\0", 27))},
        {u"Dword", REG_DWORD, Bytes({3, 0, 0, 0})},
        {u"Multi", REG_MULTI_SZ, WideBytes(std::u16string(u"a\0bc\0\0", 6))},
        {u"Binary", REG_BINARY, Bytes({0, 0xFF, 0x10, 0, 7})},
        {u"Qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {u"Empty", REG_BINARY, std::string()},
        {u"SzWithoutTerminator", REG_SZ, WideBytes(u"ab")},
    };
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velquin Test");
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type,
                                 reinterpret_cast<const BYTE*>(c.data.data()), DWORD(c.data.size())),
                  LONG(ERROR_SUCCESS));

    for (const auto& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.name));
        const auto need = DWORD(c.data.size());
        // size only
        DWORD type = 99, size = 12345;
        // A null data pointer asks for type and size alone. Both variables start at values that no
        // row has, 99 and 12345, so the checks below show that the call really wrote them.
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), LONG(ERROR_SUCCESS));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, need);
        // existence only
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, nullptr, nullptr),
                  LONG(ERROR_SUCCESS));
        // exact buffer: the stored bytes, nothing added
        std::string buffer(need + 4, '\x55');
        // The buffer is four bytes longer than the size announced. Those bytes must keep their
        // 0x55 fill, which shows that a raw query adds no terminator, even for the string stored
        // without one. For the Empty row the announced size is 0 and the call still has to
        // succeed.
        size = need;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size),
                  LONG(ERROR_SUCCESS));
        EXPECT_EQ(size, need);
        EXPECT_EQ(buffer.substr(0, need), c.data);
        EXPECT_EQ(buffer.substr(need), std::string(4, '\x55'));
        // one byte short: ERROR_MORE_DATA with the size needed
        if (need) {
            // The guard above keeps the empty value out, as 0 - 1 would wrap round to the largest
            // DWORD and announce a huge buffer. Type is cleared first to show that it is reported
            // even when the data does not fit.
            size = need - 1;
            type = 0;
            EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer.data()), &size),
                      LONG(ERROR_MORE_DATA));
            EXPECT_EQ(size, need);
            EXPECT_EQ(type, c.type);
        }
    }
    BYTE b[4];
    // A buffer without a size gives the call no bound for writing, so it is refused even though
    // the four bytes would be enough here. The line after it covers the reverse for writing: a
    // size of 4 with no data to read.
    EXPECT_EQ(RegQueryValueExW(key, u"Dword", nullptr, nullptr, b, nullptr),
              LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegSetValueExW(key, u"X", 0, REG_BINARY, nullptr, 4), LONG(ERROR_NOACCESS));
}

// The text goes in first because it is longer: 12 bytes with its terminator against 4 for the
// number. A size of 4 afterwards shows that no tail of the old data is left behind the new.
TEST_F(Registry, OverwritingReplacesTypeAndData) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Kavex");
    ASSERT_EQ(SetSz(key, u"Start", u"three"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetDword(key, u"Start", 3), LONG(ERROR_SUCCESS));
    DWORD type = 0, v = 0, size = 4;
    ASSERT_EQ(RegQueryValueExW(key, u"Start", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(size, 4u);
}

TEST_F(Registry, MissingValuesAndKeysAreNotFound) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"1", nullptr, nullptr, nullptr, &size),
              LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValueW(key, u"1"), LONG(ERROR_FILE_NOT_FOUND));
    // Starts as a handle that is neither null nor open, so the null check below proves that a
    // failed open clears the caller's variable and does not merely leave it alone.
    HKEY h = reinterpret_cast<HKEY>(std::uintptr_t{1234});
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere\\Deeper", 0, KEY_READ, &h),
              LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere", &h), LONG(ERROR_FILE_NOT_FOUND));
    // a failed open creates nothing
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere", KEY_READ | KEY_WOW64_64KEY));
}

// A null name and an empty one address the same value, so the case writes through one spelling and
// reads through the other. ValueNames must show one entry, not two. The 2 in the error text is
// ERROR_FILE_NOT_FOUND, before the first write and again after the delete.
TEST_F(Registry, DefaultValueIsTheEmptyName) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Velquin");
    EXPECT_EQ(GetSz(key, nullptr), u"<error 2>");
    ASSERT_EQ(SetSz(key, nullptr, u"default"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(GetSz(key, u""), u"default");
    ASSERT_EQ(SetSz(key, u"", u"again"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(GetSz(key, nullptr), u"again");
    EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u""});
    EXPECT_EQ(RegDeleteValueW(key, nullptr), LONG(ERROR_SUCCESS));
    EXPECT_EQ(GetSz(key, u""), u"<error 2>");
}

// ---- keys and names ----

TEST_F(Registry, CreateMakesTheWholePathAndReportsDisposition) {
    HKEY h = nullptr;
    DWORD disposition = 0;
    // Three levels below SYSTEM are missing here, and a single call makes them all. The
    // disposition speaks of the last one. The class "Kavex" is given so that the second call, with
    // "Other", can show that opening does not change it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\A\\B\\C", 0, u"Kavex",
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h, &disposition),
              LONG(ERROR_SUCCESS));
    m_Open.push_back(h);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_NE(h, HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SYSTEM\\A"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SYSTEM\\A\\B"));

    // The same path in other letter case has to reach the same key. It still gets a handle of its
    // own, so each of the two is recorded and closed separately.
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"system\\a\\b\\c", 0, u"Other",
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &again,
                              &disposition),
              LONG(ERROR_SUCCESS));
    m_Open.push_back(again);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_NE(again, h);

    // the class is the one given when the key was made
    char16_t keyClass[32];
    // The length is in characters and goes both ways: 32 in as the room, 5 out for "Kavex" without
    // its terminator. The text is therefore built from the length and does not rely on a zero in
    // the array, which is not initialised.
    DWORD classLength = 32;
    ASSERT_EQ(RegQueryInfoKeyW(again, keyClass, &classLength, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(keyClass, classLength), u"Kavex");

    // a value written through one handle is read through the other
    ASSERT_EQ(SetDword(h, u"Type", 1), LONG(ERROR_SUCCESS));
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(again, u"TYPE", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(v, 1u);
}

// Lookup ignores case, while enumeration shows the spelling used first. Writing "DISPLAYNAME" must
// replace the data of "DisplayName" without adding a second value or renaming it, and creating the
// key again in capitals must leave one "SubKey".
TEST_F(Registry, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MixedCase\\SubKey");
    ASSERT_EQ(SetSz(key, u"DisplayName", u"first"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetSz(key, u"DISPLAYNAME", u"second"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(GetSz(key, u"displayname"), u"second");
    EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u"DisplayName"});

    HKEY parent;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"software\\MIXEDCASE", KEY_READ, &parent),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{u"SubKey"});
    Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MIXEDCASE\\SUBKEY");
    EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{u"SubKey"});
}

// A single backslash at the end is accepted. One at the start, two in a row, or one alone as the
// whole path gives ERROR_BAD_PATHNAME, which differs from the not-found error of a well-formed
// path.
TEST_F(Registry, PathShapes) {
    Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shapes\\Leaf");
    HKEY h;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shapes\\", KEY_READ, &h), LONG(ERROR_SUCCESS));
    struct Bad {
        const char16_t* path;
    } bad[] = {{u"\\SOFTWARE\\Shapes"}, {u"SOFTWARE\\\\Shapes"}, {u"\\"}};
    for (const auto& b : bad) {
        // Opening and creating must agree on which paths are bad, or a key could be made that
        // cannot be opened again by the same path. Both are called directly, as a refusal yields
        // no handle to record.
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, b.path, 0, KEY_READ, &h),
                  LONG(ERROR_BAD_PATHNAME))
            << win::ToUtf8(b.path);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, b.path, 0, nullptr, 0, KEY_READ, nullptr, &h,
                                  nullptr),
                  LONG(ERROR_BAD_PATHNAME));
    }
    // a sub-path opened from an opened key
    HKEY shapes;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shapes", KEY_READ, &shapes), LONG(ERROR_SUCCESS));
    EXPECT_EQ(Open(shapes, u"leaf", KEY_READ, &h), LONG(ERROR_SUCCESS));
    // an empty sub-key: RegOpenKeyExW gives a new handle, RegOpenKeyW the same one
    HKEY same = nullptr;
    ASSERT_EQ(Open(shapes, u"", KEY_READ, &same), LONG(ERROR_SUCCESS));
    EXPECT_NE(same, shapes);
    EXPECT_EQ(SubKeys(same), std::vector<std::u16string>{u"Leaf"});
    // The result goes into the variable of the handle from the line above, which m_Open still
    // holds. The new one is deliberately not pushed: it is shapes itself, already recorded, and
    // TearDown would close it twice.
    ASSERT_EQ(RegOpenKeyW(shapes, nullptr, &same), LONG(ERROR_SUCCESS));
    EXPECT_EQ(same, shapes);
}

// ---- views ----

TEST_F(Registry, ThirtyTwoBitViewRedirectsSoftwareOnly) {
    EXPECT_EQ(win::kDefaultRegistryView, KEY_WOW64_32KEY);
    // Each row writes a key through one view and then looks from both. seen32 and seen64 are the
    // paths where it must appear, hidden64 one where it must not. Group A, written with no flag,
    // appears to a 64-bit reader under WOW6432Node and is absent from plain SOFTWARE.
    struct Case {
        const char16_t* path;
        REGSAM writeView;  // 0: no flag
        // Null when the key cannot be seen in the 32-bit view, as for Group D, which is written in
        // the 64-bit view. The loop has to branch before using it.
        const char16_t* seen32;
        const char16_t* seen64;
        const char16_t* hidden64;
    } cases[] = {
        {u"SOFTWARE\\Group A", 0, u"SOFTWARE\\Group A", u"SOFTWARE\\WOW6432Node\\Group A",
         u"SOFTWARE\\Group A"},
        {u"SOFTWARE\\Group B", KEY_WOW64_32KEY, u"software\\group b",
         u"SOFTWARE\\wow6432node\\Group B", u"SOFTWARE\\Group B"},
        // naming the redirected node in the 32-bit view does not nest it twice
        {u"SOFTWARE\\WOW6432Node\\Group C", 0, u"SOFTWARE\\Group C",
         u"SOFTWARE\\WOW6432Node\\Group C", u"SOFTWARE\\WOW6432Node\\WOW6432Node"},
        {u"SOFTWARE\\Group D", KEY_WOW64_64KEY, nullptr,
         u"SOFTWARE\\Group D", u"SOFTWARE\\WOW6432Node\\Group D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.path));
        HKEY key = Create(HKEY_LOCAL_MACHINE, c.path, KEY_ALL_ACCESS | c.writeView);
        ASSERT_EQ(SetSz(key, u"1", u"VID_1234&PID_5678,abc"), LONG(ERROR_SUCCESS));
        EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, c.seen64, KEY_READ | KEY_WOW64_64KEY));
        EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, c.hidden64, KEY_READ | KEY_WOW64_64KEY));
        // The row written in the 64-bit view has no 32-bit path to open, so it checks the
        // opposite: reading with no flag, which means the 32-bit view, must not find Group D.
        if (c.writeView != KEY_WOW64_64KEY) {
            HKEY r32;
            ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, c.seen32, KEY_READ | KEY_WOW64_32KEY, &r32),
                      LONG(ERROR_SUCCESS));
            EXPECT_EQ(GetSz(r32, u"1"), u"VID_1234&PID_5678,abc");
        } else {
            EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Group D", KEY_READ));
        }
    }
    // SOFTWARE itself in the 32-bit view is the redirected node
    HKEY soft32;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_READ | KEY_WOW64_32KEY, &soft32),
              LONG(ERROR_SUCCESS));
    // By now the loop has made all four groups. Opening the SOFTWARE key itself must be redirected
    // too, not just paths below it, so its children include Group A and leave out Group D.
    auto names = SubKeys(soft32);
    EXPECT_NE(std::find(names.begin(), names.end(), u"Group A"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"Group D"), names.end());
}

// Redirection applies below the machine's SOFTWARE key and not to its SYSTEM key, to a user's own
// Software key or to the classes root. What is written through the 32-bit view there must be read
// back through the 64-bit view at the same path.
TEST_F(Registry, KeysOutsideMachineSoftwareAreShared) {
    struct Case {
        HKEY root;
        const char16_t* path;
    } cases[] = {{HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Kavex"},
                 {HKEY_CURRENT_USER, u"Software\\Velquin"},
                 {HKEY_CLASSES_ROOT, u".velquin"}};
    for (const auto& c : cases) {
        HKEY w = Create(c.root, c.path, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
        ASSERT_EQ(SetDword(w, u"Start", 3), LONG(ERROR_SUCCESS));
        HKEY r;
        ASSERT_EQ(Open(c.root, c.path, KEY_READ | KEY_WOW64_64KEY, &r), LONG(ERROR_SUCCESS));
        DWORD v = 0, size = 4;
        EXPECT_EQ(RegQueryValueExW(r, u"Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                  LONG(ERROR_SUCCESS));
        EXPECT_EQ(v, 3u);
    }
    HKEY h;
    // The two view flags contradict each other, and the call refuses both together even on SYSTEM,
    // where either one alone would lead to the same key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM", 0,
                            KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY, &h),
              LONG(ERROR_INVALID_PARAMETER));
}

// Nothing is created by hand here, so the keys found are those that come with a new database. The
// two loops check both views because Run, Uninstall and the profile list lie below SOFTWARE and
// need a copy on each side of the redirection.
TEST_F(Registry, FreshMachineHasTheStandardKeys) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                           KEY_WRITE | view));
        EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", KEY_READ | view));
    }
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services"));
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY profile;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE,
                       u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18",
                       KEY_READ | view, &profile),
                  LONG(ERROR_SUCCESS));
        char16_t path[128];
        DWORD size = sizeof path, type = 0;
        // RRF_NOEXPAND keeps the stored text and type. Without it RegGetValueW would replace
        // %systemroot% and report REG_SZ, and neither of the checks below would hold.
        ASSERT_EQ(RegGetValueW(profile, nullptr, u"ProfileImagePath", RRF_RT_ANY | RRF_NOEXPAND,
                               &type, path, &size),
                  LONG(ERROR_SUCCESS));
        EXPECT_EQ(type, REG_EXPAND_SZ);
        EXPECT_EQ(std::u16string(path), u"%systemroot%\\system32\\config\\systemprofile");
    }
    EXPECT_TRUE(std::filesystem::exists(win::RegistryPath()));
    EXPECT_EQ(win::RegistryPath().parent_path(), Root());
}

// ---- enumeration ----

TEST_F(Registry, EnumerationOrderAndBufferRules) {
    HKEY key = Create(HKEY_LOCAL_MACHINE,
                      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\"
                      u"Packages",
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    // The names go in unsorted, so the order read back comes from the registry. The underscore is
    // 0x5F, above the capitals but below the small letters. With folding to upper case "ALPHA"
    // precedes "A_B", as L is 0x4C; with folding to lower case "a_b" would come first.
    for (const char16_t* name : {u"zeta", u"Package_for_KB3033929~31bf3856ad364e35~amd64~~6.1.1.1",
                                 u"alpha", u"a_b", u"aB", u"Beta"})
        Create(key, name);
    // alphabetical with letters folded to upper case: "AB" < "ALPHA" < "A_B"
    EXPECT_EQ(SubKeys(key),
              (std::vector<std::u16string>{u"aB", u"alpha", u"a_b", u"Beta",
                                           u"Package_for_KB3033929~31bf3856ad364e35~amd64~~6.1.1.1",
                                           u"zeta"}));
    // values in the order they were first written; an overwrite keeps its place
    for (const char16_t* name : {u"3", u"1", u"2"}) ASSERT_EQ(SetDword(key, name, 0), LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetDword(key, u"3", 7), LONG(ERROR_SUCCESS));
    // A deleted value loses its place, unlike an overwritten one. Written as 3, 1, 2, the list
    // becomes 3, 2 here, and the next write puts 1 at the end.
    ASSERT_EQ(RegDeleteValueW(key, u"1"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetDword(key, u"1", 1), LONG(ERROR_SUCCESS));
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"3", u"2", u"1"}));

    // a name buffer must hold the terminator too
    char16_t name[8];
    // Index 1 is "alpha", five characters. Room for 4 is too little, 5 lacks the terminator, and 6
    // is the first that fits; the length reported then is 5. It is set before each try because the
    // call may change it.
    DWORD length = 4;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_MORE_DATA));
    length = 5;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_MORE_DATA));
    length = 6;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::u16string(name), u"alpha");
    // There are six sub-keys at indexes 0 to 5, so 6 is the first one past the end. The value
    // check after it uses 3 for the same reason, with three values at 0 to 2.
    EXPECT_EQ(RegEnumKeyW(key, 6, name, 8), LONG(ERROR_NO_MORE_ITEMS));
    length = 8;
    EXPECT_EQ(RegEnumValueW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_NO_MORE_ITEMS));

    // a value's data through enumeration, with the size rule of queries
    DWORD type = 0, data = 0, size = 2;
    length = 8;
    // Index 0 is the value "3", holding 7 in four bytes. With room for two, the call must fail on
    // the data although the name fits, and report the 4 bytes needed. The next call takes that
    // reported size as it stands; only the name length is set again.
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&data),
                            &size),
              LONG(ERROR_MORE_DATA));
    EXPECT_EQ(size, 4u);
    length = 8;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&data),
                            &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(name), u"3");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, 7u);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    // The longest lengths are in characters without a terminator for names and in bytes for data.
    // The package name has 53 characters, the value names have one, and each DWORD takes 4 bytes.
    // The three nulls after the key leave out its class.
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                               &values, &maxName, &maxData, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(subKeys, 6u);
    EXPECT_EQ(maxSubKey, 53u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 1u);
    EXPECT_EQ(maxData, 4u);
}

// ---- RegGetValueW ----

TEST_F(Registry, GetValueRestrictsTheType) {
    HKEY run = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    ASSERT_EQ(SetSz(run, u"VelquinApp_x32.exe", u"\"C:\\Program Files\\Velquin\\VelquinApp_x32.exe\" -boot"),
              LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetDword(run, u"Other.exe", 1), LONG(ERROR_SUCCESS));
    // Flags choose which stored types are accepted. No type at all is a bad parameter, and so is
    // REG_EXPAND_SZ without RRF_NOEXPAND, since such a value is expanded and returned as REG_SZ. A
    // stored type outside the flags gives ERROR_UNSUPPORTED_TYPE, which is distinct from a missing
    // value.
    struct Case {
        const char16_t* value;
        DWORD flags;
        LSTATUS expected;
    } cases[] = {
        {u"VelquinApp_x32.exe", RRF_RT_REG_SZ, ERROR_SUCCESS},
        {u"velquinapp_x32.EXE", RRF_RT_REG_SZ | RRF_RT_REG_DWORD, ERROR_SUCCESS},
        {u"Other.exe", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE},
        {u"Other.exe", RRF_RT_DWORD, ERROR_SUCCESS},
        {u"Other.exe", RRF_RT_ANY, ERROR_SUCCESS},
        {u"Missing.exe", RRF_RT_REG_SZ, ERROR_FILE_NOT_FOUND},
        {u"Other.exe", 0, ERROR_INVALID_PARAMETER},
        {u"Other.exe", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegGetValueW(run, nullptr, c.value, c.flags, nullptr, nullptr, nullptr), c.expected)
            << win::ToUtf8(c.value) << " " << c.flags;
    // through a sub-key of the root, in the view of the flags
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                           u"VelquinApp_x32.exe", RRF_RT_REG_SZ, nullptr, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    // The value was written without a view flag and so sits on the 32-bit side. Run exists in the
    // 64-bit view as well, so the not-found answer is about the value, and shows that the flag
    // steers the sub-key lookup.
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                           u"VelquinApp_x32.exe", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                           nullptr, nullptr),
              LONG(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, GetValueTerminatesAndExpandsStrings) {
    // Expansion looks in the process environment, so the variable has to be set before the
    // queries. It is set in capitals and stored in small letters to show that the lookup ignores
    // case.
    setenv("VELQUIN_TEST_DIR", "C:\\Velquin", 1);
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Strings");
    // Six bytes are the three letters without a terminator. RegGetValueW adds one and counts it,
    // hence the size of 8 below, where RegQueryValueExW would give back the 6 stored bytes.
    ASSERT_EQ(RegSetValueExW(key, u"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc"), 6),
              LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetSz(key, u"Path", u"%velquin_test_dir%\\x;%NOT_SET_ANYWHERE%;100%", REG_EXPAND_SZ),
              LONG(ERROR_SUCCESS));

    char16_t text[64];
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(RegGetValueW(key, nullptr, u"Bare", RRF_RT_REG_SZ, &type, text, &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::u16string(text), u"abc");

    size = sizeof text;
    // The stored type is REG_EXPAND_SZ, yet a filter for REG_SZ accepts it because the filter
    // applies to the expanded result. An unknown variable and the single percent sign in "100%"
    // stay as written. The result has 36 characters, so the size is 37 * 2 = 74 bytes.
    ASSERT_EQ(RegGetValueW(key, nullptr, u"Path", RRF_RT_REG_SZ, &type, text, &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(text), u"C:\\Velquin\\x;%NOT_SET_ANYWHERE%;100%");
    EXPECT_EQ(size, (win::WideLength(text) + 1) * 2);

    size = sizeof text;
    ASSERT_EQ(RegGetValueW(key, nullptr, u"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text,
                           &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(std::u16string(text), u"%velquin_test_dir%\\x;%NOT_SET_ANYWHERE%;100%");

    // too small, and zeroed on request
    size = 4;
    // The mark has to be there beforehand, or the zero found afterwards would prove nothing about
    // RRF_ZEROONFAILURE. Four bytes hold two characters, while "abc" with its added terminator
    // needs 8, the size that is reported.
    text[0] = u'x';
    EXPECT_EQ(RegGetValueW(key, nullptr, u"Bare", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, text,
                           &size),
              LONG(ERROR_MORE_DATA));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(text[0], 0);

    ASSERT_EQ(RegSetValueExW(key, u"Three", 0, REG_BINARY, reinterpret_cast<const BYTE*>("abc"), 3),
              LONG(ERROR_SUCCESS));
    // RRF_RT_DWORD accepts binary data as well but demands four bytes. Three bytes pass the type
    // test and fail on length, so the error is ERROR_DATATYPE_MISMATCH and not
    // ERROR_UNSUPPORTED_TYPE. RRF_RT_REG_BINARY on its own has no length rule.
    EXPECT_EQ(RegGetValueW(key, nullptr, u"Three", RRF_RT_DWORD, nullptr, nullptr, nullptr),
              LONG(ERROR_DATATYPE_MISMATCH));
    EXPECT_EQ(RegGetValueW(key, nullptr, u"Three", RRF_RT_REG_BINARY, nullptr, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
}

// The device-ID group reader: numbered values into a 2048-byte buffer until the
// first that cannot be read.
TEST_F(Registry, NumberedValuesReadUntilTheFirstFailure) {
    HKEY w = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group");
    ASSERT_EQ(SetSz(w, u"1", u"VID_1234&PID_5678,Zm9v"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetSz(w, u"2", u"VID_1234&PID_9ABC,YmFy"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetSz(w, u"3", std::u16string(1100, u'x')), LONG(ERROR_SUCCESS));  // 2202 bytes
    ASSERT_EQ(SetSz(w, u"4", u"never reached"), LONG(ERROR_SUCCESS));

    HKEY r;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group",
                   KEY_READ | KEY_WOW64_32KEY, &r),
              LONG(ERROR_SUCCESS));
    std::vector<std::u16string> read;
    LSTATUS last = ERROR_SUCCESS;
    // The loop has no count and relies on an error to stop, so a gap in the numbers would end it
    // just as the long value does. Value 3 needs (1100 + 1) * 2 = 2202 bytes against a buffer of
    // 2048. The last status must be ERROR_MORE_DATA and value 4 stays unread.
    for (int n = 1;; ++n) {
        BYTE buffer[2048] = {};
        DWORD size = sizeof buffer;
        last = RegQueryValueExW(r, win::ToWide(n).c_str(), nullptr, nullptr, buffer, &size);
        if (last != ERROR_SUCCESS) break;
        read.emplace_back(reinterpret_cast<const char16_t*>(buffer));
    }
    EXPECT_EQ(last, LONG(ERROR_MORE_DATA));
    EXPECT_EQ(read, (std::vector<std::u16string>{u"VID_1234&PID_5678,Zm9v", u"VID_1234&PID_9ABC,YmFy"}));
}

// ---- deleting ----

TEST_F(Registry, DeleteKeyRefusesKeysWithSubKeys) {
    const char16_t* uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex";
    HKEY key = Create(HKEY_LOCAL_MACHINE, uninstall);
    ASSERT_EQ(SetSz(key, u"DisplayName", u"Kavex"), LONG(ERROR_SUCCESS));
    // This child makes the first delete fail. The refusal must leave the key whole, so its value
    // is read again before the child is removed and the delete is tried once more.
    Create(key, u"Child");
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstall), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetSz(key, u"DisplayName"), u"Kavex");

    ASSERT_EQ(RegDeleteKeyW(key, u"child"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegDeleteKeyW(key, u"child"), LONG(ERROR_FILE_NOT_FOUND));
    // no view flag: the 32-bit view, where the key was written
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstall), LONG(ERROR_SUCCESS));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, uninstall));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    // An empty sub-key names the root itself, which may not be deleted, while a null one is a bad
    // parameter. The two are told apart here, unlike in RegOpenKeyW, which takes null as the key
    // itself.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), LONG(ERROR_INVALID_PARAMETER));
}

// The same path names two separate keys, one on each side of the redirection. Deleting through the
// 64-bit view must leave the 32-bit one, so both are made first and both are checked afterwards.
TEST_F(Registry, DeleteKeyExPicksTheView) {
    Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", KEY_WOW64_64KEY, 0),
              LONG(ERROR_SUCCESS));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", KEY_READ | KEY_WOW64_64KEY));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", KEY_READ | KEY_WOW64_32KEY));
}

TEST_F(Registry, TreeDeletionRemovesEverythingBelowAndNothingBeside) {
    // Makes a value, a chain three levels deep and a second branch, so that a deletion which
    // handles one level or one branch only would leave something behind. It checks with EXPECT
    // because a lambda that returns a handle cannot hold a fatal assertion.
    auto build = [&](const char16_t* top) {
        HKEY t = Create(HKEY_LOCAL_MACHINE, top);
        EXPECT_EQ(SetSz(t, u"1", u"one"), LONG(ERROR_SUCCESS));
        HKEY deep = Create(t, u"A\\B\\C");
        EXPECT_EQ(SetDword(deep, u"x", 1), LONG(ERROR_SUCCESS));
        Create(t, u"D");
        return t;
    };
    // Built before anything is deleted and compared at the end of the case. Its name starts like
    // that of the tree to be removed and its sub-keys have the same names, so a deletion that
    // matched too loosely would show up here.
    HKEY sibling = build(u"SOFTWARE\\JQX HID DeviceId Group");

    build(u"SOFTWARE\\JQX AUDIO DeviceId Group");
    ASSERT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group"),
              LONG(ERROR_SUCCESS));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group"));
    EXPECT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group"),
              LONG(ERROR_FILE_NOT_FOUND));

    HKEY t = build(u"SOFTWARE\\Tree");
    ASSERT_EQ(RegDeleteTreeW(t, u"A"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(SubKeys(t), std::vector<std::u16string>{u"D"});
    // With a name, RegDeleteTreeW removes that sub-key along with all below it. With null it
    // empties the key behind the handle, values included, but keeps the key, so t stays usable for
    // the checks that follow.
    ASSERT_EQ(RegDeleteTreeW(t, nullptr), LONG(ERROR_SUCCESS));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree"));
    EXPECT_TRUE(SubKeys(t).empty());
    EXPECT_TRUE(ValueNames(t).empty());
    EXPECT_EQ(RegDeleteTreeW(t, u"A"), LONG(ERROR_FILE_NOT_FOUND));

    EXPECT_EQ(SubKeys(sibling), (std::vector<std::u16string>{u"A", u"D"}));
    EXPECT_EQ(GetSz(sibling, u"1"), u"one");
    EXPECT_TRUE(Exists(sibling, u"A\\B\\C"));
    // The tree was written in the 32-bit view, so the dump names the WOW6432Node path where it was
    // stored. An empty dump means that no key is there.
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group"),
              "");
}

TEST_F(Registry, HandleOfADeletedKeyAnswersKeyDeleted) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Doomed\\Leaf");
    ASSERT_EQ(SetSz(key, u"v", u"x"), LONG(ERROR_SUCCESS));
    // Deletes the parent while a handle to the leaf is open. The handle remains an open one, which
    // is why the calls below answer ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE, and why
    // closing it at the end still succeeds.
    ASSERT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Doomed"), LONG(ERROR_SUCCESS));

    char16_t name[16];
    DWORD length = 16, size = 0;
    HKEY h;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), LONG(ERROR_KEY_DELETED));
    EXPECT_EQ(SetSz(key, u"v", u"y"), LONG(ERROR_KEY_DELETED));
    EXPECT_EQ(RegDeleteValueW(key, u"v"), LONG(ERROR_KEY_DELETED));
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_KEY_DELETED));
    EXPECT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              LONG(ERROR_KEY_DELETED));

    // a new key under the same name is another key
    HKEY reborn = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Doomed\\Leaf");
    EXPECT_EQ(GetSz(reborn, u"v"), u"<error 2>");
    // The old handle is bound to the key it was opened on, not to the path. If it followed the
    // path, this write would now land in the new key of the same name.
    EXPECT_EQ(SetSz(key, u"v", u"y"), LONG(ERROR_KEY_DELETED));
    EXPECT_EQ(RegCloseKey(key), LONG(ERROR_SUCCESS));
    // The handle has just been closed by the case, so it is taken out of the list to keep TearDown
    // from closing it a second time.
    m_Open.erase(std::find(m_Open.begin(), m_Open.end(), key));
}

// ---- handles and rights ----

TEST_F(Registry, HandlesAndRights) {
    Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    const char16_t* run = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Each row opens the key with sam and gives the status expected from writing a value, querying
    // one and listing sub-keys. KEY_QUERY_VALUE alone may read but not list, which tells the two
    // reading rights apart.
    struct Case {
        REGSAM sam;
        LSTATUS query, set, enumerate;
    } cases[] = {
        {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
        {KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sam);
        HKEY h;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, run, c.sam, &h), LONG(ERROR_SUCCESS));
        EXPECT_EQ(SetSz(h, u"App", u"x"), c.set);
        DWORD size = 0;
        LSTATUS q = RegQueryValueExW(h, u"App", nullptr, nullptr, nullptr, &size);
        // The question is whether the call was permitted, not whether there was anything to read.
        // In the first row the write is refused, so "App" does not exist yet and
        // ERROR_FILE_NOT_FOUND counts as permitted. The listing below treats ERROR_NO_MORE_ITEMS
        // the same way, as Run has no sub-keys.
        EXPECT_EQ(q == ERROR_FILE_NOT_FOUND ? LONG(ERROR_SUCCESS) : q, c.query);
        char16_t name[8];
        LSTATUS e = RegEnumKeyW(h, 0, name, 8);
        EXPECT_EQ(e == ERROR_NO_MORE_ITEMS ? LONG(ERROR_SUCCESS) : e, c.enumerate);
    }

    // open handles are their own values; closed ones are invalid
    HKEY a, b;
    // These two are opened directly and stay out of m_Open, because closing them, and using one
    // after that, is what is tested.
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, run, &a), LONG(ERROR_SUCCESS));
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, run, &b), LONG(ERROR_SUCCESS));
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
        EXPECT_NE(a, root);
        EXPECT_NE(b, root);
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(RegFlushKey(a), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(a), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(a), LONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegFlushKey(a), LONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetSz(a, u"x", u"y"), LONG(ERROR_INVALID_HANDLE));
    // Both handles lead to the same key, so this shows that closing a ends that handle alone and
    // leaves b working. A predefined root takes a close with success, while null is an invalid
    // handle.
    EXPECT_EQ(SetSz(b, u"x", u"y"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(b), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(nullptr), LONG(ERROR_INVALID_HANDLE));
    HKEY h;
    EXPECT_EQ(RegOpenKeyExW(nullptr, u"x", 0, KEY_READ, &h), LONG(ERROR_INVALID_HANDLE));
}

TEST_F(Registry, AKeyThatRefusesWritingStillOpensForReading) {
    // The machine-wide Run key as a user without administrator rights has it.
    const char16_t* run = u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
    HKEY w = Create(HKEY_LOCAL_MACHINE, run, KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    ASSERT_EQ(SetSz(w, u"App", u"x"), LONG(ERROR_SUCCESS));
    // READ_CONTROL is left out on purpose. KEY_WRITE contains it and so does KEY_READ, so refusing
    // KEY_WRITE as a whole would refuse reading as well.
    const REGSAM writing = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0xD0000;  // DELETE, WRITE_DAC, WRITE_OWNER
    ASSERT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, run, writing), LONG(ERROR_SUCCESS));
    // The same key as run, named from the 32-bit view. The refusal is set by its place in the
    // 64-bit view and must hold when the key is reached through the redirection.
    const char16_t* view32 = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    struct Case {
        REGSAM sam;
        LSTATUS open;
    } cases[] = {
        {KEY_QUERY_VALUE, ERROR_SUCCESS}, {KEY_READ, ERROR_SUCCESS},      {KEY_WRITE, ERROR_ACCESS_DENIED},
        {KEY_ALL_ACCESS, ERROR_ACCESS_DENIED}, {KEY_SET_VALUE, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sam);
        HKEY h = nullptr;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, view32, c.sam, &h), c.open);
        EXPECT_EQ(h == nullptr, c.open != ERROR_SUCCESS);
        HKEY created = nullptr;
        // The key exists, so creating it comes down to opening it and must give the same answer as
        // the open above. A refused create must not get round the rights by making a new key.
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, view32, 0, nullptr, REG_OPTION_NON_VOLATILE, c.sam, nullptr,
                                  &created, nullptr),
                  c.open);
        if (created) m_Open.push_back(created);
    }
    // The maximum that is allowed reads but does not write.
    HKEY most = nullptr;
    // RegOpenKeyW names no rights and gets as many as the key allows, so it succeeds where
    // KEY_ALL_ACCESS is refused. The refusal then shows at the write and not at the open.
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, view32, &most), LONG(ERROR_SUCCESS));
    m_Open.push_back(most);
    EXPECT_EQ(GetSz(most, u"App"), u"x");
    EXPECT_EQ(SetSz(most, u"App", u"y"), LONG(ERROR_ACCESS_DENIED));
    // A handle opened before keeps its rights; refusing nothing again opens all.
    EXPECT_EQ(SetSz(w, u"App", u"z"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, run, 0), LONG(ERROR_SUCCESS));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, view32, KEY_ALL_ACCESS));
    EXPECT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere", 0), LONG(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, AnotherSystemRootIsAnotherMachine) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\First Machine");
    ASSERT_EQ(SetSz(key, u"v", u"x"), LONG(ERROR_SUCCESS));
    char other[] = "/tmp/velquin-registry-XXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    setenv("VELQUIN_SYSTEM_ROOT", other, 1);
    // This is the first call after the variable changed, and it must already look in the new
    // directory. The handle from the first root is refused on the next line, so it cannot write
    // into the other machine by accident.
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\First Machine"));
    EXPECT_EQ(SetSz(key, u"v", u"y"), LONG(ERROR_INVALID_HANDLE));
    setenv("VELQUIN_SYSTEM_ROOT", Root().c_str(), 1);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\First Machine"));
    // The first root is back in use by now, as the call above has gone to it. Removing the
    // directory earlier would take it away while it was still the current root.
    std::filesystem::remove_all(other);
    m_Open.clear();
}

// Whatever journal the database was left in, it is used in WAL, with what it
// holds kept.
TEST_F(Registry, TheDatabaseIsUsedInWalWhateverItWasLeftIn) {
    struct Case {
        const char* what;
        const char* journal;  // the mode it is left in; null: no database yet
    } cases[] = {{"none yet", nullptr}, {"rollback journal", "DELETE"}, {"kept journal", "PERSIST"}, {"WAL", "WAL"}};
    for (const Case& c : cases) {
        velquin::test::ScopedSystemRoot root;
        if (c.journal) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Left", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &key, nullptr),
                      LONG(ERROR_SUCCESS));
            ASSERT_EQ(SetSz(key, u"v", u"kept"), LONG(ERROR_SUCCESS));
            RegCloseKey(key);
            // Left by another program in that mode, with this process's connection gone.
            setenv("VELQUIN_SYSTEM_ROOT", Root().c_str(), 1);
            ASSERT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Left"));
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open_v2((root.Path() / "registry.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, (std::string("PRAGMA journal_mode=") + c.journal).c_str(), nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
            sqlite3_close(other);
            setenv("VELQUIN_SYSTEM_ROOT", root.Path().c_str(), 1);
        }
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Left", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  LONG(ERROR_SUCCESS))
            << c.what;
        // The row without a database must find a new, empty key. The others must find the value
        // written before the journal mode was changed, which shows that the switch back to WAL
        // kept the contents.
        EXPECT_EQ(GetSz(key, u"v"), c.journal ? u"kept" : u"<error 2>") << c.what;
        EXPECT_EQ(SetSz(key, u"w", u"new"), LONG(ERROR_SUCCESS)) << c.what;
        RegCloseKey(key);
        // WAL mode is recorded in the database file, so a separate read-only connection can tell
        // what the registry code left there. Asking through this process's own calls would not
        // show it.
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2((root.Path() / "registry.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* mode = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(reader, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") << c.what;
        sqlite3_finalize(mode);
        sqlite3_close(reader);
        setenv("VELQUIN_SYSTEM_ROOT", Root().c_str(), 1);
        // The check doubles as the step that moves the process off the scoped root before that
        // root goes out of scope. The next round then starts with a root of its own.
        EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Left")) << c.what;
        m_Open.clear();
    }
}

TEST_F(Registry, UnusableDatabaseFailsEveryCallAndSaysWhy) {
    // SQLite cannot open a directory as a database, so every use of this root fails at the open.
    // This has to come before any registry call in the case, or the file would already be there.
    std::filesystem::create_directory(win::RegistryPath());  // in the way of the file
    testing::internal::CaptureStderr();
    HKEY h = reinterpret_cast<HKEY>(std::uintptr_t{1234});
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              LONG(ERROR_REGISTRY_IO_FAILED));
    EXPECT_EQ(h, nullptr);
    DWORD size = 0;
    // A predefined root needs no open call, so this shows that a query on it fails with the I/O
    // error too and not as a value that was not found.
    EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"x", nullptr, nullptr, nullptr, &size),
              LONG(ERROR_REGISTRY_IO_FAILED));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("velquin registry: open"),
              std::string::npos);
}

TEST_F(Registry, WhileAnotherProcessHoldsTheWriteLockReadsGoOnAndWritesFail) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Held");
    ASSERT_EQ(SetSz(key, u"v", u"before"), LONG(ERROR_SUCCESS));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(win::RegistryPath().string().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // In WAL mode an exclusive transaction keeps out other writers but not readers. That is why
    // the reads below can succeed while the write runs out its wait.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A program that starts now opens the database while it is held.
    char elsewhere[] = "/tmp/velquin-registry-XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere), nullptr);
    // Goes to an empty root and back. The trip makes this process leave its database and open it
    // again while the lock is held, which a connection kept from before would not test.
    setenv("VELQUIN_SYSTEM_ROOT", elsewhere, 1);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Held"));
    setenv("VELQUIN_SYSTEM_ROOT", Root().c_str(), 1);
    std::filesystem::remove_all(elsewhere);
    m_Open.clear();
    win::SetRegistryWait(win::kWindowRegistryWaitMs);
    testing::internal::CaptureStderr();
    HKEY held = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Held", KEY_ALL_ACCESS, &held), LONG(ERROR_SUCCESS));
    EXPECT_EQ(GetSz(held, u"v"), u"before");
    EXPECT_EQ(SetSz(held, u"v", u"during"), LONG(ERROR_REGISTRY_IO_FAILED));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("database is locked"), std::string::npos);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same handle is used as for the failed write, to show that a write lost to a lock spoils
    // neither the handle nor the connection once the lock is gone.
    EXPECT_EQ(SetSz(held, u"v", u"after"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(GetSz(held, u"v"), u"after");
    win::SetRegistryWait(5000);
}

// A worker waiting out another process's lock must not hold a window's brief
// wait with it: the window's call fails within its own wait while the worker
// still waits, and a key closes without waiting at all. A second worker at the
// default wait queues behind the first for longer than that wait and still
// writes: the program's own traffic loses nothing.
TEST_F(Registry, AThreadWithABriefWaitIsNotHeldBehindAnotherThreadsLongWait) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Held");
    ASSERT_EQ(SetSz(key, u"v", u"before"), LONG(ERROR_SUCCESS));
    // Opened before the lock is taken, so that closing it later is the one thing tested. It is
    // closed by the case itself and is therefore not recorded in m_Open.
    HKEY spare = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Held", 0, KEY_ALL_ACCESS, &spare), LONG(ERROR_SUCCESS));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(win::RegistryPath().string().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The flags are atomic because this thread reads them while the worker runs. The worker's
    // result is a plain variable and may be read only after the join.
    std::atomic<bool> started{false}, done{false};
    LONG workerResult = -1;
    std::thread worker([&] {
        win::SetRegistryWait(20000);
        started = true;
        workerResult = SetSz(key, u"v", u"worker");
        done = true;
    });
    while (!started) std::this_thread::yield();
    // Time for the worker to be inside its wait; had it not got there, the
    // window's call would fail just the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    win::SetRegistryWait(win::kWindowRegistryWaitMs);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetSz(key, u"v", u"window"), LONG(ERROR_REGISTRY_IO_FAILED));
    // The worker's wait of 20 seconds is still running here and the lock is still held, so done
    // can only be false if the failed call came back on its own account. It is looked at again
    // after the close for the same reason.
    EXPECT_FALSE(done) << "the window's call waited for the worker's";
    EXPECT_EQ(RegCloseKey(spare), LONG(ERROR_SUCCESS));
    EXPECT_FALSE(done);
    testing::internal::GetCapturedStderr();
    win::SetRegistryWait(5000);
    LONG queuedResult = -1;
    std::thread queued([&] { queuedResult = SetSz(key, u"w", u"queued"); });
    // Longer than the 5000 ms wait, so the queued thread would have given up if its time behind
    // the worker counted against it. The worker's 20000 ms must outlast this sleep and the steps
    // before it, or it would fail as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    worker.join();
    queued.join();
    EXPECT_EQ(workerResult, LONG(ERROR_SUCCESS));
    // Reads "worker" and not "window", so the call that failed left nothing behind to be applied
    // later, once the lock was released.
    EXPECT_EQ(GetSz(key, u"v"), u"worker");
    EXPECT_EQ(queuedResult, LONG(ERROR_SUCCESS));
    EXPECT_EQ(GetSz(key, u"w"), u"queued");
}

// ---- inspection ----

TEST_F(Registry, DumpShowsTheStoredTree) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Kavex");
    ASSERT_EQ(SetDword(key, u"ErrorControl", 1), LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetSz(key, u"ImagePath", u"System32\\DRIVERS\\Kavex.sys", REG_EXPAND_SZ),
              LONG(ERROR_SUCCESS));
    ASSERT_EQ(SetSz(key, nullptr, u"default"), LONG(ERROR_SUCCESS));
    std::u16string multi(u"a\0b\0\0", 5);
    ASSERT_EQ(RegSetValueExW(key, u"List", 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(multi.data()), 10),
              LONG(ERROR_SUCCESS));
    ASSERT_EQ(RegSetValueExW(key, u"Raw", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\xff"), 2),
              LONG(ERROR_SUCCESS));
    ASSERT_EQ(RegSetValueExW(key, u"Short", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"ab"), 4),
              LONG(ERROR_SUCCESS));
    Create(key, u"Enum");
    // The path is asked for with "system" and printed as stored, "SYSTEM". Values come in the
    // order written, the default one as @, and sub-keys follow after them. The string stored
    // without a terminator is marked with its size: "ab" is 4 bytes, where a terminated one would
    // be 6.
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"system\\CurrentControlSet\\Services\\Kavex"),
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Kavex]\n"
              "\"ErrorControl\"=REG_DWORD:0x00000001\n"
              "\"ImagePath\"=REG_EXPAND_SZ:\"System32\\DRIVERS\\Kavex.sys\"\n"
              "@=REG_SZ:\"default\"\n"
              "\"List\"=REG_MULTI_SZ:\"a\",\"b\"\n"
              "\"Raw\"=REG_BINARY:01 ff\n"
              "\"Short\"=REG_SZ:\"ab\" [4 bytes]\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Kavex\\Enum]\n");
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SYSTEM\\Nothing"), "");
}

// ---- several writers ----

constexpr int kWriters = 4;
// With four writers this makes 4 * 150 = 600 values in the shared key, and 150 keys below each
// writer's own. ExpectAllShares counts on both numbers.
constexpr int kValuesEach = 150;

// One writer's share: create the shared key each time, as separate programs do.
bool WriteShare(int writer) {
    // Reports failure through the result and not through assertions, since in a forked child a
    // failed assertion would not reach the parent's test; there the result becomes the exit
    // status. The name carries writer and index, as in "w2-17", so the writers do not overwrite
    // each other.
    for (int i = 0; i < kValuesEach; ++i) {
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        std::u16string name = win::Format(u"w%d-%d", writer, i);
        bool ok = SetSz(key, name.c_str(), name + u"-data") == ERROR_SUCCESS;
        RegCloseKey(key);
        // Stays null when the write before it failed, because the && then skips the create.
        // Closing null below merely returns an error, so the loop needs no separate way out.
        HKEY own = nullptr;
        std::u16string path = win::Format(u"SOFTWARE\\Writer%d\\Key%d", writer, i);
        ok = ok && RegCreateKeyW(HKEY_LOCAL_MACHINE, path.c_str(), &own) == ERROR_SUCCESS;
        ok = ok && SetDword(own, u"i", DWORD(i)) == ERROR_SUCCESS;
        RegCloseKey(own);
        if (!ok) return false;
    }
    return true;
}

void ExpectAllShares() {
    HKEY shared;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &shared),
              LONG(ERROR_SUCCESS));
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(shared, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    // The count finds lost values, and the loop below finds mixed ones, as each value's data
    // repeats its own name. A write that landed under another name would pass the count and fail
    // there.
    EXPECT_EQ(values, DWORD(kWriters * kValuesEach));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValuesEach; ++i) {
            std::u16string name = win::Format(u"w%d-%d", w, i);
            ASSERT_EQ(GetSz(shared, name.c_str()), name + u"-data");
        }
        HKEY own;
        std::u16string path = win::Format(u"SOFTWARE\\Writer%d", w);
        ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, path.c_str(), &own), LONG(ERROR_SUCCESS));
        EXPECT_EQ(SubKeys(own).size(), std::size_t(kValuesEach));
        RegCloseKey(own);
    }
    RegCloseKey(shared);
}

// Runs writer(w) in kWriters processes at once; each must succeed.
template <class Writer>
void RunInProcesses(Writer writer) {
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // All children are started before the first is waited for. Waiting inside this loop would
        // run them one after another, and nothing would compete for the database.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit ends the child on the spot. A return would let it carry on with the parent's test,
        // and a plain exit would run exit handlers and flush output buffers copied from the
        // parent.
        if (pid == 0) _exit(writer(w) ? 0 : 1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal has not exited normally, so the first half catches a crash
        // and the second a writer that reported failure. The raw status is printed to tell them
        // apart.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

void RunWriterProcesses() {
    RunInProcesses([](int w) {
        // What is tested is that no write is lost or mixed up, not how long
        // one waits: each waits as long as the others' whole share may take
        // on a loaded machine.
        win::SetRegistryWait(120000);
        return WriteShare(w);
    });
    ExpectAllShares();
}

// A SQLite connection must not be used across a fork, so each child has to work through one of its
// own even though it inherits the parent's open state.
TEST_F(Registry, SeveralProcessesWriteAtOnceWithNothingLost) {
    // the parent has the database open when it forks
    Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared");
    RunWriterProcesses();
}

TEST_F(Registry, SeveralProcessesCreateTheDatabaseAtOnce) {
    // The parent has made no registry call yet, which is the point: the children must find no file
    // and compete to create it. Any earlier call in this case would defeat the test.
    ASSERT_FALSE(std::filesystem::exists(win::RegistryPath()));
    RunWriterProcesses();
}

// A first start on a fresh machine, several programs at once, on a slow
// disk: none of them waits for another to make the database. Making it in
// place takes four syncs under the file's lock, longer than a program waits;
// a write takes two at most (the log's first), well within its wait.
TEST_F(Registry, ProgramsThatCreateTheDatabaseOnASlowDiskDoNotWaitForEachOther) {
    ASSERT_FALSE(std::filesystem::exists(win::RegistryPath()));
    // Set before the fork so that each child starts with its own copy of the delay. At 1000 ms a
    // sync, making the database in place would hold the lock for 4000 ms, above the 3000 ms wait,
    // while a write holds it for 2000 ms at most.
    g_SyncDelayMs = 1000;
    RunInProcesses([](int w) {
        win::SetRegistryWait(3000);
        const std::u16string name = win::Format(u"w%d", w);
        HKEY key;
        return RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", &key) == ERROR_SUCCESS &&
               SetSz(key, name.c_str(), name) == ERROR_SUCCESS;
    });
    // Cleared in the parent before it opens the database itself, so that neither this check nor
    // later cases pay for slow syncs.
    g_SyncDelayMs = 0;
    HKEY shared;
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", &shared), LONG(ERROR_SUCCESS));
    for (int w = 0; w < kWriters; ++w) {
        const std::u16string name = win::Format(u"w%d", w);
        EXPECT_EQ(GetSz(shared, name.c_str()), name);
    }
    RegCloseKey(shared);
    // what each made aside is gone
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
}

// A program killed while it made the database aside left its files; the
// next start removes those of processes that are gone, on a fresh machine
// or beside a database already there, and leaves a live process's alone.
TEST_F(Registry, WhatAKilledProgramMadeAsideGoesAtTheNextStart) {
    // The child ends at once and is reaped, which leaves a number that belongs to no process.
    // Without the waitpid it would remain as a zombie, and its number would still count as in use.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // The parent of the test program is running and is neither this process nor one of the
    // children started below, so its files stand for those of another program still at work.
    const std::string live = std::to_string(getppid());
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "beside a database" : "on a fresh machine");
        char fresh[] = "/tmp/velquin-aside-XXXXXX";
        ASSERT_NE(mkdtemp(fresh), nullptr);
        const std::filesystem::path root = fresh;
        setenv("VELQUIN_SYSTEM_ROOT", fresh, 1);
        if (existing) Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Before");
        m_Open.clear();
        const std::vector<std::string> left = {"registry.db.new-" + std::to_string(gone),
                                               "registry.db.new-" + std::to_string(gone) + "-wal",
                                               "registry.db.new-" + std::to_string(gone) + "-shm"};
        // Two of these carry a live process's number, so they may be in use. The third has no
        // number after the prefix, so there is no process to ask about and it has to stay.
        const std::vector<std::string> kept = {"registry.db.new-" + live, "registry.db.new-" + live + "-wal",
                                               "registry.db.new-x"};
        for (const auto& name : left) std::ofstream(root / name) << "left";
        for (const auto& name : kept) std::ofstream(root / name) << "kept";
        // Another process starts on this machine.
        RunInProcesses([](int w) {
            HKEY key = nullptr;
            // Only child 0 opens the registry. The others stop at w > 0 and return true at once.
            // For child 0 a failed open returns 0 > 0, which is false, and so fails the test.
            // Fresh processes are needed because this one may already have the database open.
            if (w > 0 || RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE", &key) != ERROR_SUCCESS) return w > 0;
            RegCloseKey(key);
            return true;
        });
        for (const auto& name : left) EXPECT_FALSE(std::filesystem::exists(root / name)) << name;
        for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(root / name)) << name;
        // The variable goes back before the directory is removed, so no later call looks for its
        // database in a root that is gone.
        setenv("VELQUIN_SYSTEM_ROOT", Root().c_str(), 1);
        std::filesystem::remove_all(root);
    }
}

TEST_F(Registry, SeveralThreadsWriteAtOnceWithNothingLost) {
    std::vector<std::thread> threads;
    // Each thread writes its own element and the array is read after the joins, so it needs no
    // lock. The loop variable is captured by value, because it moves on while the threads start.
    // They share one process, so here the calls must keep order between threads and not between
    // programs.
    bool ok[kWriters] = {};
    for (int w = 0; w < kWriters; ++w) threads.emplace_back([w, &ok] { ok[w] = WriteShare(w); });
    for (auto& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
    ExpectAllShares();
}

}  // namespace
