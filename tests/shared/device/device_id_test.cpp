// Device-ID groups: the registry format, the DES check of each entry, the
// wildcard match and the present-device search; entries are made with the
// repository's own list maker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/win/registry.h"
#include "shared/device/device_id_key.h"
#include "shared/device/device_id_mgr.h"
#include "tests/shared/device/device_fixture.h"
#include "tools/device_ids/device_id_maker.h"

namespace {

using namespace velquin::test;
using DEVICEID_MGR::CDeviceIdMgr;
using velquin::device_ids::EncryptDeviceId;
using velquin::device_ids::MakeEntry;

// The tests write a group of device IDs under HKLM\SOFTWARE as text values named 1, 2, 3 and so
// on, let CDeviceIdMgr read it, and then check what it kept. A value pairs an ID with its
// encrypted form, split by a comma. The read fills a list of raw values and a map of entries that
// passed the check; the pair lookup and the present-device search depend on that read, so each
// test writes, reads and then queries. Result 0 means the key was read, even if empty, 1 that it
// is missing, and 2 that an entry had an empty side.
constexpr char16_t kGroup[] = u"JQX AUDIO DeviceId Group";

// Writes values "n" of HKLM\SOFTWARE\<group> in the programs' (32-bit) view.
void WriteValues(const std::u16string& group, const std::map<int, std::u16string>& values) {
    // An existing key is opened, not emptied, so values from an earlier call stay unless the map
    // names them again. A failed assertion here leaves only this helper, and the calling test runs
    // on.
    HKEY key = nullptr;
    const std::u16string path = u"SOFTWARE\\" + group;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [n, text] : values) {
        const std::u16string name = win::Format(u"%d", n);
        // The size is in bytes and counts the terminating NUL: four characters give (4 + 1) * 2 =
        // 10.
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 DWORD((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

void WriteList(const std::u16string& group, const std::vector<std::u16string>& values) {
    std::map<int, std::u16string> numbered;
    // Names start at 1 because the reader does; index 0 becomes value "1".
    for (std::size_t i = 0; i < values.size(); ++i) numbered[int(i + 1)] = values[i];
    WriteValues(group, numbered);
}

// Text without a comma comes back whole, because npos + 1 wraps to 0.
std::u16string EncryptedPart(const std::u16string& entry) { return entry.substr(entry.find(u',') + 1); }

class DeviceIds : public DeviceTest {
protected:
    CDeviceIdMgr group;
};

TEST_F(DeviceIds, EntriesAreCheckedAgainstTheirEncryptedForm) {
    // The ID that sorts later is listed first, so the order check on the map cannot pass through
    // insertion order.
    const std::u16string a = u"USB\\VID_E1E5&PID_5105", b = u"USB\\VID_E1E5&PID_5104";
    WriteList(kGroup, {
                          u"  " + a + u"  ,  " + EncryptedPart(MakeEntry(a)) + u"  ",  // spaces around both parts
                          a + u"|" + EncryptedPart(MakeEntry(a)),                      // no comma: ignored
                          b + u"," + EncryptedPart(MakeEntry(a)),                      // forged: another ID's form
                          u"USB\\VID_E1E5&PID_5106,not base64!",                       // not Base64
                          u"USB\\VID_E1E5&PID_5107," + EncryptDeviceId(u"USB\\VID_E1E5&PID_5107", "other"),
                          u"usb\\vid_e1e5&pid_5108," + EncryptedPart(MakeEntry(u"USB\\VID_E1E5&PID_5108")),
                          MakeEntry(b),
                      });
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    // The raw list keeps all seven values, refused ones included; only the first and the last
    // reach the map. A failed check skips that entry and the read goes on.
    EXPECT_EQ(group.m_DeviceIdValueList.size(), 7u);
    ASSERT_EQ(group.m_DeviceIdMap.size(), 2u);
    auto it = group.m_DeviceIdMap.begin();
    EXPECT_EQ(it->first, b);  // ordered by device ID
    EXPECT_EQ((++it)->first, a);
    EXPECT_EQ(it->second, EncryptedPart(MakeEntry(a)));  // without its spaces
    EXPECT_TRUE(group.IsDeviceIdExist(0xE1E5, 0x5105));
    EXPECT_TRUE(group.IsDeviceIdExist(0xE1E5, 0x5104));
    // The entry for 0x5108 is refused because its ID is in lower case while the encrypted form was
    // made from the upper-case text.
    for (WORD pid : {0x5106, 0x5107, 0x5108}) EXPECT_FALSE(group.IsDeviceIdExist(0xE1E5, pid)) << pid;
}

TEST_F(DeviceIds, AnEmptySideStopsTheReadAndKeepsWhatCameBefore) {
    // One value has only spaces after the comma, the other only spaces before it; both count as
    // empty once trimmed.
    for (const std::u16string& bad : {std::u16string(u"USB\\VID_E1E5&PID_5106,   "), std::u16string(u"  ,abcd")}) {
        WriteList(kGroup, {MakeEntry(u"USB\\VID_E1E5&PID_5105"), bad, MakeEntry(u"USB\\VID_E1E5&PID_5104")});
        // A new manager for each pass, since entries kept from the first would hide a failure in
        // the second.
        CDeviceIdMgr g;
        EXPECT_EQ(g.ReadDeviceIdGroupFromRegistry(kGroup), 2);
        EXPECT_TRUE(g.IsDeviceIdExist(0xE1E5, 0x5105));
        EXPECT_FALSE(g.IsDeviceIdExist(0xE1E5, 0x5104));
    }
}

TEST_F(DeviceIds, TheListEndsAtTheFirstMissingNumber) {
    WriteValues(kGroup, {{1, MakeEntry(u"VID_0001&PID_0001")}, {2, MakeEntry(u"VID_0002&PID_0002")},
                         {4, MakeEntry(u"VID_0004&PID_0004")}});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_EQ(group.m_DeviceIdValueList.size(), 2u);
    EXPECT_TRUE(group.IsDeviceIdExist(2, 2));
    EXPECT_FALSE(group.IsDeviceIdExist(4, 4));
}

TEST_F(DeviceIds, AValueLongerThan2048BytesEndsTheListLikeAMissingOne) {
    std::u16string longEntry = MakeEntry(u"VID_0002&PID_0002");
    // The spaces alone take 1024 * 2 = 2048 bytes, so the entry and its NUL push the value over
    // the limit. Spaces around an entry are otherwise harmless, which leaves length as the only
    // reason to stop.
    longEntry.append(1024, u' ');
    WriteValues(kGroup, {{1, MakeEntry(u"VID_0001&PID_0001")}, {2, longEntry}, {3, MakeEntry(u"VID_0003&PID_0003")}});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_EQ(group.m_DeviceIdValueList.size(), 1u);
}

// The reader keeps two bytes of its 2048 for the terminator, and takes only
// text values as entries.
TEST_F(DeviceIds, AValueWithoutRoomForItsTerminatorOrNotTextEndsTheList) {
    std::u16string full = MakeEntry(u"VID_0002&PID_0002");
    full.append(1023 - full.size(), u' ');  // 2048 bytes with its NUL
    struct Case {
        const char* what;
        DWORD type;
        std::u16string text;
    };
    // The binary and number-list cases carry a valid entry, so only their type can end the list.
    for (const Case& c : {Case{"2048 bytes", REG_SZ, full}, Case{"binary", REG_BINARY, MakeEntry(u"VID_0002&PID_0002")},
                          Case{"number list", REG_MULTI_SZ, MakeEntry(u"VID_0002&PID_0002")}}) {
        // Value 2 is left out because WriteValues stores only REG_SZ; it is written below with the
        // type of the case, replacing the one from the previous pass.
        WriteValues(kGroup, {{1, MakeEntry(u"VID_0001&PID_0001")}, {3, MakeEntry(u"VID_0003&PID_0003")}});
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + std::u16string(kGroup)).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, u"2", 0, c.type, reinterpret_cast<const BYTE*>(c.text.c_str()),
                                 DWORD((c.text.size() + 1) * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        CDeviceIdMgr g;
        ASSERT_EQ(g.ReadDeviceIdGroupFromRegistry(kGroup), 0) << c.what;
        // A count of 1 also shows that value 3 was not reached.
        EXPECT_EQ(g.m_DeviceIdValueList.size(), 1u) << c.what;
        EXPECT_FALSE(g.IsDeviceIdExist(2, 2)) << c.what;
    }
}

TEST_F(DeviceIds, AKeyWithoutValueOneIsAnEmptyGroup) {
    WriteValues(kGroup, {{2, MakeEntry(u"VID_0002&PID_0002")}});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_TRUE(group.m_DeviceIdMap.empty());
    EXPECT_FALSE(group.IsDeviceIdExist(2, 2));
}

TEST_F(DeviceIds, AMissingKeyKeepsWhatWasReadBefore) {
    EXPECT_EQ(group.ReadDeviceIdGroupFromRegistry(u"No Such Group"), 1);
    WriteList(kGroup, {MakeEntry(u"VID_0001&PID_0001")});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    // The key is removed after a good read, so the next read fails with 1 and must leave the map
    // as it was.
    ASSERT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + std::u16string(kGroup)).c_str()), ERROR_SUCCESS);
    EXPECT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 1);
    EXPECT_TRUE(group.IsDeviceIdExist(1, 1));
}

