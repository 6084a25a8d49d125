/*
 * Checks the hidraw backend through Windows-style calls that list interfaces, open paths and query
 * device names. The tests that reach the machine's own devices first create a
 * ScopedDeviceSelection with null, which selects the real backend. The path tests work on strings
 * alone: they recognise and parse given paths, or build a hidraw path and parse it back to its
 * node and collection.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sim_device.h"

namespace {

using velquin::test::ScopedDeviceSelection;

// Without VELQUIN_DEVICE the real backend lists every hidraw node of the
// machine; the enumeration ends with ERROR_NO_MORE_ITEMS right after them
// (at index 0 on a machine without HID devices, like the build machines).
TEST(Hidraw, EnumerationEndsAfterTheMachinesHidrawNodes) {
    ScopedDeviceSelection real(nullptr);
    std::size_t nodes = 0;
    std::error_code ec;
    // The error_code overload turns a missing directory into an empty loop instead of an
    // exception, so nodes stays 0 there.
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/hidraw", ec)) {
        (void)e;
        ++nodes;
    }
    EXPECT_STREQ(win::hid::CurrentBackend().Name(), "hidraw");

    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    DWORD index = 0;
    SP_DEVICE_INTERFACE_DATA data;
    // cbSize has to be set before the first enumeration call, because the API uses it to check the
    // caller's structure.
    data.cbSize = sizeof data;
    while (SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data)) ++index;
    // Read right after the failing call, before another call can replace the thread's last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_GE(index, nodes);  // one interface per top-level collection of each node
    if (nodes == 0) {
        EXPECT_EQ(index, 0u);
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST(Hidraw, MissingDevicesAndTheFilterDriverAreNotFound) {
    ScopedDeviceSelection real(nullptr);
    DWORD error = 0;
    EXPECT_EQ(win::OpenDevicePath(u"\\\\?\\hid#vid_e1e5&pid_5105#hidraw250#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                                  GENERIC_READ | GENERIC_WRITE, error),
              nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::OpenDevicePath(u"\\\\.\\Class#Kavex&E1E5&5105", GENERIC_READ | GENERIC_WRITE, error), nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    // A path with the right prefix but a malformed tail gives the same error as a well-formed path
    // to an absent device.
    EXPECT_EQ(win::OpenDevicePath(u"\\\\?\\hid#vid_e1e5&pid_5105#garbage", 0, error), nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST(Hidraw, QueryDosDeviceListsUsbDevicesInTheirWindowsShape) {
    ScopedDeviceSelection real(nullptr);
    std::vector<char16_t> buffer(262144);
    DWORD n = QueryDosDeviceW(nullptr, buffer.data(), DWORD(buffer.size()));
    ASSERT_GT(n, 0u);
    // Every name is zero-terminated, the list ends in an empty name.
    EXPECT_EQ(buffer[n - 1], u'\0');
    // Two names A and B are stored as A 0 B 0 0, with n being 5: the last zero is the empty name,
    // the one before it ends B.
    EXPECT_EQ(buffer[n - 2], u'\0');
    for (const char16_t* p = buffer.data(); *p; p += win::WideLength(p) + 1) {
        std::u16string name(p);
        if (!win::StartsWithNoCase(name, u"USB#")) continue;
        EXPECT_TRUE(win::StartsWithNoCase(name, u"USB#VID_")) << win::ToUtf8(name);
        // Unlike the prefix checks, find is case-sensitive, so &PID_ must be in capitals.
        EXPECT_NE(name.find(u"&PID_"), std::u16string::npos) << win::ToUtf8(name);
    }
}

TEST(DevicePaths, OnlyHidAndFilterInterfacesAreDevicePaths) {
    EXPECT_TRUE(win::IsDevicePath(u"\\\\?\\hid#vid_1234&pid_abcd#x#{4d1e55b2-f16f-11cf-88cb-001111000030}"));
    EXPECT_TRUE(win::IsDevicePath(u"\\\\?\\HID#VID_1234&PID_ABCD#x"));
    EXPECT_TRUE(win::IsDevicePath(u"\\\\.\\Class#Kavex&1234&ABCD"));
    EXPECT_TRUE(win::IsDevicePath(u"\\\\.\\class#kavex&1234&abcd"));
    EXPECT_FALSE(win::IsDevicePath(u"\\\\.\\Pipe\\JQX_IPC_NamedPipeExt"));
    EXPECT_FALSE(win::IsDevicePath(u"\\\\?\\C:\\Program Files\\x.ini"));
    EXPECT_FALSE(win::IsDevicePath(u"C:\\hid#vid_1234"));
    EXPECT_FALSE(win::IsDevicePath(u"hid#vid_1234"));

    WORD v = 0, p = 0;
    // Both numbers are read as hex. The refused forms below have a missing second number, five
    // digits, a G, another name and a trailing &.
    EXPECT_TRUE(win::hid::ParseFilterInterfacePath(u"\\\\.\\Class#Kavex&1234&ABCD", v, p));
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(p, 0xABCD);
    for (const char16_t* bad : {u"\\\\.\\Class#Kavex&1234", u"\\\\.\\Class#Kavex&12345&ABCD",
                                u"\\\\.\\Class#Kavex&12G4&ABCD", u"\\\\.\\Class#Other&1234&ABCD",
                                u"\\\\.\\Class#Kavex&1234&ABCD&"})
        EXPECT_FALSE(win::hid::ParseFilterInterfacePath(bad, v, p)) << win::ToUtf8(bad);
}

}  // namespace

namespace {

// A hidraw interface path must lead back to its node and collection, and
// carry the IDs where the system's path parser looks for them.
TEST(Hidraw, InterfacePathsLeadBackToTheirNode) {
    struct Case {
        int interfaceNumber;
        const char* node;
        int collection, collections;
        const char16_t* want;
    } cases[] = {
        {-1, "hidraw0", 0, 1, u"\\\\?\\hid#vid_e1e5&pid_5105#hidraw0#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
        {3, "hidraw12", 0, 1, u"\\\\?\\hid#vid_e1e5&pid_5105&mi_03#hidraw12#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
        {0, "hidraw2", 1, 2, u"\\\\?\\hid#vid_e1e5&pid_5105&mi_00&col02#hidraw2#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
    };
    for (const Case& c : cases) {
        // Interface -1 leaves out the mi part, while 3 becomes mi_03. The col part appears when
        // there are several collections and counts from 1, so collection 1 of 2 becomes col02.
        std::u16string path = win::hid::HidrawInterfacePath(0xE1E5, 0x5105, c.interfaceNumber, c.node, c.collection,
                                                            c.collections);
        EXPECT_EQ(path, c.want);
        EXPECT_TRUE(win::IsDevicePath(path));
        std::string node;
        int collection = -1;
        // The path is upper-cased first to show that parsing ignores case, yet the node must come
        // back in lower case. Without a col part the collection is 0.
        ASSERT_TRUE(win::hid::ParseHidrawInterfacePath(win::ToUpperAscii(path), node, collection));
        EXPECT_EQ(node, c.node);
        EXPECT_EQ(collection, c.collection);
    }
    std::string node;
    int collection = 0;
    // Refused are a node that isn't hidraw with a plain number, col00 because that count starts at
    // 1, and a path without the closing {x} part.
    for (const char16_t* bad : {u"\\\\?\\hid#vid_e1e5&pid_5105#sim&0&0000#{x}", u"\\\\?\\hid#vid_e1e5#hidraw#{x}",
                                u"\\\\?\\hid#vid_e1e5#hidraw-1#{x}", u"\\\\?\\hid#vid_e1e5&col00#hidraw1#{x}",
                                u"\\\\?\\hid#vid_e1e5#hidraw1"})
        EXPECT_FALSE(win::hid::ParseHidrawInterfacePath(bad, node, collection)) << win::ToUtf8(bad);
}

}  // namespace
