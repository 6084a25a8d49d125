/*
 * Places eight speaker icons around a centre, lets the mouse drag them or a timer move them, and
 * sends their angles and distances to the audio device. The INI is read first; Init_UI then builds
 * regions and motions from it, and Init_Device sends the state to the device and starts the
 * remembered motion. Drags and orbit ticks both write m_CurrentPosition, the top-left corners of
 * the icons, which Surround_Send_Value turns into a command block. User actions reach the device
 * first and are shown as settled and saved once it accepts them. A speaker has one index, 0 to 7,
 * in the tables, icons, regions and motions alike.
 */
#include "app/features/surround/surround_mgr.h"

#include <cmath>

#include "app/core/main_forms.h"
#include "app/core/warning_dialog.h"
#include "app/features/surround/surround_payload.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace SURROUND_MGR {

using CIRCULAR_MOTION_MGR::_MOTION_POINT;
using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_1;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

// The place in this table is the speaker's index wherever one is used. It also completes the INI
// keys: index 3 is S, so Surround_Default_S fills Surround_Default[3].
const char16_t* const kSpeakerSuffix[SPEAKER_COUNT] = {u"LF", u"RF", u"C", u"S", u"LS", u"RS", u"LR", u"RR"};
// Must keep the order of kSpeakerSuffix, since Surround_Init_Motion stores the index found here in
// the icon's Tag. The rows of kPanel stand in another order, so a row number there is no speaker
// index.
const char16_t* const kSpeakerIcon[SPEAKER_COUNT] = {
    u"Image_Surround_LF", u"Image_Surround_RF", u"Image_Surround_C",  u"Image_Surround_S",
    u"Image_Surround_LS", u"Image_Surround_RS", u"Image_Surround_LR", u"Image_Surround_RR",
};

namespace {

constexpr char16_t kSection[] = u"Surround";
// Holds the values that change while the program runs, and is both read and written. The fixed
// configuration is read from Surround_Config instead.
constexpr char16_t kSettingSection[] = u"Surround_Setting";
constexpr char16_t kBackground[] = u"Image_Surround_Background";
constexpr char16_t kOnOffButton[] = u"Image2S_Surround_OnOff_Button";
constexpr char16_t kOnOffLabel[] = u"Label_Surround_OnOff_Button";
constexpr char16_t kResetButton[] = u"Image_Surround_Reset_Button";
constexpr char16_t kResetLabel[] = u"Label_Surround_Reset_Button";
constexpr char16_t kCWButton[] = u"Image4S_Surround_CW_Button";
constexpr char16_t kCWLabel[] = u"Label_Surround_CW_Button";
constexpr char16_t kCCWButton[] = u"Image4S_Surround_CCW_Button";
constexpr char16_t kCCWLabel[] = u"Label_Surround_CCW_Button";
constexpr char16_t kCaption[] = u"Label_Surround_Caption";
constexpr char16_t kResetQuestion[] = u"Reset surround settings to default ?";

// The speaker's pictures: 0 the normal face, 3 the selected one; the motion
// buttons' four: 4 idle, 5 running, 6 pressed idle, 7 pressed running.
constexpr int FACE_NORMAL = 0, FACE_SELECTED = 3;
constexpr int MOTION_IDLE = 4, MOTION_RUNNING = 5, MOTION_PRESSED_IDLE = 6, MOTION_PRESSED_RUNNING = 7;
// An index into kSpeakerSuffix, so 3 is S. It must stay within 0 to 7, as it replaces selections
// that are out of range.
constexpr int DEFAULT_SELECT_SPEAKER = 3;

// Visibility and transparency walk these rows in this order; the skin
// step gives the background its look first, then these pictures.
constexpr _PANEL_CONTROL kPanel[] = {
    {u"Image_Surround_S", _BINDING::IMAGE},
    {u"Image_Surround_C", _BINDING::IMAGE},
    {u"Image_Surround_LF", _BINDING::IMAGE},
    {u"Image_Surround_RF", _BINDING::IMAGE},
    {u"Image_Surround_LS", _BINDING::IMAGE},
    {u"Image_Surround_RS", _BINDING::IMAGE},
    {u"Image_Surround_LR", _BINDING::IMAGE},
    {u"Image_Surround_RR", _BINDING::IMAGE},
    {kOnOffButton, _BINDING::IMAGE_STATE},
    {kResetButton, _BINDING::IMAGE},
    {kCCWButton, _BINDING::IMAGE_4STATE},
    {kCWButton, _BINDING::IMAGE_4STATE},
    {kCaption, _BINDING::LANGUAGE_LABEL},
    {kOnOffLabel, _BINDING::LANGUAGE_LABEL},
    {kResetLabel, _BINDING::LANGUAGE_LABEL},
    {kCCWLabel, _BINDING::LANGUAGE_LABEL, LAYOUT_1},
    {kCWLabel, _BINDING::LANGUAGE_LABEL, LAYOUT_1},
};

// The motion callback is a plain function pointer that carries no object, so On_CircularMotion
// finds the manager here. The last one constructed is the one that gets the ticks.
CSurroundMgr* s_Instance = nullptr;

bool Is_Speaker_Index(int index) { return index >= 0 && index < SPEAKER_COUNT; }

// The list reader of one kind of per-speaker key: index * 1000 + the
// parser's code for the first entry it refuses.
template <class Entry, class Parse>
int Read_SpeakerList(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const char16_t* prefix,
                     Entry (&entries)[SPEAKER_COUNT], Parse parse, const char16_t* failLine) {
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        const std::u16string key = std::u16string(prefix) + kSpeakerSuffix[i];
        // A refusal ends the reading: entries before it are filled, later ones keep what they had.
        // Code 3 at LS, index 4, gives 4003; at LF, index 0, it gives just 3.
        if (int r = parse(ini->Read_Value(section, key), entries[i])) {
            Log_Line(failLine, i * 1000 + r);
            return i * 1000 + r;
        }
    }
    return 0;
}

}  // namespace

// ---- The manager ----

CSurroundMgr::CSurroundMgr() {
    // The panel gets the address of the visible type, not its value, because the configuration is
    // read only after construction.
    Set_Panel(kPanel, kSection, &m_SurroundConfig.Surround_VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_FILTER);
    // The pressed flag is handed over by address as well, so that it belongs to the drags that
    // Device_Remove ends.
    Add_Drag(&m_IsSpeakerPressed);
    s_Instance = this;
}

CSurroundMgr::~CSurroundMgr() {
    // The timer must stop before the object goes, as its ticks call back into this manager.
    m_CircularMotionMgr.Stop();
    // A manager constructed later may have taken the place; its entry must survive this
    // destructor.
    if (s_Instance == this) s_Instance = nullptr;
}

