// The component model: names, owners, notifications, class names, string lists.
#include <QApplication>

#include <filesystem>
#include <functional>


#include "tests/platform/vcl/fixture.h"
#include "platform/win/text.h"

namespace {

// Keeps a log of every notification it receives and clears Watched once that component reports its
// removal. The tests below give it an owner, free something, and then read Heard or Watched to see
// what arrived.
class TWatcher : public TComponent {
public:
    using TComponent::TComponent;
    // Entries are for comparing addresses only: after an opRemove the component is on its way out,
    // so a stored pointer must not be followed.
    std::vector<std::pair<TComponent*, TOperation>> Heard;
    TComponent* Watched = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        Heard.emplace_back(c, op);
        // Without this reset Watched would dangle once the component is gone. Comparing the
        // address needs nothing from the dying object.
        if (op == opRemove && c == Watched) Watched = nullptr;
    }
};

namespace APP {
// Lives in a namespace so that the class name test below has a qualified type: the expected result
// is TMyTrayIcon, without the APP part.
class TMyTrayIcon : public TComponent {
public:
    using TComponent::TComponent;
};
}  // namespace APP

TEST_F(VclTest, NamesMustBeIdentifiersAndUniqueWhateverTheCase) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    // The names are given to the same component one after another, and it is the only named one of
    // its owner, so an exception here can come only from the identifier rule. The empty string is
    // valid and means no name; a leading digit, a space, a hyphen and an accented letter are
    // refused.
    struct Case {
        std::u16string Name;
        bool Valid;
    } cases[] = {{u"Image_App_Logo", true}, {u"_x1", true}, {u"", true},     {u"1abc", false},
                 {u"has space", false},     {u"caf\u00E9", false}, {u"a-b", false}, {u"Label2", true}};
    for (const auto& c : cases) {
        bool raised = false;
        try {
            a->Name = c.Name;
        } catch (const EComponentError& e) {
            raised = true;
            EXPECT_EQ(e.Message(), u"'" + c.Name + u"' is not a valid component name");
        }
        // Checks both directions: a valid name that raises fails just as an invalid one that
        // passes.
        EXPECT_EQ(raised, !c.Valid) << win::ToUtf8(c.Name);
    }
    a->Name = u"Button_Ok";
    auto* b = new TComponent(&owner);
    try {
        // Differs from the name of a only in case, which already counts as a duplicate under one
        // owner. If nothing is thrown, FAIL ends the test here.
        b->Name = u"BUTTON_OK";
        FAIL() << "a second component of that name";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), u"A component named BUTTON_OK already exists");
    }
    // A refused name leaves the component as it was, here still unnamed.
    EXPECT_EQ(b->Name(), u"");
    EXPECT_EQ(owner.FindComponent(u"button_ok"), a);
    // At this point b has an empty name, yet looking up the empty string must find nothing rather
    // than the first unnamed component.
    EXPECT_EQ(owner.FindComponent(u""), nullptr);
    EXPECT_EQ(owner.FindComponent(u"Missing"), nullptr);
    TComponent loose(nullptr);
    loose.Name = u"Button_Ok";  // no owner, no rule
}

