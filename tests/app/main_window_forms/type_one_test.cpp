// The type-1 window: inert under layout 2, active under layout 1, its region
// cut and transparent colour, and its handlers' dependence on the device.
#include <QImage>

#include <algorithm>
#include <cstring>

#include "app/core/data_module_app.h"
#include "forms_fixture.h"

namespace velquin::test {
namespace {

class RecordingMic : public Recording<MIC_MGR::CMicMgr> {
public:
    RecordingMic() : Recording("MIC") {}
    int On_MicWaveIn_Data(TMessage& m) override {
        // Keeps the message's LParam, so a test can tell both whether a buffer was forwarded and
        // which one.
        buffers.push_back(m.LParam);
        return 0;
    }
    std::vector<LPARAM> buffers;
};

// A region data block: header, bounding rectangle, the rectangles.
std::string RegionBlock(const std::vector<RECT>& rects, const RECT& bound, DWORD headerSize = 32, DWORD type = 1,
                        DWORD count = DWORD(-1)) {
    // Four DWORDs and a RECT make 32 bytes, which is why 32 is the default for headerSize.
    RGNDATAHEADER h;
    h.dwSize = headerSize;
    h.iType = type;
    // DWORD(-1) stands for "as many as there are rectangles", so a test can state a count that
    // disagrees with the data but cannot ask for 0xFFFFFFFF itself.
    h.nCount = count == DWORD(-1) ? DWORD(rects.size()) : count;
    // The size follows the rectangles really appended, even when the count is false.
    h.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    h.rcBound = bound;
    // The explicit length keeps the zero bytes of the header, at which a plain C string would end.
    // Two rectangles give 32 + 2 * 16 = 64 bytes in all.
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    for (const RECT& r : rects) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    return bytes;
}

class TypeOneTest : public FormsTest {
protected:
    void WriteRegion(const std::string& bytes) { WriteFile("Skin/Default/AppMain/App_Background.rgn", bytes); }
    // The caller writes the setup layout first. The returned window is the global one, not a copy
    // the test has to delete.
    TMainForm_V1* ActiveV1() {
        WriteConfigs();
        CreateWindows(1);
        return MainForm_V1;
    }
    // The values as the record holds them, blanks included: with no setup
    // layout file the window's load leaves the record as it is.
    void UseLayoutRecord(const char* regionCut, const char* transparentColor) {
        fs::remove(programFolder / "SetupLayout.ini");
        // With no layout file to supply them, the skin folder and skin name are set by hand. They
        // have to lead to the path WriteRegion writes, or a case with a region file would look
        // like one without.
        g_ApplicationFolderPath.SkinFolderFullPath = ProgramFolder() + u"Skin";
        g_ApplicationFolderPath.AppSkin = u"Default";
        g_ApplicationFolderPath.RegionCut = win::FromUtf8(regionCut);
        g_ApplicationFolderPath.AppFormTransparentColor = win::FromUtf8(transparentColor);
    }
    // The right rectangle starts 20 lower and ends 20 higher than the left one, so their union has
    // two notches and cannot be mistaken for the full 800 by 500 window.
    static const RECT kLeft, kRight, kBound;
};
const RECT TypeOneTest::kLeft{0, 0, 400, 500};
const RECT TypeOneTest::kRight{400, 20, 800, 480};
const RECT TypeOneTest::kBound{0, 0, 800, 500};

TEST_F(TypeOneTest, UnderLayoutTwoItReadsNothingCutsNothingAndForwardsNoBuffer) {
    WriteSetupLayout();
    // A usable region file is present, so an uncut window shows that layout 2 kept it from being
    // applied, not that there was nothing to apply.
    WriteRegion(RegionBlock({kLeft, kRight}, kBound));
    WriteConfigs();
    win::DebugCapture log;
    CreateWindows(2);
    TMainForm_V1* inert = Inert(MainForm_V1);
    EXPECT_FALSE(log.Contains(u"RegionCut"));
    EXPECT_TRUE(vcl::test::WindowRegion(inert->Handle()).isEmpty());
    EXPECT_TRUE(inert->TransparentColor()) << "as designed";
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), ProgramFolder() + u"AppConfig-V2.ini");

