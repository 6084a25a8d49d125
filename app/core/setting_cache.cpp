#include "app/core/setting_cache.h"

#include <cstring>

#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"

void Reset_SettingCache(_SETTING_CACHE* c) {
    c->AppMainLastSelectGroup = -1;
    std::memset(c->SurroundLastPosition, 0, sizeof c->SurroundLastPosition);
    c->SurroundLastOnOff = -1;
    c->SurroundLastMotion = -2;  // -1, 0 and 1 are written
    c->SpeakerLastOnOff = -1;
    c->MicLastOnOff = -1;
    c->EncLastOnOff = -1;
    c->EncLastValue = -1;
    c->EncNoiseLastValue = -1;
    c->BoostLastOnOff = -1;
    c->AgcLastOnOff = -1;
    c->PlayGainLastOnOff = -1;
    c->PlayGainLastValue = -1;
    c->MagicianLastOnOff = -1;
    c->MagicianLastValue = -1;
    c->SoundFieldLastOnOff = -1;
    c->SoundFieldLastValue = -1;
    c->EqLastOnOff = -1;
    c->EqLast3D_OnOff = -1;
    c->EqLastSelectProfile = -1;
    std::memset(c->EqLastProfile, 0, sizeof c->EqLastProfile);
    c->LedLastMode = -1;
    for (int& speed : c->LedLastSpeed) speed = -1;
    std::memset(c->LedLastColor, 0, sizeof c->LedLastColor);
}

namespace {

bool SavesAt(int saveType, int saveMoment) { return saveType != 0 && saveType == saveMoment; }

int WriteKey(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
             const std::u16string& text) {
    return ini->Write_Value(section, key, text);
}

// A save the caller asked for must reach the file too, or the value is not
// taken as written.
bool Saved(REGINI_MGR::CIniMgr* ini, bool saveFile) { return !saveFile || ini->Save_File() == 0; }

}  // namespace

int Save_CachedInt(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key, int* cached,
                   int value, int saveType, int saveMoment, bool saveFile) {
    if (!SavesAt(saveType, saveMoment) || *cached == value) return 0;
    if (int r = WriteKey(ini, section, key, win::Format(u"%d", value))) return r;
    if (Saved(ini, saveFile)) *cached = value;
    return 0;
}

int Save_CachedText(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                    char16_t* cached, std::size_t capacity, const std::u16string& text, int saveType, int saveMoment,
                    bool saveFile) {
    if (!SavesAt(saveType, saveMoment)) return 0;
    const bool fits = text.size() < capacity;
    if (fits && std::u16string_view(cached) == text) return 0;
    if (int r = WriteKey(ini, section, key, text)) return r;
    if (Saved(ini, saveFile) && fits) {
        std::memcpy(cached, text.data(), text.size() * sizeof(char16_t));
        cached[text.size()] = 0;
    }
    return 0;
}

int Save_CachedIntPair(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& firstKey,
                       int* firstCached, int firstValue, const std::u16string& secondKey, int* secondCached,
                       int secondValue, int saveType, int saveMoment, bool saveFile, int* failedKey) {
    if (!SavesAt(saveType, saveMoment)) return 0;
    if (*firstCached == firstValue && *secondCached == secondValue) return 0;
    if (int r = WriteKey(ini, section, firstKey, win::Format(u"%d", firstValue))) {
        if (failedKey) *failedKey = 1;
        return r;
    }
    if (int r = WriteKey(ini, section, secondKey, win::Format(u"%d", secondValue))) {
        if (failedKey) *failedKey = 2;
        if (Saved(ini, saveFile)) *firstCached = firstValue;
        return r;
    }
    if (Saved(ini, saveFile)) {
        *firstCached = firstValue;
        *secondCached = secondValue;
    }
    return 0;
}