TEST_F(DeviceIds, TheGroupIsReadInTheThirtyTwoBitView) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + std::u16string(kGroup)).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string entry = MakeEntry(u"VID_0001&PID_0001");
    RegSetValueExW(key, u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.c_str()), DWORD((entry.size() + 1) * 2));
    RegCloseKey(key);
    EXPECT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 1);  // only the 64-bit view has it
}

TEST_F(DeviceIds, XDigitsMatchAnyDigit) {
    // VID_12XX covers 0x1200 to 0x12FF. PID_x0X1 fixes only the second and fourth digits, so
    // 0xF0E1 fits and 0x0102 does not. Text after the product ID, such as &mi_00, plays no part in
    // the match.
    WriteList(kGroup, {MakeEntry(u"HID\\VID_12XX&PID_x0X1"), MakeEntry(u"usb\\vid_abcd&pid_ef01&mi_00")});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_TRUE(group.IsDeviceIdExist(0x1200, 0x0001));
    EXPECT_TRUE(group.IsDeviceIdExist(0x12FF, 0xF0E1));
    EXPECT_FALSE(group.IsDeviceIdExist(0x1300, 0x0001));
    EXPECT_FALSE(group.IsDeviceIdExist(0x1200, 0x0102));
    EXPECT_TRUE(group.IsDeviceIdExist(0xABCD, 0xEF01));  // written in lower case
    EXPECT_FALSE(group.IsDeviceIdExist(0xABCD, 0xEF02));
}

