// Tests of the main-window manager: the application's globals on a fresh
// system root, a type-2 (and, where asked, a type-1) window built from plain
// controls with the names and design places of the real windows, and small
// skins, languages and AppConfig files written by the tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/data_module_app.h"
#include "app/core/main_forms.h"
#include "app/core/program_mgr.h"
#include "app/core/setting_cache.h"
#include "app/main_window/app_main_mgr.h"
#include "app/program/composition.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"
#include "tests/shared/skins/skin_fixture.h"
#include "tests/support/sim_device.h"

namespace main_window_test {

namespace fs = std::filesystem;

using skins_test::U;
using skins_test::WritePng;
using skins_test::WriteText;

// Binary mode keeps each CR LF pair as it stands on disk, so a test can compare a file's text
// before and after a call byte for byte. A file that can't be opened reads as an empty string
// without any failure being raised.
inline std::string ReadText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The frame controls of the type-2 window as designed: owner the form,
// parent the form or a page of Notebook_App.
struct FrameV2 {
    // Plain pointers: a copy of the struct refers to the same form, and deleting that form is left
    // to the fixture's TearDown.
    TForm* form = nullptr;
    TNotebook* notebook = nullptr;

    template <class T>
    T* Get(const char16_t* name) const {
        // The lookup runs by name at every call and gives null both for an unknown name and for a
        // control of another class. Tests use the result at once, so a misspelt name ends in a
        // crash and not in a failed check.
        return dynamic_cast<T*>(form->FindComponent(name));
    }
    TImage* Image(const char16_t* name) const { return Get<TImage>(name); }
    TLabel* Label(const char16_t* name) const { return Get<TLabel>(name); }
    TControl* Control(const char16_t* name) const { return Get<TControl>(name); }
};

template <class T>
T* Place(TForm* form, TWinControl* parent, const char16_t* name, int l, int t, int w, int h) {
    // The form as owner makes the control findable through FindComponent and deletes it along with
    // the form. The parent decides what the bounds are relative to: for a control on a notebook
    // page, l and t count from the page's corner.
    auto* c = new T(form);
    c->Name = name;
    c->Parent = parent;
    c->SetBounds(l, t, w, h);
    return c;
}

inline TLabel* PlaceLabel(TForm* form, TWinControl* parent, const char16_t* name, int l, int t, int w, int h,
                          const char16_t* caption, TColor color, int height, bool bold) {
    auto* label = Place<TLabel>(form, parent, name, l, t, w, h);
    // Must be off before the caption and font are set, or each of them could size the label to its
    // text. The bounds are set once more at the end so the label keeps its design box, which the
    // text-fit test measures against.
    label->AutoSize = false;
    label->Caption = caption;
    label->Transparent = true;
    label->Font->Name = u"Tahoma";
    // A negative height is the character height in pixels without the internal leading, so -13
    // asks for 13-pixel characters.
    label->Font->Height = height;
    label->Font->Color = color;
    if (bold) label->Font->Style = TFontStyles() << fsBold;
    label->SetBounds(l, t, w, h);
    return label;
}

inline FrameV2 MakeFrameV2() {
    FrameV2 f;
    f.form = new TForm(Application);
    f.form->Name = u"MainForm_V2";
    // Without a border the client area is the whole window, so a render of the form is 1000 by 700
    // and its pixels match the form's coordinates.
    f.form->BorderStyle = bsNone;
    f.form->Color = clBlack;
    f.form->ClientWidth = 1000;
    f.form->ClientHeight = 700;
    TForm* form = f.form;
    // Creation order is paint order among these pictures, so the background has to come first.
    Place<TImage>(form, form, u"Image_App_Background", 0, 0, 1000, 700);
    Place<TImage>(form, form, u"Image_App_Logo", 0, 0, 48, 48);
    Place<TImage>(form, form, u"Image_App_CompanyName", 92, 0, 280, 45)->Transparent = true;
    Place<TImage>(form, form, u"Image_App_Setting_Button", 820, 0, 48, 48);
    Place<TImage>(form, form, u"Image_App_Minimize_Button", 880, 0, 48, 48);
    Place<TImage>(form, form, u"Image_App_Close_Button", 940, 0, 48, 48);
    // The notebook fills the form from y = 50 down to 700. A point on a page therefore lies 50
    // pixels lower in the form, an offset the render tests add by hand.
    f.notebook = Place<TNotebook>(form, form, u"Notebook_App", 0, 50, 1000, 650);
    f.notebook->Color = clBlack;
    // Clearing first makes ConnectPage index 0 and MainPage index 1, whatever pages a new notebook
    // brings along.
    f.notebook->Pages->Clear();
    f.notebook->Pages->Add(u"ConnectPage");
    f.notebook->Pages->Add(u"MainPage");
    f.notebook->PageIndex = 1;
    TPage* connect = f.notebook->Page(0);
    TPage* main = f.notebook->Page(1);
    Place<TImage>(form, connect, u"Image_Notebook_Page0_Background", 0, 0, 1000, 700);
    Place<TImage>(form, connect, u"Image_App_DeviceUnconnect", 310, 62, 440, 440)->AutoSize = true;
    PlaceLabel(form, connect, u"Label_ConnectDevice_Msg", 388, 542, 295, 29, u"Please connect your device.", clWhite,
               -24, false);
    Place<TImage>(form, main, u"Image_Notebook_Page1_Background", 0, 1, 1000, 656);
    struct Group {
        const char16_t* background;
        int l, t, w, h;
        const char16_t* caption;
        int cl, ct, cw, ch;
        const char16_t* text;
    };
    const Group groups[] = {
        {u"Image_VolumeControl_Background", 10, 4, 320, 280, u"Label_VolumeControl_Caption", 38, 25, 98, 16,
         u"Volume Control"},
        {u"Image_Surround_Background", 345, 7, 320, 280, u"Label_Surround_Caption", 370, 24, 60, 16, u"Surround"},
        {u"Image_Effect_Background", 675, -1, 325, 289, u"Label_Effect_Caption", 712, 20, 166, 16,
         u"VM (Voice magic) / Effect"},
        {u"Image_EQ_Background", 14, 302, 440, 340, u"Label_EQ_Caption", 31, 315, 16, 16, u"EQ"},
        {u"Image_LED_Background", 548, 293, 440, 340, u"Label_LED_Caption", 592, 330, 64, 16, u"LED (RGB)"},
    };
    for (const Group& g : groups) Place<TImage>(form, main, g.background, g.l, g.t, g.w, g.h);
    // A second loop, so that the captions are created after the panels and painted over them.
    // Their positions are page coordinates, not offsets into the panel: EQ at 31, 315 sits 17
    // right of and 13 below its panel's corner at 14, 302.
    for (const Group& g : groups) PlaceLabel(form, main, g.caption, g.cl, g.ct, g.cw, g.ch, g.text, clAqua, -13, true);
    return f;
}

// The globals of one run, with the type-2 window registered and handed to
// the manager; the stores are filled by each test.
class MainWindowTest : public velquin::test::SimDeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        // The cache outlives a single test. It is emptied here and in TearDown so that no picture
        // decoded for one test turns up in another.
        SKIN_MGR::PictureCache().Clear();
        InitGlobals();
        // The cache remembers the last group written, and the same group is not written again
        // until a reset. A value left by an earlier test would suppress a write that this one
        // expects.
        Reset_SettingCache(&g_SettingCache);
        v2 = MakeFrameV2();
        APP_MAIN_MGR::Register_MainForm_V2(v2.form);
        // A derived fixture may hand over another form afterwards, as the type-1 tests do with
        // layout 1; v2 still exists then and is still deleted at the end.
        mgr().Set_MainForm(v2.form, 2);
        g_SkinFolderPath = U(Root() / "Skin");
    }
    void TearDown() override {
        // Both registrations are dropped before the forms are deleted, so that no registered
        // pointer outlives its form. The forms in turn go before ExitGlobals. Tests without a
        // type-1 window leave v1 null, which delete accepts.
        APP_MAIN_MGR::Register_MainForm_V2(nullptr);
        APP_MAIN_MGR::Register_MainForm_V1(nullptr);
        delete DataModule_App;
        DataModule_App = nullptr;
        delete v2.form;
        delete v1;
        ExitGlobals();
        SKIN_MGR::PictureCache().Clear();
        vcl::test::Reset();
        // Runs events still queued by this test, so that they don't arrive during the next one.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    static APP_MAIN_MGR::CAppMainMgr& mgr() { return g_AppMainMgr; }
    fs::path SkinDir(const std::string& skin) const { return Root() / "Skin" / skin; }
    // Writes <root>/Skin/<skin>/SkinSetting.ini; LoadSkins reads every skin there.
    void WriteSkin(const std::string& skin, const std::string& ini) const {
        WriteText(SkinDir(skin) / "SkinSetting.ini", ini);
    }
    void LoadSkins() {
        // Reads the folder in g_SkinFolderPath, not SkinDir, so a fixture that changes the path
        // loads other skins with the same helper. A failed ASSERT leaves only this helper; the
        // calling test goes on.
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini",
                                       {u"AppMain", u"Group_Background", u"Group_Caption"}, nullptr, 0),
                  0);
    }
    void LoadLanguage(const std::string& name, const std::string& ini) {
        const fs::path path = Root() / "Language" / name / "Language.ini";
        WriteText(path, ini);
        ASSERT_EQ(g_LanguageMgr.Load_Languages(win::FromUtf8(name), U(path),
                                               {u"AppMain", u"Group_Background", u"Group_Caption"}, nullptr, 0),
                  0);
    }
    // Sets the two names and nothing else: a control changes only when a later manager call
    // applies them. A name that was never loaded, such as "none", is how a test runs without a
    // skin or language.
    void Use(const std::string& skin, const std::string& language) {
        g_SkinName = win::FromUtf8(skin);
        g_LanguageName = win::FromUtf8(language);
    }
    // Loads the text as the open AppConfig file and reads the manager's sections.
    fs::path LoadConfig(const std::string& ini) {
        // The path is the same for every call, so a second call in one test overwrites the first
        // file. EXPECT is used because ASSERT can't stand in a function that returns a value;
        // after a failed load the path still comes back.
        const fs::path path = Root() / "AppConfig-V2.ini";
        WriteText(path, ini);
        EXPECT_EQ(g_AppIniMgr.Load_File(U(path)), 0);
        EXPECT_EQ(mgr().Get_Config_Setting_FromINI(), 0);
        return path;
    }
    void MakeDataModule() { DataModule_App = new TDataModule_App(Application); }

    FrameV2 v2;
    TForm* v1 = nullptr;
};

}  // namespace main_window_test
