// The last value each manager wrote to each cached key of its setting
// section, so that an unchanged value is not written again, and the savers'
// rule that keeps it.
#pragma once

#include <cstddef>
#include <string>

namespace REGINI_MGR {
class CIniMgr;
}

inline constexpr std::size_t SETTING_CACHE_SHORT_TEXT = 64;
inline constexpr std::size_t SETTING_CACHE_PROFILE_TEXT = 256;
inline constexpr int SETTING_CACHE_SURROUND_SPEAKERS = 8;  // by speaker index: LF, RF, C, S, LS, RS, LR, RR
inline constexpr int SETTING_CACHE_EQ_PROFILES = 6;
inline constexpr int SETTING_CACHE_LED_MODES = 7;
inline constexpr int SETTING_CACHE_LED_NUMBER = 17;  // LED 1 to 16 at their numbers

// Plain record, zero in static storage until the first reset.
struct _SETTING_CACHE {
    int AppMainLastSelectGroup;
    int SurroundLastOnOff;
    int SurroundLastMotion;
    char16_t SurroundLastPosition[SETTING_CACHE_SURROUND_SPEAKERS][SETTING_CACHE_SHORT_TEXT];
    int SpeakerLastOnOff;
    int MicLastOnOff;
    int EncLastOnOff;
    int EncLastValue;
    int EncNoiseLastValue;
    int BoostLastOnOff;
    int AgcLastOnOff;
    int PlayGainLastOnOff;
    int PlayGainLastValue;
    int MagicianLastOnOff;
    int MagicianLastValue;
    int SoundFieldLastOnOff;
    int SoundFieldLastValue;
    int EqLastOnOff;
    int EqLast3D_OnOff;
    int EqLastSelectProfile;
    char16_t EqLastProfile[SETTING_CACHE_EQ_PROFILES][SETTING_CACHE_PROFILE_TEXT];
    int LedLastMode;
    int LedLastSpeed[SETTING_CACHE_LED_MODES];
    char16_t LedLastColor[SETTING_CACHE_LED_MODES][SETTING_CACHE_LED_NUMBER][SETTING_CACHE_SHORT_TEXT];
};

// The values that no saver writes, so the next save of every key reaches the file.
void Reset_SettingCache(_SETTING_CACHE* cache);

// One cached key: nothing is written when saveType is 0 or differs from
// saveMoment, or when the value equals the cached one. Otherwise the key is
// written (and the file saved when saveFile). The cache takes the value once
// the store holds it; a key or section the file lacks is added (and a line
// says so). A write that fails all the same is logged and tried again by the
// next save. A save of the
// file that fails is logged and kept: the next save asked of the store, even
// of an unchanged value, writes the file. 0, or the store's code of the
// failed write.
int Save_CachedInt(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                   int* cached, int value, int saveType, int saveMoment, bool saveFile);
// The same for a text field of `capacity` characters, terminator included; a
// text that does not fit is written but not cached, so it is never taken for
// a shorter one.
int Save_CachedText(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                    char16_t* cached, std::size_t capacity, const std::u16string& text, int saveType,
                    int saveMoment, bool saveFile);
// Two keys written together (play gain's on/off and value): nothing when both
// equal their cached values, else both are written, first then second. Each
// is cached once its own write succeeded. 0, or the code of the failed write;
// failedKey, when given, gets 1 or 2 for the key whose write failed.
int Save_CachedIntPair(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& firstKey,
                       int* firstCached, int firstValue, const std::u16string& secondKey, int* secondCached,
                       int secondValue, int saveType, int saveMoment, bool saveFile, int* failedKey = nullptr);
