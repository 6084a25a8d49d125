// The lighting's configuration: [LED_Config], [LED_MCU_Config], the mode
// sequence, the mode colours, the value map and the colour map, and the
// last choices of [LED_Setting].
#include <cstdint>
#include <new>

#include "app/features/lighting/led_mgr.h"
#include "platform/win/text.h"

namespace LED_MGR {

using FEATURE_MGR::Log_Line;

namespace {

bool Is_Space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int Hex_Digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Blanks, a sign, "0x", hexadecimal digits; the magnitude saturates at
// 0xFFFFFFFF. Gives the magnitude and whether a '-' stood before it.
std::uint32_t Hex_Magnitude(const std::u16string& text, bool& negative) {
    // i moves through the text in stages, each optional: blanks, then one sign, then the prefix,
    // then digits. A text that ends early simply leaves value at 0, so neither an empty text nor a
    // lone "-" is an error here.
    std::size_t i = 0;
    while (i < text.size() && Is_Space(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // A prefix with no digit after it is still skipped and reads as 0. The "0" of a plain "0A"
    // stays and is read as a digit, which changes nothing.
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = Hex_Digit(text[i]);
        // The first character that is no hexadecimal digit ends the number and the rest is
        // ignored: "12G4" gives 0x12.
        if (d < 0) break;
        value = value * 16 + unsigned(d);
        // Parking the value one above the limit keeps it recognisable as too large and keeps the
        // next step inside 64 bits: 0x100000000 * 16 + 15 still fits. "1FFFFFFFF" therefore
        // returns 0xFFFFFFFF however many digits follow.
        if (value > 0xFFFFFFFFull) value = 0x100000000ull;
    }
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(value);
}

// Hexadecimal as the colours read it.
unsigned Hex_Colour(const std::u16string& text) {
    bool negative = false;
    const std::uint32_t m = Hex_Magnitude(text, negative);
    // The subtraction is unsigned and wraps, so "-1" becomes 0xFFFFFFFF, the same value that
    // LED_Parse_ModeColor gives for an empty text.
    return negative ? std::uint32_t(0u - m) : m;
}

// Hexadecimal as the controller address reads it: saturating at the 32-bit
// signed range.
int Hex_Int(const std::u16string& text) {
    bool negative = false;
    const std::uint32_t m = Hex_Magnitude(text, negative);
    // A magnitude of 0x80000000 or more is answered before the negation, because int(m) could not
    // hold it. "-3A" gives -58.
    if (negative) return m >= 0x80000000u ? INT32_MIN : -int(m);
    // Here "FFFFFFFF" stops at INT32_MAX, while Hex_Colour keeps all 32 bits of the same text.
    return m >= 0x7FFFFFFFu ? INT32_MAX : int(m);
}

constexpr char16_t kSetting[] = u"LED_Setting";

}  // namespace

// Reads the configuration and then the last choices, with the workers held and the model locked.
// Returns 1 when the configuration fails, whatever code __Get_Config_FromINI gave; the mode,
// speeds and colours in use then keep their earlier values.
int CLedMgr::Get_Config_Setting_FromINI() {
    // A reading after start-up (another file loaded) must not change what a
    // running mode step reads.
    const int held = Hold_Workers();
    // Taken before the read, since __Get_Setting_FromINI overwrites m_CurrentMode and the old
    // button must still be found afterwards.
    const int shown = m_CurrentMode;
    int result = 0;
    {
        // The semaphore of Hold_Workers is taken first and this mutex second, the order a mode
        // step also uses when it calls Copy_Model. Taking them the other way round could deadlock
        // the two threads.
        std::lock_guard<std::mutex> model(m_ModelMutex);
        if (__Get_Config_FromINI(m_AppIniMgr, &m_Config, u"LED_Config")) result = 1;
        else __Get_Setting_FromINI(m_AppIniMgr, kSetting);
    }
    // The model mutex is already free here, so a worker that is woken by the release can copy the
    // model at once.
    Release_Workers(held);
    // A file loaded later may change the mode: the one that was shown as
    // chosen is shown as not chosen any more (the bring-up that follows sees
    // the new mode only).
    if (held && result == 0 && shown != m_CurrentMode) Set_ModeButton_UI(shown, m_CurrentMode);
    return result;
}

// Fills the configuration in an order that matters, as later keys are checked against earlier
// ones. Returns 0, 1 for a bad mode sequence, 2 for the value map or 3 for the colour map; an
// early return leaves the keys not yet reached at their previous values. LED_Get_ColorCount looks
// at m_Config, not at c, so c has to be m_Config for the colour counts to match.
int CLedMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* c, const std::u16string& section) {
    using FEATURE_MGR::Read_IntKey;
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"LED_VisibleType", &c->m_VisibleType, 0},
                                  {u"LED_LoadType", &c->m_LoadType, 1},
                                  {u"LED_SaveType", &c->m_SaveType, 0},
                                  {u"LED_ResetUpdateType", &c->m_ResetUpdateType, 0},
                                  {u"LED_UseMCU", &c->m_UseMCU, 0},
                              });
    // The protocol and the LED number have to be known before the colours below, because they
    // decide how many colour keys a mode has. With LED_Number = 3, mode 6 reads MODE6_LED1_Color
    // to MODE6_LED3_Color.
    __Get_MCU_Config_FromINI(ini, c, u"LED_MCU_Config");
    // The mode indexes the per-mode tables.
    c->m_DefaultMode = LED_Held_Mode(Read_IntKey(ini, section, u"LED_DefaultMode", 0), 0, u"LED_DefaultMode");
    if (LED_Parse_ModeSequence(c, ini->Read_Value(section, u"LED_Mode_Sequence"))) return 1;
    for (int m = 1; m < LED_MODE_COUNT; ++m)
        c->m_DefaultSpeed[m] = Read_IntKey(ini, section, win::Format(u"LED_Mode%d_DefaultSpeed", m), 128);
    // Runs after the controller section and fills the defaults that Init_LoadType and
    // LED_Reset_Mode copy into the model.
    LED_Get_DefaultModeColor(ini, c->m_DefaultColor, section);
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"LED_Parts", &c->m_Parts, 255},
                                  {u"LED_ThumbMinPos", &c->m_ThumbMinPos, 650},
                                  {u"LED_ThumbMaxPos", &c->m_ThumbMaxPos, 865},
                                  {u"LED_BarShapePos", &c->m_BarShapePos, 656},
                                  {u"LED_SpeedValue_Invert", &c->m_SpeedValue_Invert, 0},
                                  {u"LED_BarDirection", &c->m_BarDirection, 0},
                                  {u"LED_UseColorForm", &c->m_UseColorForm, 1},
                                  {u"LED_UseValueMap", &c->m_UseValueMap, 0},
                                  {u"LED_NonValueMapType", &c->m_NonValueMapType, 1},
                              });
    // The slider divides by the steps and by the travel.
    if (c->m_Parts < 1) c->m_Parts = 255;
    // Both ends are replaced together. Replacing one could leave it on the wrong side of the
    // other: 900 and 700 become 650 and 865, a travel of 215.
    if (c->m_ThumbMaxPos <= c->m_ThumbMinPos) {
        c->m_ThumbMinPos = 650;
        c->m_ThumbMaxPos = 865;
    }
    // A speed is a step of the speed slider, read before its parts.
    for (int m = 1; m < LED_MODE_COUNT; ++m)
        c->m_DefaultSpeed[m] = FEATURE_MGR::Held_SliderStep(c->m_DefaultSpeed[m], c->m_Parts,
                                                           win::Format(u"LED_Mode%d_DefaultSpeed", m));
    if (c->m_UseValueMap == 1) {
        if (int r = LED_Get_ValueMap(ini, c, u"LED_ValueMap")) {
            Log_Line(u"***** LED_Get_ValueMap ERROR! (ret = %d) *****\n", r);
            return 2;
        }
    }
    // LED_Palette_Color_Number is the loop limit of LED_Get_ColorMap, so these keys are read
    // before the map.
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"LED_UseColorMap", &c->m_UseColorMap, 0},
                                  {u"LED_Palette_Color_Number", &c->m_Palette_Color_Number, 0},
                                  {u"LED_Circle_Palette_Center_X", &c->m_Circle_Palette_Center_X, 0},
                                  {u"LED_Circle_Palette_Center_Y", &c->m_Circle_Palette_Center_Y, 0},
                                  {u"LED_Circle_Palette_Min_Radius", &c->m_Circle_Palette_Min_Radius, 0},
                                  {u"LED_Circle_Palette_Max_Radius", &c->m_Circle_Palette_Max_Radius, 0},
                              });
    if (c->m_UseColorMap == 1) {
        if (int r = LED_Get_ColorMap(ini, c, u"LED_ColorMap")) {
            Log_Line(u"***** LED_Get_ColorMap ERROR! (ret = %d) *****\n", r);
            return 3;
        }
    }
    return 0;
}

