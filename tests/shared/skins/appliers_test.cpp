// The image and control appliers on headless controls.
#include "tests/shared/skins/skin_fixture.h"

#include <memory>

#include "platform/win/debug.h"

using namespace SKIN_MGR;
using namespace skins_test;

namespace {

// Runs the skin manager's appliers on headless controls and checks what each control shows
// afterwards. The fixture writes small PNG files and one skin file to disk, loads section S and
// builds a form. A test then makes a control whose Name is the key of a skin entry, calls an
// applier with root, skin, section and flags, and reads back picture width, bounds, font or
// colour. Later tests follow pictures through the shared cache, by decode counts and pixel
// addresses, across passes, prefetch and hidden controls. Failed loads are recognised by captured
// debug lines that start with five asterisks.
bool HasFailureLine(const win::DebugCapture& log, const char16_t* part) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the name may stand anywhere in the line.
    for (const std::u16string& t : log.Texts())
        if (t.rfind(u"*****", 0) == 0 && t.find(part) != std::u16string::npos) return true;
    return false;
}

// Gives each test a freshly written skin, loaded entries and an empty form. The tests rely on the
// exact widths and entry fields set here, so changing one number below can break several of them.
class SkinApplierTest : public SkinTest {
protected:
    // The base SetUp runs first because the writes below need m_SkinRoot. The files must be on
    // disk before Load reads the skin.
    void SetUp() override {
        SkinTest::SetUp();
        // Each picture has its own width, so the test sees which one loaded.
        const std::pair<const char*, int> pictures[] = {{"a.png", 11}, {"b.png", 12}, {"c.png", 13}, {"d.png", 14},
                                                        {"Sub/e.png", 15}, {"x.png", 16}};
        // Height is 5 for each picture, so the width alone tells them apart: 11 means a.png, 14
        // means d.png.
        for (auto [name, w] : pictures) WritePng(m_SkinRoot / "Dark" / name, w, 5);
        // A PNG cut short: it exists, but does not decode.
        std::string png;
        {
            // The inner braces close the stream before anything else touches the folder.
            std::ifstream in(m_SkinRoot / "Dark" / "a.png", std::ios::binary);
            png.assign(std::istreambuf_iterator<char>(in), {});
        }
        WriteText(m_SkinRoot / "Dark" / "cut.png", png.substr(0, png.size() / 2));
        // This x.png is 17 wide and the one in Dark is 16, so a name that escaped from Dark into
        // Other would show up as 17.
        WritePng(m_SkinRoot / "Other" / "x.png", 17, 5);
        WriteSkin("Other", "[S]\n");
        // The part of the key before the underscore decides the field layout. A label has caption,
        // four colours, font name, size, style and bounds; an edit has back colour, font name,
        // size, style, font colour and bounds. Bounds are left, top, width, height, and -1 keeps
        // the control's own value. Image_I leaves its third picture blank on purpose of the
        // fallback test, and Image_Three has no bounds at all.
        WriteSkin("Dark",
                  "[S]\n"
                  "Image_I=1, 0, a.png, b.png, , d.png, 1, 2, 30, 40\n"
                  "Image_Three=1, 0, a.png, b.png, c.png\n"
                  "Image_Missing=1, 0, nothere.png, , , , 5, -1, 50, -1\n"
                  "Image_Cut=1, 0, cut.png, , , , 7, 8, 9, 10\n"
                  "Image_Sub=1, 0, Sub\\e.png\n"
                  "Image_Up=1, 0, ..\\Other\\x.png, , , , 3, 3, 3, 3\n"
                  "Image_Abs=1, 0, C:\\x.png\n"
                  "Image_Rooted=1, 0, \\x.png\n"
                  "Image_Slash=1, 0, /x.png\n"
                  "ImagePad_P=F, , 1, a.png, b.png, c.png, d.png, 1, 2, 3, 4\n"
                  "Image2S_T=1, 1, a.png, b.png, 4, 5, -1, -1\n"
                  "Image4S_F=1, 1, a.png, b.png, c.png, d.png, 6, 7, 8, 9\n"
                  "ImageXS_X=1, 0, x.png, 2, 3, 4, 5\n"
                  "ImageLinker_P0=1, Sub\\e.png, 10, 20, -1, 40\n"
                  "ImageLinker_P10=1, , 1, 1, 1, 1\n"
                  "Label_L=1, 1, Hello, FF0000, 00FF00, 0000FF, 123456, Arial, 12, 5, -1, 10, -1, -1\n"
                  "Label_Plain=1, 0, , , , , , , , 0\n"
                  "Label_Sixteen=1, 0, , , , , , , , 16\n"
                  "Edit_Red=1, FFFFFF, Courier, 9, 2, 0000FF, 10, 20, 60, 18\n"
                  "ComboBox_Lang=1, Verdana, 11, 1, 00FF00, 1, 2, 3, 4\n"
                  "Shape_Bar=1, 5, 112233, 0, 0, 16, 16\n"
                  "Shape_Keep=1, -1, -1\n"
                  "Shape_Odd=1, 9, -1\n"
                  "Notebook_App=1, 3, 4, 300, 200, A, B\n");
        // Without loaded entries the tests that expect "nothing changes" would pass for the wrong
        // reason, so a failed load stops the test here.
        ASSERT_EQ(Load({u"S"}), 0);
        m_Form = std::make_unique<TForm>(Application);
        m_Form->Name = u"F";
    }
    // The form goes first and takes its controls with it, so no control outlives the base
    // fixture's state.
    void TearDown() override {
        m_Form.reset();
        SkinTest::TearDown();
    }
    // Creates a control owned by the form, which is why callers keep a raw pointer and never
    // delete it. The Name must match an entry key, since the appliers take no other key.
    template <class T>
    T* Make(const char16_t* name) {
        auto* c = new T(m_Form.get());
        c->Name = name;
        c->Parent = m_Form.get();
        return c;
    }
    // Starts at 100 on all four sides, a value no entry uses for bounds, so a side that still
    // reads 100 was left alone.
    TImage* Image(const char16_t* name) {
        TImage* i = Make<TImage>(name);
        i->SetBounds(100, 100, 100, 100);
        return i;
    }
    // The width identifies the picture; 0 means the control has none.
    static int Shown(TImage* i) { return i->Picture->Width(); }
    // Picture numbers depend on the entry's kind: Image entries use 0 to 3, Image2S_T has its
    // second picture at 5, and ImageXS_X has its picture at 10.
    std::u16string Path(const char16_t* component, int number) {
        return m_Skins.Get_ImageFileName(SkinRoot(), u"Dark", component, u"S", number);
    }

