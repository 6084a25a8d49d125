// The sound-field panel: the room faces and label colours, the mouse on
// both layouts, the room pictures of the type-1 window, the skin step and
// the language's texts; the looks every panel shares are in the panel table
// (tests/app/features/common/panels).
#include <string>

#include "tests/app/features/sound_field/sound_field_fixture.h"

using namespace sound_field_test;

namespace {

// Faces and colours over (previous room, new room) on each layout, from
// buttons and labels that nothing has set yet ('?').
TEST_F(SoundFieldTest, FacesMoveFromThePreviousRoomToTheNewOne) {
    struct Case {
        int layout, previous, next;
        const char* faces;
        const char* colours;
    } const cases[] = {
        // A bring-up: every button reset, every label too, then the room.
        {1, -1, 2, "UUSUU", "00300"},
        {2, -1, 2, "-USUU", "-0300"},
        {2, -1, 0, "-UUUU", "-0000"},
        {1, -1, -1, "SSSSS", "00000"},
        // A click: only the two rooms change.
        {2, 1, 4, "-U??S", "-0??3"},
        {1, 0, 3, "U??S?", "0??3?"},
        {1, 2, 2, "??S??", "??3??"},
        {2, 0, 1, "-S???", "-3???"},
        {1, 3, -1, "SSSUS", "???0?"},
        // Numbers that are no room change nothing for their side.
        {1, 5, -2, "?????", "?????"},
        {2, -2, 3, "-??S?", "-??3?"},
        {1, 4, 9, "????U", "????0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.layout) + ": " + std::to_string(k.previous) + " -> " + std::to_string(k.next));
        Restart();
        Ready(k.layout, "");
        MarkUntouched();
        EXPECT_EQ(mgr.Set_RoomButton_Image(k.previous, k.next), 0);
        EXPECT_EQ(Faces(), k.faces);
        EXPECT_EQ(Colours(), k.colours);
    }
}

// Only one label may show the selected colour after a bring-up.
TEST_F(SoundFieldTest, ABringUpLeavesNoOtherLabelInTheSelectedColour) {
    Ready(2, "SoundField_SaveType=1\r\n");
    ASSERT_EQ(BringUp(), 0);
    ASSERT_TRUE(vcl::test::Click(labels[1]));
    EXPECT_EQ(Colours(), "-3000");
    mgr.m_Value = 3;
    ASSERT_EQ(mgr.Init_Device(false, 0, 0, 0, &g_ProgramMgr.m_ReportFormat), 0);
    EXPECT_EQ(Faces(), "-UUSU");
    EXPECT_EQ(Colours(), "-0030");
}

// A change of language gives every label the language's colour 0; the
// selected room takes its colour back, on each layout, and a reset leaves
// none selected for the next change.
TEST_F(SoundFieldTest, TheSelectedRoomKeepsItsColourAcrossALanguageChange) {
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        Restart();
        Ready(layout, "SoundField_SaveType=1\r\n");
        ASSERT_EQ(BringUp(), 0);
        ASSERT_TRUE(vcl::test::Click(labels[3]));
        const std::string selected = layout == 1 ? "00030" : "-0030";
        ASSERT_EQ(Colours(), selected);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
        EXPECT_EQ(Colours(), selected);
        ASSERT_EQ(mgr.Set_RoomButton_Image(-1, -1), 0);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
        EXPECT_EQ(Colours(), layout == 1 ? "00000" : "-0000");
    }
}

// The switch, the None button and the rooms, pressed and released on each
// layout: what the press shows and what the release sends.
TEST_F(SoundFieldTest, PressShowsReleaseActs) {
    struct Case {
        int layout;
        int onOff, room;  // before
        const char* sender;
        const char* pressedFaces;  // right after the press; on layout 2 the switch's face last
        int onOffAfter, roomAfter;
        std::uint32_t blocks;  // sent by the release
        int lastRoomBlock;     // -1: the last block is the switch
        int pictureRoom;       // the room picture after the release, -1 unchanged
    } const cases[] = {
        // Type 1: None switches off, every room on; the picture follows.
        {1, 1, 1, "Image2S_SoundField_None", "U????", 0, 0, 2, 0, 0},
        {1, 0, 0, "Image2S_SoundField_Corridor", "????S", 1, 4, 2, 4, 4},
        {1, 1, 3, "Label_SoundField_Livingroom", "???U?", 1, 3, 2, 3, 3},
        // Type 2: a room leaves the switch alone.
        {2, 0, 1, "Image2S_SoundField_Bathroom", "-?U??U", 0, 2, 1, 2, -1},
        {2, 1, 1, "Label_SoundField_Theater", "-U???S", 1, 1, 1, 1, -1},
        {2, 1, 2, "Image2S_SoundField_OnOff_Button", "-????U", 0, 2, 1, -1, -1},
        {2, 0, 2, "Label_SoundField_OnOff_Button", "-????S", 1, 2, 1, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.layout) + " " + k.sender);
        Restart();
        Ready(k.layout, "SoundField_SaveType=1\r\n",
              "SoundField_LastOnOff=" + std::to_string(k.onOff) + "\r\nSoundField_LastValue=" +
                  std::to_string(k.room) + "\r\n");
        ASSERT_EQ(BringUp(), 0);
        MarkUntouched();
        const int pictureBefore = picture ? Shown(picture) : 0;
        auto* control = dynamic_cast<TControl*>(m_Form->FindComponent(win::FromUtf8(k.sender)));
        ASSERT_NE(control, nullptr);
        const auto before = Blocks();
        // A right button acts as the left one.
        ASSERT_TRUE(vcl::test::MouseDown(control, mbRight, 1, 1));
        std::string pressed = Faces();
        if (onOff) pressed += Shown(onOff) == kSwitchOnWidth ? 'S' : Shown(onOff) == kSwitchOffWidth ? 'U' : '?';
        EXPECT_EQ(pressed, k.pressedFaces);
        EXPECT_EQ(Blocks(), before) << "a press sends nothing";
        ASSERT_TRUE(vcl::test::MouseUp(control, mbRight, 1, 1));
        EXPECT_EQ(mgr.m_OnOff, k.onOffAfter);
        EXPECT_EQ(mgr.m_Value, k.roomAfter);
        EXPECT_EQ(Blocks(), before + k.blocks);
        EXPECT_EQ(Block(), k.lastRoomBlock < 0 ? OnOffBlock(k.onOffAfter) : RoomBlock(k.lastRoomBlock));
        if (k.lastRoomBlock >= 0) {
            EXPECT_EQ(Faces()[std::size_t(k.roomAfter)], 'S');
            EXPECT_EQ(Colours()[std::size_t(k.roomAfter)], '3');
        }
        if (picture) {
            EXPECT_EQ(Shown(picture), k.pictureRoom < 0 ? pictureBefore : RoomPictureWidth(k.pictureRoom));
        }
        EXPECT_EQ(OnDisk("SoundField_LastValue"), std::to_string(k.roomAfter));
        EXPECT_EQ(OnDisk("SoundField_LastOnOff"), std::to_string(k.onOffAfter));
    }
}