int CSurroundMgr::Set_ComponentName() {
    m_TextComponent.Set_Names(u"Text_Surround_OFF", u"Text_Surround_ON");
    return 0;
}

int CSurroundMgr::Set_ControlList() {
    // The base class binds the rows of kPanel first; the loop and the Control_Image calls below
    // look at what it bound.
    CFeatureMgr::Set_ControlList();
    // The motion buttons use pictures 4 to 7, so their bound state has to start at 4, idle, and
    // not at a speaker picture's number.
    for (PANEL_BINDER::_BOUND_CONTROL& bound : m_BoundPanel.Controls())
        if (bound.Row->Binding == _BINDING::IMAGE_4STATE) bound.State = MOTION_IDLE;
    TForm* form = Get_FeatureForm();
    // The background has no row in kPanel and is looked up on the form. It stays null when the
    // form, the control or the expected type is not there, and its users test for that.
    m_Background = form ? dynamic_cast<TImage*>(form->FindComponent(kBackground)) : nullptr;
    // Cleared first, so that binding a second time does not enter a control twice.
    m_ImageList.clear();
    m_SpeakerList.clear();
    if (m_Background) m_ImageList.push_back(m_Background);
    for (const char16_t* name : {kOnOffButton, kResetButton, kCCWButton, kCWButton})
        if (TImage* image = Control_Image(name)) m_ImageList.push_back(image);
    for (const _PANEL_CONTROL& row : kPanel) {
        // The reset button is bound as a plain image too, but it is already in m_ImageList. The
        // comparison is of addresses, which works because its row was built from this same array;
        // a literal with equal text would not match.
        if (row.Binding != _BINDING::IMAGE || row.Name == kResetButton) continue;
        if (TImage* image = Control_Image(row.Name)) m_SpeakerList.push_back(image);
    }
    return 0;
}

int CSurroundMgr::Set_ControlList_Invisible() {
    for (TImage* image : m_ImageList) image->Visible = false;
    for (TControl* label : m_LabelList) label->Visible = false;
    for (TImage* image : m_SpeakerList) image->Visible = false;
    return 0;
}

int CSurroundMgr::Set_ComponentVisible_UI() {
    // Type 0 switches the whole feature off: its controls are hidden here, and the skin, language,
    // start and bring-up steps return at once.
    if (m_SurroundConfig.Surround_VisibleType == 0) return Set_ControlList_Invisible();
    return CFeatureMgr::Set_ComponentVisible_UI();
}

int CSurroundMgr::Select_Skin_UI() {
    if (m_SurroundConfig.Surround_VisibleType == 0) return 0;
    if (m_Background)
        m_SkinMgr->Set_ImageSkin(m_Background, 0, *m_SkinFolderPath, *m_SkinName, kSection,
                                 SKIN_MGR::SKIN_APPLY_ALL);
    return CFeatureMgr::Select_Skin_UI();
}

int CSurroundMgr::Select_Language_UI() {
    if (m_SurroundConfig.Surround_VisibleType == 0) return 0;
    CFeatureMgr::Select_Language_UI();
    // The on/off label has two texts, so after the base class's pass both are loaded again and the
    // one for the state to be shown is put on the label.
    m_TextComponent.Load(Looks(), kSection);
    m_TextComponent.Show(Looks(), Panel_Control<TLabel>(kOnOffLabel), Shown_State(m_CurrentOnOff) != 0);
    return 0;
}

TImage* CSurroundMgr::Control_Image(const char16_t* name) const { return Panel_Control<TImage>(name); }

// ---- Configuration ----

int CSurroundMgr::Get_Config_Setting_FromINI() {
    // The configuration has to come first, because the settings fall back on its default speaker
    // and default places. The result tells which part failed: 1 the configuration, 2 the settings.
    if (__Get_Config_FromINI(m_AppIniMgr, &m_SurroundConfig, u"Surround_Config")) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, kSettingSection)) return 2;
    return 0;
}

int CSurroundMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _SURROUND_CONFIG* c,
                                       const std::u16string& section) {
    // The centre defaults to the middle of the panel's background.
    int centerX = 0, centerY = 0;
    TForm* form = Get_FeatureForm();
    if (auto* background = form ? dynamic_cast<TControl*>(form->FindComponent(kBackground)) : nullptr) {
        // Whole pixels, halves dropped: a background at Left 40 with Width 301 gives 40 + 150 =
        // 190. Without a form or background the default centre is 0, 0.
        centerX = background->Left + background->Width / 2;
        centerY = background->Top + background->Height / 2;
    }
    // A row is the key, where its value goes and the value used by default. Surround_LoadType
    // decides later, in Init_LoadType, whether the defaults (0) or the last used values (anything
    // else) are taken up.
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Surround_VisibleType", &c->Surround_VisibleType, 0},
                                  {u"Surround_LoadType", &c->Surround_LoadType, 1},
                                  {u"Surround_SaveType", &c->Surround_SaveType, 0},
                                  {u"Surround_DefaultOnOff", &c->Surround_DefaultOnOff, 0},
                                  {u"Surround_DefaultMotion", &c->Surround_DefaultMotion, -1},
                                  {u"Surround_Motion_Center_X", &c->Surround_Motion_Center_X, centerX},
                                  {u"Surround_Motion_Center_Y", &c->Surround_Motion_Center_Y, centerY},
                                  {u"Surround_DefaultSelectSpeaker", &c->Surround_DefaultSelectSpeaker,
                                   DEFAULT_SELECT_SPEAKER},
                                  {u"Surround_Mode", &c->Surround_Mode, 0},
                                  {u"Surround_Speed", &c->Surround_Speed, CIRCULAR_MOTION_MGR::MOTION_DEFAULT_INTERVAL},
                              });
    c->Surround_Scalar = FEATURE_MGR::Read_FloatKey(ini, section, u"Surround_Scalar", 1.0f);
    // The driver takes the scalar as it comes: an infinite one is refused here.
    if (!std::isfinite(c->Surround_Scalar)) {
        Log_Line(u"***** Surround_Scalar ERROR! *****\n");
        c->Surround_Scalar = 1.0f;
    }
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Surround_PlusType", &c->Surround_PlusType, PLUS_NONE},
                                  {u"Surround_EchoValue", &c->Surround_EchoValue, 70},
                                  {u"Surround_Reset_WarningType", &c->Surround_Reset_WarningType, 0},
                              });
    // This value is itself the fallback for a bad stored selection, so it must be a valid index
    // before the settings are read.
    if (!Is_Speaker_Index(c->Surround_DefaultSelectSpeaker)) {
        Log_Line(u"***** Surround_DefaultSelectSpeaker ERROR! *****\n");
        c->Surround_DefaultSelectSpeaker = DEFAULT_SELECT_SPEAKER;
    }
    // The speed is the timer period in milliseconds, so a larger number moves the icons more
    // slowly. The default of 20 asks for 50 ticks a second; 0 or less is no period and is replaced
    // by it.
    if (c->Surround_Speed <= 0) {
        Log_Line(u"***** Surround_Speed ERROR! *****\n");
        c->Surround_Speed = CIRCULAR_MOTION_MGR::MOTION_DEFAULT_INTERVAL;
    }
    // A refused angle or default place gives up the rest of the configuration, value maps
    // included, and the caller then does not read the settings either.
    if (Surround_Get_Angle_FromINI(ini, c, section)) return 1;
    if (Surround_Get_Default_FromINI(ini, c, section)) return 2;
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Surround_UseValueMap", &c->Surround_UseValueMap, 0},
                                  {u"Surround_NonValueMapType", &c->Surround_NonValueMapType, 1},
                              });
    // A reread replaces the entries, also when the map is no longer used.
    c->Clear_ValueMap();
    // Without the map the configuration is complete here; otherwise the loader's result becomes
    // the result of the whole reading.
    if (c->Surround_UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"Surround_ValueMap", *c,
                                       [this](const std::u16string& text, _SURROUND_VALUE_MAP** entry) {
                                           return Surround_Parse_ValueMap(entry, text);
                                       });
}