int CLedMgr::__Get_MCU_Config_FromINI(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* c, const std::u16string& section) {
    const std::u16string address = ini->Read_Value(section, u"LED_MCU_Address");
    // An empty address means 0x3A. "3A" and "0x3A" both give 58, but a text without any
    // hexadecimal digit gives 0, not the default.
    c->m_MCU_Address = address.empty() ? 0x3A : Hex_Int(address);
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"LED_I2C_Timeout", &c->m_I2C_Timeout, 1000},
                                  {u"LED_I2C_ContinueSleepTime", &c->m_I2C_ContinueSleepTime, 100},
                                  {u"LED_Protocol", &c->m_Protocol, 1},
                                  {u"LED_Number", &c->m_Number, 1},
                              });
    // A colour row holds 16 LEDs.
    if (c->m_Number > LED_MAX_NUMBER) c->m_Number = LED_MAX_NUMBER;
    // The number is the loop limit for the colours of mode 6, which use columns 1 to m_Number of a
    // row. At 0 that mode has no colours to read, show or send.
    if (c->m_Number < 0) c->m_Number = 0;
    return 0;
}

int CLedMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section) {
    // The configuration is read first: the default mode and the path.
    m_CurrentMode = LED_Held_Mode(FEATURE_MGR::Read_IntKey(ini, section, u"LED_LastMode", 0), m_Config.m_DefaultMode,
                                  u"LED_LastMode");
    for (int m = 1; m < LED_MODE_COUNT; ++m) {
        const std::u16string key = win::Format(u"LED_Mode%d_LastSpeed", m);
        // The configuration is read first.
        m_ModeSpeed[m] = FEATURE_MGR::Held_SliderStep(FEATURE_MGR::Read_IntKey(ini, section, key, 128),
                                                      m_Config.m_Parts, key);
    }
    // A colour whose text is empty becomes 0xFFFFFFFF here; the configured default colour is not
    // put in its place.
    LED_Get_LastModeColor(ini, m_ModeColor, section);
    return 0;
}

