// The registry group writer: numbered REG_SZ values in the 32-bit view, one
// per device ID in the map's order, the terminator counted.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/registry.h"
#include "shared/install/device_id_writer.h"
#include "tests/support/system_root.h"

namespace {

using INSTALL_MGR::WriteDeviceIdGroupToRegistry;
using Map = std::multimap<std::u16string, std::u16string>;

class DeviceIdWriter : public velquin::test::SystemRootTest {
protected:
    static std::string Dump() {
        return win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group");
    }
};

TEST_F(DeviceIdWriter, OneValuePerDeviceIdInMapOrderFirstFormKept) {
    Map m;
    m.emplace(u"B", u"bbbb");
    m.emplace(u"A", u"aaaa");
    m.emplace(u"C", u"cccc");
    m.emplace(u"A", u"second");
    ASSERT_EQ(WriteDeviceIdGroupToRegistry(u"JQX AUDIO DeviceId Group", m), 0);
    EXPECT_EQ(Dump(),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group]\n"
              "\"1\"=REG_SZ:\"A,aaaa\"\n"
              "\"2\"=REG_SZ:\"B,bbbb\"\n"
              "\"3\"=REG_SZ:\"C,cccc\"\n");
    DWORD type = 0, size = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExW(key, u"1", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (6u + 1) * 2);
    RegCloseKey(key);
}

// The reader takes values up to the first gap, so an earlier and longer
// group's values above the new count would be read as part of the new one.
TEST_F(DeviceIdWriter, ValuesOfAnEarlierLongerGroupAreRemoved) {
    Map five;
    for (char16_t c = u'a'; c < u'f'; ++c) five.emplace(std::u16string(1, c), u"x");
    ASSERT_EQ(WriteDeviceIdGroupToRegistry(u"JQX AUDIO DeviceId Group", five), 0);
    Map three = {{u"p", u"1"}, {u"q", u"2"}, {u"r", u"3"}};
    ASSERT_EQ(WriteDeviceIdGroupToRegistry(u"JQX AUDIO DeviceId Group", three), 0);
    EXPECT_EQ(Dump(),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group]\n"
              "\"1\"=REG_SZ:\"p,1\"\n"
              "\"2\"=REG_SZ:\"q,2\"\n"
              "\"3\"=REG_SZ:\"r,3\"\n");
}

TEST_F(DeviceIdWriter, AnEmptyGroupStillCreatesTheKey) {
    ASSERT_EQ(WriteDeviceIdGroupToRegistry(u"JQX AUDIO DeviceId Group", {}), 0);
    EXPECT_EQ(Dump(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group]\n");
}

TEST_F(DeviceIdWriter, ARegistryThatCannotBeWrittenIsReported) {
    // A folder where the database should be: no key can be created.
    std::filesystem::create_directories(win::RegistryPath());
    EXPECT_EQ(WriteDeviceIdGroupToRegistry(u"JQX AUDIO DeviceId Group", {{u"a", u"b"}}), 1);
}

}  // namespace