    RecordingMic mic;
    inert->m_MicMgr = &mic;
    // The third value is the LParam, 1234, the one RecordingMic would store.
    TMessage wim{MM_WIM_DATA, 0, 1234, 0};
    inert->Dispatch(&wim);
    EXPECT_TRUE(mic.buffers.empty());
    // Drops the start-up lines, so that the comparison below sees only what FormShow writes.
    log.Clear();
    inert->FormShow(inert);
    EXPECT_EQ(log.All(), u"");
}

TEST_F(TypeOneTest, UnderLayoutOneItStartsAsTheTypeTwoWindowDoesWithItsOwnFile) {
    WriteSetupLayout({{"RegionCut", "0"}});
    TMainForm_V1* form = ActiveV1();
    EXPECT_TRUE(form->m_IsConfigLoaded);
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), ProgramFolder() + u"AppConfig-V1.ini");
    EXPECT_EQ(g_ProgramMgr.m_MainForm, form);
    EXPECT_EQ(g_ProgramMgr.m_UIType, 1);
    // The inert window carries the active layout's number, 1, not a 2 for its own type.
    EXPECT_EQ(Inert(MainForm_V2)->m_MainForm_UI_Type, 1);

    RecordingMic mic;
    form->m_MicMgr = &mic;
    TMessage wim{MM_WIM_DATA, 0, 1234, 0};
    form->Dispatch(&wim);
    EXPECT_EQ(mic.buffers, std::vector<LPARAM>{1234});

    ScriptedProgramMgr scripted;
    form->m_ProgramMgr = &scripted;
    // A result other than 0 makes the first show log an error. The show still goes on to mark the
    // initialisation as done.
    scripted.results["Set_ComponentVisible_UI"] = 9;
    win::DebugCapture log;
    form->FormShow(form);
    EXPECT_EQ(log.All(), u"@@@@@ ==> FormShow @@@@@\n"
                         u"***** m_ProgramMgr.Set_ComponentVisible_UI ERROR! (ret = 9) *****\n");
    EXPECT_TRUE(scripted.m_IsInitDone);
    log.Clear();
    form->FormShow(form);
    EXPECT_EQ(log.All(), u"@@@@@ ==> FormShow @@@@@\n@@@@@ Double FormShow @@@@@\n") << "its own first-show flag";
    // The log is not cleared before this call, so the same expected text as above means that
    // nothing was added.
    MainForm_V2->FormShow(MainForm_V2);
    EXPECT_EQ(log.All(), u"@@@@@ ==> FormShow @@@@@\n@@@@@ Double FormShow @@@@@\n") << "the inert one is silent";
}

TEST_F(TypeOneTest, OnlyTheExactTextOneSwitchesTheTransparentColourOn) {
    struct Case {
        const char* value;
        bool on;
    };
    // The blank in "1 " and the leading zero in "01" must survive to the comparison, which is why
    // the values go straight into the record. Code that trimmed or converted to a number would
    // turn both on.
    for (const Case& c : std::vector<Case>{{"1", true}, {"0", false}, {"1 ", false}, {"", false}, {"01", false}}) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        UseLayoutRecord("0", c.value);
        g_MainForm_UI_Type = 1;
        win::DebugCapture log;
        TMainForm_V1 form(Application);
        EXPECT_EQ(form.TransparentColor(), c.on);
        EXPECT_TRUE(log.Contains(win::Format(u" @@@@@  AppFormTransparentColor = %d @@@@@", c.on ? 1 : 0)));
        // The colour is settled inside the constructor, before its closing line is logged.
        EXPECT_LT(log.All().find(u"AppFormTransparentColor"), log.All().find(u"<== TMainForm_V1::TMainForm_V1\n"));
    }
}

