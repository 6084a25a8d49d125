/*
 * Builds the first of the two main windows from tables and passes its input on to the feature
 * managers. Rows of designed controls give each control its bounds, text, handler family and
 * events; Create_Controls turns them into a caption list and a notebook of pages, all owned by the
 * form. The constructor then binds the shared design and the managers, and lets Construct_MainForm
 * decide whether the window is active; type 2 leaves it inert, and several handlers test for that.
 * Mouse events go from a family handler through a Route method, which checks the device and the
 * feature, to the manager. The same tables are handed out as the designed layout, so names and row
 * order matter beyond this code.
 */
#include "app/main_window/main_form_v1.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "app/core/data_module_app.h"
#include "app/core/main_forms.h"
#include "app/core/program_mgr.h"
#include "app/dialogs/setting_form.h"
#include "app/features/equaliser/eq_mgr.h"
#include "app/features/gain/agc_mgr.h"
#include "app/features/gain/boost_mgr.h"
#include "app/features/lighting/led_mgr.h"
#include "app/features/microphone/mic_mgr.h"
#include "app/features/noise/enc_mgr.h"
#include "app/features/sound_field/sound_field_mgr.h"
#include "app/features/speaker/play_gain_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "app/features/surround/surround_mgr.h"
#include "app/features/voice/magician_mgr.h"
#include "app/main_window/app_main_mgr.h"
#include "app/main_window/config_load_save.h"
#include "app/main_window/designed_layout.h"
#include "app/main_window/main_form_startup.h"
#include "app/main_window/region_data.h"
#include "platform/win/files.h"
#include "shared/forms/control_makers.h"
#include "shared/forms/deferred_forms.h"
#include "shared/forms/designed_controls.h"
#include "shared/setup_layout/setup_layout.h"

// The constructor does not set this pointer, it registers the window with APP_MAIN_MGR instead;
// the destructor clears it. It can therefore be null, so test it or go through Need_Form.
TMainForm_V1* MainForm_V1 = nullptr;

using namespace DESIGNED_CONTROLS;
using namespace MAIN_FORM;
using SHARED_FORMS::Make_Image;
using SHARED_FORMS::Make_Label;
using SHARED_FORMS::Set_Font;
using PROGRAM_MGR::Log_Line;

