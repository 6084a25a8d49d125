/*
 * Runs a room-effect feature on an audio device: five rooms, one of them None, plus an on/off
 * switch. The INI file gives a configuration and the last state, which are loaded first; the skin
 * step then prepares the button faces and room pictures, and a device arrival sends the stored
 * room and switch. Mouse clicks take the same two send methods, which save a state once the device
 * has accepted it. m_Value and m_OnOff hold the current choice for sending, saving and drawing
 * alike. The type-1 window shows off as the None room, while the type-2 window has a separate
 * switch.
 */
#include "app/features/sound_field/sound_field_mgr.h"

#include <new>

#include "shared/device/usb_q4xx_mgr.h"
#include "shared/languages/language_mgr.h"
#include "platform/win/files.h"

namespace SOUNDFIELD_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_1;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::LAYOUT_BOTH;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

namespace {

constexpr char16_t kSection[] = u"SoundField";
// Loading and saving both use this section name, so a saved state is found again at the next
// start.
constexpr char16_t kSettingSection[] = u"SoundField_Setting";
constexpr char16_t kOnOffButton[] = u"Image2S_SoundField_OnOff_Button";
constexpr char16_t kOnOffLabel[] = u"Label_SoundField_OnOff_Button";
constexpr char16_t kPicture[] = u"ImageXS_SoundField_Picture";

// Index = room value.
constexpr const char16_t* kRoomButtons[ROOM_COUNT] = {
    u"Image2S_SoundField_None", u"Image2S_SoundField_Theater", u"Image2S_SoundField_Bathroom",
    u"Image2S_SoundField_Livingroom", u"Image2S_SoundField_Corridor"};
// Must keep the order of kRoomButtons: the mouse handlers take the button and the label at one
// index as the same room.
constexpr const char16_t* kRoomLabels[ROOM_COUNT] = {
    u"Label_SoundField_None", u"Label_SoundField_Theater", u"Label_SoundField_Bathroom",
    u"Label_SoundField_Livingroom", u"Label_SoundField_Corridor"};
// Also indexed by room value; the number in each name is ten times the room, so room 3 has
// ImageLinker_P30.
constexpr const char16_t* kLinkNames[ROOM_COUNT] = {u"ImageLinker_P0", u"ImageLinker_P10", u"ImageLinker_P20",
                                                    u"ImageLinker_P30", u"ImageLinker_P40"};
// The picture file of an IMAGELINKER entry.
constexpr int kLinkPictureIndex = 11;

// The visibility and transparency order: pictures, then labels. The type-1
// window has the None button and the room picture, the type-2 one the switch.
constexpr _PANEL_CONTROL kPanel[] = {
    {kRoomButtons[ROOM_NONE], _BINDING::IMAGE_STATE, LAYOUT_1},
    {kOnOffButton, _BINDING::IMAGE_STATE, LAYOUT_2},
    {kRoomButtons[ROOM_THEATER], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kRoomButtons[ROOM_BATHROOM], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kRoomButtons[ROOM_LIVINGROOM], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kRoomButtons[ROOM_CORRIDOR], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kPicture, _BINDING::IMAGE, LAYOUT_1},
    {kRoomLabels[ROOM_NONE], _BINDING::LANGUAGE_LABEL, LAYOUT_1},
    {kOnOffLabel, _BINDING::LANGUAGE_LABEL, LAYOUT_2},
    {kRoomLabels[ROOM_THEATER], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
    {kRoomLabels[ROOM_BATHROOM], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
    {kRoomLabels[ROOM_LIVINGROOM], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
    {kRoomLabels[ROOM_CORRIDOR], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
};

// Label colours: a room that is not selected, the selected one.
constexpr int kColorNormal = 0;
constexpr int kColorSelected = 3;

// The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and fails just as
// ROOM_COUNT does. The special values -1 and kNoRoom are therefore not rooms.
bool Is_Room(int value) { return unsigned(value) < unsigned(ROOM_COUNT); }

// A face argument that changes no button, and is not sent.
constexpr int kNoRoom = -2;

}  // namespace

// Builds the parameter block as a zero word followed by the room as a signed word, so room 3 gives
// the words 0 and 3.
PAYLOAD::_PAYLOAD Make_RoomPayload(int room) {
    PAYLOAD::_PAYLOAD payload;
    PAYLOAD::Put_U32(payload, 0);
    PAYLOAD::Put_S32(payload, room);
    return payload;
}

// The panel gets the address of VisibleType, not its value, because the configuration is read only
// after construction.
CSoundFieldMgr::CSoundFieldMgr() {
    Set_Panel(kPanel, kSection, &m_Config.VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_FILTER);
}

// ---- Configuration and settings ----

int CSoundFieldMgr::Get_Config_Setting_FromINI() {
    // The configuration has to come first: the check of the stored room falls back on
    // m_Config.DefaultValue.
    if (__Get_Config_FromINI(m_AppIniMgr, &m_Config, u"SoundField_Config")) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, kSettingSection)) return 1;
    return 0;
}

int CSoundFieldMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _SOUNDFIELD_CONFIG* c,
                                         const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"SoundField_VisibleType", &c->VisibleType, 0},
                                  {u"SoundField_LoadType", &c->LoadType, 1},
                                  {u"SoundField_SaveType", &c->SaveType, 0},
                                  {u"SoundField_DefaultOnOff", &c->DefaultOnOff, 0},
                                  {u"SoundField_DefaultValue", &c->DefaultValue, 1},
                                  {u"SoundField_UseValueMap", &c->UseValueMap, 0},
                                  {u"SoundField_NonValueMapType", &c->NonValueMapType, 1},
                              });
    // The default is checked before anything uses it, since it serves both as the fallback for a
    // bad stored room and as the value that Init_LoadType can apply.
    c->DefaultValue = FEATURE_MGR::Held_InList(c->DefaultValue, ROOM_COUNT, ROOM_THEATER, u"SoundField_DefaultValue");
    // With the value map switched off its entries are not read at all, and that counts as success.
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"SoundField_ValueMap", *c,
                                       [this](const std::u16string& text, _SOUNDFIELD_VALUE_MAP** entry) {
                                           return SoundField_Parse_ValueMap(entry, text);
                                       });
}