    // Owns the form and, through it, the controls made by the tests.
    std::unique_ptr<TForm> m_Form;
};

TEST_F(SkinApplierTest, PicturePathsJoinRootSkinAndToken) {
    const std::u16string expect = SkinRoot() + u"\\Dark\\a.png";
    EXPECT_EQ(Path(u"Image_I", 0), expect);
    // A root that already ends in a backslash must not get a second one.
    EXPECT_EQ(m_Skins.Get_ImageFileName(SkinRoot() + u"\\", u"Dark", u"Image_I", u"S", 0), expect);
    // The entry is found whatever the case of the skin name, but the path carries the name as the
    // caller wrote it.
    EXPECT_EQ(m_Skins.Get_ImageFileName(SkinRoot(), u"DARK", u"Image_I", u"S", 0), SkinRoot() + u"\\DARK\\a.png");
    EXPECT_EQ(Path(u"Image_Sub", 0), SkinRoot() + u"\\Dark\\Sub\\e.png");
    EXPECT_EQ(Path(u"Image_Missing", 0), SkinRoot() + u"\\Dark\\nothere.png");  // not tested for existence
    // Numbers the entry's kind does not fill, or none at all.
    for (int n : {-1, 2, 4, 10, 13}) EXPECT_TRUE(Path(u"Image_I", n).empty()) << n;
    // A label entry has no pictures, so even number 0 gives an empty path.
    EXPECT_TRUE(Path(u"Label_L", 0).empty());
    // Here "Other" is passed as the section, and Image_I is listed under S, so the lookup finds
    // nothing.
    EXPECT_TRUE(m_Skins.Get_ImageFileName(SkinRoot(), u"Dark", u"Image_I", u"Other", 0).empty());
    EXPECT_EQ(Path(u"Image2S_T", 5), SkinRoot() + u"\\Dark\\b.png");
    EXPECT_EQ(Path(u"ImageXS_X", 10), SkinRoot() + u"\\Dark\\x.png");
    EXPECT_EQ(m_Skins.Make_SkinFilePath(SkinRoot() + u"\\", u"Dark", u"a.png"), expect);
    EXPECT_TRUE(m_Skins.Make_SkinFilePath(SkinRoot(), u"Dark", u"").empty());
}