TEST_F(TypeOneTest, OnlyRegionCutOneWithTheFileCutsTheWindow) {
    struct Case {
        const char* regionCut;
        bool file;
        bool cut;
    };
    for (const Case& c : std::vector<Case>{{"1", true, true}, {"1 ", true, false}, {"0", true, false},
                                           {"yes", true, false}, {"1", false, false}}) {
        SCOPED_TRACE(std::string("RegionCut '") + c.regionCut + (c.file ? "' with file" : "' without file"));
        UseLayoutRecord(c.regionCut, "0");
        // The folder outlives each pass of the loop, so a file left by an earlier case would spoil
        // the one without a file.
        fs::remove(programFolder / "Skin/Default/AppMain/App_Background.rgn");
        if (c.file) WriteRegion(RegionBlock({kLeft, kRight}, kBound));
        g_MainForm_UI_Type = 1;
        win::DebugCapture log;
        TMainForm_V1 form(Application);
        const QRegion region = vcl::test::WindowRegion(form.Handle());
        EXPECT_EQ(!region.isEmpty(), c.cut);
        EXPECT_EQ(log.Contains(u"@@@@@@ RegionCut @@@@@"), c.cut);
        EXPECT_EQ(log.Contains(u"@@@@@@ RegionDone @@@@@"), c.cut);
        if (c.cut) {
            // RECT holds edges while QRegion takes a width and height: the right rectangle is 800
            // - 400 = 400 wide and 480 - 20 = 460 high.
            EXPECT_EQ(region, QRegion(0, 0, 400, 500) + QRegion(400, 20, 400, 460));
        }
    }
}

TEST_F(TypeOneTest, TheRegionFileOfAppSkinIsUsedNotTheCurrentSkin) {
    WriteSetupLayout({{"AppSkin", "Blue"}});
    // The two skins get different rectangles, so the resulting region itself tells which file was
    // read.
    WriteFile("Skin/Blue/AppMain/App_Background.rgn", RegionBlock({kLeft}, kBound));
    WriteRegion(RegionBlock({kRight}, kBound));
    g_MainForm_UI_Type = 1;
    TMainForm_V1 form(Application);
    EXPECT_EQ(Get_RegionFileName(), ProgramFolder() + u"Skin\\Blue\\AppMain\\App_Background.rgn");
    EXPECT_EQ(vcl::test::WindowRegion(form.Handle()), QRegion(0, 0, 400, 500));
}

TEST_F(TypeOneTest, TheWindowTakesTheBackgroundPicturesSizeWhateverTheBoundingRectangle) {
    // With the cut off, the constructor leaves the window alone and the test can load its picture
    // before calling Set_FormRegion itself.
    WriteSetupLayout({{"RegionCut", "0"}});
    g_MainForm_UI_Type = 1;
    TMainForm_V1 form(Application);
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(QString::fromStdString((programFolder / "background.png").string())));
    form.Image_App_Background->Picture->LoadFromFile(ProgramFolder() + u"background.png");
    WriteRegion(RegionBlock({kLeft, kRight}, kBound));
    form.Set_FormRegion(Get_RegionFileName());
    // The block's bound is 800 by 500, larger than the picture in both directions, so the
    // picture's 640 by 400 wins.
    EXPECT_EQ(std::vector<int>({form.ClientWidth, form.ClientHeight}), std::vector<int>({640, 400}));
    EXPECT_FALSE(vcl::test::WindowRegion(form.Handle()).isEmpty());
}

// Region files that do not hold a whole block: refused before anything of
// them is read, and the window keeps its rectangle and its size.
TEST_F(TypeOneTest, ARegionFileThatDoesNotHoldItsBlockLeavesTheWindowRectangular) {
    const std::string whole = RegionBlock({kLeft, kRight}, kBound);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The full block is 64 bytes. A count of 3 would need 32 + 48 = 80, and the header alone with
    // a count of 1 would need 48. The huge count times 16 does not fit in 32 bits, so a size check
    // has to allow for overflow. The last two have all their bytes but a false header size or
    // type.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"shorter than its header", whole.substr(0, 20)},
        {"header only, one rectangle counted", RegionBlock({}, kBound, 32, 1, 1)},
        {"count beyond the file", RegionBlock({kLeft, kRight}, kBound, 32, 1, 3)},
        {"one byte short of its rectangles", whole.substr(0, whole.size() - 1)},
        {"huge count", RegionBlock({kLeft}, kBound, 32, 1, 0xFFFFFFF0u)},
        {"wrong header size", RegionBlock({kLeft, kRight}, kBound, 40)},
        {"not rectangles", RegionBlock({kLeft, kRight}, kBound, 32, 2)},
    };
    WriteSetupLayout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRegion(c.bytes);
        g_MainForm_UI_Type = 1;
        win::DebugCapture log;
        TMainForm_V1 form(Application);
        EXPECT_TRUE(vcl::test::WindowRegion(form.Handle()).isEmpty());
        // 800 by 500 is the size the window has when no region is applied.
        EXPECT_EQ(std::vector<int>({form.ClientWidth, form.ClientHeight}), std::vector<int>({800, 500}));
        EXPECT_TRUE(log.Contains(u"***** Set_FormRegion: no region data in " + Get_RegionFileName() + u" *****\n"));
        EXPECT_FALSE(log.Contains(u"RegionDone"));
        EXPECT_TRUE(log.Contains(u"<== TMainForm_V1::TMainForm_V1\n")) << "the start goes on";
    }
}