namespace {

// Handler families; the row order of kFamilies below.
enum : int { F1_None = NO_FAMILY, F1_MIC, F1_ENC, F1_Surround, F1_Magician, F1_SoundField, F1_EQ, F1_LED };

using T = TMainForm_V1;
// Each row holds the down, move, up and double-click handlers, in that order. Rows are picked by
// kFamilies[row.Family], so F1_MIC must be 0 and a new family needs its enum value and its row at
// the same place. A null entry means that the family has no such handler. F1_None has no row and
// must never be used as an index.
const FamilyHandlers<T> kFamilies[] = {
    {&T::On_MIC_MouseDown, &T::On_MIC_MouseMove, &T::On_MIC_MouseUp, nullptr},
    {&T::On_ENC_MouseDown, &T::On_ENC_MouseMove, &T::On_ENC_MouseUp, nullptr},
    {&T::On_Surround_MouseDown, &T::On_Surround_MouseMove, &T::On_Surround_MouseUp, nullptr},
    {&T::On_Magician_MouseDown, nullptr, &T::On_Magician_MouseUp, nullptr},
    {&T::On_SoundField_MouseDown, nullptr, &T::On_SoundField_MouseUp, nullptr},
    {&T::On_EQ_MouseDown, &T::On_EQ_MouseMove, &T::On_EQ_MouseUp, nullptr},
    {&T::On_LED_MouseDown, &T::On_LED_MouseMove, &T::On_LED_MouseUp, &T::On_LED_DblClick},
};

// The page list on the left: a caption every 44 px, wide enough for every
// language's text, with a split line under each but the last. The captions
// take their texts, fonts and colours from the language and their places
// from here.
constexpr int kCaptionLeft = 48, kCaptionTop = 80, kCaptionStep = 44, kCaptionWidth = 200, kCaptionHeight = 18;
// The top of caption i, counted from 0: the first stands at 80, the seventh at 80 + 44 * 6 = 344.
constexpr int kCaptionY(int i) { return kCaptionTop + kCaptionStep * i; }
// The names are keys: Create_Controls finds the label fields by them, and Route_MouseUp recognises
// a caption by them. Rename a row here and the FindComponent call must follow. Each row needs a
// real family, because the loop that binds captions does not test for F1_None. The order is the
// same as that of kPages.
const DesignedControl kPageCaptions[] = {
    {u"Label_EQ_Caption", KLabel, kCaptionLeft, kCaptionY(0), kCaptionWidth, kCaptionHeight, u"EQ", F1_EQ, D | U, fTransparent | fBold},
    {u"Label_SoundField_Caption", KLabel, kCaptionLeft, kCaptionY(1), kCaptionWidth, kCaptionHeight, u"Sound Field", F1_SoundField, D | U, fBold},
    {u"Label_Mic_Caption", KLabel, kCaptionLeft, kCaptionY(2), kCaptionWidth, kCaptionHeight, u"MIC", F1_MIC, D | U, fBold},
    {u"Label_Surround_Caption", KLabel, kCaptionLeft, kCaptionY(3), kCaptionWidth, kCaptionHeight, u"Surround", F1_Surround, D | U, fTransparent | fBold},
    {u"Label_Enc_Caption", KLabel, kCaptionLeft, kCaptionY(4), kCaptionWidth, kCaptionHeight, u"ENC", F1_ENC, D | U, fBold},
    {u"Label_Magician_Caption", KLabel, kCaptionLeft, kCaptionY(5), kCaptionWidth, kCaptionHeight, u"Magician", F1_Magician, D | U, fBold},
    {u"Label_LED_Caption", KLabel, kCaptionLeft, kCaptionY(6), kCaptionWidth, kCaptionHeight, u"LED", F1_LED, D | U, fTransparent | fBold},
};
// Half-way between two captions.
constexpr int kSplitLeft = 40, kSplitWidth = 304, kSplitHeight = 2;
// Caption 0 covers 80 to 98 and caption 1 starts at 124, so the middle is 111, which is 80 + 31.
// Change the 31 together with kCaptionStep or kCaptionHeight.
constexpr int kSplitY(int i) { return kCaptionY(i) + 31; }

// Bounds relative to the page; the first row of each is its background.
const DesignedControl kEQPage[] = {
    {u"Image_EQ_Background", KImage, 0, 0, 365, 292, nullptr, F1_None, 0, 0},
    {u"Image_EQ_OnOff_Button", KImage, 0, 0, 123, 28, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_3D_OnOff_Button", KImage, 123, 0, 123, 28, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Reset_Button", KImage, 246, 0, 123, 28, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Profile1_Button", KImage, 0, 28, 93, 28, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Profile2_Button", KImage, 93, 28, 93, 28, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Profile3_Button", KImage, 186, 28, 93, 28, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Profile4_Button", KImage, 279, 28, 93, 28, nullptr, F1_EQ, D|U, 0},
    {u"Label_EQ_OnOff_Button", KLabel, 16, 16, 116, 28, u"EQ on", F1_EQ, D|U, fCenter},
    {u"Label_EQ_3D_OnOff_Button", KLabel, 142, 16, 116, 28, u"3D on", F1_EQ, D|U, fCenter},
    {u"Label_EQ_Reset_Button", KLabel, 268, 16, 116, 28, u"Reset", F1_EQ, D|U, fCenter},
    {u"Label_EQ_Profile1_Button", KLabel, 16, 54, 86, 26, u"Profile1", F1_EQ, D|U, fCenter},
    {u"Label_EQ_Profile2_Button", KLabel, 110, 54, 86, 26, u"Profile2", F1_EQ, D|U, fCenter},
    {u"Label_EQ_Profile3_Button", KLabel, 204, 54, 86, 26, u"Profile3", F1_EQ, D|U, fCenter},
    {u"Label_EQ_Profile4_Button", KLabel, 298, 54, 86, 26, u"Profile4", F1_EQ, D|U, fCenter},
    {u"Image_EQ_Band1_Bar", KImage, 78, 62, 31, 191, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Band2_Bar", KImage, 137, 62, 31, 191, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Band3_Bar", KImage, 192, 62, 31, 191, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Band4_Bar", KImage, 250, 62, 31, 191, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Band5_Bar", KImage, 314, 62, 31, 191, nullptr, F1_EQ, D|U, 0},
    {u"Image_EQ_Band1_Thumb", KImage, 72, 190, 40, 45, nullptr, F1_EQ, D|M|U, fTransparent},
    {u"Image_EQ_Band2_Thumb", KImage, 135, 150, 40, 45, nullptr, F1_EQ, D|M|U, fTransparent},
    {u"Image_EQ_Band3_Thumb", KImage, 187, 150, 40, 45, nullptr, F1_EQ, D|M|U, fTransparent},
    {u"Image_EQ_Band4_Thumb", KImage, 246, 150, 40, 45, nullptr, F1_EQ, D|M|U, fTransparent},
    {u"Image_EQ_Band5_Thumb", KImage, 311, 150, 40, 45, nullptr, F1_EQ, D|M|U, fTransparent},
    {u"Label_EQ_Band1_Freq", KLabel, 73, 390, 60, 16, u"60HZ", F1_None, 0, fBlue|fBold|fCenter},
    {u"Label_EQ_Band2_Freq", KLabel, 135, 390, 60, 16, u"300HZ", F1_None, 0, fBlue|fBold|fCenter},
    {u"Label_EQ_Band3_Freq", KLabel, 198, 390, 60, 16, u"1200HZ", F1_None, 0, fBlue|fBold|fCenter},
    {u"Label_EQ_Band4_Freq", KLabel, 260, 390, 60, 16, u"3600HZ", F1_None, 0, fBlue|fBold|fCenter},
    {u"Label_EQ_Band5_Freq", KLabel, 323, 390, 60, 16, u"12000HZ", F1_None, 0, fBlue|fBold|fCenter},
    {u"Label_EQ_dB1", KLabel, 16, 107, 48, 16, u"12 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB2", KLabel, 16, 138, 48, 16, u"9 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB3", KLabel, 16, 170, 48, 16, u"6 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB4", KLabel, 16, 201, 48, 16, u"3 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB5", KLabel, 16, 232, 48, 16, u"0 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB6", KLabel, 16, 263, 48, 16, u"-3 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB7", KLabel, 16, 294, 48, 16, u"-6 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB8", KLabel, 16, 326, 48, 16, u"-9 dB", F1_None, 0, fBlue|fBold},
    {u"Label_EQ_dB9", KLabel, 16, 357, 48, 16, u"-12 dB", F1_None, 0, fBlue|fBold},
};
// Picture and label of a choice share the family, so a click on either reaches the same handlers,
// which tell them apart by Sender. No row asks for M, since the SoundField family has no move
// handler.
const DesignedControl kSoundFieldPage[] = {
    {u"Image_SoundField_Background", KImage, 0, 0, 365, 292, nullptr, F1_None, 0, 0},
    {u"ImageXS_SoundField_Picture", KImage, 0, 0, 366, 293, nullptr, F1_None, 0, 0},
    {u"Image2S_SoundField_None", KImage, 0, 0, 74, 28, nullptr, F1_SoundField, D|U, 0},
    {u"Image2S_SoundField_Theater", KImage, 72, 0, 74, 28, nullptr, F1_SoundField, D|U, 0},
    {u"Image2S_SoundField_Bathroom", KImage, 143, 0, 74, 28, nullptr, F1_SoundField, D|U, 0},
    {u"Image2S_SoundField_Livingroom", KImage, 217, 0, 74, 28, nullptr, F1_SoundField, D|U, 0},
    {u"Image2S_SoundField_Corridor", KImage, 291, 0, 74, 30, nullptr, F1_SoundField, D|U, 0},
    {u"Label_SoundField_None", KLabel, 16, 107, 110, 34, u"None", F1_SoundField, D|U, fCenter},
    {u"Label_SoundField_Theater", KLabel, 16, 151, 110, 34, u"Theater", F1_SoundField, D|U, fCenter},
    {u"Label_SoundField_Bathroom", KLabel, 16, 195, 110, 34, u"Bathroom", F1_SoundField, D|U, fCenter},
    {u"Label_SoundField_Livingroom", KLabel, 16, 239, 110, 34, u"Livingroom", F1_SoundField, D|U, fCenter},
    {u"Label_SoundField_Corridor", KLabel, 16, 283, 110, 34, u"Corridor", F1_SoundField, D|U, fCenter},
};
// Only the thumb takes mouse moves; the bar takes presses and releases, and the value, scale and
// level controls take no events. Label_Mic_Volume is the one label here with the small font.
const DesignedControl kMICPage[] = {
    {u"Image_Mic_Background", KImage, 0, 0, 365, 292, nullptr, F1_None, 0, 0},
    {u"Image_Mic_Picture", KImage, 0, 18, 245, 274, nullptr, F1_None, 0, 0},
    {u"Image_Mic_Gain", KImage, 258, 33, 107, 36, nullptr, F1_None, 0, 0},
    {u"Label_Mic_Gain", KLabel, 262, 62, 112, 26, u"Gain", F1_None, 0, fCenter},
    {u"Image_Mic_Graduation", KImage, 266, 99, 30, 182, nullptr, F1_None, 0, 0},
    {u"Image_Mic_Value", KImage, 310, 74, 30, 23, nullptr, F1_None, 0, 0},
    {u"Label_Mic_Volume", KLabel, 298, 102, 40, 16, u"100", F1_None, 0, fSmallFont|fCenter},
    {u"Shape_Mic_Bar", KShape, 30, 242, 187, 6, nullptr, F1_None, 0, 0},
    {u"Image_Mic_Custom", KImage, 0, 0, 184, 27, nullptr, F1_MIC, D|U, 0},
    {u"Label_Mic_Custom", KLabel, 16, 16, 176, 30, u"Custom Button", F1_MIC, D|U, fCenter},
    {u"Image2S_Mic_OnOff", KImage, 181, 0, 184, 27, nullptr, F1_MIC, D|U, 0},
    {u"Label_Mic_Mute", KLabel, 208, 16, 176, 30, u"Mute", F1_MIC, D|U, fCenter},
    {u"Image_Mic_Bar", KImage, 310, 99, 31, 191, nullptr, F1_MIC, D|U, 0},
    {u"Image_Mic_Thumb", KImage, 305, 168, 40, 45, nullptr, F1_MIC, D|M|U, fTransparent},
};
// The page has two background images, the second 21 px lower than the first. The eight images at
// the end carry M as well as D and U, so they can follow the mouse; the buttons and their labels
// take presses and releases alone.
const DesignedControl kSurroundPage[] = {
    {u"Image_Surround_Background_Ex", KImage, 0, 0, 365, 292, nullptr, F1_None, 0, 0},
    {u"Image_Surround_Background", KImage, 0, 21, 371, 271, nullptr, F1_None, 0, 0},
    {u"Image2S_Surround_OnOff_Button", KImage, 0, 0, 93, 28, nullptr, F1_Surround, D|U, 0},
    {u"Image4S_Surround_CCW_Button", KImage, 93, 0, 93, 28, nullptr, F1_Surround, D|U, 0},
    {u"Image4S_Surround_CW_Button", KImage, 186, 0, 93, 28, nullptr, F1_Surround, D|U, 0},
    {u"Image_Surround_Reset_Button", KImage, 279, 0, 93, 28, nullptr, F1_Surround, D|U, 0},
    {u"Label_Surround_OnOff_Button", KLabel, 38, 8, 56, 26, u"Surround", F1_Surround, D|U, fCenter},
    {u"Label_Surround_CCW_Button", KLabel, 130, 6, 28, 16, u"CCW", F1_Surround, D|U, 0},
    {u"Label_Surround_CW_Button", KLabel, 225, 6, 20, 16, u"CW", F1_Surround, D|U, 0},
    {u"Label_Surround_Reset_Button", KLabel, 298, 8, 86, 26, u"Reset", F1_Surround, D|U, fCenter},
    {u"Image_Surround_S", KImage, 160, 72, 34, 34, nullptr, F1_Surround, D|M|U, fTransparent},
    {u"Image_Surround_C", KImage, 164, 34, 24, 24, nullptr, F1_Surround, D|M|U, fTransparent},
    {u"Image_Surround_LF", KImage, 80, 72, 24, 24, nullptr, F1_Surround, D|M|U, fTransparent},
    {u"Image_Surround_RF", KImage, 256, 72, 24, 24, nullptr, F1_Surround, D|M|U, fTransparent},
    {u"Image_Surround_LS", KImage, 56, 136, 24, 24, nullptr, F1_Surround, D|M|U, fTransparent},
    {u"Image_Surround_RS", KImage, 280, 136, 24, 24, nullptr, F1_Surround, D|M|U, fTransparent},
    {u"Image_Surround_LR", KImage, 104, 232, 24, 24, nullptr, F1_Surround, D|M|U, fTransparent},
    {u"Image_Surround_RR", KImage, 240, 232, 24, 24, nullptr, F1_Surround, D|M|U, fTransparent},
};
// The switch can be worked from its image or from its label, and the thumb is the one control that
// follows moves. The value image and its label have no family, so the mouse reaches no manager
// through them.
const DesignedControl kENCPage[] = {
    {u"Image_Enc_Background", KImage, 0, 0, 365, 292, nullptr, F1_None, 0, 0},
    {u"Image2S_Enc_OnOff", KImage, 48, 80, 30, 30, nullptr, F1_ENC, D|U, 0},
    {u"Label_Enc", KLabel, 16, 352, 220, 32, u"ENC FUNCTION", F1_ENC, D|U, fCenter},
    {u"Image_Enc_Bar", KImage, 248, 80, 31, 191, nullptr, F1_ENC, D|U, 0},
    {u"Image_Enc_Thumb", KImage, 245, 144, 40, 45, nullptr, F1_ENC, D|M|U, 0},
    {u"Image_Enc_Value", KImage, 248, 51, 30, 23, nullptr, F1_None, 0, 0},
    {u"Label_Enc_Value", KLabel, 298, 66, 40, 16, u"10", F1_None, 0, fCenter},
};
// The five choices are stretched to their bounds, so a skin picture of another size still fits its
// place; the on/off image is not. As with the sound field, no row asks for M because the family
// has no move handler.
const DesignedControl kMagicianPage[] = {
    {u"Image_Magician_Background", KImage, 0, 0, 365, 292, nullptr, F1_None, 0, 0},
    {u"Image2S_Magician_OnOff_Button", KImage, 64, 45, 29, 29, nullptr, F1_Magician, D|U, 0},
    {u"Label_Magician_OnOff_Button", KLabel, 126, 69, 120, 16, u"Magician ON/OFF", F1_Magician, D|U, 0},
    {u"Image2S_Magician_None", KImage, 8, 144, 60, 60, nullptr, F1_Magician, D|U, fStretch},
    {u"Image2S_Magician_Man", KImage, 80, 144, 60, 60, nullptr, F1_Magician, D|U, fStretch},
    {u"Image2S_Magician_Woman", KImage, 152, 144, 60, 60, nullptr, F1_Magician, D|U, fStretch},
    {u"Image2S_Magician_Monster", KImage, 224, 144, 64, 64, nullptr, F1_Magician, D|U, fStretch},
    {u"Image2S_Magician_Child", KImage, 298, 144, 60, 60, nullptr, F1_Magician, D|U, fStretch},
    {u"Label_Magician_None", KLabel, 16, 232, 60, 18, u"None", F1_Magician, D|U, fCenter},
    {u"Label_Magician_Man", KLabel, 93, 232, 60, 18, u"Man", F1_Magician, D|U, fCenter},
    {u"Label_Magician_Woman", KLabel, 170, 232, 60, 18, u"Woman", F1_Magician, D|U, fCenter},
    {u"Label_Magician_Monster", KLabel, 247, 232, 60, 18, u"Monster", F1_Magician, D|U, fCenter},
    {u"Label_Magician_Child", KLabel, 324, 232, 60, 18, u"Child", F1_Magician, D|U, fCenter},
};
// The sixteen colour images are the only rows of all the pages with K, the double-click event, and
// LED is the only family with a handler for it. The text at the left end of the speed bar is Slow
// and at the right end Fast; go by the texts here, not by the component names.
const DesignedControl kLEDPage[] = {
    {u"Image_LED_Background", KImage, 0, 0, 365, 292, nullptr, F1_None, 0, 0},
    {u"Image_LED_Save_Button", KImage, 269, 234, 80, 25, nullptr, F1_LED, D|U, 0},
    {u"Image_LED_Reset_Button", KImage, 269, 203, 80, 25, nullptr, F1_LED, D|U, 0},
    {u"Label_LED_Save_Button", KLabel, 311, 383, 58, 16, u"Save to HW", F1_LED, D|U, fBold|fCenter},
    {u"Label_LED_Reset_Button", KLabel, 212, 383, 56, 16, u"Reset", F1_LED, D|U, fBold|fCenter},
    {u"Image_LED_ColorLED1", KImage, 15, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED2", KImage, 49, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED3", KImage, 83, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED4", KImage, 117, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED5", KImage, 151, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED6", KImage, 185, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED7", KImage, 219, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED8", KImage, 253, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED9", KImage, 287, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED10", KImage, 322, 48, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED11", KImage, 16, 74, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED12", KImage, 49, 74, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED13", KImage, 83, 74, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED14", KImage, 117, 74, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED15", KImage, 151, 74, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_ColorLED16", KImage, 185, 74, 20, 20, nullptr, F1_LED, D|U|K, 0},
    {u"Image_LED_Ring_Mode_Button", KImage, 16, 116, 20, 20, nullptr, F1_LED, D|U, 0},
    {u"Image_LED_Single_Mode_Button", KImage, 16, 144, 20, 20, nullptr, F1_LED, D|U, 0},
    {u"Image_LED_Blink_Mode_Button", KImage, 16, 172, 20, 20, nullptr, F1_LED, D|U, 0},
    {u"Image_LED_Breathe_Mode_Button", KImage, 16, 200, 20, 20, nullptr, F1_LED, D|U, 0},
    {u"Image_LED_Multi_Breathe_Mode_Button", KImage, 206, 116, 20, 20, nullptr, F1_LED, D|U, 0},
    {u"Image_LED_Rainbow_Mode_Button", KImage, 206, 144, 20, 20, nullptr, F1_LED, D|U, 0},
    {u"Image_LED_Off_Mode_Button", KImage, 206, 172, 20, 20, nullptr, F1_LED, D|U, 0},
    {u"Label_LED_Ring_Mode_Button", KLabel, 44, 118, 140, 16, u"Ring", F1_LED, D|U, fBlue|fBold},
    {u"Label_LED_Single_Mode_Button", KLabel, 44, 146, 140, 16, u"Single", F1_LED, D|U, fBlue|fBold},
    {u"Label_LED_Blink_Mode_Button", KLabel, 44, 174, 140, 16, u"Blink", F1_LED, D|U, fBlue|fBold},
    {u"Label_LED_Breathe_Mode_Button", KLabel, 44, 202, 140, 16, u"Breathe", F1_LED, D|U, fBlue|fBold},
    {u"Label_LED_Multi_Breathe_Mode_Button", KLabel, 234, 118, 140, 16, u"Multi Breath", F1_LED, D|U, fBlue|fBold},
    {u"Label_LED_Rainbow_Mode_Button", KLabel, 234, 146, 140, 16, u"Rainbow", F1_LED, D|U, fBlue|fBold},
    {u"Label_LED_Off_Mode_Button", KLabel, 234, 174, 140, 16, u"OFF", F1_LED, D|U, fBlue|fBold},
    {u"Image_LED_Speed_Bar", KImage, 78, 258, 244, 24, nullptr, F1_None, 0, 0},
    {u"Shape_LED_Speed_Bar", KShape, 88, 266, 100, 8, nullptr, F1_None, 0, 0},
    {u"Image_LED_Speed_Thumb", KImage, 200, 258, 24, 24, nullptr, F1_LED, D|M|U, 0},
    {u"Label_LED_Select_Color", KLabel, 15, 28, 110, 16, u"Select LED Color", F1_None, 0, fBlue|fBold},
    {u"Label_LED_Speed_Value", KLabel, 186, 236, 28, 16, u"255", F1_None, 0, fBlue|fBold|fCenter},
    {u"Label_LED_Fast_Speed", KLabel, 80, 286, 30, 16, u"Slow", F1_None, 0, fBlue|fBold},
    {u"Label_LED_Slow_Speed", KLabel, 292, 286, 30, 16, u"Fast", F1_None, 0, fBlue|fBold},
};

// The notebook of the seven pages, right of the page list.
constexpr int kNotebookLeft = 384, kNotebookTop = 60, kNotebookWidth = 400, kNotebookHeight = 424;
// The position in this table is the notebook's page index: Create_Controls adds the names in this
// order and then fills page i from row i. Moving a row also changes which page the fixed PageIndex
// at the end of Create_Controls opens.
const DesignedPage kPages[] = {
    {u"EQ_Page", kEQPage},   {u"SoundField_Page", kSoundFieldPage}, {u"MIC_Page", kMICPage},
    {u"Surround_Page", kSurroundPage}, {u"ENC_Page", kENCPage}, {u"Magician_Page", kMagicianPage},
    {u"LED_Page", kLEDPage},
};

// Makes the control and, for labels alone, sets the font from the flags. fLarge wins over
// fSmallFont, and with neither the height is -13; a negative height in VCL is the character height
// without the leading. Label_Mic_Volume, with fSmallFont and fCenter, gets white, -11, not bold;
// Label_EQ_dB1, with fBlue and fBold, gets blue, -13, bold. The other flags are not read here.
TControl* Make_StyledControl(TComponent* owner, TWinControl* parent, const DesignedControl& row) {
    TControl* control = Make_Control(owner, parent, row);
    if (row.Kind == KLabel) {
        const int height = (row.Flags & fLarge) ? -16 : (row.Flags & fSmallFont) ? -11 : -13;
        TColor color = (row.Flags & fBlue) ? clBlue : clWhite;
        // The EQ caption starts in aqua, unlike the other six. The string_view makes this a
        // comparison of the text, not of addresses.
        if (row.Name == std::u16string_view(u"Label_EQ_Caption")) color = clAqua;
        Set_Font(control, color, height, (row.Flags & fBold) != 0);
    }
    return control;
}

}  // namespace

// Static, so it belongs to the class and not to one window. FormShow passes it by reference to
// Run_StartUp, which keeps the sequence from running again on a later show, also when the
// constructor has already called FormShow for a minimised start.
bool TMainForm_V1::s_IsStartUp = false;

// Joins skin folder, skin name and the fixed file name, adding the backslash only if the folder
// lacks one. With folder C:\App\Skin and skin Blue the result is
// C:\App\Skin\Blue\AppMain\App_Background.rgn. An empty folder also gets the backslash, so the
// path then starts at the root of the current drive. Nothing here checks that the file exists;
// both callers do.
std::u16string Get_RegionFileName() {
    std::u16string path = g_ApplicationFolderPath.SkinFolderFullPath;
    if (path.empty() || path.back() != u'\\') path.push_back(u'\\');
    path.append(g_ApplicationFolderPath.AppSkin).append(u"\\AppMain\\App_Background.rgn");
    return path;
}

// Applies the current skin's region to the window from outside the class. The file is tested
// first, so a skin without one leaves the window alone and does not ask for the form. Unlike the
// constructor this does not look at RegionCut, so that decision is the caller's.
void Cut_FormRegion_V1() {
    const std::u16string region = Get_RegionFileName();
    if (!FileExists(region)) return;
    if (TMainForm_V1* form = SHARED_FORMS::Need_Form(MainForm_V1)) form->Set_FormRegion(region);
}

// Makes all the window's controls with the form as owner, so they are freed with it and can be
// found by name. The background comes first, so that the later controls lie above it. Must run
// before Design_MainForm, which binds events on the images made here, and before
// Construct_MainForm, which works with the components.
void TMainForm_V1::Create_Controls() {
    Image_App_Background = Make_Image(this, this, u"Image_App_Background", 0, 0, 800, 500);
    // The title strip: Save, Load and Setting with their captions centred
    // on them, then Minimize and Close.
    Image_App_Save_Button = Make_Image(this, this, u"Image_App_Save_Button", 440, 10, 80, 28);
    Image_App_Load_Button = Make_Image(this, this, u"Image_App_Load_Button", 528, 10, 80, 28);
    Image_App_Setting_Button = Make_Image(this, this, u"Image_App_Setting_Button", 616, 10, 80, 28);
    Label_App_Save_Button = Make_Label(this, this, u"Label_App_Save_Button", 440, 16, 80, 16, u"Save");
    Label_App_Load_Button = Make_Label(this, this, u"Label_App_Load_Button", 528, 16, 80, 16, u"Load");
    Label_App_Setting_Button = Make_Label(this, this, u"Label_App_Setting_Button", 616, 16, 80, 16, u"Setting");
    for (TLabel* label : {Label_App_Save_Button, Label_App_Load_Button, Label_App_Setting_Button})
        label->Alignment = taCenter;
    // Under the page list.
    Label_App_Device_Status =
        Make_Label(this, this, u"Label_App_Device_Status", 48, 454, 89, 16, u"Device Unactive");
    Image_App_Minimize_Button = Make_Image(this, this, u"Image_App_Minimize_Button", 716, 10, 28, 28);
    Image_App_Close_Button = Make_Image(this, this, u"Image_App_Close_Button", 752, 10, 28, 28);
    // In the page list, under the captions.
    Label_EQ_Last_Profile = Make_Label(this, this, u"Label_EQ_Last_Profile", 48, 404, 183, 16,
                                       u"Current Sound Setting: Profile 1");
    // These labels are made directly and not through Make_StyledControl, so they get their font
    // here: the same white, -13, not bold that an unflagged row would get.
    for (TLabel* label : {Label_App_Save_Button, Label_App_Load_Button, Label_App_Setting_Button,
                          Label_App_Device_Status, Label_EQ_Last_Profile})
        Set_Font(label, clWhite, -13, false);
    // The two status texts size themselves to their text.
    Label_App_Device_Status->AutoSize = true;
    Label_EQ_Last_Profile->AutoSize = true;
    // Makes each caption on the form itself, not on a notebook page, so the list stays visible
    // whichever page is open.
    for (const DesignedControl& row : kPageCaptions)
        Bind_Events(this, Make_StyledControl(this, this, row), kFamilies[row.Family], row.Events);
    // The loop above keeps no pointers, so the fields are filled by searching the form's
    // components by name. A name that is not in kPageCaptions would leave its field null. The
    // casts hold because each caption row is a KLabel.
    Label_EQ_Caption = static_cast<TLabel*>(FindComponent(u"Label_EQ_Caption"));
    Label_SoundField_Caption = static_cast<TLabel*>(FindComponent(u"Label_SoundField_Caption"));
    Label_Mic_Caption = static_cast<TLabel*>(FindComponent(u"Label_Mic_Caption"));
    Label_Surround_Caption = static_cast<TLabel*>(FindComponent(u"Label_Surround_Caption"));
    Label_Enc_Caption = static_cast<TLabel*>(FindComponent(u"Label_Enc_Caption"));
    Label_Magician_Caption = static_cast<TLabel*>(FindComponent(u"Label_Magician_Caption"));
    Label_LED_Caption = static_cast<TLabel*>(FindComponent(u"Label_LED_Caption"));
    // Seven captions leave six gaps, so there are six lines, named Image_Split_Line1 to
    // Image_Split_Line6. The last, i = 5, stands at 80 + 220 + 31 = 331. The name is built from a
    // single digit, which works for up to nine lines. No pointer is kept; the form owns the
    // images.
    for (int i = 0; i < 6; ++i) {
        const std::u16string name = u"Image_Split_Line" + std::u16string(1, char16_t(u'1' + i));
        Make_Image(this, this, name.c_str(), kSplitLeft, kSplitY(i), kSplitWidth, kSplitHeight);
    }

    Notebook_App = new TNotebook(this);
    Notebook_App->Name = u"Notebook_App";
    Notebook_App->Parent = this;
    Notebook_App->SetBounds(kNotebookLeft, kNotebookTop, kNotebookWidth, kNotebookHeight);
    Notebook_App->DoubleBuffered = true;
    // A new TNotebook comes with a default page. It has to go, or each page index would be one off
    // from kPages.
    Notebook_App->Pages->Clear();
    for (const DesignedPage& page : kPages) Notebook_App->Pages->Add(page.Name);
    // The page is the parent of its controls but the form is their owner, so a search by name on
    // the form finds them on whichever page they are. PageCount equals the number of rows in
    // kPages, as the list was cleared and then filled from it.
    for (int i = 0; i < Notebook_App->PageCount(); ++i) {
        for (const DesignedControl& row : kPages[i].Rows) {
            TControl* control = Make_StyledControl(this, Notebook_App->Page(i), row);
            // Backgrounds, scales and plain texts have no family, and this test keeps them from
            // indexing kFamilies.
            if (row.Family != NO_FAMILY) Bind_Events(this, control, kFamilies[row.Family], row.Events);
        }
    }
    // Counted from 0, so the notebook starts on ENC_Page.
    Notebook_App->PageIndex = 4;
}

// Returns the same constants and tables that Create_Controls builds from, so a changed row reaches
// both the window and whoever reads the designed layout.
MAIN_FORM::DesignedLayout MAIN_FORM::Designed_Layout_V1() {
    return {kNotebookLeft, kNotebookTop, kNotebookWidth, kNotebookHeight, kPageCaptions, 0, kPages};
}

// The order of the steps matters: controls first, then the shared design that binds them, then the
// managers, then Construct_MainForm, which needs the coordinator and fills the window type and the
// configuration flag. Region and transparency come last and apply to an active window alone. On a
// minimised start FormShow is called directly, and by then both values it relies on are set.
TMainForm_V1::TMainForm_V1(TComponent* Owner) : TForm(Owner) {
    APP_MAIN_MGR::Register_MainForm_V1(this);
    Name = u"MainForm_V1";
    Caption = u"MainForm_V1";
    Color = clBtnFace;
    TransparentColorValue = clBtnFace;
    TransparentColor = true;
    Create_Controls();
    // Needs the background and the title strip images to exist, since it sets their handlers.
    Design_MainForm(this, 800, 500);
    // The caption label lies over the button image and takes the clicks there, so both need the
    // handler; Load below is bound the same way.
    for (TControl* c : std::initializer_list<TControl*>{Image_App_Save_Button, Label_App_Save_Button})
        c->OnClick = [this](TObject* s) { Image_App_Save_ButtonClick(s); };
    for (TControl* c : std::initializer_list<TControl*>{Image_App_Load_Button, Label_App_Load_Button})
        c->OnClick = [this](TObject* s) { Image_App_Load_ButtonClick(s); };
    // Copies the handler that Design_MainForm has just set on the image, so this must stay after
    // that call; earlier it would copy an empty one.
    Label_App_Setting_Button->OnClick = Image_App_Setting_Button->OnClick;

    // Until this runs the manager pointers are not set, and the next call already passes
    // m_ProgramMgr on.
    MAIN_FORM::Bind_Managers(this);

    // The 2 is the type that makes this window inert and the 1 is its layout number. The handlers
    // below compare m_MainForm_UI_Type with the same 2, so the two must change together. An inert
    // window leaves here with its controls made and its managers bound, but without region,
    // transparency setting or start-up.
    if (!Construct_MainForm(this, m_ProgramMgr, 2, 1, MAIN_FORM_V1_CONFIG_FILE, m_MainForm_UI_Type, m_IsConfigLoaded))
        return;
    const std::u16string region = Get_RegionFileName();
    // The setting is text and is compared with exactly "1"; any other value, an empty one
    // included, leaves the window rectangular.
    if (g_ApplicationFolderPath.RegionCut == u"1" && FileExists(region)) {
        Log_Line(u"@@@@@@ RegionCut @@@@@");
        Set_FormRegion(region);
    }
    // Replaces the true set at the start of the constructor; here too, anything but "1" means off.
    TransparentColor = g_ApplicationFolderPath.AppFormTransparentColor == u"1";
    Log_Line(u" @@@@@  AppFormTransparentColor = %d @@@@@", TransparentColor ? 1 : 0);
    // A window that is never shown gets no show event.
    if (g_IsMinimizeApp) FormShow(Owner);
    Log_Line(u"<== TMainForm_V1::TMainForm_V1\n");
}

TMainForm_V1::~TMainForm_V1() {
    // Whoever asks for the window later gets none rather than this one.
    APP_MAIN_MGR::Unregister_MainForm(this);
    // The test keeps the pointer when it already refers to another window of this class.
    if (MainForm_V1 == this) MainForm_V1 = nullptr;
}

// Gives the window the shape stored in a region file. The file is read whole, its header checked
// and its size bounded before anything is changed, so each early return leaves the window with the
// size and shape it had. Then the size is set, the region applied and, if the background has a
// picture, the client area matched to it.
void TMainForm_V1::Set_FormRegion(const std::u16string& fileName) {
    std::string bytes;
    // A non-zero result means that the file could not be read; this is the one early return
    // without a log line.
    if (win::ReadWholeFile(fileName, bytes) != 0) return;
    RGNDATAHEADER header;
    if (!Read_RegionHeader(bytes, header)) {
        Log_Line(u"***** Set_FormRegion: no region data in %s *****\n", fileName.c_str());
        return;
    }
    // The file is outside input: its rectangle must not make the window
    // larger than its background or the screen.
    const bool hasPicture = Image_App_Background->Picture->Graphic() != nullptr;
    // Without a picture the control's own size is the limit, 800 by 500 as designed, until a
    // layout changes it.
    const int backgroundWidth = hasPicture ? Image_App_Background->Picture->Width() : Image_App_Background->Width;
    const int backgroundHeight = hasPicture ? Image_App_Background->Picture->Height() : Image_App_Background->Height;
    int width = 0;
    int height = 0;
    // The limits are the smaller of background and screen on each axis: a background of 800 by 500
    // on a screen of 1366 by 768 gives 800 and 500. Width and height are used only when the call
    // returns true.
    if (!Bound_RegionSize(header.rcBound, std::min(backgroundWidth, Screen->Width()),
                          std::min(backgroundHeight, Screen->Height()), width, height)) {
        Log_Line(u"***** Set_FormRegion: bounding rectangle refused in %s *****\n", fileName.c_str());
        return;
    }
    Width = width;
    Height = height;
    // The file content is passed as it stands, header and rectangles together, and the null
    // transform leaves the coordinates unchanged. If the data is not accepted the result is null,
    // and SetWindowRgn with null removes any region, so the window becomes a plain rectangle.
    HRGN region = ExtCreateRegion(nullptr, DWORD(bytes.size()), reinterpret_cast<const RGNDATA*>(bytes.data()));
    // Once this succeeds, Windows owns the region, so the handle must not be deleted or used again
    // here. TRUE asks for a repaint with the new shape.
    SetWindowRgn(Handle(), region, TRUE);
    // The background picture gives the size; until the skin gives the
    // background one there is none, and the bounding rectangle stands.
    if (Image_App_Background->Picture->Graphic()) {
        ClientWidth = Image_App_Background->Picture->Width();
        ClientHeight = Image_App_Background->Picture->Height();
    }
    Log_Line(u"@@@@@@ RegionDone @@@@@");
}

// Reached from the show event and, on a minimised start, directly from the constructor. The sender
// is not used, which is why the constructor can pass its owner. An inert window returns before the
// start-up sequence.
void TMainForm_V1::FormShow(TObject*) {
    if (m_MainForm_UI_Type == 2) return;
    Run_StartUp(this, m_ProgramMgr, m_IsConfigLoaded, s_IsStartUp);
}

// An inert window leaves Action as it came in; otherwise the coordinator decides what closing
// does.
void TMainForm_V1::FormClose(TObject* Sender, TCloseAction& Action) {
    if (m_MainForm_UI_Type == 2) return;
    m_ProgramMgr->On_FormClose(Sender, Action);
}

// Key is passed on by reference, so a change the coordinator makes to it is seen by the form's own
// key handling.
void TMainForm_V1::FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift) {
    m_ProgramMgr->On_FormKeyUp(Sender, Key, Shift);
}

