// The manager inside the coordinator: a device bring-up on layout 2 shows
// MainPage and highlights the current group; removal changes no highlight
// and lets the next bring-up write the group again.
#include "shared/device/usb_q4xx_mgr.h"
#include "tests/app/core/app_fixture.h"
#include "tests/app/main_window/main_window_fixture.h"

namespace main_window_test {
namespace {

using namespace velquin::test;

// Runs the manager as the coordinator's first list entry, from configuration through device
// arrival and removal. SetUp builds the layout-2 frame and a skin whose pictures have a different
// width for each state, so a test can read the highlight from the pictures. A test calls
// Configure, then Start, then Plug and Arrive, and compares the panels, the page and the INI file
// on disk.
class BringUpTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_ProgramMgr.m_MgrList[0] = &g_AppMainMgr;
        MakeDataModule();
        frame = MakeFrameV2();
        form = frame.form;  // freed by the base
        notebook = frame.notebook;
        APP_MAIN_MGR::Register_MainForm_V2(form);
        g_ProgramMgr.Set_MainForm(form, 2);
        g_AppMainMgr.Set_ControlList();
        g_SkinFolderPath = U(Root() / "Skin");
        std::string ini = "[Group_Background]\r\n";
        for (const char16_t* panel : kPanels) {
            const std::string name = win::ToUtf8(panel);
            // State 0 is 10 pixels wide and state 3 is 30, and Looks turns these widths back into
            // states. The two empty fields in the entry below leave states 1 and 2 without a
            // picture.
            WritePng(Root() / "Skin" / "Dark" / (name + "_0.png"), 10, 10);
            WritePng(Root() / "Skin" / "Dark" / (name + "_3.png"), 30, 30);
            ini += name + "=1, 1, " + name + "_0.png, , , " + name + "_3.png\r\n";
        }
        WriteText(Root() / "Skin" / "Dark" / "SkinSetting.ini", ini);
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", {u"Group_Background"}, nullptr, 0), 0);
        g_SkinName = u"Dark";
        config = Root() / "AppConfig-V2.ini";
    }
    // The registration is withdrawn before the base frees the form, so that it doesn't keep
    // pointing at a deleted window.
    void TearDown() override {
        APP_MAIN_MGR::Register_MainForm_V2(nullptr);
        AppTest::TearDown();
    }
    // Load type 1 keeps the last group, so 10 is the current group after the start. No default
    // group is written, as it isn't needed then.
    void Configure(int groupType) {
        WriteText(config, "[AppMain_Config]\r\nAppMain_GroupType=" + std::to_string(groupType) +
                              "\r\nAppMain_Group_LoadType=1\r\nAppMain_Group_SaveType=1\r\n"
                              "[AppMain_Setting]\r\nAppMain_LastSelectGroup=10\r\n");
        ASSERT_EQ(g_ProgramMgr.Get_Config_Setting_FromINI(true, U(config)), 0);
    }
    int Start() {
        // Drops the icon of an earlier start; deleting null is harmless, so the first start needs
        // no check.
        delete g_ProgramMgr.m_MyTrayIcon;
        g_ProgramMgr.m_MyTrayIcon = nullptr;
        return g_ProgramMgr.After_Get_SkinAndLanguage_FromINI();
    }
    static int DeviceChange(UINT event) {
        return USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(sim::kVendorId, sim::kProductId5, nullptr, 0x0219, event, 0);
    }
    static int Arrive() { return DeviceChange(DBT_DEVICEARRIVAL); }
    static int Remove() { return DeviceChange(DBT_DEVICEREMOVECOMPLETE); }
    // Gives one state per panel in the order of kPanels; a width other than 10 or 30 yields -1, so
    // a wrong picture can't pass as a state.
    std::vector<int> Looks() const {
        std::vector<int> looks;
        for (const char16_t* panel : kPanels) {
            const int w = frame.Image(panel)->Picture->Width();
            looks.push_back(w == 10 ? 0 : w == 30 ? 3 : -1);
        }
        return looks;
    }
    // Loads the file into a fresh reader, so the result is what reached the disk and not what
    // g_AppIniMgr holds in memory.
    std::u16string Saved() const {
        REGINI_MGR::CIniMgr ini;
        EXPECT_EQ(ini.Load_File(U(config)), 0);
        return ini.Read_Value(u"AppMain_Setting", u"AppMain_LastSelectGroup");
    }

    static constexpr const char16_t* kPanels[] = {u"Image_VolumeControl_Background", u"Image_Surround_Background",
                                                  u"Image_Effect_Background", u"Image_EQ_Background",
                                                  u"Image_LED_Background"};
    FrameV2 frame;
    fs::path config;
};

TEST_F(BringUpTest, BringUpHighlightsTheCurrentGroupAndRemovalKeepsIt) {
    Configure(1);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(g_ProgramMgr.Select_Skin_UI(), 0);
    EXPECT_EQ(Looks(), (std::vector<int>{0, 0, 0, 0, 0}));
    Plug();
    EXPECT_EQ(Arrive(), 1);
    EXPECT_EQ(notebook->PageIndex(), 1);
    // Group 10 highlights the fourth panel of kPanels, the EQ one.
    EXPECT_EQ(Looks(), (std::vector<int>{0, 0, 0, 3, 0}));
    EXPECT_EQ(g_AppMainMgr.m_VID, sim::kVendorId);
    EXPECT_EQ(Saved(), u"10");
    // Mark the file: after the removal's cache reset the next bring-up
    // writes the same group again.
    ASSERT_EQ(g_AppIniMgr.Write_Value(u"AppMain_Setting", u"AppMain_LastSelectGroup", u"55"), 0);
    machine.Unplug(sim::kVendorId, sim::kProductId5);
    EXPECT_EQ(Remove(), 1);
    EXPECT_EQ(notebook->PageIndex(), 0);
    // The page is back at 0, yet the EQ panel still shows its state-3 picture.
    EXPECT_EQ(Looks(), (std::vector<int>{0, 0, 0, 3, 0}));
    EXPECT_EQ(g_AppMainMgr.m_VID, 0);
    Plug();
    EXPECT_EQ(Arrive(), 1);
    // The 55 is gone, which proves a new write; without that mark, an unchanged 10 would look the
    // same.
    EXPECT_EQ(Saved(), u"10");
}

TEST_F(BringUpTest, GroupTypeZeroHighlightsEveryPanelAndWritesNothing) {
    Configure(0);
    // Read after Configure and before Start, so a write at any later step shows up as a
    // difference.
    const std::string before = ReadText(config);
    ASSERT_EQ(Start(), 0);
    Plug();
    EXPECT_EQ(Arrive(), 1);
    EXPECT_EQ(Looks(), (std::vector<int>{3, 3, 3, 3, 3}));
    // Highlighting all five panels leaves the selected group itself at 10.
    EXPECT_EQ(g_AppMainMgr.Get_SelectGroup(), 10);
    EXPECT_EQ(ReadText(config), before);
}

}  // namespace
}  // namespace main_window_test
