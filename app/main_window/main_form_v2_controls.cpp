// The designed controls of the type-2 window: the frame, the two notebook
// pages and the feature controls of the five panels.
#include "app/main_window/main_form_v2.h"
#include "app/main_window/designed_layout.h"
#include "shared/forms/control_makers.h"
#include "shared/forms/designed_controls.h"

using namespace DESIGNED_CONTROLS;
using SHARED_FORMS::Make_Image;
using SHARED_FORMS::Make_Label;
using SHARED_FORMS::Set_Font;

namespace {

// Handler families; the row order of kFamilies below.
enum : int {
    // Each value is an index into kFamilies, from 0 here to 12 for F2_Effect. The compiler does
    // not check that the two lists agree, so a new family has to be inserted at the same position
    // in both; otherwise the families after it get their neighbour's handlers.
    F2_Speaker,
    F2_MIC,
    // Two sliders share this family, the ENC value and the noise value. Both send their events to
    // the same three handlers, so Sender is what tells them apart.
    F2_ENC,
    F2_AGC,
    F2_Boost,
    F2_PlayGain,
    // Covers the panel background, its caption, the buttons and eight small images around the
    // circle. Those eight rows ask for the move event so that they can be dragged.
    F2_Surround,
    // Its rows must not count on a move event, as the move entry of the family is null.
    // F2_SoundField is the same.
    F2_Magician,
    F2_SoundField,
    // Each of the ten bands has a bar, a filled shape, a thumb and a frequency label. Profile,
    // Save and Reset buttons are an image and a label on the same rectangle, for example 83, 565,
    // 60 x 25 for Profile1; both carry press and release, so a click works whichever of them is
    // hit.
    F2_EQ,
    // The one family with a double-click handler, which the sixteen colour images ask for. The
    // round palette takes the release alone, so pressing it reaches no handler and does not select
    // the panel.
    F2_LED,
    // This family and F2_Effect have no rows in the feature table. Create_Controls binds them by
    // hand to the background and caption of the shared panels.
    F2_VolumeControl,
    F2_Effect,
};

using T = TMainForm_V2;
// One row for each family, with the handlers for press, move, release and double click in that
// order. Null means that the family has no such handler. A control gets those handlers of its row
// that its events column asks for, so a control may take fewer events than its family offers.
const FamilyHandlers<T> kFamilies[] = {
    {&T::On_Speaker_MouseDown, &T::On_Speaker_MouseMove, &T::On_Speaker_MouseUp, nullptr},
    {&T::On_MIC_MouseDown, &T::On_MIC_MouseMove, &T::On_MIC_MouseUp, nullptr},
    {&T::On_ENC_MouseDown, &T::On_ENC_MouseMove, &T::On_ENC_MouseUp, nullptr},
    {&T::On_AGC_MouseDown, &T::On_AGC_MouseMove, &T::On_AGC_MouseUp, nullptr},
    {&T::On_Boost_MouseDown, &T::On_Boost_MouseMove, &T::On_Boost_MouseUp, nullptr},
    {&T::On_PlayGain_MouseDown, &T::On_PlayGain_MouseMove, &T::On_PlayGain_MouseUp, nullptr},
    {&T::On_Surround_MouseDown, &T::On_Surround_MouseMove, &T::On_Surround_MouseUp, nullptr},
    {&T::On_Magician_MouseDown, nullptr, &T::On_Magician_MouseUp, nullptr},
    {&T::On_SoundField_MouseDown, nullptr, &T::On_SoundField_MouseUp, nullptr},
    {&T::On_EQ_MouseDown, &T::On_EQ_MouseMove, &T::On_EQ_MouseUp, nullptr},
    {&T::On_LED_MouseDown, &T::On_LED_MouseMove, &T::On_LED_MouseUp, &T::On_LED_DblClick},
    {&T::On_VolumeControl_MouseDown, nullptr, nullptr, nullptr},
    {&T::On_Effect_MouseDown, nullptr, nullptr, nullptr},
};

// Left, top relative to MainPage. The Surround, EQ and LED group backgrounds
// and captions are rows of their feature's family.
const DesignedControl kFeatureControls[] = {
    {u"Image_Speaker_Bar", KImage, 87, 47, 180, 30, nullptr, F2_Speaker, D|U, 0},
    {u"Image2S_Speaker_OnOff", KImage, 39, 47, 24, 25, nullptr, F2_Speaker, D|U, 0},
    {u"Label_Speaker_Volume", KLabel, 274, 52, 24, 16, u"100", F2_Speaker, D, 0},
    {u"Label_Speaker", KLabel, 36, 77, 24, 16, u"SPK", F2_Speaker, D|U, 0},
    {u"Shape_Speaker_Bar", KShape, 109, 59, 65, 6, nullptr, F2_Speaker, D|U, 0},
    {u"Image_Speaker_Thumb", KImage, 168, 49, 28, 28, nullptr, F2_Speaker, D|M|U, 0},
    {u"Image_Mic_Bar", KImage, 87, 99, 180, 30, nullptr, F2_MIC, D, 0},
    {u"Image2S_Mic_OnOff", KImage, 34, 101, 28, 28, nullptr, F2_MIC, D|U, 0},
    {u"Label_Mic_Volume", KLabel, 274, 112, 24, 16, u"55", F2_MIC, D, 0},
    {u"Label_Mic", KLabel, 36, 135, 24, 16, u"MIC", F2_MIC, D|M|U, 0},
    {u"Shape_Mic_Bar", KShape, 95, 111, 65, 6, nullptr, F2_MIC, D, 0},
    {u"Image_Mic_Thumb", KImage, 168, 101, 28, 28, nullptr, F2_MIC, D|M|U, 0},
    {u"Image_Enc_Bar", KImage, 87, 155, 180, 30, nullptr, F2_ENC, D, 0},
    {u"Image2S_Enc_OnOff", KImage, 36, 162, 28, 33, nullptr, F2_ENC, D|U, 0},
    {u"Label_Enc", KLabel, 30, 199, 50, 30, u"ENC", F2_ENC, D|U, 0},
    {u"Label_Enc_Value", KLabel, 274, 166, 16, 16, u"20", F2_ENC, D, 0},
    {u"Shape_Enc_Bar", KShape, 106, 168, 65, 6, nullptr, F2_ENC, D, 0},
    {u"Image_Enc_Thumb", KImage, 168, 157, 28, 28, nullptr, F2_ENC, D|M|U, 0},
    {u"Label_Enc_Noise_Value", KLabel, 274, 200, 16, 16, u"20", F2_ENC, D, 0},
    {u"Image_Enc_Noise_Bar", KImage, 87, 190, 180, 30, nullptr, F2_ENC, D, 0},
    {u"Shape_Enc_Noise_Bar", KShape, 109, 203, 65, 6, nullptr, F2_ENC, D, 0},
    {u"Image_Enc_Noise_Thumb", KImage, 170, 192, 28, 28, nullptr, F2_ENC, D|M|U, 0},
    {u"Image2S_Agc_OnOff", KImage, 55, 226, 48, 48, nullptr, F2_AGC, D|M|U, 0},
    {u"Label_Agc", KLabel, 31, 247, 26, 16, u"AGC", F2_AGC, D|M|U, 0},
    {u"Image2S_Boost_OnOff", KImage, 242, 239, 48, 48, nullptr, F2_Boost, D|M|U, 0},
    {u"Label_Boost", KLabel, 249, 290, 37, 16, u"Boost", F2_Boost, D|M|U, 0},
    {u"Image2S_PlayGain_OnOff", KImage, 183, 248, 24, 26, nullptr, F2_PlayGain, D|M|U, 0},
    {u"Label_PlayGain", KLabel, 170, 286, 54, 17, u"PlayGain", F2_PlayGain, D|U, 0},
    {u"Image_Surround_Background", KImage, 345, 7, 320, 280, nullptr, F2_Surround, D, 0},
    {u"Image_Surround_S", KImage, 488, 76, 34, 34, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image_Surround_C", KImage, 495, 46, 24, 24, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image_Surround_LF", KImage, 430, 72, 24, 24, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image_Surround_RF", KImage, 552, 72, 24, 24, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image_Surround_LS", KImage, 401, 135, 24, 24, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image_Surround_RS", KImage, 584, 135, 24, 24, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image_Surround_LR", KImage, 430, 201, 24, 24, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image_Surround_RR", KImage, 552, 201, 24, 24, nullptr, F2_Surround, D|M|U, fTransparent},
    {u"Image2S_Surround_OnOff_Button", KImage, 470, 326, 62, 22, nullptr, F2_Surround, D|U, 0},
    {u"Image_Surround_Reset_Button", KImage, 470, 372, 62, 22, nullptr, F2_Surround, D|U, 0},
    {u"Image4S_Surround_CW_Button", KImage, 470, 465, 59, 22, nullptr, F2_Surround, D|U, 0},
    {u"Image4S_Surround_CCW_Button", KImage, 470, 419, 62, 22, nullptr, F2_Surround, D|U, 0},
    {u"Label_Surround_OnOff_Button", KLabel, 594, 262, 45, 22, u"ON", F2_Surround, D|U, fCenter},
    {u"Label_Surround_Reset_Button", KLabel, 505, 262, 62, 22, u"Reset", F2_Surround, D|U, fCenter},
    {u"Label_Surround_Caption", KLabel, 370, 24, 60, 16, u"Surround", F2_Surround, D, 0},
    {u"Image2S_Magician_OnOff_Button", KImage, 715, 47, 90, 40, nullptr, F2_Magician, D|U, 0},
    {u"Image2S_Magician_Man", KImage, 715, 93, 42, 42, nullptr, F2_Magician, D|U, 0},
    {u"Image2S_Magician_Woman", KImage, 785, 93, 42, 42, nullptr, F2_Magician, D|U, 0},
    {u"Image2S_Magician_Child", KImage, 855, 93, 42, 42, nullptr, F2_Magician, D|U, 0},
    {u"Image2S_Magician_Monster", KImage, 925, 93, 42, 42, nullptr, F2_Magician, D|U, 0},
    {u"Label_Magician_OnOff_Button", KLabel, 700, 58, 100, 16, u"Magician", F2_Magician, D|U, 0},
    {u"Label_Magician_Man", KLabel, 696, 139, 64, 16, u"Man", F2_Magician, D|U, fCenter},
    {u"Label_Magician_Woman", KLabel, 764, 139, 64, 16, u"Woman", F2_Magician, D|U, fCenter},
    {u"Label_Magician_Child", KLabel, 832, 139, 64, 16, u"Child", F2_Magician, D|U, fCenter},
    {u"Label_Magician_Monster", KLabel, 900, 139, 64, 16, u"Monster", F2_Magician, D|U, fCenter},
    {u"Image2S_SoundField_OnOff_Button", KImage, 712, 157, 90, 40, nullptr, F2_SoundField, D|U, 0},
    {u"Image2S_SoundField_Corridor", KImage, 925, 203, 42, 42, nullptr, F2_SoundField, D|U, 0},
    {u"Image2S_SoundField_Theater", KImage, 715, 203, 42, 42, nullptr, F2_SoundField, D|U, 0},
    {u"Image2S_SoundField_Bathroom", KImage, 785, 203, 42, 42, nullptr, F2_SoundField, D|U, fAutoSize},
    {u"Label_SoundField_OnOff_Button", KLabel, 700, 174, 100, 16, u"Sound Field", F2_SoundField, D|U, 0},
    {u"Label_SoundField_Theater", KLabel, 696, 255, 64, 16, u"Theater", F2_SoundField, D|U, fCenter},
    {u"Label_SoundField_Bathroom", KLabel, 762, 255, 62, 16, u"Bathroom", F2_SoundField, D|U, fCenter},
    {u"Label_SoundField_Livingroom", KLabel, 824, 255, 82, 16, u"Livingroom", F2_SoundField, D|U, fCenter},
    {u"Label_SoundField_Corridor", KLabel, 906, 255, 58, 16, u"Corridor", F2_SoundField, D|U, fCenter},
    {u"Image2S_SoundField_Livingroom", KImage, 855, 203, 42, 42, nullptr, F2_SoundField, D|U, 0},
    {u"Image_EQ_Background", KImage, 14, 302, 440, 340, nullptr, F2_EQ, D, 0},
    {u"Label_EQ_dB3", KLabel, 41, 440, 28, 16, u"0 dB", F2_EQ, D, 0},
    {u"Label_EQ_dB2", KLabel, 41, 400, 28, 16, u"3 dB", F2_EQ, D, 0},
    {u"Label_EQ_dB1", KLabel, 41, 354, 28, 16, u"6 dB", F2_EQ, D, 0},
    {u"Label_EQ_dB4", KLabel, 35, 480, 34, 16, u"-3 dB", F2_EQ, D, 0},
    {u"Label_EQ_dB5", KLabel, 35, 520, 34, 16, u"-6 dB", F2_EQ, D, 0},
    {u"Image_EQ_Profile1_Button", KImage, 83, 565, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Image_EQ_Profile2_Button", KImage, 183, 565, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Image_EQ_Profile3_Button", KImage, 284, 565, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Image_EQ_Profile4_Button", KImage, 373, 565, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Image_EQ_OnOff_Button", KImage, 67, 317, 36, 14, nullptr, F2_EQ, D|U, 0},
    {u"Image_EQ_Save_Button", KImage, 372, 596, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Image_EQ_Reset_Button", KImage, 279, 596, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Image_EQ_Band1_Bar", KImage, 89, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band3_Bar", KImage, 159, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band4_Bar", KImage, 194, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band5_Bar", KImage, 229, 338, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band6_Bar", KImage, 264, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band7_Bar", KImage, 299, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band8_Bar", KImage, 334, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band9_Bar", KImage, 369, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band10_Bar", KImage, 404, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Label_EQ_Profile1_Button", KLabel, 83, 565, 60, 25, u"Profile1", F2_EQ, D|U, fCenter},
    {u"Label_EQ_Profile2_Button", KLabel, 183, 565, 60, 25, u"Profile2", F2_EQ, D|U, fCenter},
    {u"Label_EQ_Profile3_Button", KLabel, 284, 565, 60, 25, u"Profile3", F2_EQ, D|U, fCenter},
    {u"Label_EQ_Profile4_Button", KLabel, 373, 565, 60, 25, u"Profile4", F2_EQ, D|U, fCenter},
    {u"Label_EQ_OnOff_Button", KLabel, 109, 315, 40, 16, u"ON", F2_EQ, D|U, 0},
    {u"Label_EQ_Save_Button", KLabel, 372, 596, 60, 25, u"Save", F2_EQ, D|U, fCenter},
    {u"Label_EQ_Reset_Button", KLabel, 279, 596, 60, 25, u"Reset", F2_EQ, D|U, fCenter},
    {u"Image_EQ_Band2_Bar", KImage, 124, 337, 20, 200, nullptr, F2_EQ, D, 0},
    {u"Label_EQ_Band1_Freq", KLabel, 80, 547, 24, 13, u"31.5", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band2_Freq", KLabel, 121, 547, 14, 13, u"63", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band3_Freq", KLabel, 154, 547, 21, 13, u"125", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band4_Freq", KLabel, 194, 547, 21, 13, u"250", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band5_Freq", KLabel, 230, 547, 21, 13, u"500", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band6_Freq", KLabel, 264, 547, 14, 13, u"1k", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band7_Freq", KLabel, 299, 547, 14, 13, u"2k", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band8_Freq", KLabel, 334, 547, 14, 13, u"4k", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band9_Freq", KLabel, 369, 547, 14, 13, u"8k", F2_EQ, D, fSmallFont},
    {u"Label_EQ_Band10_Freq", KLabel, 404, 547, 21, 13, u"16k", F2_EQ, D, fSmallFont},
    {u"Shape_EQ_Band10_Bar", KShape, 412, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band9_Bar", KShape, 375, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band8_Bar", KShape, 339, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band7_Bar", KShape, 306, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band6_Bar", KShape, 270, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band5_Bar", KShape, 236, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band4_Bar", KShape, 202, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band3_Bar", KShape, 165, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band2_Bar", KShape, 130, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Shape_EQ_Band1_Bar", KShape, 97, 469, 6, 60, nullptr, F2_EQ, D, 0},
    {u"Image_EQ_Band10_Thumb", KImage, 404, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band9_Thumb", KImage, 366, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band8_Thumb", KImage, 329, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band7_Thumb", KImage, 296, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band6_Thumb", KImage, 262, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band5_Thumb", KImage, 226, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band4_Thumb", KImage, 194, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band3_Thumb", KImage, 159, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band2_Thumb", KImage, 119, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Image_EQ_Band1_Thumb", KImage, 89, 446, 24, 24, nullptr, F2_EQ, D|M|U, 0},
    {u"Label_EQ_Caption", KLabel, 31, 315, 16, 16, u"EQ", F2_EQ, D|U, 0},
    {u"Image_EQ_Profile5_Button", KImage, 83, 596, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Label_EQ_Profile5_Button", KLabel, 83, 596, 60, 25, u"Profile5", F2_EQ, D|U, fCenter},
    {u"Image_EQ_Profile6_Button", KImage, 183, 596, 60, 25, nullptr, F2_EQ, D|U, 0},
    {u"Label_EQ_Profile6_Button", KLabel, 183, 596, 60, 25, u"Profile6", F2_EQ, D|U, fCenter},
    {u"Image_LED_Background", KImage, 548, 293, 440, 340, nullptr, F2_LED, D, 0},
    {u"Image_LED_Mode_Button", KImage, 821, 369, 150, 50, nullptr, F2_LED, D, 0},
    {u"Label_LED_Slow_Speed", KLabel, 928, 540, 30, 16, u"Slow", F2_LED, D, 0},
    {u"Label_LED_Fast_Speed", KLabel, 635, 540, 30, 16, u"Fast", F2_LED, D, 0},
    {u"Label_LED_Mode_Button", KLabel, 838, 383, 116, 16, u"Multi Color Breath", F2_LED, D, 0},
    {u"Image_LED_ColorLED1", KImage, 600, 588, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED2", KImage, 645, 588, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED3", KImage, 690, 589, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED4", KImage, 735, 589, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED5", KImage, 780, 589, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED6", KImage, 825, 589, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED7", KImage, 870, 589, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED8", KImage, 915, 589, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED9", KImage, 600, 614, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED10", KImage, 645, 614, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED11", KImage, 690, 614, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED12", KImage, 735, 614, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED13", KImage, 780, 616, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED14", KImage, 825, 616, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED15", KImage, 870, 616, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_ColorLED16", KImage, 915, 616, 20, 20, nullptr, F2_LED, K|D|U, 0},
    {u"Image_LED_Save_Button", KImage, 861, 425, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Image_LED_Reset_Button", KImage, 861, 328, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Label_LED_Save_Button", KLabel, 861, 425, 80, 25, u"Save", F2_LED, D|U, fCenter},
    {u"Label_LED_Reset_Button", KLabel, 861, 328, 80, 25, u"Reset", F2_LED, D|U, fCenter},
    {u"Label_LED_Caption", KLabel, 592, 330, 64, 16, u"LED (RGB)", F2_LED, D, 0},
    {u"Label_LED_Select_Color", KLabel, 600, 571, 104, 16, u"Select LED Color", F2_LED, D, 0},
    {u"Image_LED_Circle_Palette", KImage, 582, 376, 128, 128, nullptr, F2_LED, U, 0},
    {u"Image_LED_Ring_Mode_Button", KImage, 735, 306, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Image_LED_Single_Mode_Button", KImage, 735, 337, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Image_LED_Breathe_Mode_Button", KImage, 735, 369, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Image_LED_Blink_Mode_Button", KImage, 735, 400, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Image_LED_Multi_Breathe_Mode_Button", KImage, 735, 431, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Image_LED_Rainbow_Mode_Button", KImage, 735, 462, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Image_LED_Off_Mode_Button", KImage, 735, 493, 80, 25, nullptr, F2_LED, D|U, 0},
    {u"Label_LED_Ring_Mode_Button", KLabel, 735, 306, 80, 25, u"Ring", F2_LED, D|U, fCenter},
    {u"Label_LED_Single_Mode_Button", KLabel, 735, 337, 80, 25, u"Single", F2_LED, D|U, fCenter},
    {u"Label_LED_Breathe_Mode_Button", KLabel, 735, 369, 80, 25, u"Breathe", F2_LED, D|U, fCenter},
    {u"Label_LED_Blink_Mode_Button", KLabel, 735, 400, 80, 25, u"Blink", F2_LED, D|U, fCenter},
    {u"Label_LED_Multi_Breathe_Mode_Button", KLabel, 735, 431, 80, 25, u"Multi Breathe", F2_LED, D|U, fCenter},
    {u"Label_LED_Rainbow_Mode_Button", KLabel, 735, 462, 80, 25, u"Rainbow", F2_LED, D|U, fCenter},
    {u"Label_LED_Off_Mode_Button", KLabel, 735, 493, 80, 25, u"OFF", F2_LED, D|U, fCenter},
    {u"Image_LED_Speed_Bar", KImage, 678, 541, 244, 24, nullptr, F2_LED, D, 0},
    {u"Shape_LED_Speed_Bar", KShape, 683, 547, 100, 8, nullptr, F2_LED, D, 0},
    {u"Image_LED_Speed_Thumb", KImage, 838, 536, 24, 24, nullptr, F2_LED, D|M|U, 0},
};

// The notebook under the title row, its connect page and its main page.
constexpr int kNotebookLeft = 0, kNotebookTop = 50, kNotebookWidth = 1000, kNotebookHeight = 650;

}  // namespace

// The order of creation is part of the design. Images, labels and shapes with the same parent are
// painted in the order they were added, so each background comes before what lies on it. Names
// matter as well, since other code looks the controls up by name.
void TMainForm_V2::Create_Controls() {
    // Covers the whole 1000 x 700 client area, though the notebook hides it from row 50 down.
    Image_App_Background = Make_Image(this, this, u"Image_App_Background", 0, 0, 1000, 700);
    Image_App_Logo = Make_Image(this, this, u"Image_App_Logo", 0, 0, 48, 48);
    Image_App_CompanyName = Make_Image(this, this, u"Image_App_CompanyName", 92, 0, 280, 45);
    // Lets the background show through the parts of the picture that are not drawn.
    Image_App_CompanyName->Transparent = true;
    // The three buttons are 60 apart and 48 wide, which leaves gaps of 12. The last one ends at
    // 940 + 48 = 988, so the right margin is 12 as well. All of them end at row 48, above the
    // notebook at row 50.
    Image_App_Setting_Button = Make_Image(this, this, u"Image_App_Setting_Button", 820, 0, 48, 48);
    Image_App_Minimize_Button = Make_Image(this, this, u"Image_App_Minimize_Button", 880, 0, 48, 48);
    Image_App_Close_Button = Make_Image(this, this, u"Image_App_Close_Button", 940, 0, 48, 48);

    // The form is both owner and parent: as owner it frees the notebook, as parent it shows it.
    // The notebook is a windowed control, so it covers the form's images whatever the order of
    // creation.
    Notebook_App = new TNotebook(this);
    Notebook_App->Name = u"Notebook_App";
    Notebook_App->Parent = this;
    // Fills the window below the title row: 50 + 650 gives the full height of 700.
    Notebook_App->SetBounds(kNotebookLeft, kNotebookTop, kNotebookWidth, kNotebookHeight);
    Notebook_App->Color = clBlack;
    // A new TNotebook already has one default page. Without this call the connect page would
    // become page 1 and the main page 2, and the page numbers used below would be wrong.
    Notebook_App->Pages->Clear();
    Notebook_App->Pages->Add(u"ConnectPage");
    Notebook_App->Pages->Add(u"MainPage");
    // Both pages are fetched after the list is complete, as they are the parents of the controls
    // that follow.
    TPage* connectPage = Notebook_App->Page(0);
    TPage* mainPage = Notebook_App->Page(1);

    // Taller than the 650 rows of the page, so the last 50 rows of the image are cut off by the
    // page.
    Image_Notebook_Page0_Background = Make_Image(this, connectPage, u"Image_Notebook_Page0_Background", 0, 0, 1000, 700);
    Image_App_DeviceUnconnect = Make_Image(this, connectPage, u"Image_App_DeviceUnconnect", 310, 62, 440, 440);
    // The 440 x 440 given above holds until a picture is loaded; then the control takes the size
    // of the picture and keeps its left and top. A picture much taller than 440 would run into the
    // message, which starts at row 542.
    Image_App_DeviceUnconnect->AutoSize = true;
    Label_ConnectDevice_Msg = Make_Label(this, connectPage, u"Label_ConnectDevice_Msg", 388, 542, 295, 29,
                                         u"Please connect your device.");
    Label_ConnectDevice_Msg->Transparent = true;
    // A negative height in VCL counts the pixels of the characters themselves, without the leading
    // above them, so -24 gives letters about 24 pixels high.
    Set_Font(Label_ConnectDevice_Msg, clWhite, -24, false);

    // First on the main page, so that it lies under everything else there. It runs from row 1 to
    // 657, and the page cuts it at 650.
    Image_Notebook_Page1_Background = Make_Image(this, mainPage, u"Image_Notebook_Page1_Background", 0, 1, 1000, 656);
    // Spans 10 to 330 across. The Surround background from the table follows at 345 to 665, and
    // the Effect background at 675 to 1000, so the three panels stand side by side in the upper
    // row.
    Image_VolumeControl_Background = Make_Image(this, mainPage, u"Image_VolumeControl_Background", 10, 4, 320, 280);
    // Starts one row above the page, so the top row of the image is not seen.
    Image_Effect_Background = Make_Image(this, mainPage, u"Image_Effect_Background", 675, -1, 325, 289);
    // Coordinates are relative to the page and not to the panel, so moving a panel means moving
    // its caption and its controls too.
    Label_VolumeControl_Caption =
        Make_Label(this, mainPage, u"Label_VolumeControl_Caption", 38, 25, 98, 16, u"Volume Control");
    Label_Effect_Caption = Make_Label(this, mainPage, u"Label_Effect_Caption", 712, 20, 166, 16,
                                      u"VM (Voice magic) / Effect");
    // The background itself picks the family: the Effect image gets entry 12, the other one entry
    // 11. Asking for the press alone is enough, because the other handlers of both entries are
    // null.
    for (TImage* background : {Image_VolumeControl_Background, Image_Effect_Background})
        Bind_Events(this, background, kFamilies[background == Image_Effect_Background ? F2_Effect : F2_VolumeControl], D);
    // Gives the two hand-made captions the look that Create_FeatureControls gives to the captions
    // in the table. A change of colour or height has to be made in both places.
    for (TLabel* caption : {Label_VolumeControl_Caption, Label_Effect_Caption}) {
        Set_Font(caption, clAqua, -13, true);
        caption->Transparent = true;
    }
    // A label takes the presses that land on it and does not pass them to the image below. Without
    // this binding, a click on the caption would not select the panel.
    for (TLabel* caption : {Label_VolumeControl_Caption, Label_Effect_Caption})
        Bind_Events(this, caption, kFamilies[caption == Label_Effect_Caption ? F2_Effect : F2_VolumeControl], D);

    // Comes after the panel backgrounds, which would otherwise cover the controls, and before the
    // cover, which has to lie above the lighting controls.
    Create_FeatureControls();

    // The position is a starting value. At 868 + 447 = 1315 it reaches beyond the page, which does
    // not show because the image is hidden on the next line.
    Image_LED_Logo_Pad = Make_Image(this, mainPage, u"Image_LED_Logo_Pad", 868, 536, 447, 323);
    Image_LED_Logo_Pad->Visible = false;
    // The cover's words, from the language: the lighting places them on the cover.
    Label_LED_Logo_Pad = Make_Label(this, mainPage, u"Label_LED_Logo_Pad", 868, 726, 447, 30, u"");
    // The label has the same left and width as the cover image and starts 190 rows below its top
    // (726 - 536), so its words are centred across the cover as long as both are moved together.
    Set_Font(Label_LED_Logo_Pad, clSilver, -19, false);
    Label_LED_Logo_Pad->Transparent = true;
    // With automatic sizing the label would shrink to its empty text, and the centring set below
    // would have no room to work in.
    Label_LED_Logo_Pad->AutoSize = false;
    Label_LED_Logo_Pad->Alignment = taCenter;
    // Centres the text within the 30 rows of the label; the alignment above does so across the
    // width.
    Label_LED_Logo_Pad->Layout = tlCenter;
    Label_LED_Logo_Pad->Visible = false;
    // Not a row of the table, since it takes no mouse events. The text 255 is what it shows until
    // code sets another value.
    Label_LED_Speed_Value = Make_Label(this, mainPage, u"Label_LED_Speed_Value", 767, 520, 26, 16, u"255");
    Set_Font(Label_LED_Speed_Value, clWhite, -13, true);
    // Made after the table, so it is painted over the round palette. Its centre is at 649, 442,
    // close to the palette's centre at 582 + 64 = 646 and 376 + 64 = 440, which puts the colour
    // sample in the middle of the palette.
    Shape_LED_Select_Color = new TShape(this);
    Shape_LED_Select_Color->Name = u"Shape_LED_Select_Color";
    // Without a parent the shape would exist but never be painted.
    Shape_LED_Select_Color->Parent = mainPage;
    Shape_LED_Select_Color->SetBounds(624, 417, 50, 50);
    // A circle takes the shorter side as its diameter; the 50 x 50 bounds make it fill them
    // exactly.
    Shape_LED_Select_Color->Shape = stCircle;
    // The starting colour of the sample, shown until code paints it with another one.
    Shape_LED_Select_Color->Brush->Color = clLime;
    // Keeps the outline inside the bounds of the shape, so the circle does not grow with the pen.
    // Width 0 asks for the thinnest line, which is one pixel and not none.
    Shape_LED_Select_Color->Pen->Style = psInsideFrame;
    Shape_LED_Select_Color->Pen->Width = 0;

    // Belongs to the form but has no parent, as a menu is not a control. No items are added here.
    PopupMenu_LED_Mode = new TPopupMenu(this);
    PopupMenu_LED_Mode->Name = u"PopupMenu_LED_Mode";
    // A right click does not open the menu by itself; it appears when code calls Popup at a place
    // of its choice.
    PopupMenu_LED_Mode->AutoPopup = false;
    // Makes the menu ask for the size and the painting of each item, which is the work of the
    // MenuItem_LED_MeasureItem and MenuItem_LED_DrawItem handlers. With false, the system would
    // draw the items and those handlers would not be called.
    PopupMenu_LED_Mode->OwnerDraw = true;

    // Set last, when both pages are filled. The window therefore starts on the main page, and the
    // connect page stays hidden until the index is set to 0.
    Notebook_App->PageIndex = 1;
}

// Describes the notebook and its main page from the same constants and the same table that create
// the controls, so a changed row reaches both. The connect page is not listed, as its controls are
// made by hand.
MAIN_FORM::DesignedLayout MAIN_FORM::Designed_Layout_V2() {
    // Static, so that the page list is still there after the return, whatever the result keeps of
    // it.
    static const MAIN_FORM::DesignedPage kMainPage[] = {{u"MainPage", kFeatureControls}};
    return {kNotebookLeft, kNotebookTop, kNotebookWidth, kNotebookHeight, {}, 1, kMainPage};
}

// Walks the table from top to bottom, so the row order decides what lies on top. For the speaker
// slider that is bar, then filled shape, then thumb: the thumb stays visible and takes the press.
// A background moved below its controls in the table would cover them.
void TMainForm_V2::Create_FeatureControls() {
    // Page 1 has to exist already; Create_Controls adds it before it calls this method.
    TPage* mainPage = Notebook_App->Page(1);
    for (const DesignedControl& row : kFeatureControls) {
        // The form becomes the owner and the row supplies the name. VCL raises an exception when
        // two components of one owner have the same name, so names must be unique across the table
        // and the controls made by hand.
        TControl* control = Make_Control(this, mainPage, row);
        // The ending of the name decides, with upper and lower case counted. Label_EQ_Caption is a
        // group caption and Label_EQ_Band1_Freq is not. Three rows match: Surround, EQ and LED. A
        // new label whose name ends in this way takes on the caption look without any flag.
        const bool groupCaption = row.Kind == KLabel && std::u16string_view(row.Name).ends_with(u"_Caption");
        // Images and shapes have no text and keep their defaults. As an example,
        // Label_EQ_Band1_Freq carries fSmallFont and becomes white with height -11, while
        // Label_EQ_Caption becomes aqua with height -13.
        if (row.Kind == KLabel)
            Set_Font(control, groupCaption ? clAqua : clWhite, (row.Flags & fSmallFont) ? -11 : -13, true);
        // The cast relies on groupCaption being true for label rows alone. Testing the name
        // without the kind would let an image with such a name be treated as a label.
        if (groupCaption) static_cast<TLabel*>(control)->Transparent = true;
        // The family number is used as an index without a range check, so it has to be one of the
        // 13 values of the enum. Image_Speaker_Thumb, for example, takes entry 0 and gets press,
        // move and release, while Label_Speaker_Volume takes the same entry and gets the press
        // alone.
        Bind_Events(this, control, kFamilies[row.Family], row.Events);
    }
}
