// The loader on temporary skin trees, the lookups, and the maker's test skins.
#include "tests/shared/skins/skin_fixture.h"

#include <thread>

#include "platform/win/debug.h"
#include "platform/win/files.h"

using namespace SKIN_MGR;
using namespace skins_test;

namespace {

// Adds nothing to the fixture; it gives the tests here a suite name of their own.
class SkinStoreTest : public SkinTest {};

// An empty root is a successful load of nothing (0), while a root that does not exist is an error
// (1). In both cases the list stays empty, and a lookup on it gives null.
TEST_F(SkinStoreTest, RootWithoutSubFoldersAndMissingRoot) {
    EXPECT_EQ(Load({u"AppMain"}), 0);
    EXPECT_TRUE(m_Skins.m_SkinList.empty());
    EXPECT_EQ(m_Skins.Load_Skins(U(Root() / "nowhere"), u"SkinSetting.ini", {u"AppMain"}, nullptr, 0), 1);
    EXPECT_TRUE(m_Skins.m_SkinList.empty());
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"Default", u"Image_A", u"AppMain"), nullptr);
}

// A section the caller lists but the file lacks (Missing) is no error, and one the file holds but
// the caller did not list (Other) is left out. Of two equal keys, or two sections of one name, the
// first is read and the later one ignored.
TEST_F(SkinStoreTest, ListedSectionsInOrderFirstKeyAndFirstSectionWin) {
    WriteSkin("Default",
              "[Other]\nImage_X=0\n"
              "[Speaker]\nImage_A=0, 1\nLabel_B=1, 0, first\nLabel_B=1, 0, second\n"
              "[AppMain]\nImage_A=1, 0\n"
              "[Speaker]\nImage_C=1\n");
    ASSERT_EQ(Load({u"AppMain", u"Speaker", u"Missing"}), 0);
    ASSERT_EQ(m_Skins.m_SkinList.size(), 1u);
    CSkin* skin = m_Skins.m_SkinList[0];
    // Three entries: Image_A from AppMain, then Image_A and Label_B from the first Speaker.
    ASSERT_EQ(skin->m_ComponentSkinList.size(), 3u);
    // Reading order: the caller's sections, then the file's keys.
    EXPECT_EQ(skin->m_ComponentSkinList[0]->m_SectionName, u"AppMain");
    EXPECT_EQ(skin->m_ComponentSkinList[1]->m_ComponentName, u"Image_A");
    EXPECT_EQ(skin->m_ComponentSkinList[2]->m_Text, u"first");
    // Image_A stands in two sections as two separate entries. The second field is the
    // transparency: "0, 1" in Speaker gives 1, "1, 0" in AppMain gives 0.
    EXPECT_EQ(m_Skins.Get_ComponentTransparent(u"Default", u"Image_A", u"Speaker"), 1);
    EXPECT_EQ(m_Skins.Get_ComponentTransparent(u"Default", u"Image_A", u"AppMain"), 0);
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"Default", u"Image_C", u"Speaker"), nullptr);  // second [Speaker]
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"Default", u"Image_X", u"Other"), nullptr);
}

// A folder without the file (a cache, a backup) is no skin and is passed
// over; a skin whose file is there but cannot be loaded stops the load.
TEST_F(SkinStoreTest, AFolderWithoutItsFileIsSkippedAndABrokenFileStopsTheLoadAfterIt) {
    WriteSkin("A", "[AppMain]\nImage_A=1\n");
    fs::create_directories(m_SkinRoot / ".cache");
    fs::create_directories(m_SkinRoot / "B" / "AppMain");
    fs::create_directories(m_SkinRoot / "Backup" / "SkinSetting.ini");  // a folder, not the file
    WriteSkin("C", "[AppMain]\nImage_A=1\n");
    // Must exist before the load, since the messages checked below are written while the folders
    // are read.
    win::DebugCapture log;
    EXPECT_EQ(Load({u"AppMain"}), 0);
    ASSERT_EQ(m_Skins.m_SkinList.size(), 2u);
    EXPECT_EQ(m_Skins.m_SkinList[0]->m_SkinName, u"A");
    EXPECT_EQ(m_Skins.m_SkinList[1]->m_SkinName, u"C");
    EXPECT_EQ(m_Skins.m_SkinList[1]->m_ComponentSkinList.size(), 1u);
    for (const char16_t* skipped : {u".cache", u"B", u"Backup"}) {
        EXPECT_EQ(m_Skins.Find_Skin(skipped), nullptr);
        EXPECT_TRUE(log.Contains(u"***** Skin folder skipped, it holds no SkinSetting.ini: " + SkinRoot() + u"\\" +
                                 skipped))
            << win::ToUtf8(skipped);
    }

    CSkinMgr broken;
    // B now has its file and would no longer be skipped. The key makes the loader expect encrypted
    // files, so the first one, A's plain text, fails with 4. A is already in the list by then and
    // stays there without entries; B and C are not reached.
    WriteSkin("B", "[AppMain]\nImage_A=1\n");
    ASSERT_EQ(broken.Load_Skins(SkinRoot(), u"SkinSetting.ini", {u"AppMain"}, "Pomvex", 6), 4);
    ASSERT_EQ(broken.m_SkinList.size(), 1u);
    EXPECT_EQ(broken.m_SkinList[0]->m_SkinName, u"A");
    EXPECT_TRUE(broken.m_SkinList[0]->m_ComponentSkinList.empty());
}

