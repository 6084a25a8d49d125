// The notification-area icon: the shell's mouse messages, the hint, the add
// and delete of the icon, the end of the session and the application hook.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "app/core/my_tray_icon.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"

namespace {

// Feeds a tray icon simulated shell messages and compares the handler calls it makes, in order,
// with the expected ones. SetUp builds a new icon and popup menu for each test and points the
// handlers at one shared events list. Mouse empties that list, sends a single message to the
// icon's handle and ID, and returns what was recorded. The tests that use Mouse first make the
// icon visible. Other tests read the simulated notification area directly, or send window messages
// to the icon's or the application's handle.
class TrayIcon : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        vcl::test::SetTrayAvailable(true);
        tray = new TMyTrayIcon(Application);
        tray->OnRestore = [this](TObject*) { events.push_back("restore"); };
        tray->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
            events.push_back("down" + std::to_string(int(b)));
        };
        tray->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
            events.push_back("up" + std::to_string(int(b)));
        };
        tray->OnDblClick = [this](TObject*) { events.push_back("dbl"); };
        menu = new TPopupMenu(Application);
        // The chooser plays the user in front of an open menu: it records that the menu came up
        // and returns null, so no item is picked.
        vcl::test::SetPopupChooser([this](TPopupMenu*, int, int) -> TMenuItem* {
            events.push_back("menu");
            return nullptr;
        });
    }
    // Application owns both objects and outlives each test, so they are deleted here instead of
    // staying until the application goes.
    void TearDown() override {
        delete tray;
        delete menu;
        vcl::test::Reset();
    }
    std::vector<std::string> Mouse(UINT message) {
        events.clear();
        vcl::test::TrayMouse(tray->GetHandle(), tray->IconData().uID, message);
        // Pending events are run before the list is read, so a handler called by way of the event
        // queue counts as well.
        QCoreApplication::processEvents();
        return events;
    }
    using Events = std::vector<std::string>;
    TMyTrayIcon* tray = nullptr;
    TPopupMenu* menu = nullptr;
    Events events;
};

TEST_F(TrayIcon, TheShellsMouseMessagesTable) {
    tray->SetVisible(true);
    tray->PopupMenu = menu;
    // RestoreOn and PopupMenuOn are set from the row before its message is sent. The digit in an
    // expected event is the button: 0 left, 1 right, 2 middle.
    struct Row {
        TTrayIconMessage restoreOn, menuOn;
        UINT message;
        Events expected;
    };
    // The order within a row matters. The triggers that name no side (imMouseDown, imMouseUp,
    // imDoubleClick) restore before the button's handler runs, those that name one (imLeftClickUp,
    // imRightDoubleClick) after it, and the menu comes last.
    const std::vector<Row> table = {
        {imDoubleClick, imNone, WM_RBUTTONUP, {"up1"}},
        {imDoubleClick, imNone, WM_LBUTTONDBLCLK, {"restore", "dbl"}},
        {imClick, imNone, WM_LBUTTONUP, {"up0"}},  // no OnClick handler: no click
        {imMouseDown, imNone, WM_LBUTTONDOWN, {"restore", "down0"}},
        {imMouseDown, imNone, WM_LBUTTONUP, {"up0"}},
        {imMouseUp, imNone, WM_RBUTTONUP, {"restore", "up1"}},
        {imLeftClickUp, imLeftClickUp, WM_LBUTTONUP, {"up0", "restore", "menu"}},
        {imNone, imRightClickUp, WM_RBUTTONUP, {"up1", "menu"}},
        {imRightDoubleClick, imNone, WM_RBUTTONDBLCLK, {"dbl", "restore"}},
        {imLeftDoubleClick, imNone, WM_RBUTTONDBLCLK, {"dbl"}},
        {imNone, imNone, WM_MBUTTONDOWN, {"down2"}},
        {imNone, imNone, WM_MBUTTONDBLCLK, {"dbl"}},
        {imNone, imNone, WM_MOUSEMOVE, {}},
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        tray->RestoreOn = table[i].restoreOn;
        tray->PopupMenuOn = table[i].menuOn;
        EXPECT_EQ(Mouse(table[i].message), table[i].expected) << "row " << i;
    }
    // With an OnClick handler the click and the moves come through.
    tray->OnClick = [this](TObject*) { events.push_back("click"); };
    tray->OnMouseMove = [this](TObject*, TShiftState, int, int) { events.push_back("move"); };
    tray->RestoreOn = imClick;
    tray->PopupMenuOn = imNone;
    // In the table the same release under imClick gave only "up0". With a click handler set it
    // also restores, and both come before the mouse-up.
    EXPECT_EQ(Mouse(WM_LBUTTONUP), (Events{"restore", "click", "up0"}));
    EXPECT_EQ(Mouse(WM_MOUSEMOVE), (Events{"move"}));
}