int CSoundFieldMgr::SoundField_Parse_ValueMap(_SOUNDFIELD_VALUE_MAP** entry, const std::u16string& text) {
    using FEATURE_MGR::Int_Field;
    // An entry consists of two integers, Value1 and then Value2. The first message is for text
    // that does not parse, the second for a failed allocation.
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_SOUNDFIELD_VALUE_MAP::Value1), Int_Field(&_SOUNDFIELD_VALUE_MAP::Value2)},
                                    {u"***** SoundField_Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for SOUNDFIELD_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CSoundFieldMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"SoundField_LastOnOff", &m_OnOff, 0},
                                  {u"SoundField_LastValue", &m_Value, 1},
                              });
    // A room outside the list would be sent as no room at all, with the switch on.
    m_Value = FEATURE_MGR::Held_InList(m_Value, ROOM_COUNT, m_Config.DefaultValue, u"SoundField_LastValue");
    return 0;
}

// ---- Controls, links and looks ----

int CSoundFieldMgr::Set_ComponentName() {
    // Only the type-1 window shows room pictures, so only it needs the link names. They must be
    // set before Select_Skin_UI, where CreatePngImage looks up the picture files by them.
    if (m_UIType == 2) return 0;
    for (int room = 0; room < ROOM_COUNT; ++room) m_ImageLinker[room].Set_ComponentName(kLinkNames[room]);
    return 0;
}

// Returns null for a value outside the list, so -1 and kNoRoom can be passed in without indexing
// the name array.
TImage* CSoundFieldMgr::Room_Button(int room) const {
    return Is_Room(room) ? Panel_Control<TImage>(kRoomButtons[room]) : nullptr;
}

TLabel* CSoundFieldMgr::Room_Label(int room) const {
    return Is_Room(room) ? Panel_Control<TLabel>(kRoomLabels[room]) : nullptr;
}

