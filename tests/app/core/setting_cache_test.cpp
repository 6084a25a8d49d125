// The setting cache: its reset, and the savers' rule on a real AppConfig file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/setting_cache.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/settings/ini_detail.h"
#include "shared/settings/ini_mgr.h"
#include "tests/support/system_root.h"

namespace {

using velquin::test::SystemRootTest;

class SettingCache : public SystemRootTest {
protected:
    void SetUp() override {
        std::memset(&cache, 0, sizeof cache);
        Reset_SettingCache(&cache);
        WriteFile("[Speaker_Setting]\r\nSpeaker_LastOnOff=1\r\n[PlayGain_Setting]\r\nPlayGain_LastOnOff=0\r\n"
                  "PlayGain_LastValue=0\r\n[Surround_Setting]\r\nSurround_LastMotion=0\r\nSurround_Current_S=0, 0\r\n");
        ASSERT_EQ(ini.Load_File(path), 0);
    }
    void WriteFile(const std::string& text) {
        std::ofstream(Root() / "AppConfig-V2.ini", std::ios::binary) << text;
        path = win::UnmapPath(Root() / "AppConfig-V2.ini");
    }
    std::string FileText() const {
        std::ifstream in(Root() / "AppConfig-V2.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int SaveOnOff(int value, int saveType = 1, int moment = 1) {
        return Save_CachedInt(&ini, u"Speaker_Setting", u"Speaker_LastOnOff", &cache.SpeakerLastOnOff, value,
                              saveType, moment, false);
    }
    _SETTING_CACHE cache;
    REGINI_MGR::CIniMgr ini;
    std::u16string path;
};

TEST_F(SettingCache, ResetGivesEveryFieldAValueNoSaverWrites) {
    std::memset(&cache, 0x55, sizeof cache);
    Reset_SettingCache(&cache);
    for (int v : {cache.AppMainLastSelectGroup, cache.SurroundLastOnOff, cache.SpeakerLastOnOff, cache.MicLastOnOff,
                  cache.EncLastOnOff, cache.EncLastValue, cache.EncNoiseLastValue, cache.BoostLastOnOff,
                  cache.AgcLastOnOff, cache.PlayGainLastOnOff, cache.PlayGainLastValue, cache.MagicianLastOnOff,
                  cache.MagicianLastValue, cache.SoundFieldLastOnOff, cache.SoundFieldLastValue, cache.EqLastOnOff,
                  cache.EqLast3D_OnOff, cache.EqLastSelectProfile, cache.LedLastMode})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(cache.SurroundLastMotion, -2);
    for (int speed : cache.LedLastSpeed) EXPECT_EQ(speed, -1);
    for (auto& text : cache.SurroundLastPosition)
        for (char16_t c : text) ASSERT_EQ(c, 0);
    for (auto& text : cache.EqLastProfile)
        for (char16_t c : text) ASSERT_EQ(c, 0);
    for (auto& mode : cache.LedLastColor)
        for (auto& text : mode)
            for (char16_t c : text) ASSERT_EQ(c, 0);
}

TEST_F(SettingCache, SaveTypeAndMomentTable) {
    struct Case {
        int saveType, moment;
        bool writes;
    };
    for (const Case& c : {Case{0, 0, false}, Case{0, 1, false}, Case{1, 1, true}, Case{2, 1, false}, Case{1, 2, false},
                          Case{2, 2, true}}) {
        Reset_SettingCache(&cache);
        EXPECT_EQ(SaveOnOff(0, c.saveType, c.moment), 0);
        EXPECT_EQ(cache.SpeakerLastOnOff, c.writes ? 0 : -1) << c.saveType << "/" << c.moment;
        EXPECT_EQ(ini.Read_Value(u"Speaker_Setting", u"Speaker_LastOnOff"), c.writes ? u"0" : u"1");
        ASSERT_EQ(ini.Write_Value(u"Speaker_Setting", u"Speaker_LastOnOff", u"1"), 0);
    }
}

TEST_F(SettingCache, AnUnchangedValueIsNotWrittenAgainUntilTheNextReset) {
    EXPECT_EQ(SaveOnOff(0), 0);  // 0 differs from -1
    EXPECT_NE(FileText().find("Speaker_LastOnOff=0"), std::string::npos);
    WriteFile("[Speaker_Setting]\r\nSpeaker_LastOnOff=1\r\n[Surround_Setting]\r\nSurround_LastMotion=0\r\n");
    ASSERT_EQ(ini.Load_File(path), 0);
    EXPECT_EQ(SaveOnOff(0), 0);
    EXPECT_NE(FileText().find("Speaker_LastOnOff=1"), std::string::npos) << "same value: not written";
    Reset_SettingCache(&cache);  // the device went away and came back
    EXPECT_EQ(SaveOnOff(0), 0);
    EXPECT_NE(FileText().find("Speaker_LastOnOff=0"), std::string::npos);

    EXPECT_EQ(Save_CachedInt(&ini, u"Surround_Setting", u"Surround_LastMotion", &cache.SurroundLastMotion, -1, 1, 1,
                             false),
              0);
    EXPECT_NE(FileText().find("Surround_LastMotion=-1"), std::string::npos);
}

// A file of an older version that lacks the key or its section gets it, in
// its section (made at the end when missing), with a line; the value is
// cached and in the file. Each saver form does so.
TEST_F(SettingCache, AMissingKeyOrSectionIsAddedWithALine) {
    struct Case {
        const char* file;
        const char* written;
    } const cases[] = {
        {"[Speaker_Setting]\r\n", "[Speaker_Setting]\r\n[ENC_Noise_Setting]\r\nENC_LastValue=0\r\n"},
        {"[ENC_Noise_Setting]\r\n[Speaker_Setting]\r\n", "[ENC_Noise_Setting]\r\nENC_LastValue=0\r\n[Speaker_Setting]\r\n"},
        {"[Speaker_Setting]\r\n[ENC_Noise_Setting]\r\nOther=1\r\n",
         "[Speaker_Setting]\r\n[ENC_Noise_Setting]\r\nOther=1\r\nENC_LastValue=0\r\n"},
    };
    for (const bool saveFile : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.file << (saveFile ? " saved by the caller" : " saved by the store"));
            Reset_SettingCache(&cache);
            WriteFile(k.file);
            ASSERT_EQ(ini.Load_File(path), 0);
            win::DebugCapture log;
            EXPECT_EQ(Save_CachedInt(&ini, u"ENC_Noise_Setting", u"ENC_LastValue", &cache.EncNoiseLastValue, 0, 1, 1,
                                     saveFile),
                      0);
            EXPECT_EQ(cache.EncNoiseLastValue, 0);
            EXPECT_EQ(FileText(), k.written);
            EXPECT_EQ(log.Texts(),
                      std::vector<std::u16string>{
                          u"@@@@@ Write_Value ([ENC_Noise_Setting] ENC_LastValue=0): the file lacked the key, added @@@@@\n"});
            REGINI_MGR::CIniMgr next;
            ASSERT_EQ(next.Load_File(path), 0);
            EXPECT_EQ(next.Read_Value(u"ENC_Noise_Setting", u"ENC_LastValue"), u"0");
        }
    }
    WriteFile("[Speaker_Setting]\r\n");
    ASSERT_EQ(ini.Load_File(path), 0);
    EXPECT_EQ(Save_CachedText(&ini, u"Surround_Setting", u"Surround_Current_S", cache.SurroundLastPosition[3],
                              SETTING_CACHE_SHORT_TEXT, u"1, 1", 1, 1, true),
              0);
    EXPECT_EQ(Save_CachedIntPair(&ini, u"PlayGain_Setting", u"PlayGain_LastOnOff", &cache.PlayGainLastOnOff, 1,
                                 u"PlayGain_LastValue", &cache.PlayGainLastValue, 3, 1, 1, true),
              0);
    EXPECT_EQ(FileText(), "[Speaker_Setting]\r\n[Surround_Setting]\r\nSurround_Current_S=1, 1\r\n"
                          "[PlayGain_Setting]\r\nPlayGain_LastOnOff=1\r\nPlayGain_LastValue=3\r\n");
}

