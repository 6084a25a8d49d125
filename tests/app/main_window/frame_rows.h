// The frames of both main windows as rows, written out here apart from the
// code's own tables: which control takes its looks from which store and
// section; and the type-1 window's frame as designed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/app/main_window/main_window_fixture.h"

namespace main_window_test {

enum Source { SKIN, LANGUAGE };

struct FrameRow {
    const char16_t* name;
    Source source;
    const char* section;
    const char16_t* page;  // null: on the window
};

// In the passes' order.
inline const FrameRow kRowsV1[] = {
    {u"Image_App_Background", SKIN, "AppMain", nullptr},
    {u"Image_App_Save_Button", SKIN, "AppMain", nullptr},
    {u"Image_App_Load_Button", SKIN, "AppMain", nullptr},
    {u"Image_App_Setting_Button", SKIN, "AppMain", nullptr},
    {u"Image_App_Minimize_Button", SKIN, "AppMain", nullptr},
    {u"Image_App_Close_Button", SKIN, "AppMain", nullptr},
    {u"Notebook_App", SKIN, "AppMain", nullptr},
    {u"Image_Split_Line1", SKIN, "AppMain", nullptr},
    {u"Image_Split_Line2", SKIN, "AppMain", nullptr},
    {u"Image_Split_Line3", SKIN, "AppMain", nullptr},
    {u"Image_Split_Line4", SKIN, "AppMain", nullptr},
    {u"Image_Split_Line5", SKIN, "AppMain", nullptr},
    {u"Image_Split_Line6", SKIN, "AppMain", nullptr},
    {u"Image_EQ_Background", SKIN, "Group_Background", u"EQ_Page"},
    {u"Image_SoundField_Background", SKIN, "Group_Background", u"SoundField_Page"},
    {u"Image_Mic_Background", SKIN, "Group_Background", u"MIC_Page"},
    {u"Image_Surround_Background", SKIN, "Group_Background", u"Surround_Page"},
    {u"Image_Surround_Background_Ex", SKIN, "Group_Background", u"Surround_Page"},
    {u"Image_Enc_Background", SKIN, "Group_Background", u"ENC_Page"},
    {u"Image_Magician_Background", SKIN, "Group_Background", u"Magician_Page"},
    {u"Image_LED_Background", SKIN, "Group_Background", u"LED_Page"},
    {u"Label_App_Load_Button", LANGUAGE, "AppMain", nullptr},
    {u"Label_App_Save_Button", LANGUAGE, "AppMain", nullptr},
    {u"Label_App_Setting_Button", LANGUAGE, "AppMain", nullptr},
    {u"Label_App_Device_Status", LANGUAGE, "AppMain", nullptr},
    {u"Label_EQ_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_SoundField_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_Mic_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_Surround_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_Enc_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_Magician_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_LED_Caption", LANGUAGE, "Group_Caption", nullptr},
};

inline const FrameRow kRowsV2[] = {
    {u"Image_App_Background", SKIN, "AppMain", nullptr},
    {u"Image_App_Logo", SKIN, "AppMain", nullptr},
    {u"Image_App_CompanyName", SKIN, "AppMain", nullptr},
    {u"Image_App_Setting_Button", SKIN, "AppMain", nullptr},
    {u"Image_App_Minimize_Button", SKIN, "AppMain", nullptr},
    {u"Image_App_Close_Button", SKIN, "AppMain", nullptr},
    {u"Notebook_App", SKIN, "AppMain", nullptr},
    {u"Image_Notebook_Page0_Background", SKIN, "AppMain", nullptr},
    {u"Image_Notebook_Page1_Background", SKIN, "AppMain", nullptr},
    {u"Image_App_DeviceUnconnect", SKIN, "AppMain", nullptr},
    {u"Image_VolumeControl_Background", SKIN, "Group_Background", nullptr},
    {u"Image_Surround_Background", SKIN, "Group_Background", nullptr},
    {u"Image_Effect_Background", SKIN, "Group_Background", nullptr},
    {u"Image_EQ_Background", SKIN, "Group_Background", nullptr},
    {u"Image_LED_Background", SKIN, "Group_Background", nullptr},
    {u"Label_ConnectDevice_Msg", LANGUAGE, "AppMain", nullptr},
    {u"Label_VolumeControl_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_Surround_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_Effect_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_EQ_Caption", LANGUAGE, "Group_Caption", nullptr},
    {u"Label_LED_Caption", LANGUAGE, "Group_Caption", nullptr},
};

// The captions each label carries as designed, in the language pass's order.
inline const std::pair<const char16_t*, const char16_t*> kDesignCaptions[] = {
    {u"Label_App_Load_Button", u"Load"},        {u"Label_App_Save_Button", u"Save"},
    {u"Label_App_Setting_Button", u"Setting"},  {u"Label_App_Device_Status", u"Device Unactive"},
    {u"Label_EQ_Caption", u"EQ"},               {u"Label_SoundField_Caption", u"Sound Field"},
    {u"Label_Mic_Caption", u"MIC"},             {u"Label_Surround_Caption", u"Surround"},
    {u"Label_Enc_Caption", u"ENC"},             {u"Label_Magician_Caption", u"Magician"},
    {u"Label_LED_Caption", u"LED"},
};

inline std::string Name(const FrameRow& r) { return win::ToUtf8(r.name); }
inline bool IsNotebook(const FrameRow& r) { return std::u16string_view(r.name) == u"Notebook_App"; }
inline const char* OtherSection(const FrameRow& r) {
    return std::string_view(r.section) == "AppMain" ? (r.source == SKIN ? "Group_Background" : "Group_Caption")
                                                    : "AppMain";
}
// An entry that hides the control and makes it opaque, in the grammar of
// its kind (a notebook entry has no transparency).
inline std::string HidingEntry(const FrameRow& r) {
    return Name(r) + (IsNotebook(r) ? "=0, 0, 0, 10, 10\r\n" : "=0, 0\r\n");
}

// Each row's control shown or hidden, and its picture or label made
// transparent or opaque (a notebook has no transparency): the looks a pass
// is then seen to change. find gives the window's control of a name.
template <std::size_t N, class Find>
void ResetLooks(const FrameRow (&rows)[N], Find find, bool visible, bool transparent) {
    for (const FrameRow& r : rows) {
        TControl* control = find(r.name);
        control->Visible = visible;
        if (IsNotebook(r)) continue;
        if (auto* image = dynamic_cast<TImage*>(control)) image->Transparent = transparent;
        else dynamic_cast<TLabel*>(control)->Transparent = transparent;
    }
}

// A skin row's picture and bounds.
struct Picture {
    const char16_t* name;
    const char* section;
    int left, top, width, height;
};

// The skin text that gives each picture its entry, in its section after the
// notebook's: state 0 is the file P<i>_0.png, <10 + i> pixels wide, state 3
// P<i>_3.png, <70 + i> wide, both written into dir, so a picture that lands
// on the wrong row shows; visible(i) is the entry's visibility value.
template <class Visible>
std::string PictureEntries(const std::filesystem::path& dir, const std::vector<Picture>& pictures,
                           const std::string& notebookEntry, Visible visible) {
    std::string appMain = "[AppMain]\r\n" + notebookEntry + "\r\n", groups = "[Group_Background]\r\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        const std::string file = "P" + std::to_string(i);
        WritePng(dir / (file + "_0.png"), 10 + int(i), 5);
        WritePng(dir / (file + "_3.png"), 70 + int(i), 5);
        std::string& section = std::string_view(p.section) == "AppMain" ? appMain : groups;
        section += win::ToUtf8(p.name) + "=" + std::to_string(visible(i)) + ", 0, " + file + "_0.png, , , " + file +
                   "_3.png, " + std::to_string(p.left) + ", " + std::to_string(p.top) + ", " + std::to_string(p.width) +
                   ", " + std::to_string(p.height) + "\r\n";
    }
    return appMain + groups;
}

