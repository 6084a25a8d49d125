/*
 * Loads device maps from INI sections and checks which entry a vendor and product number select.
 * Loading upper-cases and trims the entries and puts them in key order, and the indexes that the
 * lookup returns refer to that order, not to the file. A lookup tries the exact key first and then
 * the wildcards. Later tests cover what a failed load keeps or clears, and encrypted files.
 */
#include <gtest/gtest.h>

#include "settings_test_util.h"
#include "shared/settings/value_map_mgr.h"

namespace {

using VALUEMAP_MGR::CValueMapMgr;
using Names = std::vector<std::u16string>;

class ValueMap : public settings_test::SettingsTest {
protected:
    CValueMapMgr map;
    // Puts the given section after a small [EQ_Config] block and loads it into map. The name is
    // returned so that a test can load the same file again with another section.
    std::u16string Load(const std::string& section) {
        const std::u16string file = Put("AppConfig-V2.ini", "[EQ_Config]\r\nEQ_UseValueMap=1\r\n" + section);
        EXPECT_EQ(map.Load_ValueMap(file, u"EQ_ValueMap"), 0);
        return file;
    }
};

TEST_F(ValueMap, KeysAndValuesAreUpperCasedAndTrimmed) {
    Load("[EQ_ValueMap]\r\nvid_ab12&pid_00cd=  1, 2 x\t  \r\n");
    EXPECT_EQ(map.m_EntryKeys, Names{u"VID_AB12&PID_00CD"});
    // The tab ends the trimming from the right: the two spaces after it go, the tab and what
    // stands before it stay.
    EXPECT_EQ(map.m_EntryValues, Names{u"1, 2 X\t"}) << "only spaces are trimmed";
    std::u16string text = u"unchanged";
    EXPECT_EQ(map.Get_DeviceValueMapName(0xAB12, 0x00CD, text), 0);
    EXPECT_EQ(text, u"1, 2 X\t");
    EXPECT_EQ(map.Find_DeviceValueMap(0xAB12, 0x00CD), 0);
}

TEST_F(ValueMap, ExactKeyFirstThenTheFirstWildcardInKeyOrder) {
    Load("[EQ_ValueMap]\r\n"
         "VID_12XX&PID_XXXX=wild-vendor\r\n"
         "VID_1234&PID_56XX=wild-product\r\n"
         "VID_XXXX&PID_XXXX=any\r\n"
         "VID_1234&PID_5678_MI_00=suffix\r\n"
         "VID_0001=no-pid\r\n"
         "VID_1234&PID_9999=exact\r\n");
    // Key order: VID_0001, VID_1234&PID_5678_MI_00, VID_1234&PID_56XX,
    // VID_1234&PID_9999, VID_12XX&PID_XXXX, VID_XXXX&PID_XXXX.
    Names names = {u"before"};
    // The names are added behind what the list already holds.
    map.Get_ValueMapNames(names);
    EXPECT_EQ(names, (Names{u"before", u"NO-PID", u"SUFFIX", u"WILD-PRODUCT", u"EXACT", u"WILD-VENDOR", u"ANY"}));

    // The index is the place in the key order above. For 0x1234 and 0x56AB there is no exact key;
    // entry 1 fails at its digits 5678, and entry 2 fits because its XX stands for any two digits.
    struct Case {
        WORD vid, pid;
        int index;
        const char16_t* text;
    } cases[] = {
        {0x1234, 0x9999, 3, u"EXACT"},
        {0x1234, 0x5678, 1, u"SUFFIX"},       // the suffixed key fits only the wildcard search
        {0x1234, 0x56AB, 2, u"WILD-PRODUCT"},
        {0x12AB, 0x0000, 4, u"WILD-VENDOR"},
        {0xFFFF, 0x0001, 5, u"ANY"},
        {0x0001, 0x0001, 5, u"ANY"},          // the key without PID_ never matches
    };
    for (auto& c : cases) {
        EXPECT_EQ(map.Find_DeviceValueMap(c.vid, c.pid), c.index) << std::hex << c.vid << " " << c.pid;
        std::u16string text;
        EXPECT_EQ(map.Get_DeviceValueMapName(c.vid, c.pid, text), 0);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ValueMap, ExactKeyWinsEvenWhenItSortsAfterAMatchingWildcard) {
    // The prefixed wildcard key sorts first ("H" before "V") and matches too.
    Load("[EQ_ValueMap]\r\nVID_1234&PID_5678=exact\r\nHID\\VID_12XX&PID_XXXX=wild\r\n");
    // A single pass in key order would stop at entry 0, whose 12XX also covers 1234. The second
    // lookup has no exact key and does end there.
    EXPECT_EQ(map.Find_DeviceValueMap(0x1234, 0x5678), 1);
    EXPECT_EQ(map.Find_DeviceValueMap(0x1299, 0x5678), 0);
    std::u16string text;
    ASSERT_EQ(map.Get_DeviceValueMapName(0x1234, 0x5678, text), 0);
    EXPECT_EQ(text, u"EXACT");
}

TEST_F(ValueMap, DuplicateKeysKeepTheFirstInTheMap) {
    Load("[EQ_ValueMap]\r\nVID_0001&PID_0002=first\r\nvid_0001&pid_0002=second\r\n");
    // Both lines stay in the entry list, but upper-casing makes their keys equal, so the map holds
    // one, with the value that came first.
    EXPECT_EQ(map.m_EntryKeys.size(), 2u);
    EXPECT_EQ(map.m_ValueMap.size(), 1u);
    std::u16string text;
    map.Get_DeviceValueMapName(1, 2, text);
    EXPECT_EQ(text, u"FIRST");
}

TEST_F(ValueMap, FailedAndEmptyLoads) {
    const std::u16string file = Load("[EQ_ValueMap]\r\nVID_0001&PID_0002=a\r\n");
    // A file that does not open changes nothing: the old file name and entries stay in use.
    EXPECT_EQ(map.Load_ValueMap(Name("missing.ini"), u"EQ_ValueMap"), 1);
    EXPECT_EQ(map.m_ValueMapFile, file);
    EXPECT_EQ(map.Find_DeviceValueMap(1, 2), 0) << "entries kept";

    // Section names are case-sensitive, so this one is not found. Unlike the missing file, it
    // clears the entries, and the new section name is already stored.
    EXPECT_EQ(map.Load_ValueMap(file, u"eq_valuemap"), 2);
    EXPECT_EQ(map.m_ValueMapSection, u"eq_valuemap");
    EXPECT_TRUE(map.m_ValueMap.empty());
    EXPECT_EQ(map.Find_DeviceValueMap(1, 2), -1);
    std::u16string text = u"keep";
    EXPECT_EQ(map.Get_DeviceValueMapName(1, 2, text), 1);
    EXPECT_EQ(text, u"keep");
    Names names;
    map.Get_ValueMapNames(names);
    EXPECT_TRUE(names.empty());

    // A section that exists but has no keys is a successful load of an empty map, not result 2.
    EXPECT_EQ(map.Load_ValueMap(Put("e.ini", "[EQ_ValueMap]\r\n; none\r\n"), u"EQ_ValueMap"), 0);
    EXPECT_TRUE(map.m_EntryKeys.empty());
}

TEST_F(ValueMap, EncryptedMapUsesTheGivenKey) {
    const std::string plain = "[LED_ValueMap]\r\nVID_0001&PID_0002=1,2,3\r\n";
    // An encrypted file is the marker followed by the encrypted text.
    const std::u16string file =
        Put("enc.ini", REGINI_MGR::kEncryptedFileMarker + settings_test::Encrypt(plain, "Velquin1", 8));
    EXPECT_EQ(map.Load_EncryptedValueMap(file, u"LED_ValueMap", "Velquin1", 8), 0);
    EXPECT_EQ(map.Find_DeviceValueMap(1, 2), 0);
    EXPECT_EQ(map.Load_ValueMap(file, u"LED_ValueMap"), 2) << "read plain it has no sections";
    // A wrong key gives 1, the same result as a missing file, so a caller cannot tell the two
    // apart by it.
    EXPECT_EQ(map.Load_EncryptedValueMap(file, u"LED_ValueMap", "Velquin2", 8), 1);
}

}  // namespace