// The bounding rectangle is outside input: it never makes the window larger
// than its background or the screen, and a negative one is refused.
TEST_F(TypeOneTest, TheBoundingRectangleIsBoundedByTheBackgroundAndTheScreen) {
    WriteSetupLayout();
    // The screen can be smaller than the 800 by 500 background, so the expected limits are taken
    // from the display the test runs on.
    const int limitWidth = std::min(800, Screen->Width());
    const int limitHeight = std::min(500, Screen->Height());
    struct Case {
        const char* name;
        RECT bound;
        bool refused;
        int width, height;
    };
    // Width and height are right minus left and bottom minus top, each limited on its own: a huge
    // width with a height of 300 keeps the 300. A zero size is accepted, while 600 - 700 = -100 is
    // refused. The lowest int is written as a subtraction because its magnitude does not fit in an
    // int.
    const std::vector<Case> cases = {
        {"huge", {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, false, limitWidth, limitHeight},
        {"huge width", {0, 0, 0x7FFFFFFF, 300}, false, limitWidth, 300},
        {"within", {0, 0, 600, 400}, false, 600, 400},
        {"empty", {0, 0, 0, 0}, false, 0, 0},
        {"negative right", {0, 0, -1, 500}, true, 800, 500},
        {"negative bottom", {0, 0, 800, -0x7FFFFFFF - 1}, true, 800, 500},
        {"right before left", {700, 0, 600, 500}, true, 800, 500},
        {"bottom before top", {0, 400, 800, 300}, true, 800, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRegion(RegionBlock({kLeft, kRight}, c.bound));
        g_MainForm_UI_Type = 1;
        win::DebugCapture log;
        TMainForm_V1 form(Application);
        EXPECT_EQ(std::vector<int>({form.Width, form.Height}), std::vector<int>({c.width, c.height}));
        // Even the empty bound leaves a region, since the rectangles are still applied; only a
        // refusal leaves none.
        EXPECT_EQ(vcl::test::WindowRegion(form.Handle()).isEmpty(), c.refused);
        EXPECT_EQ(log.Contains(u"***** Set_FormRegion: bounding rectangle refused in " + Get_RegionFileName() +
                               u" *****\n"),
                  c.refused);
        EXPECT_EQ(log.Contains(u"@@@@@@ RegionDone @@@@@"), !c.refused);
        EXPECT_TRUE(log.Contains(u"<== TMainForm_V1::TMainForm_V1\n")) << "the start goes on";
    }
}

TEST_F(TypeOneTest, WithoutAnActiveDeviceTheFeatureHandlersDoNothing) {
    WriteSetupLayout({{"RegionCut", "0"}});
    TMainForm_V1* form = ActiveV1();
    // The recording managers stand in for the real ones, so a handler that passed the device check
    // would leave a trace in Routed().
    RecordingManagers managers;
    managers.Install(form);
    g_ProgramMgr.m_IsDeviceActive = false;
    const int before = g_AppMainMgr.Get_SelectGroup();
    for (const char16_t* name : {u"Label_EQ_Caption", u"Label_LED_Caption", u"Image_Mic_Thumb", u"Image_LED_ColorLED3",
                                 u"Image_Surround_S", u"Label_Magician_Man", u"Image2S_SoundField_None"}) {
        SCOPED_TRACE(win::ToUtf8(name));
        auto* c = dynamic_cast<TControl*>(form->FindComponent(name));
        ASSERT_NE(c, nullptr);
        // Controls differ in which handlers they have, so an unset one is skipped. Press, move
        // with the left button held, and release go in the order of a real drag.
        if (c->OnMouseDown) c->OnMouseDown(c, mbLeft, {}, 1, 1);
        if (c->OnMouseMove) c->OnMouseMove(c, {ssLeft}, 2, 2);
        if (c->OnMouseUp) c->OnMouseUp(c, mbLeft, {}, 2, 2);
        if (c->OnDblClick) c->OnDblClick(c);
    }
    EXPECT_TRUE(Routed().empty());
    EXPECT_EQ(g_AppMainMgr.Get_SelectGroup(), before) << "no page was selected";

    // The file dialogs are the data module's, made by the start-up.
    if (!DataModule_App) DataModule_App = new TDataModule_App(Application);
    int dialogs = 0;
    // Counts each request for a file and answers with no name, so nothing is loaded or saved.
    vcl::test::SetFileDialogAnswer([&](const std::u16string&) -> std::optional<std::u16string> {
        ++dialogs;
        return std::nullopt;
    });
    for (TControl* c : std::initializer_list<TControl*>{form->Image_App_Save_Button, form->Label_App_Save_Button,
                                                         form->Image_App_Load_Button, form->Label_App_Load_Button})
        c->OnClick(c);
    EXPECT_EQ(dialogs, 0);
    // The same four clicks with only this flag changed show that the zero above came from the
    // missing device and not from buttons without effect.
    g_ProgramMgr.m_IsDeviceActive = true;
    for (TControl* c : std::initializer_list<TControl*>{form->Image_App_Save_Button, form->Label_App_Save_Button,
                                                         form->Image_App_Load_Button, form->Label_App_Load_Button})
        c->OnClick(c);
    EXPECT_EQ(dialogs, 4) << "each of the four asks for a file once a device is up";
}

// A feature off for a missing channel: its page opens from the page list
// without the notice, which a click on the page's own controls gets.
TEST_F(TypeOneTest, ThePageOfAFeatureOffForAMissingChannelOpensWithoutTheNotice) {
    WriteSetupLayout({{"RegionCut", "0"}});
    TMainForm_V1* form = ActiveV1();
    RecordingManagers managers;
    managers.Install(form);
    g_ProgramMgr.m_IsDeviceActive = true;
    // The manager and its off flag share index 3, so both have to be set for the same slot.
    g_ProgramMgr.m_MgrList[3] = &managers.enc;
    g_ProgramMgr.m_IsMgrOff[3] = true;
    int notices = 0;
    static int* s_Notices = nullptr;
    // The notice hook captures nothing and reaches the local counter through this static pointer,
    // which is set anew on each run.
    s_Notices = &notices;
    FEATURE_MGR::g_ShowNoSupportNotice = [] { ++*s_Notices; };
    auto click = [&](const char16_t* name) {
        auto* c = dynamic_cast<TControl*>(form->FindComponent(name));
        ASSERT_NE(c, nullptr);
        c->OnMouseDown(c, mbLeft, {}, 1, 1);
        c->OnMouseUp(c, mbLeft, {}, 1, 1);
    };
    // The caption is a page-list entry and the OnOff image a control on that page, so the same
    // press and release take two different paths.
    click(u"Label_Enc_Caption");
    EXPECT_EQ(form->Notebook_App->ActivePage(), u"ENC_Page");
    EXPECT_EQ(notices, 0) << "opening the page asks nothing of the feature";
    click(u"Image2S_Enc_OnOff");
    // The press and the release together give one notice, not one each.
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(Routed().empty()) << "the off feature is asked nothing";
    // The hook writes to a local of this test, so it is removed before that local goes away. The
    // off flag is global as well and would otherwise carry over into later tests.
    FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
    g_ProgramMgr.m_IsMgrOff[3] = false;
}

}  // namespace
}  // namespace velquin::test
