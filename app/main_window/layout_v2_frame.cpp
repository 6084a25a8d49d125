#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

// Pictures follow the skin and captions the language; no control asks both.
const _FRAME_CONTROL FRAME_CONTROLS_V2[21] = {
    {u"Image_App_Background", true, u"AppMain"},
    {u"Image_App_Logo", true, u"AppMain"},
    {u"Image_App_CompanyName", true, u"AppMain"},
    {u"Image_App_Setting_Button", true, u"AppMain"},
    {u"Image_App_Minimize_Button", true, u"AppMain"},
    {u"Image_App_Close_Button", true, u"AppMain"},
    {u"Notebook_App", true, u"AppMain"},
    {u"Image_Notebook_Page0_Background", true, u"AppMain"},
    {u"Image_Notebook_Page1_Background", true, u"AppMain"},
    {u"Image_App_DeviceUnconnect", true, u"AppMain"},
    {u"Image_VolumeControl_Background", true, u"Group_Background"},
    {u"Image_Surround_Background", true, u"Group_Background"},
    {u"Image_Effect_Background", true, u"Group_Background"},
    {u"Image_EQ_Background", true, u"Group_Background"},
    {u"Image_LED_Background", true, u"Group_Background"},
    {u"Label_ConnectDevice_Msg", false, u"AppMain"},
    {u"Label_VolumeControl_Caption", false, u"Group_Caption"},
    {u"Label_Surround_Caption", false, u"Group_Caption"},
    {u"Label_Effect_Caption", false, u"Group_Caption"},
    {u"Label_EQ_Caption", false, u"Group_Caption"},
    {u"Label_LED_Caption", false, u"Group_Caption"},
};

}  // namespace APP_MAIN_MGR