// A write that fails all the same (a file refused at its load) leaves the
// cache alone, so the next save tries again; every failure leaves a line.
TEST_F(SettingCache, AFailedWriteIsLoggedAndTriedAgain) {
    using namespace std::string_literals;
    WriteFile("[ENC_Noise_Setting]\r\nENC_LastValue=5\r\n\0[Other]\r\n"s);
    EXPECT_EQ(ini.Load_File(path), 7);
    const std::string damaged = FileText();
    {
        win::DebugCapture log;
        EXPECT_EQ(Save_CachedInt(&ini, u"ENC_Noise_Setting", u"ENC_LastValue", &cache.EncNoiseLastValue, 0, 1, 1, true),
                  2);
        EXPECT_EQ(Save_CachedIntPair(&ini, u"PlayGain_Setting", u"PlayGain_LastOnOff", &cache.PlayGainLastOnOff, 1,
                                     u"PlayGain_LastValue", &cache.PlayGainLastValue, 3, 1, 1, false),
                  2);
        EXPECT_EQ(cache.EncNoiseLastValue, -1);
        EXPECT_EQ(cache.PlayGainLastOnOff, -1);
        EXPECT_EQ(log.Texts(),
                  (std::vector<std::u16string>{
                      u"***** Write_Value ([ENC_Noise_Setting] ENC_LastValue=0) ERROR! (ret = 2) *****\n",
                      u"***** Write_Value ([PlayGain_Setting] PlayGain_LastOnOff=1) ERROR! (ret = 2) *****\n"}));
    }
    EXPECT_EQ(FileText(), damaged);
    WriteFile("[ENC_Noise_Setting]\r\nENC_LastValue=5\r\n");
    ASSERT_EQ(ini.Load_File(path), 0);
    EXPECT_EQ(Save_CachedInt(&ini, u"ENC_Noise_Setting", u"ENC_LastValue", &cache.EncNoiseLastValue, 0, 1, 1, false), 0);
    EXPECT_EQ(cache.EncNoiseLastValue, 0);
    EXPECT_NE(FileText().find("ENC_LastValue=0"), std::string::npos);
}

