#include "app/core/setting_cache.h"

#include <cstring>

#include "platform/win/debug.h"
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

// The store whose last asked-for save failed: its lines are ahead of its
// file, so its next asked-for save is made even when no key changes.
const REGINI_MGR::CIniMgr* s_BehindStore = nullptr;

// One key written into the store's lines. A file of an older version may
// lack the key or its whole section; the settings file is the program's own,
// so the key is added (at the end of its section, or with its section at the
// end of the file), and the setting is kept instead of being lost at the next
// start. A write that still fails (a file refused at its load) is told.
// With saveFile the caller's save follows and writes the file: the store's own
// save of each written key would write it once more.
int WriteKey(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
             const std::u16string& text, bool saveFile) {
    const BYTE autoSave = saveFile ? ini->Set_AutoSave(0) : 0;
    int r = ini->Write_Value(section, key, text);
    if (r >= 1 && r <= 3) {
        r = ini->Write_OrAddValue(section, key, text);
        if (r == 0)
            win::Log_Line(u"@@@@@ Write_Value ([%s] %s=%s): the file lacked the key, added @@@@@\n", section.c_str(),
                          key.c_str(), text.c_str());
    }
    if (saveFile) ini->Set_AutoSave(autoSave);
    if (r) win::Log_Line(u"***** Write_Value ([%s] %s=%s) ERROR! (ret = %d) *****\n", section.c_str(), key.c_str(),
                         text.c_str(), r);
    return r;
}

// The save the caller asked for. One that fails (a full disk) is kept: the
// lines hold the value, and the next asked-for save writes them.
int SaveFile(REGINI_MGR::CIniMgr* ini, bool saveFile) {
    if (!saveFile) return 0;
    const int r = ini->Save_File();
    if (r) s_BehindStore = ini;
    else if (s_BehindStore == ini) s_BehindStore = nullptr;
    return r;
}

// A save of a changed key, and its failure told.
void SaveFileTelling(REGINI_MGR::CIniMgr* ini, bool saveFile, const std::u16string& section, const std::u16string& key,
                     const std::u16string& text) {
    if (int r = SaveFile(ini, saveFile))
        win::Log_Line(u"***** Save_File ([%s] %s=%s) ERROR! (ret = %d) *****\n", section.c_str(), key.c_str(),
                      text.c_str(), r);
}

// Nothing to write for this key; a save that failed before is made now. A
// retry that fails again tells nothing new (a poll retries twice a second).
int Unchanged(REGINI_MGR::CIniMgr* ini, bool saveFile) {
    if (s_BehindStore == ini) SaveFile(ini, saveFile);
    return 0;
}

}  // namespace

int Save_CachedInt(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key, int* cached,
                   int value, int saveType, int saveMoment, bool saveFile) {
    if (!SavesAt(saveType, saveMoment)) return 0;
    if (*cached == value) return Unchanged(ini, saveFile);
    const std::u16string text = win::Format(u"%d", value);
    if (int r = WriteKey(ini, section, key, text, saveFile)) return r;
    // The cache follows the store's lines, which now hold the value.
    *cached = value;
    SaveFileTelling(ini, saveFile, section, key, text);
    return 0;
}

int Save_CachedText(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                    char16_t* cached, std::size_t capacity, const std::u16string& text, int saveType, int saveMoment,
                    bool saveFile) {
    if (!SavesAt(saveType, saveMoment)) return 0;
    const bool fits = text.size() < capacity;
    if (fits && std::u16string_view(cached) == text) return Unchanged(ini, saveFile);
    if (int r = WriteKey(ini, section, key, text, saveFile)) return r;
    if (fits) {
        std::memcpy(cached, text.data(), text.size() * sizeof(char16_t));
        cached[text.size()] = 0;
    }
    SaveFileTelling(ini, saveFile, section, key, text);
    return 0;
}

int Save_CachedIntPair(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& firstKey,
                       int* firstCached, int firstValue, const std::u16string& secondKey, int* secondCached,
                       int secondValue, int saveType, int saveMoment, bool saveFile, int* failedKey) {
    if (!SavesAt(saveType, saveMoment)) return 0;
    if (*firstCached == firstValue && *secondCached == secondValue) return Unchanged(ini, saveFile);
    const std::u16string firstText = win::Format(u"%d", firstValue), secondText = win::Format(u"%d", secondValue);
    if (int r = WriteKey(ini, section, firstKey, firstText, saveFile)) {
        if (failedKey) *failedKey = 1;
        return r;
    }
    *firstCached = firstValue;
    if (int r = WriteKey(ini, section, secondKey, secondText, saveFile)) {
        if (failedKey) *failedKey = 2;
        SaveFileTelling(ini, saveFile, section, firstKey, firstText);
        return r;
    }
    *secondCached = secondValue;
    SaveFileTelling(ini, saveFile, section, secondKey, secondText);
    return 0;
}