TEST_F(SoundFieldTest, ControlsOfNoButtonAreNotTheManagers) {
    Ready(1, "");
    auto* caption = Add<TLabel>(u"Label_SoundField_Caption", 0, 0, 60, 16, u"Sound Field");
    // The type-1 window has no switch: one of that name is not acted on.
    auto* stray = new TImage(nullptr);
    stray->Name = u"Image2S_SoundField_OnOff_Button";
    for (TObject* sender : {static_cast<TObject*>(caption), static_cast<TObject*>(stray), static_cast<TObject*>(nullptr)}) {
        EXPECT_EQ(mgr.On_MouseDown(sender, mbLeft, {}, 0, 0, 9), 0);
        EXPECT_EQ(mgr.On_MouseMove(sender, {}, 0, 0, 9), 0);
    }
    EXPECT_EQ(mgr.On_MouseUp(caption, mbLeft, {}, 0, 0, 9), 0);
    EXPECT_EQ(mgr.On_MouseMove(buttons[1], {}, 0, 0, 9), 0);
    EXPECT_EQ(Blocks(), 0u);
    delete stray;
}

// The room pictures are made by the skin step; before it, a room shows no
// picture change and nothing breaks.
TEST_F(SoundFieldTest, RoomPicturesBeforeTheSkinStepLeaveThePictureAlone) {
    MakeForm(1);
    LoadSkin();
    LoadLanguage();
    LoadConfig("SoundField_VisibleType=1\r\nSoundField_SaveType=1\r\n", "SoundField_LastOnOff=1\r\nSoundField_LastValue=2\r\n");
    for (TImage* image : mgr.m_RoomImage) EXPECT_EQ(image, nullptr);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(Shown(picture), 0);
    ASSERT_TRUE(vcl::test::Click(buttons[3]));
    EXPECT_EQ(Shown(picture), 0);
    EXPECT_EQ(mgr.m_Value, 3);

    ASSERT_EQ(mgr.Select_Skin_UI(), 0);
    EXPECT_EQ(Shown(picture), RoomPictureWidth(0)) << "the None room's picture from its link";
    ASSERT_TRUE(vcl::test::Click(buttons[1]));
    EXPECT_EQ(Shown(picture), RoomPictureWidth(1));
    mgr.SoundField_Set_Picture(7);
    EXPECT_EQ(Shown(picture), RoomPictureWidth(1));
}