// The owner finds a component by name through an index: every change of a
// name, an owner or a life must show in the next lookup.
TEST_F(VclTest, FindComponentFollowsRenamesMovesAndFrees) {
    TComponent owner(nullptr), other(nullptr);
    auto* a = new TComponent(&owner);
    a->Name = u"Slider_Volume";
    auto* b = new TLabel(&owner);
    b->Name = u"Label_Volume";

    // The steps run in order and each starts from the state the one before left. Do runs first,
    // then every name in Owner is looked up in the first owner, where nullptr means not found.
    struct Step {
        const char* What;
        std::function<void()> Do;
        std::vector<std::pair<std::u16string, TComponent*>> Owner;  // name looked up, component found
    };
    // Filled in by the last step through the reference capture. The table copies its expected
    // pointers while it is being built, so a component made inside a step cannot stand in it and
    // is checked after the loop.
    TComponent* freed = nullptr;
    const Step steps[] = {
        {"named", [] {}, {{u"SLIDER_VOLUME", a}, {u"label_volume", b}}},
        {"renamed", [&] { a->Name = u"Slider_Main"; }, {{u"Slider_Volume", nullptr}, {u"slider_main", a}}},
        {"renamed in case only", [&] { a->Name = u"SLIDER_MAIN"; }, {{u"Slider_Main", a}}},
        {"old name taken by another", [&] { b->Name = u"Slider_Volume"; },
         {{u"Slider_Volume", b}, {u"Label_Volume", nullptr}, {u"Slider_Main", a}}},
        {"name cleared", [&] { b->Name = u""; }, {{u"Slider_Volume", nullptr}, {u"", nullptr}}},
        {"moved to another owner", [&] { other.InsertComponent(a); }, {{u"Slider_Main", nullptr}}},
        {"renamed there", [&] { a->Name = u"Slider_Gone"; }, {{u"Slider_Gone", nullptr}}},
        {"a new one takes the freed name",
         [&] {
             auto* c = new TComponent(&owner);
             c->Name = u"Slider_Volume";
             freed = c;
             // The delete must take the name out of the index. Otherwise naming d below would be
             // refused as a duplicate, or a lookup would return the freed c.
             delete c;
             auto* d = new TComponent(&owner);
             d->Name = u"slider_volume";
             freed = d;
         },
         {}},
    };
    for (const Step& step : steps) {
        step.Do();
        for (const auto& [name, found] : step.Owner)
            EXPECT_EQ(owner.FindComponent(name), found) << step.What << ": " << win::ToUtf8(name);
    }
    EXPECT_EQ(owner.FindComponent(u"SLIDER_VOLUME"), freed) << "the one made last";
    EXPECT_EQ(other.FindComponent(u"slider_gone"), a);
    // By now a belongs to other, so other has to forget it here; its destructor would free it a
    // second time if it did not.
    delete a;
    EXPECT_EQ(other.FindComponent(u"Slider_Gone"), nullptr) << "freed";
    // A name held by a freed component is free again.
    auto* e = new TComponent(&other);
    EXPECT_NO_THROW(e->Name = u"Slider_Gone");
    EXPECT_EQ(other.FindComponent(u"slider_gone"), e);
}

TEST_F(VclTest, OwnerFreesWhatItOwnsLastFirstAndTellsTheOthers) {
    // On the heap, so that the test decides when the owner dies and can read the log afterwards.
    auto* owner = new TComponent(nullptr);
    std::vector<std::u16string> freed;
    // Writes its name to the log as it is destroyed. The log is held by reference and must outlive
    // each instance; Name can still be read in this destructor because the base part is destroyed
    // after it.
    struct TNoisy : TComponent {
        TNoisy(TComponent* o, std::vector<std::u16string>& log, std::u16string n) : TComponent(o), Log(log) { Name = n; }
        ~TNoisy() override { Log.push_back(Name); }
        std::vector<std::u16string>& Log;
    };
    auto* watcher = new TWatcher(owner);
    new TNoisy(owner, freed, u"First");
    auto* second = new TNoisy(owner, freed, u"Second");
    EXPECT_EQ(owner->ComponentCount(), 3);
    // Indexes follow the order of creation: the watcher is 0, First is 1 and Second is 2.
    EXPECT_EQ(second->ComponentIndex(), 2);
    // The address is saved as a number before the delete, because the value of a pointer to a
    // freed object may no longer be used. The comparison below is between numbers for the same
    // reason.
    auto secondId = reinterpret_cast<std::uintptr_t>(second);
    delete second;
    EXPECT_EQ(owner->ComponentCount(), 2);
    ASSERT_FALSE(watcher->Heard.empty());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(watcher->Heard.back().first), secondId);
    EXPECT_EQ(watcher->Heard.back().second, opRemove);
    delete owner;
    // Second was logged by its own delete and must not show up again when the owner goes; First is
    // logged by the owner's destructor.
    EXPECT_EQ(freed, (std::vector<std::u16string>{u"Second", u"First"}));
}