// The folder drive_c under the test's root is what the loader sees as C:\, and the plain file
// beside the two skins must not count as one.
TEST_F(SkinStoreTest, TheFirstListedFolderIsReadAtADriveRoot) {
    // A drive's root lists no "." or "..": the first sub-folder is a skin too.
    fs::path drive = Root() / "drive_c";
    WriteText(drive / "Aaa" / "SkinSetting.ini", "[AppMain]\nImage_A=1\n");
    WriteText(drive / "Bbb" / "SkinSetting.ini", "[AppMain]\nImage_A=1\n");
    WriteText(drive / "file.txt", "not a folder");
    ASSERT_EQ(m_Skins.Load_Skins(u"C:\\", u"SkinSetting.ini", {u"AppMain"}, nullptr, 0), 0);
    ASSERT_EQ(m_Skins.m_SkinList.size(), 2u);
    EXPECT_EQ(m_Skins.m_SkinList[0]->m_SkinName, u"Aaa");
}

TEST_F(SkinStoreTest, RootWithOrWithoutBackslashAndEncodings) {
    // The literal is split before the final e because a hex escape takes in every hex digit that
    // follows, and e is one.
    WriteSkin("Default", "\xEF\xBB\xBF[AppMain]\nLabel_T=1, 0, Gr\xC3\xBC\xC3\x9F" "e\n");
    std::u16string text = u"[AppMain]\r\nLabel_T=1, 0, Bêta\r\n";
    std::string bytes("\xFF\xFE", 2);
    // Writes UTF-16 with the low byte first, to match the FF FE mark: ê, U+00EA, becomes EA 00.
    for (char16_t c : text) bytes.push_back(char(c & 0xFF)), bytes.push_back(char(c >> 8));
    WriteText(m_SkinRoot / "Wide" / "SkinSetting.ini", bytes);
    // The added backslash must not upset the paths built from the root; the other tests here load
    // the same folder without it.
    ASSERT_EQ(m_Skins.Load_Skins(SkinRoot() + u"\\", u"SkinSetting.ini", {u"AppMain"}, nullptr, 0), 0);
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"Default", u"Label_T", u"AppMain")->m_Text, u"Grüße");
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"Wide", u"Label_T", u"AppMain")->m_Text, u"Bêta");
}

TEST_F(SkinStoreTest, SkinNamesFoldOnlyAsciiLetters) {
    WriteSkin("dark", "[AppMain]\nImage_A=1\n");
    WriteSkin("\xC3\xA9t\xC3\xA9", "[AppMain]\nImage_A=1\n");  // "été"
    ASSERT_EQ(Load({u"AppMain"}), 0);
    EXPECT_NE(m_Skins.Find_Skin(u"DARK"), nullptr);
    EXPECT_NE(m_Skins.Find_Skin(u"été"), nullptr);
    EXPECT_EQ(m_Skins.Find_Skin(u"ÉTÉ"), nullptr);
    // T folds to t and the accented letters already match. ÉTÉ above fails because É is not folded
    // to é.
    EXPECT_NE(m_Skins.Find_Skin(u"éTé"), nullptr);
    // Component and section names are exact.
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"dark", u"image_A", u"AppMain"), nullptr);
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"dark", u"Image_A", u"appmain"), nullptr);
}