void TMainForm_V1::Image_App_BackgroundMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    Drag_Window(this, Button);
}

void TMainForm_V1::Image_App_Close_ButtonClick(TObject* Sender) {
    Log_Line(u"@@@@@ ==> Image_App_Close_ButtonClick @@@@@\n");
    m_ProgramMgr->On_Image_App_Close_ButtonClick(Sender);
}

void TMainForm_V1::Image_App_Minimize_ButtonClick(TObject*) {
    Log_Line(u"@@@@@ ==> Image_App_Minimize_ButtonClick @@@@@\n");
    // Minimises the whole application, not just this form.
    Application->Minimize();
}

void TMainForm_V1::Image_App_Setting_ButtonClick(TObject*) {
    // This window offers the settings only while a device is active.
    if (!m_ProgramMgr->m_IsDeviceActive) return;
    // Need_Form may yield no form, and then the click does nothing. ShowModal returns when the
    // settings are closed, so this window takes no input until then.
    if (TSettingForm* form = SHARED_FORMS::Need_Form(SettingForm)) form->ShowModal();
}

// The file dialog belongs to the data module, so without that module there is nothing to ask with
// and the click is ignored. Unlike the settings button, this does not depend on an active device.
void TMainForm_V1::Image_App_Save_ButtonClick(TObject*) {
    if (DataModule_App) Save_AppConfig(m_ProgramMgr, &g_AppIniMgr, DataModule_App->SaveTextFileDialog);
}

