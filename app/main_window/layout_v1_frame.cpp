#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

using PANEL_BINDER::_BINDING;
using PANEL_BINDER::LAYOUT_1;

// Pictures and the notebook follow the skin, captions the language; no
// control asks both. The pictures come Save, Load, Setting and the labels
// Load, Save, Setting; the surround page's stage before its background.
const PANEL_BINDER::_PANEL_CONTROL FRAME_CONTROLS_V1[32] = {
    {u"Image_App_Background", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_App_Save_Button", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_App_Load_Button", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_App_Setting_Button", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_App_Minimize_Button", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_App_Close_Button", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Notebook_App", _BINDING::NOTEBOOK, LAYOUT_1, u"AppMain"},
    {u"Image_Split_Line1", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_Split_Line2", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_Split_Line3", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_Split_Line4", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_Split_Line5", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_Split_Line6", _BINDING::IMAGE, LAYOUT_1, u"AppMain"},
    {u"Image_EQ_Background", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Image_SoundField_Background", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Image_Mic_Background", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Image_Surround_Background", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Image_Surround_Background_Ex", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Image_Enc_Background", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Image_Magician_Background", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Image_LED_Background", _BINDING::IMAGE, LAYOUT_1, u"Group_Background"},
    {u"Label_App_Load_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_1, u"AppMain"},
    {u"Label_App_Save_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_1, u"AppMain"},
    {u"Label_App_Setting_Button", _BINDING::LANGUAGE_LABEL, LAYOUT_1, u"AppMain"},
    {u"Label_App_Device_Status", _BINDING::LANGUAGE_LABEL, LAYOUT_1, u"AppMain"},
    {u"Label_EQ_Caption", _BINDING::LANGUAGE_ROW, LAYOUT_1, u"Group_Caption"},
    {u"Label_SoundField_Caption", _BINDING::LANGUAGE_ROW, LAYOUT_1, u"Group_Caption"},
    {u"Label_Mic_Caption", _BINDING::LANGUAGE_ROW, LAYOUT_1, u"Group_Caption"},
    {u"Label_Surround_Caption", _BINDING::LANGUAGE_ROW, LAYOUT_1, u"Group_Caption"},
    {u"Label_Enc_Caption", _BINDING::LANGUAGE_ROW, LAYOUT_1, u"Group_Caption"},
    {u"Label_Magician_Caption", _BINDING::LANGUAGE_ROW, LAYOUT_1, u"Group_Caption"},
    {u"Label_LED_Caption", _BINDING::LANGUAGE_ROW, LAYOUT_1, u"Group_Caption"},
};

}  // namespace APP_MAIN_MGR
