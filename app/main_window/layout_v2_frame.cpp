#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

using PANEL_BINDER::_BINDING;
using PANEL_BINDER::LAYOUT_2;

// Pictures follow the skin and captions the language; no control asks both.
const PANEL_BINDER::_PANEL_CONTROL FRAME_CONTROLS_V2[21] = {
    {u"Image_App_Background", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_App_Logo", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_App_CompanyName", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_App_Setting_Button", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_App_Minimize_Button", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_App_Close_Button", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Notebook_App", _BINDING::NOTEBOOK, LAYOUT_2, u"AppMain"},
    {u"Image_Notebook_Page0_Background", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_Notebook_Page1_Background", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_App_DeviceUnconnect", _BINDING::IMAGE, LAYOUT_2, u"AppMain"},
    {u"Image_VolumeControl_Background", _BINDING::IMAGE, LAYOUT_2, u"Group_Background"},
    {u"Image_Surround_Background", _BINDING::IMAGE, LAYOUT_2, u"Group_Background"},
    {u"Image_Effect_Background", _BINDING::IMAGE, LAYOUT_2, u"Group_Background"},
    {u"Image_EQ_Background", _BINDING::IMAGE, LAYOUT_2, u"Group_Background"},
    {u"Image_LED_Background", _BINDING::IMAGE, LAYOUT_2, u"Group_Background"},
    {u"Label_ConnectDevice_Msg", _BINDING::LANGUAGE_LABEL, LAYOUT_2, u"AppMain"},
    {u"Label_VolumeControl_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_2, u"Group_Caption"},
    {u"Label_Surround_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_2, u"Group_Caption"},
    {u"Label_Effect_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_2, u"Group_Caption"},
    {u"Label_EQ_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_2, u"Group_Caption"},
    {u"Label_LED_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_2, u"Group_Caption"},
};

}  // namespace APP_MAIN_MGR