TEST_F(VclTest, FreeNotificationReachesAComponentOfAnotherOwner) {
    TComponent a(nullptr), b(nullptr);
    auto* watcher = new TWatcher(&a);
    auto* menu = new TPopupMenu(&b);
    watcher->Watched = menu;
    // The two have different owners, so the watcher would not hear of the menu through its own
    // owner. This registration is what brings it the opRemove that clears Watched.
    menu->FreeNotification(watcher);
    delete menu;
    EXPECT_EQ(watcher->Watched, nullptr);
}

TEST_F(VclTest, ClassNameIsTheClassesOwnName) {
    TComponent owner(nullptr);
    EXPECT_EQ((new TImage(&owner))->ClassName(), u"TImage");
    EXPECT_EQ((new TMenuItem(&owner))->ClassName(), u"TMenuItem");
    EXPECT_EQ((new APP::TMyTrayIcon(&owner))->ClassName(), u"TMyTrayIcon");
    // A new notebook already has one page, so Page(0) exists without adding any.
    TNotebook* nb = new TNotebook(&owner);
    EXPECT_EQ(nb->Page(0)->ClassName(), u"TPage");
}

TEST_F(VclTest, TextFollowsTheNameWhileTheyAreEqual) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    // Name and caption are both empty before this, hence equal, and the caption takes the new
    // name. After the caption becomes Volume they differ, and the next rename leaves the text
    // alone.
    label->Name = u"Label1";
    EXPECT_EQ(label->Caption(), u"Label1");
    label->Caption = u"Volume";
    label->Name = u"Label_Volume";
    EXPECT_EQ(label->Caption(), u"Volume");
    auto* image = new TImage(&form);
    image->Name = u"Image1";
    EXPECT_EQ(image->Caption(), u"") << "pictures have no text";
}

TEST_F(VclTest, ControlsTakeTheParentsFontUntilTheyGetTheirOwn) {
    TForm form(nullptr);
    form.Font->Name = u"DejaVu Sans";
    form.Font->Height = -11;
    auto* label = new TLabel(&form);
    label->Parent = &form;
    EXPECT_EQ(label->Font->Name(), u"DejaVu Sans");
    // A negative height is a character height in pixels. At 96 pixels per inch 11 pixels are 11 *
    // 72 / 96 = 8.25 points, which gives 8.
    EXPECT_EQ(label->Font->Size, 8);
    form.Font->Height = -24;
    EXPECT_EQ(label->Font->Height, -24);
    // Any change to the label's own font, even just the colour, ends the link to the parent. The
    // height it had then, -24, stays when the form goes on to -13.
    label->Font->Color = clWhite;
    EXPECT_FALSE(label->ParentFont);
    form.Font->Height = -13;
    EXPECT_EQ(label->Font->Height, -24) << "its own font now";
}

TEST_F(VclTest, BoundsAreSetOnePropertyAtATime) {
    TForm form(nullptr);
    auto* image = new TImage(&form);
    image->Parent = &form;
    image->Left = 7;
    image->Top = -3;
    image->Width = 40;
    image->Height = 12;
    EXPECT_EQ(image->BoundsRect(), Bounds(7, -3, 40, 12));
    // The child's origin is its Left and Top within the form's client area, negative values
    // included.
    EXPECT_EQ(image->ClientToScreen(TPoint{0, 0}), form.ClientToScreen(TPoint{7, -3}));
    // A compound assignment on a property reads the value and writes it back through the setter: 7
    // + 5 = 12.
    image->Left += 5;
    EXPECT_EQ(image->Left, 12);
    EXPECT_EQ(image->Parent, &form);
    form.Name = u"Form_Main";
    EXPECT_EQ(image->Parent->Name(), u"Form_Main");
    EXPECT_FALSE(image->Caption->size());
    // This border adds 16 pixels to the width and 39 to the height. A client width of 200 makes
    // the form 216 wide, a width of 100 leaves 84, and 116 by 139 outside leaves 100 by 100
    // inside.
    form.BorderStyle = bsSingle;
    form.ClientWidth = 200;
    EXPECT_EQ(form.Width, 216);
    form.Width = 100;
    EXPECT_EQ(form.ClientWidth, 84);
    form.SetBounds(10, 20, 116, 139);
    EXPECT_EQ(form.ClientWidth, 100);
    EXPECT_EQ(form.ClientHeight, 100);
}