int CSurroundMgr::Surround_Parse_ValueMap(_SURROUND_VALUE_MAP** entry, const std::u16string& text) {
    using FEATURE_MGR::Float_Field;
    using FEATURE_MGR::Int_Field;
    // The text holds two integers and then a real number. The parser allocates the entry, and the
    // second message is the one for a failed allocation.
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_SURROUND_VALUE_MAP::Value1), Int_Field(&_SURROUND_VALUE_MAP::Value2),
                                     Float_Field(&_SURROUND_VALUE_MAP::Value3)},
                                    {u"***** Surround_Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for SURROUND_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CSurroundMgr::Surround_Parse_Angle(const std::u16string& text, SurroundAngleT& entry) {
    using FEATURE_MGR::Int_Field;
    // The fields are taken in this order, angles before radii: the numbers 0, 90, 50, 120 mean
    // angles 0 to 90 and radii 50 to 120.
    return FEATURE_MGR::Parse_Fields(text,
                                     {Int_Field(&SurroundAngleT::angleMin), Int_Field(&SurroundAngleT::angleMax),
                                      Int_Field(&SurroundAngleT::radiusMin), Int_Field(&SurroundAngleT::radiusMax)},
                                     {u"***** Surround_Parse_Angle ERROR! *****\n", nullptr,
                                      u"***** parse_string_token for SurroundAngleT ERROR! *****\n"},
                                     entry);
}

int CSurroundMgr::Surround_Parse_Data(const std::u16string& text, SurroundDataT& entry) {
    using FEATURE_MGR::Int_Field;
    // Reads x before y, the order in which __Save_CurrentPosition_ToFile writes them. Default
    // places and stored places share this parser, so the two have to change together.
    return FEATURE_MGR::Parse_Fields(text, {Int_Field(&SurroundDataT::x), Int_Field(&SurroundDataT::y)},
                                     {u"***** Surround_Parse_Data ERROR! *****\n", nullptr,
                                      u"***** parse_string_token for SurroundDataT ERROR! *****\n"},
                                     entry);
}

int CSurroundMgr::Surround_Get_Angle_FromINI(REGINI_MGR::CIniMgr* ini, _SURROUND_CONFIG* c,
                                             const std::u16string& section) {
    return Read_SpeakerList(
        ini, section, u"Surround_Angle_", c->Surround_Angle,
        [](const std::u16string& text, SurroundAngleT& entry) {
            // Codes of the parser pass through unchanged and 3 is added for an outer radius of 0
            // or less. With the index in front, such a radius at RF comes back as 1003.
            if (int r = Surround_Parse_Angle(text, entry)) return r;
            // The outer radius scales the distance sent to the driver: without
            // one the block would carry inf or NaN.
            return entry.radiusMax > 0 ? 0 : 3;
        },
        u"***** Surround_Parse_Angle ERROR! (ret = %d) *****\n");
}

int CSurroundMgr::Surround_Get_Default_FromINI(REGINI_MGR::CIniMgr* ini, _SURROUND_CONFIG* c,
                                               const std::u16string& section) {
    // Unlike a stored place, a default that cannot be read is an error, because there is nothing
    // left to fall back on.
    return Read_SpeakerList(ini, section, u"Surround_Default_", c->Surround_Default, Surround_Parse_Data,
                            u"***** Surround_Parse_Data ERROR! (ret = %d) *****\n");
}

int CSurroundMgr::Surround_Get_Current_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section) {
    // The program writes these places itself: one that does not read (an
    // older version's file, a hand edit) takes its default, as one outside
    // its region does, and costs no other.
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        // Only the text is judged here. Whether a place lies in its region is left to
        // Hold_StoredPositions, since the regions are not set before Surround_Init_Motion.
        const std::u16string key = std::u16string(u"Surround_Current_") + kSpeakerSuffix[i];
        if (int r = Surround_Parse_Data(ini->Read_Value(section, key), m_CurrentPosition[i])) {
            Log_Line(u"***** Surround_Parse_Data ERROR! (ret = %d) *****\n", i * 1000 + r);
            Log_Line(u"***** %s is not read: its default is used *****\n", key.c_str());
            // The whole pair is replaced, so that an x read before a bad y is not combined with a
            // default y.
            m_CurrentPosition[i] = m_SurroundConfig.Surround_Default[i];
        }
    }
    return 0;
}

int CSurroundMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Surround_LastOnOff", &m_CurrentOnOff, 0},
                                  {u"Surround_LastMotion", &m_CurrentMotion, -1},
                                  {u"Surround_LastSelectSpeaker", &m_CurrentSelectSpeaker, DEFAULT_SELECT_SPEAKER},
                              });
    // Any other on value than 1 counts as on, as the switch and the device take it.
    m_CurrentOnOff = m_CurrentOnOff != 0 ? 1 : 0;
    // The selected speaker indexes the icons.
    if (!Is_Speaker_Index(m_CurrentSelectSpeaker)) {
        Log_Line(u"***** Surround_LastSelectSpeaker ERROR! *****\n");
        // The configured default was range-checked when it was read, so the index is valid from
        // here on.
        m_CurrentSelectSpeaker = m_SurroundConfig.Surround_DefaultSelectSpeaker;
    }
    if (Surround_Get_Current_FromINI(ini, section)) return 1;
    // Marks the places as coming from the file and not yet compared with their regions;
    // Hold_StoredPositions does that and clears the mark.
    m_IsPositionStored = true;
    return 0;
}

// ---- Settings writers ----

