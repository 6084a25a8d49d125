// The equaliser's configuration section, its value map, the profile lists
// in both directions (also under a comma-decimal locale), the savers with
// their save types and the correction of stored values that would index past
// the profile rows or the switch texts.
#include <stdlib.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <optional>
#include <string>

#include "tests/app/features/equaliser/eq_fixture.h"

using namespace eq_test;

namespace {

class EqSettingsTest : public EqTest {
protected:
    int Read(const std::string& text, int uiType = 2) {
        WriteConfig(text);
        mgr.Set_MainForm(nullptr, uiType);
        return mgr.Get_Config_Setting_FromINI();
    }
    std::vector<float> Row(const float* row, int n) const { return std::vector<float>(row, row + n); }
};

TEST_F(EqSettingsTest, WithoutSectionsTheDefaultsHold) {
    win::DebugCapture log;
    ASSERT_EQ(Read(""), 0);
    const auto& c = mgr.m_Config;
    EXPECT_EQ(c.VisibleType, 0);
    EXPECT_EQ(c.WorkType, 0);
    EXPECT_EQ(c.Parts, 0);
    EXPECT_FLOAT_EQ(c.Scalar, 1.0f);
    EXPECT_FLOAT_EQ(c.Min_dB, -6.0f);
    EXPECT_FLOAT_EQ(c.Max_dB, 6.0f);
    EXPECT_EQ(c.MaxBandNumber, 10);
    EXPECT_EQ(mgr.m_Setting.LastSelectProfile, 1);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
}

TEST_F(EqSettingsTest, KeysConvertAsTheRunTimeDoes) {
    struct Case {
        const char* saveType;
        const char* scalar;
        int saveTypeRead;
        float scalarRead;
    } const cases[] = {{"1x", "2.5dB", 1, 2.5f}, {" -3", "abc", -3, 0.0f}, {"abc", " -1e1", 0, -10.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.saveType);
        ASSERT_EQ(Read(EqConfig({{"EQ_SaveType", k.saveType}, {"EQ_Scalar", k.scalar}}) + EqSetting()), 0);
        EXPECT_EQ(mgr.m_Config.SaveType, k.saveTypeRead);
        EXPECT_FLOAT_EQ(mgr.m_Config.Scalar, k.scalarRead);
    }
}

TEST_F(EqSettingsTest, AnEmptyScaleIsReplacedAndLogged) {
    struct Case {
        const char *min, *max;
        float minRead, maxRead;
        bool logged;
    } const cases[] = {{"3", "3", -6, 6, true},         {"5", "-5", -6, 6, true},       {"-12", "12", -12, 12, false},
                       {"nan", "6", -6, 6, true},       {"-6", "nan", -6, 6, true},     {"-inf", "6", -6, 6, true},
                       {"-6", "inf", -6, 6, true},      {"-1e39", "6", -6, 6, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.min);
        win::DebugCapture log;
        ASSERT_EQ(Read(EqConfig({{"EQ_Min_dB", k.min}, {"EQ_Max_dB", k.max}}) + EqSetting()), 0);
        EXPECT_FLOAT_EQ(mgr.m_Config.Min_dB, k.minRead);
        EXPECT_FLOAT_EQ(mgr.m_Config.Max_dB, k.maxRead);
        EXPECT_EQ(log.Contains(u"***** EQ_Get_Min_dB >= EQ_Max_dB ERROR! *****\n"), k.logged);
    }
}

TEST_F(EqSettingsTest, ValueMapEntriesHaveFourParts) {
    ASSERT_EQ(Read(EqConfig({{"EQ_UseValueMap", "0"}}) + "[EQ_ValueMap]\r\nVID_0001&PID_0001=1,2\r\n" + EqSetting()), 0);
    EXPECT_TRUE(mgr.m_Config.ValueMaps.empty());
    ASSERT_EQ(Read(EqConfig({{"EQ_UseValueMap", "1"}}) + "[EQ_ValueMap]\r\nVID_0001&PID_0001=1, 2, 3, 0.5\r\n"
                                                          "VID_0002&PID_0001=7,,9,x\r\n" + EqSetting()),
              0);
    ASSERT_EQ(mgr.m_Config.ValueMaps.size(), 2u);
    EXPECT_EQ(mgr.m_Config.ValueMaps[0]->Value3, 3);
    EXPECT_FLOAT_EQ(mgr.m_Config.ValueMaps[0]->Value4, 0.5f);
    EXPECT_EQ(mgr.m_Config.ValueMaps[1]->Value2, 0);
    EXPECT_FLOAT_EQ(mgr.m_Config.ValueMaps[1]->Value4, 0.0f);
    for (const char* bad : {"1,2,3", "1,2,3,4,"}) {
        SCOPED_TRACE(bad);
        win::DebugCapture log;
        EXPECT_EQ(Read(EqConfig({{"EQ_UseValueMap", "1"}}) + "[EQ_ValueMap]\r\nVID_0001&PID_0001=" + bad + "\r\n" +
                       EqSetting()),
                  1);
        EXPECT_TRUE(log.Contains(u"***** CEqMgr::__Parse_ValueMap ERROR! *****\n"));
    }
}

TEST_F(EqSettingsTest, ProfileListsAreCutToATenthAndCheckedForCount) {
    const float kTop = float(INT_MAX) / 10.0f, kBottom = float(INT_MIN) / 10.0f;
    struct Case {
        const char* text;
        int result;
        std::vector<float> row;  // after the parse, from a row of 9s
    } const cases[] = {
        {"1.25, -3.99, 0, 12, 5", 0, {1.2f, -3.9f, 0, 12, 5}},
        {"2.3,0.06,-0.06,7.77,-7.77", 0, {2.3f, 0, 0, 7.7f, -7.7f}},
        {"1,2,3,4,5,6", 0, {1, 2, 3, 4, 5}},
        {"1,2,3", 1, {9, 9, 9, 9, 9}},
        {"", 1, {9, 9, 9, 9, 9}},
        {"1,,3,4,5", 2, {0, 0, 0, 0, 0}},
        {"1, ,3,4,5", 0, {1, 0, 3, 4, 5}},
        // Past int's tenths a value stops at the end of that range; NaN is 0.
        {"1e30,-1e30,nan,inf,-inf", 0, {kTop, kBottom, 0, kTop, kBottom}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        float row[10];
        std::fill(row, row + 10, 9.0f);
        win::DebugCapture log;
        EXPECT_EQ(mgr.__Parse_Profile_dB(5, row, win::FromUtf8(k.text)), k.result);
        EXPECT_EQ(Row(row, 5), k.row);
        EXPECT_EQ(row[5], 9.0f);
        EXPECT_EQ(log.Contains(u"***** CEqMgr::__Parse_Profile_dB ERROR! *****\n"), k.result == 1);
        EXPECT_EQ(log.Contains(u"***** Profile dB ZERO! *****\n"), k.result == 2);
    }
}

// Stored bands past the scale (an older version's file, a hand edit) are
// held to EQ_Min_dB..EQ_Max_dB with a line, in the default rows as in the
// current ones; one that is no number takes 0 dB.
TEST_F(EqSettingsTest, StoredBandsAreHeldToTheScale) {
    const std::string row = "50.0, -50.0, inf, 1e30, nan";
    win::DebugCapture log;
    ASSERT_EQ(Read(EqConfig({{"EQ_Default_Profile2", row}}) + EqSetting(1, 0, 1, {row, "-2.5, 0, 6, -6, 1"})), 0);
    const std::vector<float> held = {6, -6, 6, 6, 0};
    EXPECT_EQ(Row(mgr.m_Setting.CurrentProfile[0], 5), held);
    EXPECT_EQ(Row(mgr.m_Config.DefaultProfile[1], 5), held);
    EXPECT_EQ(Row(mgr.m_Setting.CurrentProfile[1], 5), (std::vector<float>{-2.5f, 0, 6, -6, 1}));
    for (const char16_t* line : {u"***** EQ_Current_Profile1 band 1 50 out of range, 6 is used *****\n",
                                 u"***** EQ_Current_Profile1 band 2 -50 out of range, -6 is used *****\n",
                                 u"***** EQ_Current_Profile1 band 3 inf out of range, 6 is used *****\n",
                                 u"***** EQ_Current_Profile1 band 4 1e+30 out of range, 6 is used *****\n",
                                 u"***** EQ_Current_Profile1 band 5 nan out of range, 0 is used *****\n",
                                 u"***** EQ_Default_Profile2 band 1 50 out of range, 6 is used *****\n"})
        EXPECT_TRUE(log.Contains(line)) << win::ToUtf8(line);
    EXPECT_FALSE(log.Contains(u"EQ_Current_Profile2 band")) << "the ends themselves are in the scale";
}

// A malformed row costs no other row: every row is read, the result still
// names the first failing position, and a current row that does not read
// takes its profile's default, so a save never writes zeros over it.
TEST_F(EqSettingsTest, AFailingProfileCostsNoOtherRow) {
    struct Case {
        std::vector<std::string> rows;
        int result;
        const char16_t* line;
        int failing;  // the row that takes its default
    } const cases[] = {
        {{"1.0, 2.0", "2,2,2,2,2", "3,3,3,3,3"}, 0, u"***** Parse 1.0, 2.0 ERROR! (ret = 1) *****\n", 0},
        {{"", "2,2,2,2,2", "3,3,3,3,3"}, 0, u"***** Parse  ERROR! (ret = 1) *****\n", 0},
        {{"1,1,1,1,1", "2,2", "3,3,3,3,3"}, 2, u"***** EQ_Get_CurrentProfile_FromINI ERROR! (ret = 1) *****\n", 1},
        {{"1,1,1,1,1", "2,,2,2,2", "3,3,3,3,3"}, 2, u"***** Parse 2,,2,2,2 ERROR! (ret = 2) *****\n", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.failing);
        win::DebugCapture log;
        // The fixture's sixth row reaches 6.5 dB.
        EXPECT_EQ(Read(EqConfig({{"EQ_Max_dB", "7"}}) + EqSetting(1, 0, 1, k.rows)), k.result);
        EXPECT_TRUE(log.Contains(k.line)) << win::ToUtf8(log.All());
        for (int p = 0; p < 6; ++p) {
            SCOPED_TRACE(p);
            // Rows 4 to 6 are the fixture's: p + 1.5 in the first band.
            const float first = p == k.failing ? float(p + 1) : p < 3 ? float(p + 1) : float(p) + 1.5f;
            EXPECT_EQ(mgr.m_Setting.CurrentProfile[p][0], first);
        }
        EXPECT_EQ(Row(mgr.m_Setting.CurrentProfile[k.failing], 5),
                  Row(mgr.m_Config.DefaultProfile[k.failing], 5));
    }
    // A failing default row does not stop the default rows after it either.
    EXPECT_EQ(Read(EqConfig({{"EQ_Default_Profile1", "1.0, 2.0"}}) + EqSetting()), 0);
    for (int p = 1; p < 6; ++p) EXPECT_EQ(mgr.m_Config.DefaultProfile[p][0], float(p + 1)) << p;
}

TEST_F(EqSettingsTest, TheLayoutDecidesHowManyDefaultProfilesAreRead) {
    std::string config = EqConfig({{"EQ_Default_Profile5", "bad"}});
    EXPECT_EQ(Read(config + EqSetting(), 1), 0);  // four profiles: the fifth is not read
    EXPECT_EQ(Read(config + EqSetting(), 2), 1);
}

TEST_F(EqSettingsTest, SavedProfilesAreJoinedTenthsAndWrittenOnce) {
    ASSERT_EQ(Read(EqConfig({{"EQ_SaveType", "1"}}) + EqSetting()), 0);
    const float row[5] = {3.0f, -1.5f, 0.0f, 0.0f, 6.0f};
    ASSERT_EQ(mgr.EQ_Save_CurrentProfile_ToFile(3, row, 5, true, 1), 0);
    EXPECT_NE(ConfigOnDisk().find("EQ_Current_Profile3=3.0, -1.5, 0.0, 0.0, 6.0\r\n"), std::string::npos);
    WriteText(m_Config, "changed elsewhere");
    ASSERT_EQ(mgr.EQ_Save_CurrentProfile_ToFile(3, row, 5, true, 1), 0);
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");
}

TEST_F(EqSettingsTest, TheSaveTypeDecidesTheMoment) {
    struct Case {
        int saveType, moment;
        bool written;
    } const cases[] = {{1, 1, true}, {1, 2, false}, {2, 1, false}, {2, 2, true}, {0, 1, false}, {0, 2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.saveType << "/" << k.moment);
        Reset_SettingCache(&g_SettingCache);
        ASSERT_EQ(Read(EqConfig({{"EQ_SaveType", std::to_string(k.saveType)}}) + EqSetting(0, 0, 1)), 0);
        ASSERT_EQ(mgr.EQ_Save_OnOff_ToFile(1, true, k.moment), 0);
        ASSERT_EQ(mgr.EQ_Save_3D_OnOff_ToFile(1, true, k.moment), 0);
        ASSERT_EQ(mgr.EQ_Save_SelectProfile_ToFile(4, true, k.moment), 0);
        const std::string disk = ConfigOnDisk();
        EXPECT_EQ(disk.find("EQ_LastOnOff=1") != std::string::npos, k.written);
        EXPECT_EQ(disk.find("EQ_Last3D_OnOff=1") != std::string::npos, k.written);
        EXPECT_EQ(disk.find("EQ_LastSelectProfile=4") != std::string::npos, k.written);
    }
}

// A locale whose decimal mark is a comma must change neither direction. No
// such locale need be installed: one is made from the system's locale sources
// in a folder of the test's own.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// The C run time set to a German locale built for the test, and set back.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        namespace fs = std::filesystem;
        m_Before = std::setlocale(LC_ALL, nullptr);
        if (const char* path = std::getenv("LOCPATH")) m_LocPath = path;
        char folder[] = "/tmp/velquin-locale-XXXXXX";
        if (!mkdtemp(folder)) return;
        m_Folder = folder;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (m_Folder / "de_DE.UTF-8").string() +
                                    "' >'" + (m_Folder / "localedef.log").string() + "' 2>&1";
        m_LocaledefResult = std::system(command.c_str());
        setenv("LOCPATH", m_Folder.c_str(), 1);
        m_Name = std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~CommaDecimalLocale() {
        std::setlocale(LC_ALL, m_Before.c_str());
        if (m_LocPath) setenv("LOCPATH", m_LocPath->c_str(), 1);
        else unsetenv("LOCPATH");
        std::error_code ignored;
        if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // Why the locale is not in force; empty when it is.
    std::string Problem() const {
        if (m_Folder.empty()) return "no folder for the locale";
        if (!m_Name) {
            std::ifstream log(m_Folder / "localedef.log");
            const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            return "localedef -i de_DE (package locales) gave " + std::to_string(m_LocaledefResult) + ": " + text;
        }
        if (std::string(std::localeconv()->decimal_point) != ",") return "the locale's decimal mark is not a comma";
        return "";
    }

private:
    std::string m_Before;
    std::optional<std::string> m_LocPath;
    std::filesystem::path m_Folder;
    int m_LocaledefResult = -1;
    const char* m_Name = nullptr;
};

TEST_F(EqSettingsTest, ProfileTextsIgnoreACommaDecimalLocale) {
    const CommaDecimalLocale german;
    ASSERT_EQ(german.Problem(), "");
    // The C run time now reads and writes the comma; the C++ streams too.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    struct Case {
        const char* text;
        std::vector<float> row;
        const char* written;
    } const cases[] = {
        {"1.25, -3.99, 0, 12, 5.5", {1.2f, -3.9f, 0, 12, 5.5f}, "1.2, -3.9, 0.0, 12.0, 5.5"},
        {"0.1,0.2,0.3,0.4,0.5", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, "0.1, 0.2, 0.3, 0.4, 0.5"},
        {"-6, 6, -0.5, 0.5, 2.05", {-6, 6, -0.5f, 0.5f, 2.0f}, "-6.0, 6.0, -0.5, 0.5, 2.0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        float row[10] = {};
        EXPECT_EQ(mgr.__Parse_Profile_dB(5, row, win::FromUtf8(k.text)), 0);
        EXPECT_EQ(Row(row, 5), k.row);
        EXPECT_EQ(EQ_MGR::Format_Profile_dB(row, 5), win::FromUtf8(k.written));
    }
    std::locale::global(before);
}

// Stored values index the profile rows, the profile buttons and the switch
// texts: out of range they are corrected, not carried to the start-up.
TEST_F(EqSettingsTest, StoredSelectionsAndSwitchesAreCorrectedAtRead) {
    struct Case {
        const char* key;
        const char* value;
        int onOff, profile;
        bool logged;
    } const cases[] = {
        {"EQ_LastSelectProfile", "0", 1, 1, true},   {"EQ_LastSelectProfile", "7", 1, 1, true},
        {"EQ_LastSelectProfile", "-2", 1, 1, true},  {"EQ_LastSelectProfile", "6", 1, 6, false},
        {"EQ_LastOnOff", "2", 1, 1, false},          {"EQ_LastOnOff", "-1", 1, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + "=" + k.value);
        std::string setting = EqSetting(1, 0, 1);
        const std::size_t at = setting.find(std::string(k.key) + "=");
        setting.replace(at, setting.find("\r\n", at) - at, std::string(k.key) + "=" + k.value);
        win::DebugCapture log;
        ASSERT_EQ(Read(EqConfig() + setting), 0);
        EXPECT_EQ(mgr.m_Setting.LastOnOff, k.onOff);
        EXPECT_EQ(mgr.m_Setting.LastSelectProfile, k.profile);
        EXPECT_EQ(log.Contains(u"EQ_LastSelectProfile"), k.logged);
    }
    // Layout 1 has four profiles.
    std::string setting = EqSetting(1, 2, 5);
    ASSERT_EQ(Read(EqConfig() + setting, 1), 0);
    EXPECT_EQ(mgr.m_Setting.LastSelectProfile, 1);
    EXPECT_EQ(mgr.m_Setting.Last3D_OnOff, 1);
}

TEST_F(EqSettingsTest, AMissingDefaultProfileStartsOnProfileOne) {
    // Load type 0 takes the default selection at every bring-up; an empty key reads 0.
    win::DebugCapture log;
    ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_LoadType", "0"}, {"EQ_DefaultSelectProfile", "<none>"},
                                        {"EQ_DefaultOnOff", "3"}})),
              0);
    EXPECT_TRUE(log.Contains(u"***** EQ_DefaultSelectProfile 0 out of range, profile 1 is used *****\n"));
    EXPECT_EQ(mgr.m_Setting.LastSelectProfile, 1);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
    EXPECT_EQ(mgr.m_Setting.CurrentProfile[0][0], 1.0f);
}

}  // namespace