// A modal dialog keeps the menu closed, whose items would act under it; the
// click brings the dialog to the front.
TEST_F(TrayIcon, AModalDialogKeepsTheMenuClosedAndComesToTheFront) {
    tray->SetVisible(true);
    tray->PopupMenu = menu;
    tray->PopupMenuOn = imRightClickUp;
    auto* dialog = new TForm(Application);
    auto* other = new TForm(Application);
    // This second window is raised over the dialog in the handler, so the dialog can only be in
    // front again because of the tray click.
    other->Show();
    Events during;
    vcl::test::SetModalHandler([&](TForm* f) {
        other->BringToFront();
        during = Mouse(WM_RBUTTONUP);
        EXPECT_EQ(Screen->ActiveForm(), f) << "the dialog is in front";
        f->Close();
    });
    dialog->ShowModal();
    // The handler captures locals by reference, so it is taken out while they still exist.
    vcl::test::SetModalHandler(nullptr);
    // Only the menu is held back; the mouse-up handler still runs under the dialog.
    EXPECT_EQ(during, (Events{"up1"}));
    EXPECT_EQ(Mouse(WM_RBUTTONUP), (Events{"up1", "menu"})) << "without the dialog the menu opens";
    delete other;
    delete dialog;
}

TEST_F(TrayIcon, HintRules) {
    tray->SetVisible(true);
    tray->SetHint(std::u16string(63, u'h'));
    EXPECT_EQ(tray->Hint().size(), 63u);
    EXPECT_TRUE(tray->IconData().uFlags & NIF_TIP);
    EXPECT_EQ(vcl::test::TrayIcons().at(0).Tip, std::u16string(63, u'h'));
    // One character over the limit refuses the whole hint instead of cutting it, so the 63 letters
    // set before remain.
    tray->SetHint(std::u16string(64, u'x'));
    EXPECT_EQ(tray->Hint().size(), 63u);
    EXPECT_EQ(vcl::test::TrayIcons().at(0).Tip, std::u16string(63, u'h'));
    tray->SetHint(u"");
    EXPECT_FALSE(tray->IconData().uFlags & NIF_TIP);
    EXPECT_EQ(tray->IconData().uFlags, UINT(NIF_MESSAGE | NIF_ICON));
}

// SetVisible throws when the shell refuses the step: deleting an icon that was not added, adding
// it a second time, or adding it without a notification area.
TEST_F(TrayIcon, AddAndDeleteAndTheirRefusals) {
    EXPECT_TRUE(tray->Hide());
    EXPECT_THROW(tray->SetVisible(false), EOutOfResources);  // never added
    tray->SetVisible(true);
    EXPECT_EQ(vcl::test::TrayIcons().size(), 1u);
    EXPECT_THROW(tray->SetVisible(true), EOutOfResources);  // added twice
    tray->SetVisible(false);
    EXPECT_TRUE(vcl::test::TrayIcons().empty());
    EXPECT_FALSE(tray->Hide());
    vcl::test::SetTrayAvailable(false);
    // A plain try block is used because the message text is checked as well as the type.
    try {
        tray->SetVisible(true);
        FAIL() << "no notification area";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), u"Cannot Create System Shell Notification Icon");
    }
}

// A session that does not end after all keeps its icon.
TEST_F(TrayIcon, OnlyAnEndingSessionRemovesTheIcon) {
    tray->SetVisible(true);
    // Answering 1 agrees to the end of the session but must not remove the icon yet, as another
    // program may still refuse.
    EXPECT_EQ(SendMessageW(tray->GetHandle(), WM_QUERYENDSESSION, 0, 0), 1);
    SendMessageW(tray->GetHandle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(vcl::test::TrayIcons().size(), 1u);
    SendMessageW(tray->GetHandle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(vcl::test::TrayIcons().empty());
}

TEST_F(TrayIcon, TheApplicationsMinimiseAndRestoreCommandsWhileShown) {
    int minimised = 0;
    tray->OnMinimize = [&](TObject*) { ++minimised; };
    tray->SetVisible(true);
    // The commands go to the application's window, not to the icon's, so they reach the tray
    // handlers only through the hook that showing the icon sets.
    SendMessageW(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(minimised, 1);
    EXPECT_FALSE(IsWindowVisible(Application->Handle()));
    // Dropped so that the comparison below sees the restore command alone.
    events.clear();
    SendMessageW(Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(events, (Events{"restore"}));
    tray->SetVisible(false);
    SendMessageW(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(minimised, 1) << "unhooked";
}

}  // namespace