int CSurroundMgr::__Save_CurrentPosition_ToFile(int index, const SurroundDataT positions[SPEAKER_COUNT],
                                                const char16_t* keyString, bool encrypt, bool saveNow, int moment) {
    // Nothing is written unless the configured save type is the moment the caller names, and type
    // 0 turns saving off. A skipped save counts as success and returns 0; only a bad index gives
    // 1.
    const int saveType = m_SurroundConfig.Surround_SaveType;
    if (saveType == 0 || saveType != moment) return 0;
    if (!Is_Speaker_Index(index)) return 1;
    const std::u16string text = win::Format(u"%d, %d", positions[index].x, positions[index].y);
    const std::u16string key = std::u16string(u"Surround_Current_") + kSpeakerSuffix[index];
    // Encryption needs both the flag and a key string. The ordinary write is then held back, and
    // the file is saved through Save_EncryptedFile after the text has been set.
    const bool encrypted = encrypt && keyString;
    const int r = Save_SettingText(kSettingSection, key, m_SettingCache->SurroundLastPosition[index], text, saveType,
                                   saveNow && !encrypted, moment);
    if (r == 0 && saveNow && encrypted) m_AppIniMgr->Save_EncryptedFile();
    return r;
}

int CSurroundMgr::Surround_Save_CurrentPosition_ToFile(int index, const SurroundDataT positions[SPEAKER_COUNT],
                                                       const char16_t* keyString, bool encrypt, bool saveNow,
                                                       int moment) {
    // Index -1 stands for all speakers; any other value is checked by the single-speaker writer.
    if (index != -1) return __Save_CurrentPosition_ToFile(index, positions, keyString, encrypt, saveNow, moment);
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        // Only the eighth call passes saveNow on, so the seven before it do not ask for the file
        // to be written. The first error ends the loop.
        const bool last = i == SPEAKER_COUNT - 1;
        if (int r = __Save_CurrentPosition_ToFile(i, positions, keyString, encrypt, last && saveNow, moment)) return r;
    }
    return 0;
}

int CSurroundMgr::Surround_Save_Motion_ToFile(int motion, bool saveNow, int moment) {
    // The motion is -1, 0 or 1 as the buttons set it. A stop is stored as 0, so it is remembered
    // like a direction.
    return Save_Setting(kSettingSection, u"Surround_LastMotion", &m_SettingCache->SurroundLastMotion, motion,
                        m_SurroundConfig.Surround_SaveType, saveNow, moment);
}

int CSurroundMgr::Surround_Save_OnOff_ToFile(bool on, const char16_t* keyString, bool encrypt, bool saveNow,
                                             int moment) {
    const bool encrypted = encrypt && keyString;
    // Save_Setting gets the address of the cached value and may change it, so the old one is kept
    // to tell whether the encrypted file needs writing at all.
    const int before = m_SettingCache->SurroundLastOnOff;
    const int r = Save_Setting(kSettingSection, u"Surround_LastOnOff", &m_SettingCache->SurroundLastOnOff, on ? 1 : 0,
                               m_SurroundConfig.Surround_SaveType, saveNow && !encrypted, moment);
    if (r == 0 && saveNow && encrypted && m_SettingCache->SurroundLastOnOff != before)
        m_AppIniMgr->Save_EncryptedFile();
    return r;
}

// ---- Device commands ----

int CSurroundMgr::Surround_Send_Value(const SurroundDataT positions[SPEAKER_COUNT]) {
    float angle[SPEAKER_COUNT], distance[SPEAKER_COUNT];
    // Turns the top-left corners into one angle and one distance per speaker. It relies on the
    // centre, half sizes and regions that Surround_Init_Motion has set.
    m_RegionMgr.Get_DistanceAngle(positions, angle, distance);
    // The block takes the distances first, while the call above fills the angles first. Both are
    // float arrays, so the compiler would accept them swapped.
    const PAYLOAD::_PAYLOAD block = Build_PositionBlock(distance, angle);
    if (int r = m_UsbQ4xxMgr->Audio_Set_Command(m_VID, m_PID, FEATURE_SURROUND, block.data(), DWORD(block.size()))) {
        Log_Line(u"***** Set Surround Command ERROR! *****\n");
        return r;
    }
    return 0;
}

int CSurroundMgr::Surround_Send_OnOff(bool on) {
    // The places go out before the switch, so that the device does not come on with older ones.
    // Switching off needs no places. The result names the step that failed: 1 places, 2 surround,
    // 3 echo, 4 SW3D.
    if (on) {
        if (int r = Surround_Send_Value(m_CurrentPosition)) {
            Log_Line(u"***** Surround_Send_Value ERROR! (ret = %d) *****\n", r);
            return 1;
        }
    }
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_SURROUND, on ? 1 : 0)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    // The configuration can name one companion effect that is switched on and off together with
    // surround. The HW3D case does not pass its result on; other types switch nothing more.
    switch (m_SurroundConfig.Surround_PlusType) {
        case PLUS_ECHO:
            if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_ECHO, on ? 1 : 0)) {
                Log_Line(u"***** Audio_Set_OnOff for ECHO ERROR! (ret = %d) *****\n", r);
                return 3;
            }
            break;
        case PLUS_HW3D: Surround_Send_HW3D_OnOff(on); break;
        case PLUS_SW3D:
            if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_SW3D, on ? 1 : 0)) {
                Log_Line(u"***** Audio_Set_OnOff for Sw3D ERROR! (ret = %d) *****\n", r);
                return 4;
            }
            break;
        default: break;
    }
    return 0;
}

int CSurroundMgr::Surround_Send_HW3D_OnOff(bool on) {
    return Send_Hw3D_OnOff(on, u"***** UsbQ4xxMgr.HW3D_Config ERROR! *****\n");
}

void CSurroundMgr::Do_OnOff_Button(bool on) {
    // The device is asked first. If it refuses, the picture, label, m_CurrentOnOff and saved value
    // all stay, so the panel goes on showing the state before the click.
    if (int r = Surround_Send_OnOff(on)) {
        Log_Line(u"***** Surround_Send_OnOff ERROR! (ret = %d) *****\n", r);
        return;
    }
    Set_StatePicture(Control_Image(kOnOffButton), on, kSection);
    m_TextComponent.Show(Looks(), Panel_Control<TLabel>(kOnOffLabel), on);
    m_CurrentOnOff = on ? 1 : 0;
    Surround_Save_OnOff_ToFile(on, nullptr, false, true, SAVE_MOMENT_CHANGE);
}

void CSurroundMgr::Send_Echo_Command() {
    // Sends the configured echo value and does not switch the echo. A failure is only logged, and
    // the callers go on to the switch.
    const PAYLOAD::_PAYLOAD echo = Build_EchoBlock(m_SurroundConfig.Surround_EchoValue);
    if (m_UsbQ4xxMgr->Audio_Set_Command(m_VID, m_PID, FEATURE_ECHO, echo.data(), DWORD(echo.size())))
        Log_Line(u"***** Audio_Set_Command for ECHO ERROR! *****\n");
}