// Checks a mode in two stages: Held_InList deals with the number against the mode count, then
// LED_Path_HasMode asks whether the lighting in use has that mode. A mode that fails the second
// check gives way to the fallback, and if the fallback fails too, to mode 0.
int CLedMgr::LED_Held_Mode(int mode, int fallback, const char16_t* key) const {
    const int listed = FEATURE_MGR::Held_InList(mode, LED_MODE_COUNT, fallback, key);
    if (LED_Path_HasMode(listed)) return listed;
    // The unsigned comparison rejects negative fallbacks together with those too large, since -1
    // becomes 4294967295. The range is tested before LED_Path_HasMode sees the value.
    const int held = unsigned(fallback) < unsigned(LED_MODE_COUNT) && LED_Path_HasMode(fallback) ? fallback : 0;
    Log_Line(u"***** %s %d is a mode the device's lighting does not have, %d is used *****\n", key, listed, held);
    return held;
}

// Turns the list into mode numbers in the order of the text: "mode3,MODE1,Mode3" gives 3, 1 and a
// count of 2. Places not filled stay at -1. The count is kept in the manager, not in c.
int CLedMgr::LED_Parse_ModeSequence(_LED_CONFIG* c, const std::u16string& text) {
    for (int& entry : c->m_ModeSequence) entry = -1;
    m_ModeSequenceCount = 0;
    std::vector<std::u16string> tokens;
    SplitString(text, u',', tokens);
    for (std::u16string token : tokens) {
        // An empty name fails the whole configuration, whereas an unknown name is merely passed
        // over. Modes stored before the empty one stay in the sequence.
        if (token.empty()) {
            Log_Line(u"***** parse_string_token for ModeSequenceT ERROR! *****\n");
            return 1;
        }
        for (char16_t& ch : token)
            if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
        // The exact length is tested before the fifth character is read. "MODE7" and "MODE10" are
        // skipped without an error.
        if (token.size() != 5 || token.compare(0, 4, u"MODE") != 0 || token[4] < u'0' || token[4] > u'6') continue;
        const int mode = token[4] - u'0';
        // The menu holds each mode once.
        bool repeated = false;
        // Skipping repeats also bounds the sequence: with the digits 0 to 6 it can hold seven
        // entries at most.
        for (int p = 0; p < m_ModeSequenceCount; ++p) repeated = repeated || c->m_ModeSequence[p] == mode;
        if (repeated) continue;
        c->m_ModeSequence[m_ModeSequenceCount++] = mode;
    }
    return 0;
}

int CLedMgr::LED_Get_DefaultModeColor(REGINI_MGR::CIniMgr* ini, unsigned (*table)[LED_MAX_NUMBER + 1],
                                      const std::u16string& section) {
    for (int m = 1; m < LED_MODE_COUNT; ++m) {
        // With a protocol other than 1 the count is 0, so no key is read and the table keeps what
        // it held.
        const int n = LED_Get_ColorCount(m);
        for (int l = 1; l <= n; ++l)
            table[m][l] = LED_Parse_ModeColor(ini->Read_Value(section, win::Format(u"MODE%d_LED%d_Color", m, l)));
    }
    return 0;
}