TEST_F(SkinApplierTest, PictureNamesThatLeaveTheSkinFolderAreRefused) {
    // The capture has to exist before the calls whose log lines it is to hold.
    win::DebugCapture log;
    for (const char16_t* name : {u"Image_Up", u"Image_Abs", u"Image_Rooted", u"Image_Slash"})
        EXPECT_TRUE(Path(name, 0).empty()) << win::ToUtf8(name);
    EXPECT_TRUE(HasFailureLine(log, u"..\\Other\\x.png"));
    // This name begins inside the folder: Sub goes down one level, the two ".." climb to the skin
    // root, and Other goes down beside Dark. Looking only for a leading ".." would miss it, and it
    // uses forward slashes too.
    EXPECT_TRUE(m_Skins.Make_SkinFilePath(SkinRoot(), u"Dark", u"Sub/../../Other/x.png").empty());
    TImage* up = Image(u"Image_Up");
    m_Skins.Set_ImageSkin(up, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    // The target file exists, so an empty picture here comes from the refusal and not from a
    // missing file.
    EXPECT_EQ(Shown(up), 0);
    EXPECT_EQ(up->Left, 3);  // bounds still apply
    // Names with dots that stay inside are fine.
    EXPECT_FALSE(m_Skins.Make_SkinFilePath(SkinRoot(), u"Dark", u"a..b.png").empty());
}

TEST_F(SkinApplierTest, ImageSkinStatesFallBackToTheFirstPicture) {
    TImage* i = Image(u"Image_I");
    // States 1 and 3 have their own pictures. State 2 is the blank field, and 5 and -1 lie outside
    // the entry, so these three fall back to a.png, width 11.
    const std::pair<int, int> rows[] = {{0, 11}, {1, 12}, {2, 11}, {3, 14}, {5, 11}, {-1, 11}};
    for (auto [state, width] : rows) {
        // Without clearing, the picture of the row before could pass for this row's result.
        i->Picture->Clear();
        m_Skins.Set_ImageSkin(i, state, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
        EXPECT_EQ(Shown(i), width) << "state " << state;
    }
    EXPECT_EQ(i->Left, 100);  // picture alone: no bounds
    // The pad entry has an extra field before its pictures, so this also checks that they are read
    // from the right place: states 0 to 3 give widths 11 to 14.
    TImage* pad = Image(u"ImagePad_P");
    for (int state = 0; state < 4; ++state) {
        m_Skins.Set_ImageSkin(pad, state, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
        EXPECT_EQ(Shown(pad), 11 + state);
    }
}

TEST_F(SkinApplierTest, FlagsChooseThePictureAndTheBounds) {
    TImage* i = Image(u"Image_I");
    // With no flags set the call leaves both picture and bounds untouched.
    m_Skins.Set_ImageSkin(i, 1, SkinRoot(), u"Dark", u"S", 0);
    EXPECT_EQ(Shown(i), 0);
    EXPECT_EQ(i->Left, 100);
    // With the position flag alone the entry's 1, 2, 30, 40 arrive and the picture stays empty.
    m_Skins.Set_ImageSkin(i, 1, SkinRoot(), u"Dark", u"S", SKIN_APPLY_POSITION);
    EXPECT_EQ(Shown(i), 0);
    EXPECT_EQ(i->BoundsRect(), Bounds(1, 2, 30, 40));
    // A control without a name has no key to look up, so even the full set of flags changes
    // nothing.
    TImage* j = Image(u"");
    m_Skins.Set_ImageSkin(j, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(Shown(j), 0);
    EXPECT_EQ(j->Left, 100);
    // A name with no entry behaves the same way: neither picture nor bounds change.
    TImage* k = Image(u"Image_Nope");
    m_Skins.Set_ImageSkin(k, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(k->BoundsRect(), Bounds(100, 100, 100, 100));
}

TEST_F(SkinApplierTest, TwoAndFourStateAppliers) {
    TImage* t = Image(u"Image2S_T");
    // True picks the second picture. The entry's bounds are 4, 5, -1, -1, so width and height stay
    // at 100.
    m_Skins.Set_ImageStateSkin(t, true, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(Shown(t), 12);
    EXPECT_EQ(t->BoundsRect(), Bounds(4, 5, 100, 100));
    m_Skins.Set_ImageStateSkin(t, false, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(t), 11);
    // State 5 of the four-state applier is the same second picture that true selects above.
    m_Skins.Set_Image4SSkin(t, 5, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(t), 12);
    m_Skins.Set_Image4SSkin(t, 6, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);  // no third face: kept
    EXPECT_EQ(Shown(t), 12);

    TImage* f = Image(u"Image4S_F");
    m_Skins.Set_ImageStateSkin(f, true, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(f), 12);
    for (int state = 4; state <= 7; ++state) {
        // States 4 to 7 map in order to the four pictures, so the width is 7 plus the state: 4
        // gives 11 and 7 gives 14.
        m_Skins.Set_Image4SSkin(f, state, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
        EXPECT_EQ(Shown(f), 7 + state);
    }
    // State 3 lies below the range 4 to 7 and shows the fourth picture, d.png. This differs from
    // Set_ImageSkin, where an unknown state falls back to the first.
    m_Skins.Set_Image4SSkin(f, 3, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(Shown(f), 14);
    EXPECT_EQ(f->BoundsRect(), Bounds(6, 7, 8, 9));

    // An IMAGE entry has no state pictures: nothing loads, the bounds still apply.
    TImage* i = Image(u"Image_I");
    m_Skins.Set_ImageStateSkin(i, true, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(Shown(i), 0);
    EXPECT_EQ(i->Left, 1);
}

TEST_F(SkinApplierTest, MissingOrDamagedPictureKeepsTheOldOneWhileBoundsApply) {
    TImage* m = Image(u"Image_Missing");
    m_Skins.Set_ImageSkin(m, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    // The control must be empty before d.png is put in by hand, or the check for a kept picture
    // would prove nothing.
    ASSERT_EQ(Shown(m), 0);
    m->Picture->LoadFromFile(U(m_SkinRoot / "Dark" / "d.png"));
    m_Skins.Set_ImageSkin(m, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(Shown(m), 14);
    // The entry gives 5, -1, 50, -1, so top and height keep their 100.
    EXPECT_EQ(m->BoundsRect(), Bounds(5, 100, 50, 100));

    win::DebugCapture log;
    TImage* c = Image(u"Image_Cut");
    // A different picture is loaded first, so width 12 afterwards shows that the failed decode did
    // not clear or replace it.
    c->Picture->LoadFromFile(U(m_SkinRoot / "Dark" / "b.png"));
    m_Skins.Set_ImageSkin(c, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(Shown(c), 12);
    EXPECT_EQ(c->BoundsRect(), Bounds(7, 8, 9, 10));
    EXPECT_TRUE(HasFailureLine(log, u"cut.png"));
}

TEST_F(SkinApplierTest, ImageFileSkinAndImageLinks) {
    TImage* x = Image(u"ImageXS_X");
    // This applier takes the flags second, before the root, unlike the ones above.
    m_Skins.Set_ImageFileSkin(x, SKIN_APPLY_PICTURE, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(Shown(x), 16);
    EXPECT_EQ(x->Left, 100);
    m_Skins.Set_ImageFileSkin(x, SKIN_APPLY_POSITION, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(x->BoundsRect(), Bounds(2, 3, 4, 5));
    // The entry is an Image and not an ImageXS, so it has no picture for this applier, yet its
    // bounds are used.
    TImage* notXs = Image(u"Image_I");
    m_Skins.Set_ImageFileSkin(notXs, SKIN_APPLY_ALL, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(Shown(notXs), 0);
    EXPECT_EQ(notXs->Left, 1);

    CImageLinkerComponent link;
    // A new link starts at -1, the same value that means "keep" when bounds are applied.
    EXPECT_EQ(link.m_Left, -1);
    m_Skins.Get_ImageLinker(link, SkinRoot(), u"Dark", u"S");  // no name: untouched
    EXPECT_TRUE(link.m_ImageFileName.empty());
    link.Set_ComponentName(u"ImageLinker_P0");
    m_Skins.Get_ImageLinker(link, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(link.m_ImageFileName, SkinRoot() + u"\\Dark\\Sub\\e.png");
    EXPECT_EQ(link.m_Top, 20);
    EXPECT_EQ(link.m_Width, -1);
    // Copying the filled link gives this one a path beforehand, so the test can see whether the
    // empty field overwrites it.
    CImageLinkerComponent empty = link;
    empty.Set_ComponentName(u"ImageLinker_P10");
    m_Skins.Get_ImageLinker(empty, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(empty.m_ImageFileName, link.m_ImageFileName);  // an empty token keeps the path
    EXPECT_EQ(empty.m_Width, 1);
    // The copy starts with left 10 and a path. After the lookup of a name without an entry the
    // path is still there but left is back at -1, so a caller can't take a non-empty path as a
    // sign that the entry exists.
    CImageLinkerComponent gone = link;
    gone.Set_ComponentName(u"ImageLinker_P99");
    m_Skins.Get_ImageLinker(gone, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(gone.m_ImageFileName, link.m_ImageFileName);
    EXPECT_EQ(gone.m_Left, -1);

    TImage* shown = Image(u"Image_Shown");
    // The link holds 10, 20, -1, 40, so the width stays at 100 while the other three sides change.
    Load_ImageFile(shown, link);
    EXPECT_EQ(Shown(shown), 15);
    EXPECT_EQ(shown->BoundsRect(), Bounds(10, 20, 100, 40));
    CImageLinkerComponent none;
    // Left is set but there is no file name, and the call then applies nothing: the image stays at
    // 10.
    none.m_Left = 1;
    Load_ImageFile(shown, none);
    EXPECT_EQ(shown->Left, 10);
}

TEST_F(SkinApplierTest, SharedPicturesAreDecodedOnceAndAgainWhenTheFileChanges) {
    CPictureCache& cache = PictureCache();
    // Counting from here keeps decodes made earlier out of the comparison.
    std::size_t before = cache.Decodes();
    TImage* a = Image(u"Image_I");
    TImage* b = Image(u"Image_Three");
    m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    m_Skins.Set_ImageSkin(b, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(cache.Decodes(), before + 1);
    // Equal addresses mean both controls use one pixel buffer; comparing pixel values would not
    // show that.
    EXPECT_EQ(a->Picture->Graphic()->Image().constBits(), b->Picture->Graphic()->Image().constBits());
    // 11 by 5 pixels at 4 bytes each is 220 bytes, counted once although two controls show the
    // picture.
    EXPECT_EQ(cache.Bytes(), std::size_t(11 * 5 * 4));
    // Drawing on one control's picture leaves the other's alone.
    a->Picture->Graphic()->Canvas()->SetPixel(0, 0, clRed);
    // The write must give the drawn-on control its own copy, or every control sharing the buffer
    // would change with it.
    EXPECT_NE(b->Picture->Graphic()->GetPixel(0, 0), clRed);

    // Same path, new content: the cached 11-pixel picture must not be used again, which costs the
    // second decode.
    WritePng(m_SkinRoot / "Dark" / "a.png", 21, 5);
    m_Skins.Set_ImageSkin(b, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(b), 21);
    EXPECT_EQ(cache.Decodes(), before + 2);

    // Past the budget the least recently used pictures go; controls keep theirs.
    cache.SetByteBudget(0);
    m_Skins.Set_ImageSkin(a, 1, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    // Even a budget of zero leaves the picture just loaded in the cache, so the count is 1 and not
    // 0.
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(Shown(b), 21);
    // Puts the budget at 64 MiB, since the cache is not part of this fixture and a zero budget
    // could carry over into later tests.
    cache.SetByteBudget(std::size_t(64) << 20);
}

// Within a pass each file is looked up once; a file rewritten or removed in
// it is seen by the first load after the outermost pass.
TEST_F(SkinApplierTest, APassLooksEachFileUpOnceAndTheLoadAfterItSeesChanges) {
    CPictureCache& cache = PictureCache();
    TImage* a = Image(u"Image_I");
    TImage* b = Image(u"Image_Three");
    {
        CPictureCache::Pass outer(cache);
        {
            // Passes nest. The end of the inner one must not end the outer, or the load of b below
            // would already see the rewritten file.
            CPictureCache::Pass inner(cache);
            m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
        }
        ASSERT_EQ(Shown(a), 11);
        WritePng(m_SkinRoot / "Dark" / "a.png", 21, 5);
        // The file on disk is 21 wide by now, but a.png was already looked up in this pass, so b
        // still gets the 11-pixel picture.
        m_Skins.Set_ImageSkin(b, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
        EXPECT_EQ(Shown(b), 11);
    }
    // No pass is open any more, so the file is looked up again and the new width appears.
    m_Skins.Set_ImageSkin(b, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(b), 21);

    {
        CPictureCache::Pass pass(cache);
        m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
        // Removed after the load but still inside the pass; the control keeps the 21-pixel picture
        // it was given.
        fs::remove(m_SkinRoot / "Dark" / "a.png");
    }
    EXPECT_EQ(Shown(a), 21);
    // Writing under another name and renaming puts a different file at the old path, which the
    // next load must notice just like a rewrite in place.
    WritePng(m_SkinRoot / "Dark" / "new.png", 30, 5);
    fs::rename(m_SkinRoot / "Dark" / "new.png", m_SkinRoot / "Dark" / "a.png");
    m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(a), 30);
    fs::remove(m_SkinRoot / "Dark" / "a.png");
    m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(a), 30) << "a file gone leaves the picture shown";
}

// A state shown again keeps the control's graphic (nothing repaints); a
// picture drawn on since gets the file's pixels back; a picture no control
// shows shares the cached pixels too.
TEST_F(SkinApplierTest, PictureShownAgainIsKeptAndOneDrawnOnIsRestored) {
    CPictureCache& cache = PictureCache();
    TImage* a = Image(u"Image_I");
    m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    // Taken after the first load, so all later uses of a.png in this test have to come from the
    // cache.
    const std::size_t decodes = cache.Decodes();
    const TGraphic* first = a->Picture->Graphic();
    ASSERT_NE(first, nullptr);
    m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    // The same pointer means the graphic object itself was kept, not replaced by an equal one.
    EXPECT_EQ(a->Picture->Graphic(), first);

    a->Picture->Graphic()->Canvas()->SetPixel(0, 0, clRed);
    // The control still shows a.png by name, but its pixels differ from the cached ones, so the
    // "already shown" shortcut must not apply here.
    m_Skins.Set_ImageSkin(a, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_NE(a->Picture->Graphic()->GetPixel(0, 0), clRed);

    TPngImage menu;
    // This form of Load fills a graphic directly, with no control involved, and reports success as
    // a bool.
    EXPECT_TRUE(cache.Load(&menu, SkinRoot() + u"\\Dark\\a.png"));
    EXPECT_EQ(menu.Image().constBits(), a->Picture->Graphic()->Image().constBits());
    EXPECT_EQ(cache.Decodes(), decodes);
    win::DebugCapture log;
    // The graphic already holds a.png at this point, so the check after the log shows that a
    // failed load leaves it as it was.
    EXPECT_FALSE(cache.Load(&menu, SkinRoot() + u"\\Dark\\cut.png"));
    EXPECT_TRUE(HasFailureLine(log, u"cut.png"));
    EXPECT_EQ(menu.Image().constBits(), a->Picture->Graphic()->Image().constBits());
}

// Names that would leave the skin folder are refused: the list holds no path
// for them, not even an empty one for the prefetch to decode.
TEST_F(SkinApplierTest, PictureListHoldsOnlyPathsInTheSkinFolder) {
    win::DebugCapture log;
    const std::vector<std::u16string> paths = m_Skins.Get_PictureFileNames(SkinRoot(), u"Dark");
    ASSERT_FALSE(paths.empty());
    // The closing backslash matters: without it a folder whose name merely begins with Dark would
    // pass the prefix test.
    const std::u16string folder = SkinRoot() + u"\\Dark\\";
    for (const std::u16string& path : paths) {
        EXPECT_EQ(path.rfind(folder, 0), 0u) << win::ToUtf8(path);
        // An empty picture field joined to the folder would give just the folder itself, which
        // this rules out.
        EXPECT_GT(path.size(), folder.size()) << win::ToUtf8(path);
    }
    for (const char16_t* refused : {u"..\\Other\\x.png", u"C:\\x.png", u"\\x.png", u"/x.png"})
        EXPECT_TRUE(log.Contains(std::u16string(u"***** Skin picture name refused, it leaves the skin folder: ") + refused))
            << win::ToUtf8(refused);
}

// What a window shows when first drawn: each entry's lowest-numbered picture,
// whatever its kind, and never the pictures of its other states.
TEST_F(SkinApplierTest, FirstPictureListHoldsEachEntrysFirstPictureOnly) {
    // Takes a list of sections, while Get_PictureFileNames above covers the skin without one.
    const std::vector<std::u16string> first = m_Skins.Get_FirstPictureFileNames(SkinRoot(), u"Dark", {u"S"});
    const std::vector<std::u16string> all = m_Skins.Get_PictureFileNames(SkinRoot(), u"Dark");
    const std::u16string folder = SkinRoot() + u"\\Dark\\";
    std::vector<std::u16string> expected;
    for (const char16_t* token : {u"a.png", u"nothere.png", u"cut.png", u"Sub\\e.png", u"x.png"})
        expected.push_back(folder + token);
    // The order is that of the entries in the skin, not alphabetical, and repeats are dropped.
    // Image_I gives a.png, and Image_Three, the pad and the two- and four-state entries add
    // nothing new. ImageLinker_P0 repeats Sub\e.png, so x.png from ImageXS_X comes last.
    EXPECT_EQ(first, expected);
    for (const std::u16string& path : first) EXPECT_EQ(std::count(all.begin(), all.end(), path), 1);
    // A skin or section with no matching entries gives an empty list.
    EXPECT_TRUE(m_Skins.Get_FirstPictureFileNames(SkinRoot(), u"Light", {u"S"}).empty());
    EXPECT_TRUE(m_Skins.Get_FirstPictureFileNames(SkinRoot(), u"Dark", {u"Elsewhere"}).empty());
}

TEST_F(SkinApplierTest, PrefetchedPicturesAreTheFilesAsTheyAreWhenLoaded) {
    const std::vector<std::u16string> paths = m_Skins.Get_PictureFileNames(SkinRoot(), u"Dark");
    // Counts exact matches, so the checks below can tell "listed once" from "listed twice".
    auto has = [&](const char16_t* token) {
        return std::count(paths.begin(), paths.end(), SkinRoot() + u"\\Dark\\" + token);
    };
    EXPECT_EQ(has(u"a.png"), 1) << "named by many entries, listed once";
    EXPECT_EQ(has(u"Sub\\e.png"), 1);
    // Listing doesn't test whether a file exists, so Prefetch also receives paths it can't read.
    EXPECT_EQ(has(u"nothere.png"), 1);
    EXPECT_TRUE(m_Skins.Get_PictureFileNames(SkinRoot(), u"Light").empty());

    CPictureCache& cache = PictureCache();
    cache.Prefetch(paths);
    TImage* a = Image(u"Image_I");
    m_Skins.Set_ImageSkin(a, 1, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(a), 12);
    // Changed after its decode began: decoded again as it is now.
    WritePng(m_SkinRoot / "Dark" / "c.png", 23, 5);
    TImage* three = Image(u"Image_Three");
    // State 2 of Image_Three is c.png. Width 23 and not 13 shows that the prefetched version was
    // dropped after the rewrite.
    m_Skins.Set_ImageSkin(three, 2, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(three), 23);
    // A file that does not decode fails its load as without the prefetch.
    TImage* cut = Image(u"Image_Cut");
    cut->Picture->LoadFromFile(U(m_SkinRoot / "Dark" / "b.png"));
    win::DebugCapture log;
    // Prefetch reports nothing to this control; the failure line appears at the load itself, and
    // b.png stays.
    m_Skins.Set_ImageSkin(cut, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_TRUE(HasFailureLine(log, u"cut.png"));
    EXPECT_EQ(Shown(cut), 12);
    // Decodes nobody claimed end with the cache.
    cache.Clear();
    // State 3 is d.png, which was prefetched but not yet used when the cache was cleared, so it
    // has to be loaded afresh.
    m_Skins.Set_ImageSkin(a, 3, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_EQ(Shown(a), 14);
}

// An image not visible in its form gets the picture checked and sized but not
// decoded; it decodes when first drawn, once for every control that shows it,
// and shows the file as it was at its load.
TEST_F(SkinApplierTest, HiddenImagesDecodeAtTheirFirstDraw) {
    CPictureCache& cache = PictureCache();
    auto* panel = Make<TPanel>(u"Panel");
    panel->SetBounds(0, 0, 200, 200);
    panel->Visible = false;
    // Built by hand because Make would put it directly on the form, and it needs the hidden panel
    // as its parent.
    auto* hidden = new TImage(m_Form.get());
    hidden->Name = u"Image_I";
    hidden->Parent = panel;
    hidden->AutoSize = true;
    m_Skins.Set_ImageSkin(hidden, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    ASSERT_NE(hidden->Picture->Graphic(), nullptr);
    // A graphic is present but holds no pixels yet; its size is known all the same.
    EXPECT_FALSE(hidden->Picture->Graphic()->Decoded());
    EXPECT_EQ(Shown(hidden), 11);
    EXPECT_EQ(hidden->Width, 11) << "AutoSize from the file's header";
    EXPECT_EQ(hidden->Height, 5);

    // Rewritten before the first draw: the file as it was at the load shows.
    WritePng(m_SkinRoot / "Dark" / "a.png", 30, 5, 0xFFFF0000u);
    panel->Visible = true;
    m_Form->Color = clBlack;
    m_Form->SetBounds(0, 0, 300, 300);
    // Drawing the form is what triggers the decode, now that the panel is visible.
    const QImage shot = vcl::test::Render(m_Form.get());
    // Offset 5, 2 is the middle of the 11 by 5 picture. The expected blue is the colour of the
    // first a.png; the rewritten file is red and the form is black, so either mistake would show.
    EXPECT_EQ(shot.pixel(panel->Left + hidden->Left + 5, panel->Top + hidden->Top + 2), 0xFF336699u);
    EXPECT_TRUE(hidden->Picture->Graphic()->Decoded());
    EXPECT_EQ(Shown(hidden), 11);

    // A hidden image's failed load is logged at once and keeps its picture.
    auto* cut = new TImage(m_Form.get());
    cut->Name = u"Image_Cut";
    cut->Parent = panel;
    // The panel has to be hidden again before the load, as the rendering above needed it visible.
    panel->Visible = false;
    cut->Picture->LoadFromFile(U(m_SkinRoot / "Dark" / "b.png"));
    win::DebugCapture log;
    m_Skins.Set_ImageSkin(cut, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_TRUE(HasFailureLine(log, u"cut.png"));
    EXPECT_EQ(Shown(cut), 12);

    // Several hidden images and a shown one: one decode, one set of pixels.
    const std::size_t decodes = cache.Decodes();
    // The first two go into the hidden panel, and the third sits directly on the form.
    TImage* others[] = {new TImage(m_Form.get()), new TImage(m_Form.get()), Image(u"Image_Sub")};
    for (TImage* i : {others[0], others[1]}) i->Parent = panel;
    for (TImage* i : others) ASSERT_TRUE(cache.Load(i, SkinRoot() + u"\\Dark\\Sub\\e.png"));
    // Checked before any pixel is read below, so the count covers just the three loads.
    EXPECT_EQ(cache.Decodes(), decodes + 1);
    EXPECT_FALSE(others[0]->Picture->Graphic()->Decoded());
    EXPECT_TRUE(others[0]->Picture->Graphic()->SharesPixelsWith(*others[2]->Picture->Graphic()));
    EXPECT_EQ(others[2]->Picture->Graphic()->GetAlpha(0, 0), 255);
    // Asking the hidden image for its pixels yields the buffer the third image uses, not a second
    // copy.
    EXPECT_EQ(others[0]->Picture->Graphic()->Image().constBits(), others[2]->Picture->Graphic()->Image().constBits());
    EXPECT_EQ(Shown(others[1]), 15);
}

// A prefetched picture that a hidden image takes gives its pixels back: the
// image holds the file's bytes until it is drawn.
TEST_F(SkinApplierTest, PrefetchedPicturesDecodeWhenFirstDrawn) {
    CPictureCache& cache = PictureCache();
    // This counter belongs to the picture classes and not to the cache, so it counts real decodes
    // wherever they happen.
    const std::size_t decodes = vcl::test::PictureDecodes();
    cache.Prefetch({SkinRoot() + u"\\Dark\\a.png", SkinRoot() + u"\\Dark\\b.png"});
    // Hidden itself, in a form that will be shown.
    TImage* hidden = Image(u"Image_I");
    hidden->Visible = false;
    m_Skins.Set_ImageSkin(hidden, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_FALSE(hidden->Picture->Graphic()->Decoded());
    EXPECT_EQ(Shown(hidden), 11);
    TImage* shown = Image(u"Image_Three");
    // The second image counts as shown only if its form is visible as well.
    m_Form->Visible = true;
    m_Skins.Set_ImageSkin(shown, 1, SkinRoot(), u"Dark", u"S", SKIN_APPLY_PICTURE);
    EXPECT_FALSE(shown->Picture->Graphic()->Decoded()) << "a shown image decodes when drawn";
    EXPECT_EQ(Shown(shown), 12);
    // Waits for the background reading to end, so that a decode made there could not slip in after
    // the count is checked.
    cache.WaitForPrefetch();
    EXPECT_EQ(vcl::test::PictureDecodes(), decodes) << "read ahead, sized, nothing decoded";
    vcl::test::Render(m_Form.get());
    EXPECT_TRUE(shown->Picture->Graphic()->Decoded());
    EXPECT_FALSE(hidden->Picture->Graphic()->Decoded());
    EXPECT_EQ(vcl::test::PictureDecodes(), decodes + 1) << "only the drawn one";
    // Comes last because reading a pixel needs the decoded picture and would disturb the count
    // above. A TColor has blue in the high byte, so the file's 336699 reads as 996633.
    EXPECT_EQ(hidden->Picture->Graphic()->GetPixel(3, 3), TColor(0x996633));
}

TEST_F(SkinApplierTest, RgbToColor) {
    // Red and blue change places and the top byte is dropped: 0x12345678 loses 12, and 34 56 78
    // becomes 78 56 34. For the same reason -1 comes out as plain white, so callers must test for
    // -1 before converting.
    const std::pair<int, int> rows[] = {{0xFF0000, 0x0000FF}, {0x0000FF, 0xFF0000}, {0x00FF00, 0x00FF00},
                                        {-1, 0xFFFFFF},       {0, 0},               {0x12345678, 0x785634}};
    for (auto [in, out] : rows) EXPECT_EQ(RGB_To_Color(in), out) << std::hex << in;
}

TEST_F(SkinApplierTest, ControlSkinTextFontColourByStateAndFlags) {
    TLabel* l = Make<TLabel>(u"Label_L");
    l->Caption = u"designed";
    l->SetBounds(1, 1, 50, 20);
    // Without flags the caption keeps its designed text, although the entry has one.
    m_Skins.Set_ControlSkin(l, 0, SkinRoot(), u"Dark", u"S", 0);
    EXPECT_EQ(l->Caption(), u"designed");
    // State 2 selects the third of the entry's four colours, 0000FF.
    m_Skins.Set_ControlSkin(l, 2, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(l->Caption(), u"Hello");
    EXPECT_EQ(l->Font->Color(), 0xFF0000);  // 0x0000FF swapped
    EXPECT_EQ(l->Font->Name(), u"Arial");
    EXPECT_EQ(l->Font->Size(), 12);
    // Style 5 is a sum of bits: 1 for bold and 4 for underline. Italic is 2, as the edit entry
    // shows.
    EXPECT_EQ(l->Font->Style(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(l->Top, 10);
    EXPECT_EQ(l->Left, 1);
    // State 4 picks the font colour, which a LABEL entry lacks; 5 picks none.
    for (int state : {4, 5, -1}) {
        // Reset in each round so that a colour left from the state before can't hide a change.
        l->Font->Color = clBlack;
        m_Skins.Set_ControlSkin(l, state, SkinRoot(), u"Dark", u"S", SKIN_APPLY_FONT_COLOR);
        EXPECT_EQ(l->Font->Color(), clBlack) << state;
    }
    // State 3 is the fourth colour, 123456, which becomes 563412 after the swap.
    m_Skins.Set_ControlSkin(l, 3, SkinRoot(), u"Dark", u"S", SKIN_APPLY_FONT_COLOR);
    EXPECT_EQ(l->Font->Color(), 0x563412);
    // Styles 0 and 16 clear a bold style; empty text and font name keep the design.
    for (const char16_t* name : {u"Label_Plain", u"Label_Sixteen"}) {
        TLabel* p = Make<TLabel>(name);
        p->Caption = u"mine";
        p->Font->Style = TFontStyles{fsBold};
        m_Skins.Set_ControlSkin(p, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
        EXPECT_TRUE(p->Font->Style().Empty());
        EXPECT_EQ(p->Caption(), u"mine");
        EXPECT_EQ(p->Font->Name(), u"Tahoma");
    }
}

TEST_F(SkinApplierTest, EditComboShapeAndNotebook) {
    TEdit* e = Make<TEdit>(u"Edit_Red");
    // Applies all but the back colour, so the next check can show that the colour flag alone
    // controls it.
    m_Skins.Set_EditSkin(e, SKIN_APPLY_ALL & ~SKIN_APPLY_COLOR, SkinRoot(), u"Dark", u"S");
    EXPECT_NE(e->Color(), clWhite);
    EXPECT_EQ(e->Font->Name(), u"Courier");
    EXPECT_EQ(e->Font->Style(), (TFontStyles{fsItalic}));
    EXPECT_EQ(e->Font->Color(), 0xFF0000);
    EXPECT_EQ(e->BoundsRect(), Bounds(10, 20, 60, 18));
    m_Skins.Set_EditSkin(e, SKIN_APPLY_COLOR, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(e->Color(), clWhite);

    TComboBox* c = Make<TComboBox>(u"ComboBox_Lang");
    // The entry asks for style 1, bold. Starting from italic shows that the applier neither adds
    // bold nor clears what was there.
    c->Font->Style = TFontStyles{fsItalic};
    m_Skins.Set_ComboBoxSkin(c, SkinRoot(), u"Dark", u"S");
    EXPECT_EQ(c->Font->Name(), u"Verdana");
    EXPECT_EQ(c->Font->Size(), 11);
    EXPECT_EQ(c->Font->Color(), 0x00FF00);
    EXPECT_EQ(c->Font->Style(), (TFontStyles{fsItalic}));  // the style is not applied
    EXPECT_EQ(c->BoundsRect(), Bounds(1, 2, 3, 4));

    TShape* s = Make<TShape>(u"Shape_Bar");
    // Takes no root, since a shape has no picture file to find. Field 5 is the shape's place in
    // the enumeration, the circle.
    m_Skins.Set_ShapeSkin(s, u"Dark", u"S");
    EXPECT_EQ(s->Shape(), stCircle);
    EXPECT_EQ(s->Brush->Color(), 0x332211);
    EXPECT_EQ(s->Width, 16);
    for (const char16_t* name : {u"Shape_Keep", u"Shape_Odd"}) {
        TShape* k = Make<TShape>(name);
        // Ellipse and red differ from anything the two entries could set. Shape_Keep has -1 for
        // the shape and Shape_Odd has 9, past the last shape; both have -1 as colour, which must
        // keep the brush and not turn it white.
        k->Shape = stEllipse;
        k->Brush->Color = clRed;
        m_Skins.Set_ShapeSkin(k, u"Dark", u"S");
        EXPECT_EQ(k->Shape(), stEllipse);
        EXPECT_EQ(k->Brush->Color(), clRed);
    }

    TNotebook* n = Make<TNotebook>(u"Notebook_App");
    // Removes any page a new notebook starts with, so the count checked below is exactly the two
    // added here.
    n->Pages->Clear();
    n->Pages->Add(u"One");
    n->Pages->Add(u"Two");
    n->PageIndex = 1;
    // The entry names two pages, A and B, after its bounds. Neither the number of pages nor the
    // selected one may change.
    m_Skins.Set_NotebookSkin(n, u"Dark", u"S");
    EXPECT_EQ(n->PageIndex(), 1);
    EXPECT_EQ(n->PageCount(), 2);
    EXPECT_EQ(n->BoundsRect(), Bounds(3, 4, 300, 200));

    // No entry: nothing changes at all.
    TEdit* none = Make<TEdit>(u"Edit_None");
    none->SetBounds(5, 5, 5, 5);
    m_Skins.Set_EditSkin(none, SKIN_APPLY_ALL, SkinRoot(), u"Dark", u"S");
    m_Skins.Set_ControlSkin(none, 0, SkinRoot(), u"Dark", u"S", SKIN_APPLY_ALL);
    EXPECT_EQ(none->BoundsRect(), Bounds(5, 5, 5, 5));
}

TEST_F(SkinApplierTest, SetControlBoundsSetsOnlyWhatIsGiven) {
    TShape* s = Make<TShape>(u"Shape_X");
    s->SetBounds(1, 2, 3, 4);
    // Empty bounds stand for "nothing given", so all four sides stay.
    Set_ControlBounds(s, {});
    EXPECT_EQ(s->BoundsRect(), Bounds(1, 2, 3, 4));
    Set_ControlBounds(s, {-1, 10, -1, -1});
    EXPECT_EQ(s->BoundsRect(), Bounds(1, 10, 3, 4));
    // Only -1 means "keep": -2 is a real coordinate and is applied. The top stays at 10 from the
    // call before.
    Set_ControlBounds(s, {-2, -1, 7, -1});
    EXPECT_EQ(s->BoundsRect(), Bounds(-2, 10, 7, 4));
}

}  // namespace