TEST_F(VclTest, StringListsKeepOrderObjectsAndValues) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.Add(u"Left=10");
    list.Add(u"top=20");
    EXPECT_EQ(list.Value(u"TOP"), u"20");
    // The name exists already, so its line is replaced in place and no new one is added.
    list.SetValue(u"Left", u"11");
    EXPECT_EQ(list.Strings[0](), u"Left=11");
    list.Strings[1] = u"Top=21";
    EXPECT_EQ(list.Names(1), u"Top");
    // Two Adds, one SetValue and one assignment through Strings make four changes; the reads in
    // between count for nothing.
    EXPECT_EQ(changes, 4);
    // With two lines the valid indexes are 0 and 1.
    EXPECT_THROW(list.Get(2), EStringListError);
    EXPECT_THROW(list.Insert(5, u"x"), EStringListError);
    list.SetSorted(true);
    list.Add(u"Height=1");
    EXPECT_EQ(list[0], u"Height=1");
    // A sorted list chooses the position itself, so inserting at a given one is an error even when
    // the index is in range.
    EXPECT_THROW(list.Insert(0, u"x"), EStringListError);
    list.SetText(u"a\r\nb\nc");
    EXPECT_EQ(list.Count(), 3);
    // Both CR LF and a lone LF end a line on the way in. On the way out each line gets CR LF, the
    // last one too.
    EXPECT_EQ(list.Text(), u"a\r\nb\r\nc\r\n");
    // Leading blanks are accepted, trailing letters are not, and text that is no number gives the
    // default in StrToIntDef.
    EXPECT_EQ(StrToInt(u" 42"), 42);
    EXPECT_THROW(StrToInt(u"4x"), EConvertError);
    EXPECT_EQ(StrToIntDef(u"", -1), -1);
}

TEST_F(VclTest, ParamStrZeroIsTheProgramInWindowsShape) {
    EXPECT_EQ(ParamStr(0), Application->ExeName());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Application->ExeName().rfind(u"Z:\\", 0), 0u);
    EXPECT_NE(Application->ExeName().find(u"test_platform_vcl"), std::u16string::npos);
    EXPECT_GE(ParamCount(), 0);
    // An index past the last argument gives an empty string and does not raise.
    EXPECT_EQ(ParamStr(ParamCount() + 1), u"");
}

}  // namespace

namespace {

class TProbeForm;
TProbeForm* ProbeForm = nullptr;
// Carries the constructor's finding out to the test, since the check is only meaningful while the
// form is still being built.
bool g_SawItself = false;

class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* owner) : TForm(owner) {
        // The global already names this form while it is being built.
        g_SawItself = ProbeForm == this;
        Name = u"ProbeForm";
    }
};

TEST_F(VclTest, CreateFormSetsTheReferenceFirstAndOwnsTheForm) {
    // Counts the timer's ticks further down, not forms.
    int created = 0;
    // The reference has to be set before the constructor body runs, so that code in a form's
    // constructor can already use its global. The form becomes a component of Application and, as
    // the first one created, its main form.
    Application->CreateForm(ProbeForm);
    EXPECT_TRUE(g_SawItself);
    EXPECT_EQ(Application->FindComponent(u"probeform"), ProbeForm);
    EXPECT_EQ(Application->MainForm(), ProbeForm);
    EXPECT_FALSE(ProbeForm->Visible) << "no form is visible by creation";
    auto* module = new TDataModule(Application);
    module->Name = u"DataModule_App";
    auto* timer = new TTimer(module);
    timer->OnTimer = [&](TObject*) { ++created; };
    EXPECT_EQ(Application->FindComponent(u"DataModule_App"), module);
    EXPECT_TRUE(vcl::test::FireTimer(timer));
    EXPECT_EQ(created, 1);
}