// Gives every button its unselected face; the selected room is drawn later, by Init_Device or
// Show_ChannelOff. On the type-1 window the links must be read before the pictures are loaded
// through them.
int CSoundFieldMgr::Select_Skin_UI() {
    if (m_Config.VisibleType == 0) return 0;
    SKIN_MGR::CSkinMgr& skin = *m_SkinMgr;
    auto stateSkin = [&](TImage* image) {
        if (image) skin.Set_ImageStateSkin(image, false, *m_SkinFolderPath, *m_SkinName, kSection, SKIN_MGR::SKIN_APPLY_ALL);
    };
    if (m_UIType == 1) {
        stateSkin(Room_Button(ROOM_NONE));
        TImage* picture = Panel_Control<TImage>(kPicture);
        if (picture) skin.Set_ImageFileSkin(picture, SKIN_MGR::SKIN_APPLY_ALL, *m_SkinFolderPath, *m_SkinName, kSection);
        for (SKIN_MGR::CImageLinkerComponent& link : m_ImageLinker)
            skin.Get_ImageLinker(link, *m_SkinFolderPath, *m_SkinName, kSection);
        // This lets the window handle pending messages; the coordinator holds
        // device events back until the start-up is over.
        if (picture) SKIN_MGR::Load_ImageFile(picture, m_ImageLinker[ROOM_NONE]);
        // A failure here ends the skin step early, before the four effect buttons below have
        // received their faces.
        if (CreatePngImage(*m_SkinFolderPath, *m_SkinName) != 0) {
            ShowMessage(u"***** CreatePngImage ERROR! *****\n");
            return 1;
        }
    } else {
        stateSkin(Panel_Control<TImage>(kOnOffButton));
    }
    // Starts after None, whose button exists only on the type-1 window and was handled in that
    // branch.
    for (int room = ROOM_THEATER; room < ROOM_COUNT; ++room) stateSkin(Room_Button(room));
    return 0;
}

// Creates one image per room, at the index of its room value, so that a later room change only has
// to copy a loaded picture. Only a failed allocation is an error.
int CSoundFieldMgr::CreatePngImage(std::u16string skinFolder, std::u16string skinName) {
    TImage* owner = Panel_Control<TImage>(kPicture);
    for (int room = 0; room < ROOM_COUNT; ++room) {
        const std::u16string name = m_ImageLinker[room].m_ComponentName;
        const std::u16string path = m_SkinMgr->Get_ImageFileName(skinFolder, skinName, name, kSection, kLinkPictureIndex);
        m_RoomImage[room] = new (std::nothrow) TImage(owner);
        if (!m_RoomImage[room]) return 1;
        // A room without a picture file keeps an empty image and the loop goes on; choosing that
        // room later assigns the empty picture.
        if (!path.empty() && FileExists(path)) {
            OutputDebugStringW(path.c_str());
            OutputDebugStringW(u"\n");
            m_RoomImage[room]->Picture->LoadFromFile(path);
        }
    }
    return 0;
}

// Does nothing when Room_Button yields no control, so callers need not check the room or the
// layout first.
void CSoundFieldMgr::Set_RoomFace(int room, bool selected) {
    if (TImage* button = Room_Button(room))
        m_SkinMgr->Set_ImageStateSkin(button, selected, *m_SkinFolderPath, *m_SkinName, kSection, SKIN_MGR::SKIN_APPLY_ALL);
}

void CSoundFieldMgr::Set_RoomColor(int room, int colorIndex) {
    if (TLabel* label = Room_Label(room))
        m_LanguageMgr->Set_ControlText(label, colorIndex, *m_LanguageName, kSection, SKIN_MGR::SKIN_APPLY_ALL);
}

// Moves the selection from one room to another. A previousRoom of -1 first clears all rooms, a
// newRoom of -1 selects every face, and other values outside the list change nothing. For example,
// (2, 4) resets room 2, then marks room 4 and leaves m_ColouredRoom at 4; (-1, kNoRoom) leaves no
// room selected.
int CSoundFieldMgr::Set_RoomButton_Image(int previousRoom, int newRoom) {
    if (previousRoom == -1) {
        // The labels too: a label left in the selected colour would show two rooms selected.
        for (int room = 0; room < ROOM_COUNT; ++room) Set_RoomFace(room, false);
        for (int room = 0; room < ROOM_COUNT; ++room) Set_RoomColor(room, kColorNormal);
        m_ColouredRoom = -1;
    }
    if (newRoom == -1)
        for (int room = 0; room < ROOM_COUNT; ++room) Set_RoomFace(room, true);
    // The old room is cleared before the new one is set, so a call with the same room twice, such
    // as (3, 3), still ends with it selected.
    if (Is_Room(previousRoom)) {
        Set_RoomFace(previousRoom, false);
        Set_RoomColor(previousRoom, kColorNormal);
        if (m_ColouredRoom == previousRoom) m_ColouredRoom = -1;
    }
    if (Is_Room(newRoom)) {
        Set_RoomFace(newRoom, true);
        Set_RoomColor(newRoom, kColorSelected);
        m_ColouredRoom = newRoom;
    }
    return 0;
}

// The base class runs first and the selected colour is put on afterwards, because setting the
// label texts anew would otherwise lose it. m_ColouredRoom remembers which label that is, and -1
// means none.
int CSoundFieldMgr::Select_Language_UI() {
    CFeatureMgr::Select_Language_UI();
    if (m_Config.VisibleType != 0 && Is_Room(m_ColouredRoom)) Set_RoomColor(m_ColouredRoom, kColorSelected);
    return 0;
}