// The counterpart of Save, with the open dialog of the same data module and the same null test.
void TMainForm_V1::Image_App_Load_ButtonClick(TObject*) {
    if (DataModule_App) Load_AppConfig(m_ProgramMgr, &g_AppIniMgr, DataModule_App->OpenTextFileDialog);
}

// A press first selects the page's group and then goes to the manager, unless the feature refuses
// because its channel is off. The false asks for no notice: the release of the same click asks for
// it in Route_MouseUp, so the user is not told twice.
void TMainForm_V1::Route_MouseDown(BASIC_MGR::CBasicMgr* mgr, int pageId, TObject* Sender, TMouseButton Button,
                                   TShiftState Shift, int X, int Y) {
    if (!m_ProgramMgr->Is_DeviceActive()) return;
    // Stands before the refusal test, so the selection follows the press even for a feature that
    // is off. Without an active device neither step runs.
    m_AppMainMgr->Select_Group(m_AppMainMgr->Get_SelectGroup(), pageId);
    if (!FEATURE_MGR::Refuse_ChannelOff(mgr, false)) mgr->On_MouseDown(Sender, Button, Shift, X, Y, pageId);
}

// Moves arrive in a stream, so a refusal here is silent as well; with true, one drag over a
// feature that is off could ask for a notice many times.
void TMainForm_V1::Route_MouseMove(BASIC_MGR::CBasicMgr* mgr, int pageId, TObject* Sender, TShiftState Shift, int X,
                                   int Y) {
    if (m_ProgramMgr->Is_DeviceActive() && !FEATURE_MGR::Refuse_ChannelOff(mgr, false))
        mgr->On_MouseMove(Sender, Shift, X, Y, pageId);
}