// Dark is read first and gives the skin its name. The second folder adds to that skin what it does
// not hold yet: Image_A keeps the 0 from Dark, and Image_B comes in from dark.
TEST_F(SkinStoreTest, FolderNamesThatDifferInCaseMakeOneSkin) {
    WriteSkin("Dark", "[AppMain]\nImage_A=0\n");
    WriteSkin("dark", "[AppMain]\nImage_A=1, 1\nImage_B=1\n");
    ASSERT_EQ(Load({u"AppMain"}), 0);
    ASSERT_EQ(m_Skins.m_SkinList.size(), 1u);
    EXPECT_EQ(m_Skins.m_SkinList[0]->m_SkinName, u"Dark");
    EXPECT_EQ(m_Skins.Get_ComponentVisible(u"dark", u"Image_A", u"AppMain"), 0);
    EXPECT_EQ(m_Skins.Get_ComponentVisible(u"dark", u"Image_B", u"AppMain"), 1);
}

TEST_F(SkinStoreTest, NoKeyOrAZeroLengthKeyReadsPlainText) {
    WriteSkin("Default", "[AppMain]\nImage_A=0\n");
    // The length decides, not the pointer: a key is passed here, but with length 0 the file is
    // still read as plain text.
    EXPECT_EQ(m_Skins.Load_Skins(SkinRoot(), u"SkinSetting.ini", {u"AppMain"}, "Pomvex", 0), 0);
    EXPECT_EQ(m_Skins.Get_ComponentVisible(u"Default", u"Image_A", u"AppMain"), 0);
    // A key with a length asks for the encrypted form, which a plain file lacks.
    CSkinMgr other;
    EXPECT_EQ(other.Load_Skins(SkinRoot(), u"SkinSetting.ini", {u"AppMain"}, "Pomvex", 6), 4);
}

TEST_F(SkinStoreTest, QueriesAndRunTimeEntries) {
    WriteSkin("Default",
              "[ColorDlg]\nImage_Back=1, 0, a.png, , , , 1, 2, 3, 4\n"
              "LabelPad_A=ColorForm, , 1, Text\nImagePad_B=ColorForm, , 2, b.png\nMenuItemPad_C=ColorForm\n"
              "Label_F=0, 0, T, 1, 2, 3, 4, Arial, 9, 1\n"
              "[Other]\nLabelPad_D=ColorForm, , 1, Text\n");
    ASSERT_EQ(Load({u"ColorDlg", u"Other"}), 0);
    // The last four fields of Image_Back are its position, from left (1) to height (4). The skin
    // is found although the case of its name differs.
    _POSITION_DATA p = m_Skins.Get_ComponentPosition(u"DEFAULT", u"Image_Back", u"ColorDlg");
    EXPECT_EQ(p.m_Left, 1);
    EXPECT_EQ(p.m_Height, 4);
    _POSITION_DATA none = m_Skins.Get_ComponentPosition(u"Nope", u"Image_Back", u"ColorDlg");
    // An unknown skin gives a position filled with -1 here rather than an error, so a caller has
    // to test for it.
    EXPECT_EQ(none.m_Left, -1);
    _FONT_DATA f = m_Skins.Get_ComponentFont(u"Default", u"Label_F", u"ColorDlg");
    EXPECT_EQ(f.m_Name, u"Arial");
    // The four numbers after the text T are the text colours, so the fourth is 4. The line sets no
    // m_Color, which reads -1.
    EXPECT_EQ(f.m_TextColor4, 4);
    EXPECT_EQ(f.m_Color, -1);
    // An entry that exists but carries no font answers like a missing one, with -1.
    EXPECT_EQ(m_Skins.Get_ComponentFont(u"Default", u"Image_Back", u"ColorDlg").m_Size, -1);
    EXPECT_EQ(m_Skins.Get_ComponentVisible(u"Default", u"Label_F", u"ColorDlg"), 0);
    // 0 means hidden and -1 means no such entry, so the result must not be used as a plain true or
    // false: -1 would pass for visible.
    EXPECT_EQ(m_Skins.Get_ComponentVisible(u"Default", u"Label_F", u"Other"), -1);
    EXPECT_EQ(m_Skins.Get_ComponentTransparent(u"Nope", u"Label_F", u"ColorDlg"), -1);

    std::vector<std::u16string> names{u"kept"};
    // A failed call leaves the caller's list as it was.
    EXPECT_EQ(m_Skins.Get_SectionComponentNames(u"Nope", u"ColorDlg", names), 1);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"kept"}));
    EXPECT_EQ(m_Skins.Get_SectionComponentNames(u"Default", u"ColorDlg", names), 0);
    // Called twice on purpose: names are appended and the list is not cleared first, so the three
    // pads appear twice after "kept". Image_Back and Label_F are no pads, and LabelPad_D belongs
    // to another section.
    EXPECT_EQ(m_Skins.Get_SectionComponentNames(u"Default", u"ColorDlg", names), 0);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"kept", u"LabelPad_A", u"ImagePad_B", u"MenuItemPad_C", u"LabelPad_A",
                                                  u"ImagePad_B", u"MenuItemPad_C"}));
    std::vector<CComponentSkin*> pads;
    // A section without pads is a success with an empty list, unlike the unknown skin above, which
    // returns 1.
    EXPECT_EQ(m_Skins.Find_Skin(u"Default")->Get_PadComponentSkins(u"Missing", pads), 0);
    EXPECT_TRUE(pads.empty());
}