// Copies the prepared room image into the visible picture, so the images in m_RoomImage stay
// available for the next change. The type-2 window has no such picture and returns at once.
int CSoundFieldMgr::SoundField_Set_Picture(int room) {
    if (m_UIType != 1 || !Is_Room(room)) return 0;
    TImage* picture = Panel_Control<TImage>(kPicture);
    // Before the skin step the room pictures do not exist yet: the picture stays.
    if (picture && m_RoomImage[room]) picture->Picture->Assign(m_RoomImage[room]->Picture);
    return 0;
}

// ---- Device ----

int CSoundFieldMgr::SoundField_Set(int newValue) {
    if (!Is_Room(newValue)) {
        Log_Line(u"***** SoundField_Set (NewValue) ERROR! *****\n");
        return 1;
    }
    const PAYLOAD::_PAYLOAD payload = Make_RoomPayload(m_Value);
    if (int r = m_UsbQ4xxMgr->Audio_Set_Command(m_VID, m_PID, SOUNDFIELD_FEATURE_CODE, payload.data(),
                                                DWORD(payload.size()))) {
        Log_Line(u"***** Audio_Set_Command ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    return 0;
}

// Draws the new choice, stores it, sends it and saves it, in that order. If room 1 is current and
// the device refuses room 3, m_Value goes back to 1, the selection moves back from 3 to 1, and the
// error code 2 is returned with nothing saved.
int CSoundFieldMgr::SoundField_Set_ToDriver(int previousValue, int newValue) {
    Set_RoomButton_Image(previousValue, newValue);
    // A negative value is for drawing only: m_Value, the device and the file stay as they are.
    if (newValue < 0) return 0;
    const int kept = m_Value;
    m_Value = newValue;
    if (int r = SoundField_Set(newValue)) {
        Log_Line(u"***** SoundField_Set_ToDriver ERROR! (ret = %d) *****\n", r);
        // A choice the device refused is not kept either: it would show as
        // chosen and go to the device unasked at the next arrival.
        if (Is_Room(previousValue)) {
            // At a device arrival previousValue is -1, so this step is skipped and the stored room
            // stays chosen in spite of the refusal.
            m_Value = kept;
            Set_RoomButton_Image(newValue, previousValue);
        }
        return r;
    }
    SoundField_Save_LastValue(newValue, true, SAVE_MOMENT_CHANGE);
    return 0;
}

int CSoundFieldMgr::SoundField_Set_OnOff(bool on) {
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, SOUNDFIELD_FEATURE_CODE, on ? 1 : 0)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    // Changed only after the device has accepted, so after an error m_OnOff still holds the
    // earlier state and callers can redraw from it.
    m_OnOff = on ? 1 : 0;
    SoundField_Save_LastOnOff(BYTE(m_OnOff), true, SAVE_MOMENT_CHANGE);
    return 0;
}

int CSoundFieldMgr::SoundField_Save_LastValue(int value, bool saveNow, int saveMoment) {
    return Save_Setting(kSettingSection, u"SoundField_LastValue", &m_SettingCache->SoundFieldLastValue, value,
                        m_Config.SaveType, saveNow, saveMoment);
}

int CSoundFieldMgr::SoundField_Save_LastOnOff(BYTE on, bool saveNow, int saveMoment) {
    return Save_Setting(kSettingSection, u"SoundField_LastOnOff", &m_SettingCache->SoundFieldLastOnOff, on,
                        m_Config.SaveType, saveNow, saveMoment);
}

int CSoundFieldMgr::Init_LoadType() {
    if (m_Config.VisibleType == 0) return 0;
    // The function passed here replaces the state read from the file with the configured defaults.
    // This has to happen before Init_Device, which sends whatever m_OnOff and m_Value then hold.
    return FEATURE_MGR::Apply_LoadType(m_Config.LoadType, u"***** SoundField_LoadType ERROR! *****\n", [this] {
        m_OnOff = m_Config.DefaultOnOff;
        m_Value = m_Config.DefaultValue;
    });
}

int CSoundFieldMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                                const _REPORT_FORMAT* reportFormat) {
    if (m_Config.VisibleType == 0) return 0;
    // The identity is stored first because the commands below address the device by m_VID and
    // m_PID.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    // The type-1 window has no switch: None is off there, and an effect that
    // is off shows None, not the room it would take when on.
    if (m_UIType == 1 && (m_OnOff == 0 || m_Value == ROOM_NONE)) {
        // Both values are brought into line, so a stored room 3 with the switch at 0 becomes None
        // and off. If the device accepts, None also replaces room 3 in the saved setting.
        m_OnOff = 0;
        m_Value = ROOM_NONE;
    }
    // A stored negative room is no room: -1 there would select every button.
    SoundField_Set_ToDriver(-1, m_Value < 0 ? kNoRoom : m_Value);
    if (m_UIType == 1) SoundField_Set_Picture(m_Value);
    else Set_StatePicture(Panel_Control<TImage>(kOnOffButton), m_OnOff != 0, kSection);
    // The switch is sent even when no room was sent or the room was refused; neither result
    // changes the return value.
    SoundField_Set_OnOff(m_OnOff != 0);
    // A device that refused is tried again at its next arrival, not by the retry timer.
    return 0;
}