// Works like the press but selects no group, and is the one place that can ask for the notice. A
// release on Image2S_Enc_OnOff passes true, one on Label_Enc_Caption passes false.
void TMainForm_V1::Route_MouseUp(BASIC_MGR::CBasicMgr* mgr, int pageId, TObject* Sender, TMouseButton Button,
                                 TShiftState Shift, int X, int Y) {
    // A caption of the page list opens the page, which shows a feature that
    // is off as well: it asks nothing of the feature, so it gets no notice.
    const auto* component = dynamic_cast<TComponent*>(Sender);
    // Compares the sender's name with the seven caption rows. A sender that is no component gives
    // null and counts as an ordinary control, so it may get the notice.
    const bool pageCaption =
        component && std::any_of(std::begin(kPageCaptions), std::end(kPageCaptions),
                                 [&](const DesignedControl& row) { return component->Name() == row.Name; });
    if (m_ProgramMgr->Is_DeviceActive() && !FEATURE_MGR::Refuse_ChannelOff(mgr, !pageCaption))
        mgr->On_MouseUp(Sender, Button, Shift, X, Y, pageId);
}

// Writes the press and release handlers of one family, with names that must match the entries in
// kFamilies. Mgr is pasted into the body, so the manager pointer is read at each event and not
// when the handler is bound.
#define ROUTE_FAMILY(Family, Mgr, Page)                                                                       \
    void TMainForm_V1::On_##Family##_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, \
                                               int Y) {                                                        \
        Route_MouseDown(Mgr, Page, Sender, Button, Shift, X, Y);                                               \
    }                                                                                                          \
    void TMainForm_V1::On_##Family##_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,   \
                                             int Y) {                                                          \
        Route_MouseUp(Mgr, Page, Sender, Button, Shift, X, Y);                                                 \
    }