// The pair is component name and section, so Image_A can be added again under Y. The refused
// second add under X changes nothing, and m_Visible stays 0. A name of no known kind is still
// accepted, with type -1.
TEST_F(SkinStoreTest, AddComponentSkinRefusesAPairItHolds) {
    CSkin skin(u"S");
    EXPECT_EQ(skin.Add_ComponentSkin(u"Image_A", u"0", u"X"), 0);
    EXPECT_EQ(skin.Add_ComponentSkin(u"Image_A", u"1", u"X"), 1);
    EXPECT_EQ(skin.Add_ComponentSkin(u"Image_A", u"1", u"Y"), 0);
    EXPECT_EQ(skin.Add_ComponentSkin(u"NoKind", u"1", u"Y"), 0);
    EXPECT_EQ(skin.Find_ComponentSkin(u"Image_A", u"X")->m_Visible, 0);
    EXPECT_EQ(skin.Find_ComponentSkin(u"NoKind", u"Y")->Get_ComponentType(), -1);
}

// The maker's test skins: both load whole, and every picture they name exists.
TEST_F(SkinStoreTest, TheMadeTestSkinsLoadWhole) {
    const std::u16string root = win::FromUtf8(VELQUIN_TEST_SKINS);
    ASSERT_EQ(m_Skins.Load_Skins(root, u"SkinSetting.ini", {u"AppMain", u"SettingDlg"}, nullptr, 0), 0);
    ASSERT_EQ(m_Skins.m_SkinList.size(), 2u);
    EXPECT_EQ(m_Skins.m_SkinList[0]->m_SkinName, u"Alpha");
    EXPECT_EQ(m_Skins.m_SkinList[0]->m_ComponentSkinList.size(), 13u);
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"BETA", u"Label_App_Title", u"AppMain")->m_Text, u"Bêta");
    int pictures = 0;
    for (CSkin* skin : m_Skins.m_SkinList)
        for (CComponentSkin* e : skin->m_ComponentSkinList)
            for (int n = 0; n <= 12; ++n) {
                // n picks one of an entry's picture slots; an empty path means that slot names no
                // picture.
                std::u16string path = m_Skins.Get_ImageFileName(root, skin->m_SkinName, e->m_ComponentName, e->m_SectionName, n);
                if (path.empty()) continue;
                ++pictures;
                EXPECT_TRUE(FileExists(path)) << win::ToUtf8(path);
            }
    // Guards the loop above, which would also pass if no entry gave a path at all.
    EXPECT_EQ(pictures, 14);
    EXPECT_EQ(m_Skins.Get_ComponentSkin(u"Alpha", u"Image_App_Hidden", u"Unlisted"), nullptr);
}