// Each picture shows the state-0 file of its own entry (see PictureEntries)
// and, unless keepsSize(name), the entry's bounds.
template <class Find, class KeepsSize>
void ExpectPictures(const std::vector<Picture>& pictures, Find find, KeepsSize keepsSize) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        SCOPED_TRACE(win::ToUtf8(p.name));
        auto* image = dynamic_cast<TImage*>(find(p.name));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Picture->Width(), 10 + int(i));
        if (keepsSize(p.name)) continue;
        EXPECT_EQ(std::vector<int>({image->Left, image->Top, image->Width, image->Height}),
                  std::vector<int>({p.left, p.top, p.width, p.height}));
    }
}

// The type-1 window's frame as designed: the notebook with its seven pages,
// the page backgrounds on them, everything else on the window.
inline TForm* MakeFrameV1() {
    auto* form = new TForm(Application);
    form->Name = u"MainForm_V1";
    form->BorderStyle = bsNone;
    form->ClientWidth = 800;
    form->ClientHeight = 500;
    auto* notebook = Place<TNotebook>(form, form, u"Notebook_App", 384, 60, 400, 424);
    notebook->Pages->Clear();
    for (const char16_t* page : {u"EQ_Page", u"SoundField_Page", u"MIC_Page", u"Surround_Page", u"ENC_Page",
                                 u"Magician_Page", u"LED_Page"})
        notebook->Pages->Add(page);
    notebook->PageIndex = 4;
    int i = 0;
    for (const FrameRow& r : kRowsV1) {
        ++i;
        if (IsNotebook(r) || r.source != SKIN) continue;
        TWinControl* parent = form;
        if (r.page)
            for (int p = 0; p < notebook->PageCount(); ++p)
                if (notebook->Pages->Get(p) == r.page) parent = notebook->Page(p);
        Place<TImage>(form, parent, r.name, i, i, 20 + i, 10 + i);
    }
    int top = 0;
    for (const auto& [name, caption] : kDesignCaptions) {
        const std::u16string_view n(name);
        // As designed, the EQ, Surround and LED captions are transparent.
        const bool transparent =
            n == u"Label_EQ_Caption" || n == u"Label_Surround_Caption" || n == u"Label_LED_Caption";
        PlaceLabel(form, form, name, 10, top += 20, 120, 16, caption, clWhite, -13, true)->Transparent = transparent;
    }
    return form;
}

// The type-1 frame made and handed to the window manager, names and control
// list taken, with no device.
inline void BindFrameV1(TForm*& v1) {
    v1 = MakeFrameV1();
    APP_MAIN_MGR::Register_MainForm_V1(v1);
    g_AppMainMgr.Set_MainForm(v1, 1);
    ASSERT_EQ(g_AppMainMgr.Set_ComponentName(), 0);
    ASSERT_EQ(g_AppMainMgr.Set_ControlList(), 0);
    g_ProgramMgr.m_IsDeviceActive = false;
}

}  // namespace main_window_test