// Kept apart from ROUTE_FAMILY because Magician and SoundField have no move handler; their entries
// in kFamilies are null.
#define ROUTE_MOVE(Family, Mgr, Page)                                                             \
    void TMainForm_V1::On_##Family##_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y) { \
        Route_MouseMove(Mgr, Page, Sender, Shift, X, Y);                                           \
    }

// Ties each family to its manager and its group id. A new family needs its lines here, its row in
// kFamilies and its declarations in the class; a family with draggable controls needs ROUTE_MOVE
// too.
ROUTE_FAMILY(MIC, m_MicMgr, APP_MAIN_MGR::GROUP_MIC)
ROUTE_MOVE(MIC, m_MicMgr, APP_MAIN_MGR::GROUP_MIC)
ROUTE_FAMILY(ENC, m_EncMgr, APP_MAIN_MGR::GROUP_ENC)
ROUTE_MOVE(ENC, m_EncMgr, APP_MAIN_MGR::GROUP_ENC)
ROUTE_FAMILY(Surround, m_SurroundMgr, APP_MAIN_MGR::GROUP_SURROUND)
ROUTE_MOVE(Surround, m_SurroundMgr, APP_MAIN_MGR::GROUP_SURROUND)
ROUTE_FAMILY(Magician, m_MagicianMgr, APP_MAIN_MGR::GROUP_MAGICIAN)
ROUTE_FAMILY(SoundField, m_SoundFieldMgr, APP_MAIN_MGR::GROUP_SOUNDFIELD)
ROUTE_FAMILY(EQ, m_EqMgr, APP_MAIN_MGR::GROUP_EQ)
ROUTE_MOVE(EQ, m_EqMgr, APP_MAIN_MGR::GROUP_EQ)
ROUTE_FAMILY(LED, m_LedMgr, APP_MAIN_MGR::GROUP_LED)
ROUTE_MOVE(LED, m_LedMgr, APP_MAIN_MGR::GROUP_LED)