int CLedMgr::LED_Get_LastModeColor(REGINI_MGR::CIniMgr* ini, unsigned (*table)[LED_MAX_NUMBER + 1],
                                   const std::u16string& section) {
    // Both sections use the same key names, MODE4_LED7_Color for example, and
    // LED_Save_Color_ToFile writes them under those names. A change to the names has to be made in
    // both places.
    return LED_Get_DefaultModeColor(ini, table, section);
}

unsigned CLedMgr::LED_Parse_ModeColor(const std::u16string& text) {
    // 0xFFFFFFFF marks a colour that was not given. Refresh_Mode_UI leaves the picture of such a
    // swatch alone.
    return text.empty() ? 0xFFFFFFFFu : Hex_Colour(text);
}

int CLedMgr::LED_Get_ValueMap(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* c, const std::u16string& section) {
    return FEATURE_MGR::Load_ValueMaps(ini, section, *c, [this](const std::u16string& text, _LED_VALUE_MAP** e) {
        return LED_Parse_ValueMap(text, e);
    });
}

int CLedMgr::LED_Parse_ValueMap(const std::u16string& text, _LED_VALUE_MAP** entry) {
    return FEATURE_MGR::Parse_Entry(text, {FEATURE_MGR::Int_Field(&_LED_VALUE_MAP::m_Value)},
                                    {u"***** LED_Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for LED_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CLedMgr::LED_Get_ColorMap(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* c, const std::u16string& section) {
    // With no colours announced this succeeds and leaves an existing list in place.
    if (c->m_Palette_Color_Number <= 0) return 0;
    REGINI_MGR::CIniMgr file;
    // The entries are read through a separate reader, and ini supplies just the file name. A
    // failed load returns before the old list is deleted.
    if (file.Load_File(ini->Get_FileName()) != 0) return 1;
    // A reread replaces the entries rather than adding to them.
    for (_LED_COLOR_MAP* e : c->m_ColorMapList) delete e;
    // The list owns its entries, so they are deleted before the pointers are dropped.
    // LED_Map_Color walks this list from the sending threads, which is why a reread needs the
    // workers held.
    c->m_ColorMapList.clear();
    for (int i = 1; i <= c->m_Palette_Color_Number; ++i) {
        _LED_COLOR_MAP* entry = nullptr;
        const int r = LED_Parse_ColorMap(file.Read_Value(section, win::Format(u"LED_Palette_Map_Color_%d", i)), &entry);
        if (r) {
            Log_Line(u"***** LED_Parse_ColorMap ERROR! (ret = %d) *****\n", r);
            // The entries added before the bad one stay in the list. The failed one left entry at
            // null, so nothing has to be freed.
            return 2;
        }
        c->m_ColorMapList.push_back(entry);
    }
    return 0;
}

int CLedMgr::LED_Parse_ColorMap(const std::u16string& text, _LED_COLOR_MAP** entry) {
    std::vector<std::u16string> pieces;
    if (int r = FEATURE_MGR::Split_Fields(text, 4, u"***** LED_Parse_ColorMap ERROR! *****\n", pieces)) return r;
    auto* made = new (std::nothrow) _LED_COLOR_MAP{};
    if (!made) {
        Log_Line(u"***** Allocate ColorMap memory ERROR! *****\n");
        return 2;
    }
    // The fields are the colour looked up, the colour sent in its place, and the pictures of the
    // plain and the selected swatch. With "FF0000,F00000,a.png,b.png" the model holds FF0000 and
    // the device gets F00000.
    made->m_Color = Hex_Colour(pieces[0]);
    made->m_MapColor = Hex_Colour(pieces[1]);
    made->m_FileName = pieces[2];
    made->m_SelectedFileName = pieces[3];
    *entry = made;
    return 0;
}

// This count bounds the loops that read, show, save and send the colours of a mode, so they stay
// in step through it. Modes 1 to 3 have one colour, 4 and 5 have seven, and mode 6 has one for
// each configured LED.
int CLedMgr::LED_Get_ColorCount(int mode) const {
    if (m_Config.m_Protocol != 1) return 0;
    switch (mode) {
        case 1: case 2: case 3: return 1;
        case 4: case 5: return 7;
        case 6: return m_Config.m_Number;
        default: return 0;
    }
}

// Mode 1 gives 0xA2 and mode 5 gives 0xA6. Mode 6 does not follow the sum, which would give 0xA7,
// and mode 0 shares 0xA1 with any number outside the range.
int CLedMgr::LED_Get_ModeCommand(int mode) {
    if (mode >= 1 && mode <= 5) return 0xA1 + mode;
    if (mode == 6) return 0xAB;
    return 0xA1;
}

}  // namespace LED_MGR