TEST_F(DeviceIds, IdsAreTakenFromNamesAndIdsWithoutMarkersNeverMatch) {
    std::u16string v, p;
    EXPECT_EQ(CDeviceIdMgr::GetVidPidFromDeviceId(u"usb\\vid_12ab&pid_c", v, p), 0);
    EXPECT_EQ(v, u"12AB");
    EXPECT_EQ(p, u"C");
    EXPECT_EQ(CDeviceIdMgr::GetVidPidFromDeviceId(u"USB\\VID_1234", v, p), 2);
    EXPECT_EQ(CDeviceIdMgr::GetVidPidFromDeviceId(u"USB\\PID_1234", v, p), 1);
    // The output is overwritten even on failure: the last call finds no vendor marker and leaves
    // vid at 0.
    WORD vid = 9, pid = 9;
    EXPECT_EQ(CDeviceIdMgr::GetVidPidFromDevicePath(u"usb#vid_e1e5&pid_51g5#x", &vid, &pid), 0);
    EXPECT_EQ(vid, 0xE1E5);
    EXPECT_EQ(pid, 0x51);  // conversion stops at the first non-digit
    EXPECT_EQ(CDeviceIdMgr::GetVidPidFromDevicePath(u"USB#PID_1234", &vid, &pid), 1);
    EXPECT_EQ(vid, 0);
    WriteList(kGroup, {MakeEntry(u"VID_12&PID_0001"), MakeEntry(u"USB\\PID_0001")});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    // Both entries pass the encryption check and are stored; malformed IDs are turned away only
    // when a pair is matched.
    EXPECT_EQ(group.m_DeviceIdMap.size(), 2u);
    EXPECT_FALSE(group.IsDeviceIdExist(0x1200, 0x0001));  // "12&P" is not four digits of 0x1200
    // A short ID is not padded with zeros either, so "12" does not stand for 0x0012.
    EXPECT_FALSE(group.IsDeviceIdExist(0x0012, 0x0001));
}