#undef ROUTE_FAMILY
#undef ROUTE_MOVE

void TMainForm_V1::On_LED_DblClick(TObject* Sender) {
    // Goes straight to the LED manager, with no page id and no test for a channel that is off. The
    // first click's press and release have already passed through the Route methods by then.
    if (m_ProgramMgr->Is_DeviceActive()) m_LedMgr->On_LED_DblClick(Sender);
}

// The coordinator sees each message before the form does, and the form then handles it in any
// case. An inert window skips the first step, as it must not act for the active one.
void TMainForm_V1::WndProc(TMessage& Message) {
    if (m_MainForm_UI_Type != 2) PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(m_ProgramMgr, Message);
    TForm::WndProc(Message);
}

// After the timers stop, the message goes on to the base class, so the form's usual answer to
// Windows stands. The call names TForm so that it does not come back to this handler.
void TMainForm_V1::On_QueryEndSession(TMessage& Message) {
    if (m_MainForm_UI_Type != 2) Stop_Timers();
    TForm::Dispatch(&Message);
}

// Recorded sound data arrives as a window message and is handed to the microphone manager before
// the base class gets it. An inert window passes it on without touching the manager.
void TMainForm_V1::On_WimData(TMessage& Message) {
    if (m_MainForm_UI_Type != 2) m_MicMgr->On_MicWaveIn_Data(Message);
    TForm::Dispatch(&Message);
}