// Changes only what is shown: m_OnOff, m_Value and the device are left alone. The type-2 window
// keeps its room selected and shows just the switch as off.
void CSoundFieldMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    if (m_Config.VisibleType == 0) return;
    // The type-1 window shows an effect that is off as None.
    const int room = m_UIType == 1 ? ROOM_NONE : m_Value < 0 ? kNoRoom : m_Value;
    Set_RoomButton_Image(-1, room);
    if (m_UIType == 1) SoundField_Set_Picture(room);
    else Set_StatePicture(Panel_Control<TImage>(kOnOffButton), false, kSection);
}

int CSoundFieldMgr::Device_Remove() {
    if (m_Config.VisibleType == 0) return 0;
    return CFeatureMgr::Device_Remove();
}

void CSoundFieldMgr::On_FormClose(TObject*, TCloseAction&) {
    // Off on the device only: the file keeps the state for the next start.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, SOUNDFIELD_FEATURE_CODE, 0))
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
}

// ---- Mouse ----

int CSoundFieldMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    // The label acts as part of its button. A press changes only the face; the command goes out on
    // release. The return value is 1 when the click belonged to this feature.
    if (Is_Sender(Sender, kOnOffButton) || Is_Sender(Sender, kOnOffLabel)) {
        if (m_UIType != 2) return 0;
        // The face the release will switch to.
        Set_StatePicture(Panel_Control<TImage>(kOnOffButton), m_OnOff == 0, kSection);
        return 1;
    }
    for (int room = 0; room < ROOM_COUNT; ++room) {
        if (!Is_Sender(Sender, kRoomButtons[room]) && !Is_Sender(Sender, kRoomLabels[room])) continue;
        if (room == ROOM_NONE && m_UIType != 1) return 0;
        Set_StatePicture(Room_Button(room), m_Value == ROOM_NONE, kSection);
        return 1;
    }
    return 0;
}

int CSoundFieldMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }

int CSoundFieldMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    if (Is_Sender(Sender, kOnOffButton) || Is_Sender(Sender, kOnOffLabel)) {
        Settle_Switch(SoundField_Set_OnOff(m_OnOff == 0), Panel_Control<TImage>(kOnOffButton), m_OnOff != 0, kSection);
        return 1;
    }
    for (int room = 0; room < ROOM_COUNT; ++room) {
        if (!Is_Sender(Sender, kRoomButtons[room]) && !Is_Sender(Sender, kRoomLabels[room])) continue;
        if (m_UIType == 1) {
            // The type-1 window has no switch: None is off, every room on.
            const int keptOnOff = m_OnOff;
            // The switch goes first on this window. If it is refused, the room is not sent, and
            // the pressed button gets back the face that matches m_Value.
            if (SoundField_Set_OnOff(room != ROOM_NONE)) {
                Set_StatePicture(Room_Button(room), room == m_Value, kSection);
                return 1;
            }
            if (SoundField_Set_ToDriver(m_Value, room)) {
                // The switch goes back with the room the device kept.
                if ((keptOnOff != 0) != (m_OnOff != 0)) SoundField_Set_OnOff(keptOnOff != 0);
                return 1;
            }
            // Reached only after both commands succeeded, so a refused choice leaves the old
            // picture in place.
            SoundField_Set_Picture(room);
            return 1;
        }
        // The room is sent whether the switch is on or off, and m_OnOff does not change. Success
        // and refusal are both drawn inside this call, so its result is not needed here.
        SoundField_Set_ToDriver(m_Value, room);
        return 1;
    }
    return 0;
}

}  // namespace SOUNDFIELD_MGR