// ---- Bring-up and shutdown ----

int CSurroundMgr::Init_UI() {
    if (m_SurroundConfig.Surround_VisibleType == 0) return 0;
    // Comes first because it finds the icons and sets the regions: the faces, the region check and
    // the placing below all use them.
    Surround_Init_Motion();
    // -1 gives all eight icons the normal face; -2 is neither -1 nor an index, so no icon gets the
    // selected one.
    Set_SpeakerImage(-1, -2, *m_SkinFolderPath, *m_SkinName, SKIN_MGR::SKIN_APPLY_ALL);
    // Until a device comes up the stage shows the places its bring-up takes,
    // not the form's design places, which fit no skin's stage but the design's.
    Hold_StoredPositions();
    // With load type 0 the defaults are shown although m_CurrentPosition may still hold the stored
    // places until Init_LoadType replaces them.
    Place_SpeakerIcons(m_SurroundConfig.Surround_LoadType == 0 ? m_SurroundConfig.Surround_Default : m_CurrentPosition);
    return 0;
}

void CSurroundMgr::Place_SpeakerIcons(const SurroundDataT positions[SPEAKER_COUNT]) {
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        // An icon that the form does not have is passed over; its entry in the positions is still
        // sent to the device.
        if (!m_SpeakerImage[i]) continue;
        m_SpeakerImage[i]->Left = positions[i].x;
        m_SpeakerImage[i]->Top = positions[i].y;
    }
}

int CSurroundMgr::Init_LoadType() {
    if (m_SurroundConfig.Surround_VisibleType == 0) return 0;
    // Replaces the switch, selection, motion and places together, so no stored value is mixed with
    // the defaults. For any other load type what the settings reader left stays in force.
    if (m_SurroundConfig.Surround_LoadType == 0) {
        m_CurrentOnOff = m_SurroundConfig.Surround_DefaultOnOff != 0 ? 1 : 0;
        m_CurrentSelectSpeaker = m_SurroundConfig.Surround_DefaultSelectSpeaker;
        m_CurrentMotion = m_SurroundConfig.Surround_DefaultMotion;
        for (int i = 0; i < SPEAKER_COUNT; ++i) m_CurrentPosition[i] = m_SurroundConfig.Surround_Default[i];
    }
    return 0;
}

int CSurroundMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                              const _REPORT_FORMAT* reportFormat) {
    const _SURROUND_CONFIG& c = m_SurroundConfig;
    if (c.Surround_VisibleType == 0) return 0;
    // Comes before all sends, as they address the device by the stored vendor and product id.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    // Must run before the loop below: it moves the icons to their current places, and the loop
    // derives the orbits from the icons.
    Show_Setting();
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        // An orbit runs through the centre of the icon, not its corner: Left 100 with Width 40
        // gives x = 120. Motion i belongs to speaker i.
        if (TImage* icon = m_SpeakerImage[i])
            m_CircularMotionMgr.Set_Position(icon->Left + icon->Width / 2, icon->Top + icon->Height / 2, i);
    }
    if (c.Surround_Mode == CIRCULAR_MOTION_MGR::MOTION_MODE_SEQUENCE) {
        // The order is worked out from the selected speaker and the current places, so it has to
        // wait until both are settled. The list has eight entries because Set_Sequence reads one
        // value per motion.
        m_RegionMgr.Get_SpeakerOrder(m_SpeakerOrder, m_CurrentSelectSpeaker, m_CurrentPosition);
        m_CircularMotionMgr.Set_Sequence(m_SpeakerOrder);
    }
    // Scalar and places go out before the switch. A refusal of any of the three ends the bring-up
    // before the motion starts, so no timer keeps sending to a device that does not accept
    // commands.
    if (m_UsbQ4xxMgr->Audio_Set_Scalar(m_VID, m_PID, SCALAR_SURROUND, &c.Surround_Scalar)) {
        Log_Line(u"***** Set Surround Scalar ERROR! *****\n");
        return 0;
    }
    if (Surround_Send_Value(m_CurrentPosition)) {
        Log_Line(u"***** Surround_Send_Value ERROR! *****\n");
        return 0;
    }
    const int on = m_CurrentOnOff != 0 ? 1 : 0;
    if (m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_SURROUND, on)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! *****\n");
        return 0;
    }
    switch (c.Surround_PlusType) {
        case PLUS_ECHO:
            // The echo's value is sent before its switch, so that it does not come on with another
            // value.
            Send_Echo_Command();
            if (m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_ECHO, on))
                Log_Line(u"***** Audio_Set_OnOff for ECHO ERROR! *****\n");
            break;
        case PLUS_HW3D: Surround_Send_HW3D_OnOff(on != 0); break;
        case PLUS_SW3D:
            if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_SW3D, on)) {
                Log_Line(u"***** Audio_Set_OnOff for Sw3D ERROR! (ret = %d) *****\n", r);
                return 4;
            }
            break;
        default: break;
    }
    Set_MotionButton_Image(m_CurrentMotion);
    // The positions are kept because the motions were derived from the icons above. A motion of 0
    // makes this call a stop.
    Surround_Set_Motion(true, m_CurrentMotion);
    return 0;
}

int CSurroundMgr::Device_Remove() {
    // The removal stops the motion; a drop after it must not start it again.
    End_Drags();
    m_IsMotionPausedByDrag = false;
    if (m_SurroundConfig.Surround_VisibleType == 0) return 0;
    // Ids of zero mean that no device is present; Surround_Commit_Speaker looks at them before it
    // restarts a motion.
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}

void CSurroundMgr::On_FormClose(TObject*, TCloseAction&) {
    // Only the device is switched off. m_CurrentOnOff and the saved value stay, so the next start
    // can bring the last state back. If this command is refused, the companion effect is not
    // tried.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_SURROUND, 0)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return;
    }
    switch (m_SurroundConfig.Surround_PlusType) {
        case PLUS_ECHO:
            Send_Echo_Command();
            if (m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_ECHO, 0))
                Log_Line(u"***** Audio_Set_OnOff for ECHO ERROR! *****\n");
            break;
        case PLUS_HW3D: Surround_Send_HW3D_OnOff(false); break;
        case PLUS_SW3D:
            if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, FEATURE_SW3D, 0))
                Log_Line(u"***** Audio_Set_OnOff for Sw3D ERROR! (ret = %d) *****\n", r);
            break;
        default: break;
    }
}

// ---- Mouse ----

