// Both main windows' frames over their row tables: each control takes its
// visibility and transparency from its own store and section only.
#include <span>

#include "tests/app/main_window/frame_rows.h"

namespace main_window_test {
namespace {

// A frame: its layout, its rows and the two bodies that bind them.
struct Frame {
    const char* name;
    int layout;
    std::span<const FrameRow> rows;
    int (APP_MAIN_MGR::CAppMainMgr::*visible)();
    int (APP_MAIN_MGR::CAppMainMgr::*transparent)();
};

void PrintTo(const Frame& f, std::ostream* os) { *os << f.name; }

const Frame kFrames[] = {
    {"TypeOne", 1, kRowsV1, &APP_MAIN_MGR::CAppMainMgr::Set_ComponentVisible_UI,
     &APP_MAIN_MGR::CAppMainMgr::Set_ComponentTransparent_UI},
    {"TypeTwo", 2, kRowsV2, &APP_MAIN_MGR::CAppMainMgr::__Set_ComponentVisible_UI_V2,
     &APP_MAIN_MGR::CAppMainMgr::__Set_ComponentTransparent_UI_V2},
};

class FrameTest : public MainWindowTest, public testing::WithParamInterface<Frame> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (GetParam().layout != 1) return;
        BindFrameV1(v1);
    }
    void TearDown() override {
        g_ProgramMgr.m_IsDeviceActive = false;
        MainWindowTest::TearDown();
    }
    TForm* Window() const { return GetParam().layout == 1 ? v1 : v2.form; }
    TControl* C(const FrameRow& r) const { return dynamic_cast<TControl*>(Window()->FindComponent(r.name)); }
    bool Transparent(const FrameRow& r) const {
        if (auto* image = dynamic_cast<TImage*>(C(r))) return image->Transparent;
        return dynamic_cast<TLabel*>(C(r))->Transparent;
    }
    void ResetLooks(bool visible, bool transparent) {
        for (const FrameRow& r : GetParam().rows) {
            C(r)->Visible = visible;
            if (IsNotebook(r)) continue;
            if (auto* image = dynamic_cast<TImage*>(C(r))) image->Transparent = transparent;
            else dynamic_cast<TLabel*>(C(r))->Transparent = transparent;
        }
    }
    // Runs both bodies from hidden and opaque: every control but `only` must
    // show and be transparent, `only` (when given) hidden and opaque.
    void ExpectOnly(const FrameRow* only) {
        ResetLooks(false, false);
        EXPECT_EQ((mgr().*GetParam().visible)(), 0);
        EXPECT_EQ((mgr().*GetParam().transparent)(), 0);
        for (const FrameRow& r : GetParam().rows) {
            const bool hit = &r == only;
            EXPECT_EQ(C(r)->Visible(), !hit) << Name(r);
            if (!IsNotebook(r)) {
                EXPECT_EQ(Transparent(r), !hit) << Name(r);
            }
        }
    }
};

// For each control: its entry in its own store and section hides it and
// makes it opaque; the same entry in the other store, or in another section
// of its own store, changes nothing, and neither does a store that is not
// loaded: a control without an entry ends visible and transparent.
TEST_P(FrameTest, EachControlTakesVisibilityAndTransparencyFromItsOwnSourceOnly) {
    const std::span<const FrameRow> rows = GetParam().rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FrameRow& r = rows[i];
        const std::string right = "[" + std::string(r.section) + "]\r\n" + HidingEntry(r);
        const std::string otherSection = "[" + std::string(OtherSection(r)) + "]\r\n" + HidingEntry(r);
        const std::string tag = std::to_string(i);
        WriteSkin("R" + tag, r.source == SKIN ? right : "");
        WriteSkin("W" + tag, r.source == SKIN ? "" : right);
        WriteSkin("S" + tag, r.source == SKIN ? otherSection : "");
        LoadLanguage("R" + tag, r.source == LANGUAGE ? right : "[AppMain]\r\n");
        LoadLanguage("W" + tag, r.source == LANGUAGE ? "[AppMain]\r\n" : right);
        LoadLanguage("S" + tag, r.source == LANGUAGE ? otherSection : "[AppMain]\r\n");
    }
    LoadSkins();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(Name(rows[i]));
        const std::string tag = std::to_string(i);
        Use("R" + tag, "R" + tag);
        ExpectOnly(&rows[i]);
        Use("W" + tag, "W" + tag);
        ExpectOnly(nullptr);
        Use("S" + tag, "S" + tag);
        ExpectOnly(nullptr);
    }
    Use("NoSuchSkin", "NoSuchLanguage");
    ExpectOnly(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothWindows, FrameTest, testing::ValuesIn(kFrames),
                         [](const testing::TestParamInfo<Frame>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace main_window_test