TEST_F(VclTest, IconFilesLoadAsIconsWithTheirLargestPicture) {
    // The variable must be set, since a std::string cannot be made from a null pointer.
    std::string path = std::string(std::getenv("VELQUIN_SYSTEM_ROOT")) + "/tray.ico";
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(qRgba(255, 128, 0, 255));
    ASSERT_TRUE(img.save(QString::fromStdString(path), "ICO"));
    TPicture picture;
    picture.LoadFromFile(win::FromUtf8(path));
    ASSERT_NE(picture.Icon(), nullptr);
    EXPECT_EQ(picture.Width(), 32);
    TIcon icon;
    icon.LoadFromFile(win::FromUtf8(path));
    EXPECT_EQ(icon.GetPixel(3, 3), RGB(255, 128, 0));
    Application->Icon->Assign(&icon);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    TIcon bad;
    EXPECT_THROW(bad.LoadFromFile(win::FromUtf8(path + ".missing")), EFOpenError);
    // Inside the root a picture is never read through a link.
    const std::string link = std::string(std::getenv("VELQUIN_SYSTEM_ROOT")) + "/linked.ico";
    // A link left by an earlier run would make create_symlink throw; removing a file that is not
    // there is no error.
    std::filesystem::remove(link);
    // The target is the file that loaded well above, so a failure to open can only come from the
    // link.
    std::filesystem::create_symlink(path, link);
    TIcon linked;
    EXPECT_THROW(linked.LoadFromFile(win::FromUtf8(link)), EFOpenError);
    TPicture linkedPicture;
    EXPECT_THROW(linkedPicture.LoadFromFile(win::FromUtf8(link)), EFOpenError);
    std::filesystem::remove(link);
}

}  // namespace

namespace {

TEST_F(VclTest, DesigningAndLoadingStates) {
    TComponent owner(nullptr);
    auto* child = new TComponent(&owner);
    // The designing flag passes from an owner to what it owns, both when set and when cleared.
    // Loading is switched on the child itself.
    owner.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
    owner.SetDesigning(false);
    EXPECT_FALSE(child->ComponentState().Contains(csDesigning));
    child->BeginLoading();
    EXPECT_TRUE(child->ComponentState().Contains(csLoading));
    child->EndLoading();
    EXPECT_FALSE(child->ComponentState().Contains(csLoading));
}

TEST_F(VclTest, AReplacedWindowProcSeesMessagesFirst) {
    TForm form(nullptr);
    // Taken before the replacement is set, because the new handler passes on to it every message
    // it does not answer itself.
    auto inherited = form.WindowProc;
    std::vector<UINT> seen;
    form.WindowProc = [&](TMessage& m) {
        seen.push_back(m.Msg);
        // Answered here without going further, so the sender gets 5. WM_QUERYENDSESSION takes the
        // other path and gets its 1 from the inherited procedure.
        if (m.Msg == WM_USER + 9) {
            m.Result = 5;
            return;
        }
        inherited(m);
    };
    EXPECT_EQ(SendMessageW(form.Handle(), WM_USER + 9, 0, 0), 5);
    EXPECT_EQ(form.Perform(WM_QUERYENDSESSION, 0, 0), 1);
    // SendMessageW and Perform both go through the replaced procedure, once each and in order.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 9, WM_QUERYENDSESSION}));
}

TEST_F(VclTest, CloseWithCaFreeFreesTheFormLater) {
    auto* form = new TForm(Application);
    bool destroyed = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    form->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    form->Show();
    // Close hides the form at once but only schedules its destruction, so the form can still be
    // read on the next lines. Once PumpUntil has seen OnDestroy, the pointer must not be used
    // again.
    form->Close();
    EXPECT_FALSE(form->Visible);
    EXPECT_FALSE(destroyed) << "not inside its own event";
    EXPECT_TRUE(PumpUntil([&] { return destroyed; }));
}

}  // namespace