int CSurroundMgr::Icon_Index(TObject* sender) const {
    for (const char16_t* name : kSpeakerIcon)
        if (Is_Sender(sender, name)) {
            const auto* icon = dynamic_cast<TComponent*>(sender);
            // The name shows that the sender is a speaker icon, and the Tag given in
            // Surround_Init_Motion tells which one. The Tag is range-checked because callers index
            // arrays with it.
            const int index = int(icon->Tag);
            return Is_Speaker_Index(index) ? index : -1;
        }
    return -1;
}

int CSurroundMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y, int) {
    // The on/off button acts on the press; reset and the motion buttons only change their face
    // here and act on release. The result is 1 for a control of this panel's own handling and 0
    // for another sender.
    if (Is_Sender(Sender, kOnOffButton) || Is_Sender(Sender, kOnOffLabel)) {
        Do_OnOff_Button(m_CurrentOnOff == 0);
        return 1;
    }
    if (Is_Sender(Sender, kResetButton) || Is_Sender(Sender, kResetLabel)) {
        // The pressed face is shown under the same condition under which Surround_Reset will act:
        // surround off and no motion.
        if (m_CurrentOnOff != 1 && m_CurrentMotion == 0) Set_ResetFace(1);
        return 1;
    }
    if (Is_Sender(Sender, kCWButton) || Is_Sender(Sender, kCWLabel)) {
        Set_MotionButton_DownImage(m_CurrentMotion, -1);
        return 1;
    }
    if (Is_Sender(Sender, kCCWButton) || Is_Sender(Sender, kCCWLabel)) {
        Set_MotionButton_DownImage(m_CurrentMotion, 1);
        return 1;
    }
    if (Icon_Index(Sender) < 0) return 0;
    // A running timer would move the icon away under the mouse. m_CurrentMotion keeps its
    // direction, so the drop knows what to resume.
    if (m_CurrentMotion != 0) {
        m_IsMotionPausedByDrag = true;
        m_CircularMotionMgr.Stop();
    }
    m_PressX = X;
    m_PressY = Y;
    // Kept for the case that the device refuses the drop: Surround_Commit_Speaker puts the icon
    // back here.
    m_PressPosition = m_CurrentPosition[Icon_Index(Sender)];
    m_IsSpeakerPressed = true;
    if (auto* icon = dynamic_cast<TControl*>(Sender)) icon->BringToFront();
    return 1;
}

int CSurroundMgr::On_MouseMove(TObject* Sender, TShiftState, int X, int Y, int) {
    if (!m_IsSpeakerPressed) return 1;
    auto* icon = dynamic_cast<TControl*>(Sender);
    const int index = Icon_Index(Sender);
    if (!icon || index < 0) return 1;
    // X and Y are relative to the icon, which moves along, so the offset from the pressed point is
    // added to its place. Pressed at X 10 and now at 14, an icon at Left 100 goes to 104.
    const int newLeft = icon->Left + X - m_PressX;
    const int newTop = icon->Top + Y - m_PressY;
    // A move out of the region is ignored as a whole, so the icon waits at its last place inside
    // until the mouse comes back.
    if (!m_RegionMgr.Is_InRegion(index, newLeft, newTop)) return 1;
    icon->Left = newLeft;
    icon->Top = newTop;
    // The new place is only remembered while dragging; the device gets it once, on release.
    m_CurrentPosition[index] = {newLeft, newTop};
    return 1;
}

int CSurroundMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    if (Is_Sender(Sender, kResetButton) || Is_Sender(Sender, kResetLabel)) {
        Surround_Reset();
        return 1;
    }
    if (Is_Sender(Sender, kCWButton) || Is_Sender(Sender, kCWLabel)) {
        Do_CW_Button();
        return 1;
    }
    if (Is_Sender(Sender, kCCWButton) || Is_Sender(Sender, kCCWLabel)) {
        Do_CCW_Button();
        return 1;
    }
    // The flag is also clear when the device was removed during the drag, and the drop then
    // commits nothing.
    if (!m_IsSpeakerPressed) return 1;
    m_IsSpeakerPressed = false;
    if (Icon_Index(Sender) < 0) return 1;
    Surround_Commit_Speaker(dynamic_cast<TControl*>(Sender));
    // Cleared only after the commit, which reads this flag to decide whether to restart the
    // motion.
    if (m_CurrentMotion != 0) m_IsMotionPausedByDrag = false;
    return 1;
}

void CSurroundMgr::Surround_Commit_Speaker(TControl* icon) {
    const int index = Icon_Index(icon);
    if (index < 0) return;
    // True only if the press itself stopped a motion; a drop made without one must not start
    // anything.
    const bool restart = m_IsMotionPausedByDrag && m_CurrentMotion != 0;
    if (int r = Surround_Send_Value(m_CurrentPosition)) {
        Log_Line(u"***** Surround_Send_Value ERROR! (ret = %d) *****\n", r);
        // The stored place and the icon go back together, so the next send and the next drag both
        // start from what is on the screen.
        m_CurrentPosition[index] = m_PressPosition;
        icon->Left = m_PressPosition.x;
        icon->Top = m_PressPosition.y;
        // The motion the press paused runs on, as its buttons show; its
        // ticks send the positions again. Without a device they would only
        // fail, 50 times a second, until the next one comes: the bring-up
        // starts it then.
        if (restart && (m_VID != 0 || m_PID != 0)) Surround_Set_Motion(false, m_CurrentMotion);
        return;
    }
    Surround_Save_CurrentPosition_ToFile(index, m_CurrentPosition, nullptr, false, true, SAVE_MOMENT_CHANGE);
    // With false the motion is derived again from the icons, so the dragged speaker goes on from
    // its new angle and radius.
    if (restart) Surround_Set_Motion(false, m_CurrentMotion);
}

void CSurroundMgr::Surround_Reset() {
    // A press shows its face under the same condition, so a click that is ignored here has not
    // changed the button either.
    if (m_CurrentOnOff == 1 || m_CurrentMotion != 0) return;
    if (m_SurroundConfig.Surround_Reset_WarningType == 1) {
        const bool yes = Ask_Warning(kResetQuestion);
        // Put back before the answer is looked at, so that a refusal does not leave the button
        // pressed. Without a question, Show_Setting does it during the bring-up.
        Set_ResetFace(0);
        if (!yes) return;
    }
    // The defaults are shown and stored only once the device took them.
    if (int r = Surround_Send_Value(m_SurroundConfig.Surround_Default)) {
        Log_Line(u"***** Surround reset refused, the positions stay (ret = %d) *****\n", r);
        Set_ResetFace(0);
        return;
    }
    // Back to the start vectors first; the bring-up inside Surround_Load_Default then derives the
    // motions from the icons at their default places.
    m_CircularMotionMgr.Reset_Motion(-1);
    Surround_Load_Default();
    Surround_Save_CurrentPosition_ToFile(-1, m_CurrentPosition, nullptr, false, true, SAVE_MOMENT_CHANGE);
}