// A save of the file that fails (a full disk) is logged and kept: the store
// holds the value, and the next save asked of it writes the file, whether
// that save changes a key or not.
TEST_F(SettingCache, AFailedSaveIsLoggedAndTheNextSaveWritesIt) {
    auto save = [&](int value) {
        return Save_CachedInt(&ini, u"Speaker_Setting", u"Speaker_LastOnOff", &cache.SpeakerLastOnOff, value, 1, 1,
                              true);
    };
    ASSERT_EQ(save(1), 0);
    ASSERT_NE(FileText().find("Speaker_LastOnOff=1"), std::string::npos);
    win::SetReplaceFaultHook([](const char*) -> DWORD { return ERROR_DISK_FULL; });
    {
        win::DebugCapture log;
        // An odd number of switch clicks: the device ends muted. The middle
        // one gives the file what it holds, which needs no write.
        for (int value : {0, 1, 0}) EXPECT_EQ(save(value), 0);
        // A poll's save of the same value tries again and tells nothing new.
        EXPECT_EQ(save(0), 0);
        EXPECT_EQ(log.Texts(),
                  std::vector<std::u16string>(
                      2, u"***** Save_File ([Speaker_Setting] Speaker_LastOnOff=0) ERROR! (ret = 2) *****\n"));
    }
    EXPECT_NE(FileText().find("Speaker_LastOnOff=1"), std::string::npos);
    win::SetReplaceFaultHook({});
    // The same value again: nothing to change, but the file is behind.
    ASSERT_EQ(save(0), 0);
    EXPECT_NE(FileText().find("Speaker_LastOnOff=0"), std::string::npos);

    // Clicks that end on the value the file had before the disk filled: the
    // store must not keep the click in between for a later save to write.
    win::SetReplaceFaultHook([](const char*) -> DWORD { return ERROR_DISK_FULL; });
    EXPECT_EQ(save(1), 0);
    EXPECT_EQ(save(0), 0);
    win::SetReplaceFaultHook({});
    EXPECT_EQ(Save_CachedInt(&ini, u"Surround_Setting", u"Surround_LastMotion", &cache.SurroundLastMotion, 0, 1, 1,
                             true),
              0);
    EXPECT_NE(FileText().find("Speaker_LastOnOff=0"), std::string::npos);
    EXPECT_NE(FileText().find("Surround_LastMotion=0"), std::string::npos);
}