TEST_F(SoundFieldTest, TheSkinStepOfEachLayout) {
    // Type 2: the switch and four rooms, in their first face; no links, no pictures.
    Ready(2, "", "SoundField_LastOnOff=1\r\nSoundField_LastValue=2\r\n");
    EXPECT_EQ(Faces(), "-UUUU");
    EXPECT_EQ(Shown(onOff), kSwitchOffWidth);
    EXPECT_EQ(buttons[2]->Left, 90);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(mgr.m_RoomImage[r], nullptr);
        EXPECT_TRUE(mgr.m_ImageLinker[r].m_ComponentName.empty());
    }

    // Type 1: the links carry their pictures, every path logged.
    Restart();
    Ready(1, "");
    win::DebugCapture log;
    ASSERT_EQ(mgr.Select_Skin_UI(), 0);
    EXPECT_EQ(Faces(), "UUUUU");
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        ASSERT_NE(mgr.m_RoomImage[r], nullptr);
        EXPECT_EQ(Shown(mgr.m_RoomImage[r]), RoomPictureWidth(r));
        EXPECT_EQ(mgr.m_RoomImage[r]->Owner(), picture);
        EXPECT_EQ(mgr.m_RoomImage[r]->Parent(), nullptr);
        EXPECT_EQ(mgr.m_ImageLinker[r].m_ComponentName, u"ImageLinker_P" + win::FromUtf8(std::to_string(10 * r)));
        const std::u16string& path = mgr.m_ImageLinker[r].m_ImageFileName;
        const std::u16string file = u"Room" + win::FromUtf8(std::to_string(r)) + u".png";
        ASSERT_GE(path.size(), file.size());
        EXPECT_EQ(path.substr(path.size() - file.size()), file);
        EXPECT_TRUE(log.Contains(path));
    }
    const std::vector<std::u16string> texts = log.Texts();
    EXPECT_EQ(texts.size(), 10u) << "each path, then its line break";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"\n"), 5);
    EXPECT_EQ(Shown(picture), RoomPictureWidth(0));

    // A link without an entry leaves its room without a picture; a link 0
    // whose file is missing leaves the picture of the picture's own entry,
    // at link 0's place.
    Restart();
    std::string entries = SkinEntries();
    const std::size_t p20 = entries.find("ImageLinker_P20=");
    entries.erase(p20, entries.find("\r\n", p20) + 2 - p20);
    const std::size_t p0 = entries.find("ImageLinker_P0=");
    entries.replace(p0, entries.find("\r\n", p0) - p0, "ImageLinker_P0=1, Gone.png, 5, 6, 70, 8");
    MakeForm(1);
    LoadSkin(entries);
    LoadConfig("SoundField_VisibleType=1\r\n");
    ASSERT_EQ(mgr.Select_Skin_UI(), 0);
    EXPECT_TRUE(mgr.m_ImageLinker[2].m_ImageFileName.empty());
    EXPECT_EQ(mgr.m_ImageLinker[2].m_Left, -1);
    ASSERT_NE(mgr.m_RoomImage[2], nullptr);
    EXPECT_EQ(Shown(mgr.m_RoomImage[2]), 0);
    EXPECT_EQ(Shown(picture), kPictureWidth);
    EXPECT_EQ(picture->Left, 5);
    EXPECT_EQ(picture->Width, 70);
}

// A label that its language entry hides still takes the entry's text.
TEST_F(SoundFieldTest, AHiddenLabelTakesItsLanguageText) {
    MakeForm(2);
    LoadSkin();
    LoadLanguage("Label_SoundField_Bathroom=0,0,Quiet\r\n");
    LoadConfig("SoundField_VisibleType=2\r\n");
    ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
    ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
    ASSERT_EQ(mgr.Select_Language_UI(), 0);
    EXPECT_FALSE(labels[2]->Visible);
    EXPECT_FALSE(labels[2]->Transparent);
    EXPECT_EQ(labels[2]->Caption(), u"Quiet");
}

}  // namespace