void CSurroundMgr::Hold_StoredPositions() {
    // Init_UI and Show_Setting both call this, but only the first call after the settings are read
    // does the check. Later places come from drags or orbits and are left alone.
    if (!m_IsPositionStored) return;
    m_IsPositionStored = false;
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        const SurroundDataT p = m_CurrentPosition[i];
        // A region without an outer radius is not known yet.
        if (m_RegionMgr.m_Region[i].radiusMax <= 0 || m_RegionMgr.Is_InRegion(i, p.x, p.y)) continue;
        // Outside, no drag would be taken and the distance sent would pass the outer radius.
        Log_Line(u"***** Surround_Current_%s (%d, %d) outside its region, the default is used *****\n",
                 kSpeakerSuffix[i], p.x, p.y);
        m_CurrentPosition[i] = m_SurroundConfig.Surround_Default[i];
    }
}

bool CSurroundMgr::Surround_Load_Default() {
    m_CurrentSelectSpeaker = m_SurroundConfig.Surround_DefaultSelectSpeaker;
    for (int i = 0; i < SPEAKER_COUNT; ++i) m_CurrentPosition[i] = m_SurroundConfig.Surround_Default[i];
    // Runs the bring-up again to show and send the defaults. It passes isNew as false and no ids,
    // as no device has arrived.
    return Init_Device(false, 0, 0, 0, nullptr) == 0;
}

// ---- Motion ----

int CSurroundMgr::Surround_Init_Motion() {
    const _SURROUND_CONFIG& c = m_SurroundConfig;
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        // Has to precede the mouse handling and the passes below: it fills m_SpeakerImage, and its
        // Tag is what Icon_Index reads.
        m_SpeakerImage[i] = Control_Image(kSpeakerIcon[i]);
        if (m_SpeakerImage[i]) m_SpeakerImage[i]->Tag = i;
    }
    m_RegionMgr.Set_Center(c.Surround_Motion_Center_X, c.Surround_Motion_Center_Y);
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        TImage* icon = m_SpeakerImage[i];
        // Half the width serves as the icon's half size; an icon that is not on the form counts as
        // a point.
        m_RegionMgr.Set_HalfSize(i, icon ? icon->Width / 2 : 0);
        const SurroundAngleT& a = c.Surround_Angle[i];
        m_RegionMgr.Set_Region(i, a.angleMin, a.angleMax, a.radiusMin, a.radiusMax);
        // Brought forward in index order, so where icons overlap the higher index lies on top
        // until a press raises another.
        if (icon) icon->BringToFront();
    }
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        TImage* icon = m_SpeakerImage[i];
        const int halfW = icon ? icon->Width / 2 : 0, halfH = icon ? icon->Height / 2 : 0;
        // A motion is added even where there is no icon, with an empty name, because skipping one
        // would shift the later motions off their speaker index. The start point is the icon's
        // centre, the corner plus half the size.
        m_CircularMotionMgr.Add_Motion(icon ? icon->Name() : std::u16string(), c.Surround_Motion_Center_X,
                                       c.Surround_Motion_Center_Y, m_CurrentPosition[i].x + halfW,
                                       m_CurrentPosition[i].y + halfH, 1);
    }
    m_CircularMotionMgr.Set_Mode(c.Surround_Mode);
    m_CircularMotionMgr.Set_Callback(&CSurroundMgr::On_CircularMotion);
    m_CircularMotionMgr.Set_Interval(c.Surround_Speed);
    return 0;
}

void CSurroundMgr::Derive_Motions() {
    // Works from the icons as they stand on the screen, so a place reached by dragging becomes the
    // new start of the orbit.
    for (int i = 0; i < SPEAKER_COUNT; ++i)
        if (TImage* icon = m_SpeakerImage[i])
            m_CircularMotionMgr.Set_Position(icon->Left + icon->Width / 2, icon->Top + icon->Height / 2, i);
}

void CSurroundMgr::Show_Setting() {
    // Stored places outside their region have to be replaced before the icons are moved to them.
    Hold_StoredPositions();
    Place_SpeakerIcons(m_CurrentPosition);
    // Only sequence mode marks a selected speaker. The -1 first gives all icons the normal face,
    // which clears an earlier selection.
    if (m_SurroundConfig.Surround_Mode == CIRCULAR_MOTION_MGR::MOTION_MODE_SEQUENCE)
        Set_SpeakerImage(-1, m_CurrentSelectSpeaker, *m_SkinFolderPath, *m_SkinName, SKIN_MGR::SKIN_APPLY_PICTURE);
    Set_StatePicture(Control_Image(kOnOffButton), Shown_State(m_CurrentOnOff) != 0, kSection);
    m_TextComponent.Show(Looks(), Panel_Control<TLabel>(kOnOffLabel), Shown_State(m_CurrentOnOff) != 0);
    Set_ResetFace(0);
}

void CSurroundMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    if (m_SurroundConfig.Surround_VisibleType == 0) return;
    // The motion sends to the driver at every step: it stops with it, and
    // starts again at the bring-up.
    m_CircularMotionMgr.Stop();
    Show_Setting();
    // Shows both buttons idle while m_CurrentMotion keeps its value, so the next bring-up can
    // start the same motion again.
    Set_MotionButton_Image(0);
}

int CSurroundMgr::Surround_Set_Motion(bool keepPositions, int motion) {
    if (motion == 0) {
        m_CircularMotionMgr.Stop();
        return 0;
    }
    // The orbits must be derived before the timer starts. When a direction is merely reversed this
    // is left out, and the motions go on from the angles and radii they hold.
    if (!keepPositions) Derive_Motions();
    if (motion != -1 && motion != 1) return 1;
    // Index -1 sets the step of all motions. In an orbit that is one degree a tick, so at the
    // default 20 ms a full turn takes 360 ticks, about 7.2 seconds.
    m_CircularMotionMgr.Set_Direction(motion, -1);
    if (int r = m_CircularMotionMgr.Start()) Log_Line(u"***** CircularMotionMgr.Start ERROR! (ret = %d) *****\n", r);
    return 0;
}

int CSurroundMgr::On_CircularMotion(int mode, int value, const _MOTION_POINT* positions, const _MOTION_POINT*) {
    CSurroundMgr* self = s_Instance;
    // Null once the manager is destroyed; the tick is then dropped.
    if (!self) return 0;
    // The meaning of value depends on the mode: a speaker index in a sequence, the number of
    // points in an orbit.
    if (mode == CIRCULAR_MOTION_MGR::MOTION_MODE_SEQUENCE) self->Sequence_Step(value);
    else if (positions) self->Orbit_Tick(value, positions);
    return 0;
}