// A skin read ahead on another thread hands its entries, once offered, to the
// load that takes the very document they were built of, for the same
// sections, into a skin that holds none yet. The entries built ahead carry a
// mark here, so the load shows whether it took them or built its own.
TEST_F(SkinStoreTest, EntriesBuiltAheadGoOnlyToTheLoadOfTheirDocumentAndSections) {
    const std::vector<std::u16string> both = {u"AppMain", u"Speaker"};
    struct Case {
        const char* what;
        std::vector<std::u16string> loaded;  // the load's sections
        bool changeFile;                     // between the offer and the load
        bool skinHeld;                       // the loading manager holds entries of the skin already
        bool taken;
    } cases[] = {
        {"the same document and sections", both, false, false, true},
        {"other sections", {u"AppMain"}, false, false, false},
        {"the same sections in another order", {u"Speaker", u"AppMain"}, false, false, false},
        {"the file changed", both, true, false, false},
        {"a skin that holds entries already", both, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each round, which also undoes the change made by the "file changed"
        // case.
        WriteSkin("Default", "[AppMain]\nImage_A=1, 0\nLabel_B=1, 0, Bee\n[Speaker]\nImage_C=0\n");
        // The join below ends the thread before the load starts, so the offer is complete by then.
        // A failed ASSERT leaves just this lambda, not the test.
        std::thread([&] {
            CSkinMgr ahead;
            ASSERT_EQ(ahead.Prefetch_Skin(SkinRoot(), u"Default", u"SkinSetting.ini", both), 0);
            ASSERT_EQ(ahead.m_SkinList.size(), 1u);
            ahead.m_SkinList[0]->Find_ComponentSkin(u"Label_B", u"AppMain")->m_Text = u"built ahead";
            // Offering hands the skins over, so the manager that built them is left empty.
            ahead.Offer_PrefetchedSkins();
            EXPECT_TRUE(ahead.m_SkinList.empty());
        }).join();
        if (c.changeFile) WriteSkin("Default", "[AppMain]\nImage_A=1, 0\nLabel_B=1, 0, Changed\n[Speaker]\nImage_C=0\n");
        CSkinMgr start;
        // Gives the skin one entry before the load, which is enough for the load to build its own
        // entries and add them to it.
        if (c.skinHeld) start.Add_Skin(u"Default")->Add_ComponentSkin(u"Image_Z", u"0", u"AppMain");
        ASSERT_EQ(start.Load_Skins(SkinRoot(), u"SkinSetting.ini", c.loaded, nullptr, 0), 0);
        const std::u16string text = start.Get_ComponentSkin(u"Default", u"Label_B", u"AppMain")->m_Text;
        // Label_B tells where the entry came from: the mark if it was taken, else the text of the
        // file as it stands at the load.
        EXPECT_EQ(text, c.taken ? u"built ahead" : (c.changeFile ? u"Changed" : u"Bee"));
        // The lookups find every entry the sections hold, and only those.
        EXPECT_EQ(start.Get_ComponentVisible(u"Default", u"Image_A", u"AppMain"), 1);
        // Image_C is in Speaker, so it is hidden (0) when both sections are loaded and absent (-1)
        // when AppMain is loaded alone.
        EXPECT_EQ(start.Get_ComponentVisible(u"Default", u"Image_C", u"Speaker"), c.loaded.size() == 2 ? 0 : -1);
        EXPECT_EQ(start.Get_ComponentVisible(u"Default", u"Image_Z", u"AppMain"), c.skinHeld ? 0 : -1);
        ASSERT_EQ(start.m_SkinList.size(), 1u);
        // Both sections hold three entries and AppMain alone two; Image_Z adds one, so the last
        // case ends with 3 + 1 = 4.
        EXPECT_EQ(start.m_SkinList[0]->m_ComponentSkinList.size(), (c.loaded.size() == 2 ? 3u : 2u) + (c.skinHeld ? 1 : 0));
        // A second load of the same document builds its own.
        CSkinMgr again;
        // In the last case this load meets the conditions that the first one failed, being empty
        // and asking for the same document and sections. It must still build its own: the first
        // load used up the offer without taking its entries.
        ASSERT_EQ(again.Load_Skins(SkinRoot(), u"SkinSetting.ini", c.loaded, nullptr, 0), 0);
        EXPECT_NE(again.Get_ComponentSkin(u"Default", u"Label_B", u"AppMain")->m_Text, u"built ahead");
        // Clears what a round may leave behind, so that no prefetched document reaches the next
        // case.
        REGINI_MGR::Drop_PrefetchedDocuments();
    }
}

}  // namespace