TEST_F(SettingCache, TextsCompareByTheirCharacters) {
    char16_t* s = cache.SurroundLastPosition[0];
    auto save = [&](const std::u16string& text) {
        return Save_CachedText(&ini, u"Surround_Setting", u"Surround_Current_S", s, SETTING_CACHE_SHORT_TEXT, text, 1, 1,
                               false);
    };
    EXPECT_EQ(save(u"10, 20"), 0);
    EXPECT_EQ(std::u16string(s), u"10, 20");
    EXPECT_NE(FileText().find("Surround_Current_S=10, 20"), std::string::npos);
    ASSERT_EQ(ini.Write_Value(u"Surround_Setting", u"Surround_Current_S", u"x"), 0);
    EXPECT_EQ(save(u"10, 20"), 0);
    EXPECT_EQ(ini.Read_Value(u"Surround_Setting", u"Surround_Current_S"), u"x");
    EXPECT_EQ(save(u"10, 2"), 0);
    EXPECT_EQ(ini.Read_Value(u"Surround_Setting", u"Surround_Current_S"), u"10, 2");
    // Too long for the field: written every time, never cached.
    const std::u16string long_(80, u'7');
    EXPECT_EQ(save(long_), 0);
    EXPECT_EQ(std::u16string(s), u"10, 2");
    EXPECT_EQ(ini.Read_Value(u"Surround_Setting", u"Surround_Current_S"), long_);
    // A section the file lacks is added, and the text cached like any other.
    EXPECT_EQ(Save_CachedText(&ini, u"Missing", u"Surround_Current_S", s, SETTING_CACHE_SHORT_TEXT, u"1, 1", 1, 1, false),
              0);
    EXPECT_EQ(std::u16string(s), u"1, 1");
    EXPECT_EQ(ini.Read_Value(u"Missing", u"Surround_Current_S"), u"1, 1");
}

TEST_F(SettingCache, ThePlayGainPairIsWrittenTogether) {
    auto save = [&](int on, int value) {
        return Save_CachedIntPair(&ini, u"PlayGain_Setting", u"PlayGain_LastOnOff", &cache.PlayGainLastOnOff, on,
                                  u"PlayGain_LastValue", &cache.PlayGainLastValue, value, 1, 1, true);
    };
    EXPECT_EQ(save(1, 12), 0);
    EXPECT_NE(FileText().find("PlayGain_LastOnOff=1\r\nPlayGain_LastValue=12"), std::string::npos);
    ASSERT_EQ(ini.Write_Value(u"PlayGain_Setting", u"PlayGain_LastOnOff", u"0"), 0);
    EXPECT_EQ(save(1, 12), 0);  // both equal: nothing
    EXPECT_EQ(ini.Read_Value(u"PlayGain_Setting", u"PlayGain_LastOnOff"), u"0");
    EXPECT_EQ(save(1, 13), 0);  // one differs: both
    EXPECT_EQ(ini.Read_Value(u"PlayGain_Setting", u"PlayGain_LastOnOff"), u"1");
    EXPECT_EQ(ini.Read_Value(u"PlayGain_Setting", u"PlayGain_LastValue"), u"13");
}

// A save that the caller asks for writes the file once, however many keys
// changed; without it each written key saves the file as it is written.
TEST_F(SettingCache, AnAskedForSaveBuildsTheFileOnce) {
    const std::string saved =
        "[Speaker_Setting]\r\nSpeaker_LastOnOff=0\r\n[PlayGain_Setting]\r\nPlayGain_LastOnOff=1\r\n"
        "PlayGain_LastValue=12\r\n[Surround_Setting]\r\nSurround_LastMotion=0\r\nSurround_Current_S=0, 0\r\n";
    struct Case {
        const char* What;
        bool SaveFile;
        std::uint64_t Images;
    } cases[] = {{"asked for", true, 2}, {"each key saved as written", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        const std::uint64_t before = REGINI_MGR::detail::ImagesBuilt();
        EXPECT_EQ(Save_CachedInt(&ini, u"Speaker_Setting", u"Speaker_LastOnOff", &cache.SpeakerLastOnOff, 0, 1, 1,
                                 c.SaveFile),
                  0);
        EXPECT_EQ(Save_CachedIntPair(&ini, u"PlayGain_Setting", u"PlayGain_LastOnOff", &cache.PlayGainLastOnOff, 1,
                                     u"PlayGain_LastValue", &cache.PlayGainLastValue, 12, 1, 1, c.SaveFile),
                  0);
        EXPECT_EQ(REGINI_MGR::detail::ImagesBuilt() - before, c.Images);
        EXPECT_EQ(FileText(), saved);
    }
}

}  // namespace