void CSurroundMgr::Orbit_Tick(int count, const _MOTION_POINT* positions) {
    // Limited by both the engine's count and the size of the arrays here.
    for (int i = 0; i < count && i < SPEAKER_COUNT; ++i) {
        TImage* icon = m_SpeakerImage[i];
        if (!icon) continue;
        // The engine reports centres, while the icons and m_CurrentPosition use corners. A centre
        // at x 200 with a width of 41 gives Left 200 - 20 = 180.
        const int left = positions[i].x - icon->Width / 2;
        const int top = positions[i].y - icon->Height / 2;
        icon->Left = left;
        icon->Top = top;
        m_CurrentPosition[i] = {left, top};
    }
    // The icons repaint before the command goes out.
    Application->ProcessMessages();
    // ProcessMessages handles any waiting message and not just repaints, so a mouse handler may
    // have run by now; what is sent is m_CurrentPosition as it then stands. A failure is logged
    // and the next tick sends again.
    if (int r = Surround_Send_Value(m_CurrentPosition))
        Log_Line(u"***** Surround_Send_Value ERROR! (ret = %d) *****\n", r);
}

void CSurroundMgr::Sequence_Step(int value) {
    if (!Is_Speaker_Index(value)) return;
    // The old icon goes back to normal before the new one is marked. If both are the same icon, it
    // therefore ends up selected.
    Set_IconFace(m_CurrentSelectSpeaker, FACE_NORMAL, *m_SkinFolderPath, *m_SkinName, SKIN_MGR::SKIN_APPLY_PICTURE);
    Set_IconFace(value, FACE_SELECTED, *m_SkinFolderPath, *m_SkinName, SKIN_MGR::SKIN_APPLY_PICTURE);
    m_CurrentSelectSpeaker = value;
    SurroundDataT all[SPEAKER_COUNT];
    // In a sequence all eight speakers are sent with the place of the selected one. The copy
    // leaves m_CurrentPosition and the icons where they are.
    for (SurroundDataT& p : all) p = m_CurrentPosition[value];
    if (int r = Surround_Send_Value(all)) Log_Line(u"***** Surround_Send_Value ERROR! (ret = %d) *****\n", r);
}

// The engine keeps its points y up, where a growing angle turns counter-clockwise; clockwise is
// therefore the step -1.
void CSurroundMgr::Do_CW_Button() { Do_Motion_Button(-1); }

void CSurroundMgr::Do_CCW_Button() { Do_Motion_Button(1); }

void CSurroundMgr::Do_Motion_Button(int direction) {
    // Its own direction stops; from stopped it starts from the icons; the
    // other direction reverses in place.
    bool keepPositions = false;
    // With -1 running, the clockwise button leads to 0, and the counter-clockwise one leads to 1
    // with the positions kept.
    if (m_CurrentMotion == direction) {
        m_CurrentMotion = 0;
    } else if (m_CurrentMotion == 0) {
        m_CurrentMotion = direction;
    } else if (m_CurrentMotion == -direction) {
        m_CurrentMotion = direction;
        keepPositions = true;
    } else {
        // Reached only when the current motion is none of -1, 0 and 1; the click then changes
        // nothing.
        return;
    }
    Set_MotionButton_Image(m_CurrentMotion);
    if (m_CurrentMotion != 0) m_CircularMotionMgr.Set_Direction(direction, -1);
    Surround_Set_Motion(keepPositions, m_CurrentMotion);
    Surround_Save_Motion_ToFile(m_CurrentMotion, true, SAVE_MOMENT_CHANGE);
}

// ---- Faces ----

void CSurroundMgr::Set_IconFace(int index, int picture, const std::u16string& skinFolder,
                                const std::u16string&, int mask) {
    // Indices past the eight icons are ignored; the skin is always the current one.
    if (!Is_Speaker_Index(index) || !m_SpeakerImage[index]) return;
    m_SkinMgr->Set_ImageSkin(m_SpeakerImage[index], picture, skinFolder, *m_SkinName, kSection, mask);
}

void CSurroundMgr::Set_SpeakerImage(int normalIndex, int selectedIndex, const std::u16string& skinFolder,
                                    const std::u16string& skinName, int mask) {
    // The normal faces are set before the selected ones, so -1 with 3 ends with S selected and the
    // other seven normal. An index of 0 or more addresses one icon, and values below -1 address
    // none.
    if (normalIndex == -1)
        for (int i = 0; i < SPEAKER_COUNT; ++i) Set_IconFace(i, FACE_NORMAL, skinFolder, skinName, mask);
    if (selectedIndex == -1)
        for (int i = 0; i < SPEAKER_COUNT; ++i) Set_IconFace(i, FACE_SELECTED, skinFolder, skinName, mask);
    if (normalIndex >= 0) Set_IconFace(normalIndex, FACE_NORMAL, skinFolder, skinName, mask);
    if (selectedIndex >= 0) Set_IconFace(selectedIndex, FACE_SELECTED, skinFolder, skinName, mask);
}

void CSurroundMgr::Set_ButtonFace(const char16_t* name, int state) {
    if (TImage* button = Control_Image(name))
        m_SkinMgr->Set_Image4SSkin(button, state, *m_SkinFolderPath, *m_SkinName, kSection,
                                   SKIN_MGR::SKIN_APPLY_PICTURE);
}

void CSurroundMgr::Set_ResetFace(int picture) {
    // Picture 0 is the button at rest and 1 the pressed one.
    if (TImage* reset = Control_Image(kResetButton))
        m_SkinMgr->Set_ImageSkin(reset, picture, *m_SkinFolderPath, *m_SkinName, kSection,
                                 SKIN_MGR::SKIN_APPLY_PICTURE);
}

int CSurroundMgr::Set_MotionButton_Image(int motion) {
    // Any other motion leaves both faces as they are and returns 1.
    if (motion != 0 && motion != -1 && motion != 1) return 1;
    // Both buttons are set every time, so starting one direction also takes the running face off
    // the other, and 0 clears both.
    Set_ButtonFace(kCWButton, motion == -1 ? MOTION_RUNNING : MOTION_IDLE);
    Set_ButtonFace(kCCWButton, motion == 1 ? MOTION_RUNNING : MOTION_IDLE);
    return 0;
}

int CSurroundMgr::Set_MotionButton_DownImage(int motion, int direction) {
    if (motion != 0 && motion != -1 && motion != 1) return 1;
    if (direction != -1 && direction != 1) return 0;
    // The direction picks the button and the motion picks its face: pressing counter-clockwise (1)
    // shows 7 while motion 1 runs, and 6 when stopped or running the other way. On release
    // Do_Motion_Button sets face 4 or 5 again.
    Set_ButtonFace(direction == -1 ? kCWButton : kCCWButton,
                   motion == direction ? MOTION_PRESSED_RUNNING : MOTION_PRESSED_IDLE);
    return 0;
}

}  // namespace SURROUND_MGR