TEST_F(DeviceIds, PresentSearchListsEachListedPairOnce) {
    WriteList(kGroup, {MakeEntry(u"USB\\VID_E1E5&PID_510X")});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    PlugShape(5);
    PlugShape(8);
    PlugShape(4);
    ASSERT_TRUE(machine.Plug(0x1234, 0x5105, {}));  // not in the group
    // The record must start zeroed, because the search appends after the DeviceCount it finds.
    _PRESENT_DEVICE_LIST list{};
    ASSERT_EQ(group.SearchPresentDevice(list), 0);
    ASSERT_EQ(list.DeviceCount, 3);
    EXPECT_EQ(list.PID[0], 0x5104);  // the order of the name list
    EXPECT_EQ(list.PID[1], 0x5105);
    EXPECT_EQ(list.PID[2], 0x5108);
    // A second search appends only pairs not yet in the record.
    ASSERT_EQ(group.SearchPresentDevice(list), 0);
    EXPECT_EQ(list.DeviceCount, 3);
    EXPECT_EQ(group.IsInPresentList(list, 0xE1E5, 0x5108), 1);
    EXPECT_EQ(group.IsInPresentList(list, 0x1234, 0x5105), 0);
}

TEST_F(DeviceIds, PresentSearchStopsAtTheRecordsCapacity) {
    WriteList(kGroup, {MakeEntry(u"USB\\VID_E1E5&PID_XXXX")});
    ASSERT_EQ(group.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    // Plugs 130 matching devices, two more than the record holds.
    for (WORD pid = 0x6000; pid < 0x6000 + 130; ++pid) ASSERT_TRUE(machine.Plug(kVid, pid, {}));
    // The guard words directly follow the record, so a write past its end would show up in them.
    struct {
        _PRESENT_DEVICE_LIST list;
        WORD guard[8];
    } record{};
    // A full record is not an error: the search still returns 0, with 0x607F as the last product
    // ID.
    ASSERT_EQ(group.SearchPresentDevice(record.list), 0);
    EXPECT_EQ(record.list.DeviceCount, 128);
    EXPECT_EQ(record.list.PID[127], 0x6000 + 127);
    for (WORD g : record.guard) EXPECT_EQ(g, 0);
}

TEST_F(DeviceIds, TheKeyComesFromTheSetting) {
    const std::u16string id = u"USB\\VID_E1E5&PID_5105";
    // Made before the variable is set, so it carries the default key.
    const std::u16string defaultEntry = MakeEntry(id);
    EXPECT_EQ(DEVICEID_MGR::DeviceIdListKey(), DEVICEID_MGR::kDefaultDeviceIdListKey);
    ::setenv(DEVICEID_MGR::kDeviceIdListKeyVariable, "Another key", 1);
    // Only the first eight characters of the setting are used, the length of a DES key; the space
    // is the eighth.
    EXPECT_EQ(DEVICEID_MGR::DeviceIdListKey(), "Another ");
    WriteList(kGroup, {defaultEntry, id + u"," + EncryptDeviceId(id, "Another ")});
    // The result is held until the variable is unset, because a failing ASSERT returns at once and
    // would leave the other key in place for later tests in this process.
    const int read = group.ReadDeviceIdGroupFromRegistry(kGroup);
    ::unsetenv(DEVICEID_MGR::kDeviceIdListKeyVariable);
    ASSERT_EQ(read, 0);
    ASSERT_EQ(group.m_DeviceIdMap.size(), 1u);
    // Both values name the same ID, so the map size cannot tell which one passed; the stored form
    // shows it was not the default-key one.
    EXPECT_NE(group.m_DeviceIdMap.begin()->second, EncryptedPart(defaultEntry));
}

}  // namespace
