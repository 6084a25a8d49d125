// What the four dialogs share: visibility decided once from the skin and the
// language, looks at every show, the run-time controls of the section and the
// window's size from its background picture.
#include "tests/app/dialogs/dialog_fixture.h"

namespace {

using namespace dialogs_test;

// Puts the dialogs up with skin and language files written by the test, and checks which controls
// show, how they look and how large the window is. A test writes its files with Skin and Language,
// makes a form with Make, and then runs it with ShowModal, whose callback acts as the user while
// the dialog is up. Several tests show the same form twice, to tell what is settled at the first
// show from what is read again at each one. Between shows g_LanguageName picks the language file.
class BindingTest : public DialogTest {};

TEST_F(BindingTest, VisibilityFollowsTheVisibleValueAtTheFirstShowOnly) {
    // The first value of an entry is its visible value, and the last four are left, top, width and
    // height. The number given with each picture is what Shown reports later, so 30 proves that
    // the Cancel button took w30.png.
    Skin("[WarningDlg]\r\n"
         "Image_Warning_Background=1, 0, w50.png, , , , 0, 0, 420, 300\r\n"
         "Image_Ok_Button=0, 1, w20.png, , , , 80, 224, 84, 32\r\n"
         "Image_Cancel_Button=2, 1, w30.png, , , , 246, 224, 84, 32\r\n",
         {{"w50.png", 50}, {"w20.png", 20}, {"w30.png", 30}});
    Language("English", "[WarningDlg]\r\n"
                        "Label_WarningText_Msg=0,1,Hidden question\r\n"
                        "Label_Ok_Button=2,1,Yes\r\n");
    // German turns the visible values round: it shows the message and hides both button labels.
    // Were these values read again at the second show, three controls would change.
    Language("German", "[WarningDlg]\r\n"
                       "Label_WarningText_Msg=1,1,Frage\r\n"
                       "Label_Ok_Button=0,1,Ja\r\n"
                       "Label_Cancel_Button=0,1,Nein\r\n");
    TWarningForm* form = Make(WarningForm);
    ShowModal(form, nullptr);
    struct Case {
        TControl* control;
        bool visible;
        const char* why;
    } cases[] = {
        {form->Image_Warning_Background, true, "value 1"},
        {form->Image_Ok_Button, false, "value 0 hides"},
        {form->Image_Cancel_Button, true, "value 2 shows"},
        {form->Label_WarningText_Msg, false, "language value 0"},
        {form->Label_Ok_Button, true, "language value 2"},
        {form->Label_Cancel_Button, true, "no entry shows"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.control->Visible(), c.visible) << c.why;
    EXPECT_EQ(form->Label_Ok_Button->Caption(), u"Yes");
    EXPECT_EQ(form->Label_Cancel_Button->Caption(), u"Cancel");  // the design's
    EXPECT_EQ(Shown(form->Image_Cancel_Button), 30);
    EXPECT_EQ(form->ClientWidth(), 420);
    EXPECT_EQ(form->ClientHeight(), 300);

    // A language chosen later gives its texts, but which controls show stays.
    g_LanguageName = u"German";
    ShowModal(form, nullptr);
    for (const Case& c : cases) EXPECT_EQ(c.control->Visible(), c.visible) << c.why << " (second show)";
    EXPECT_EQ(form->Label_Ok_Button->Caption(), u"Ja");
    // The message label is still hidden here and takes its new text all the same, as captions are
    // applied apart from visibility.
    EXPECT_EQ(form->Label_WarningText_Msg->Caption(), u"Frage");
}

TEST_F(BindingTest, WithoutTheSectionsEveryControlKeepsItsDesign) {
    // Both files exist but hold only another section, so this is the case of a missing section and
    // not of a missing file.
    Skin("[AppMain]\r\n");
    Language("English", "[AppMain]\r\n");
    TInfoForm* form = Make(InfoForm);
    ShowModal(form, nullptr);
    // The list's type is spelled out because images and labels have different pointer types, from
    // which no common one is deduced.
    for (TControl* c : std::initializer_list<TControl*>{form->Image_Info_Background, form->Image_InfoOk_Button,
                                                        form->Label_InfoText_Msg, form->Label_InfoOk_Button})
        EXPECT_TRUE(c->Visible()) << win::ToUtf8(c->Name());
    EXPECT_EQ(form->Label_InfoText_Msg->Caption(), u"Please remove device!");
    EXPECT_EQ(Shown(form->Image_Info_Background), 400);
    EXPECT_EQ(form->ClientWidth(), 400);
    EXPECT_EQ(form->ClientHeight(), 270);
    EXPECT_TRUE(form->m_ComponentNameList.empty());
}

TEST_F(BindingTest, AHiddenBackgroundStillSizesTheWindowAtEveryShow) {
    Skin("[InformationDlg]\r\nImage_Info_Background=0, 0, w50.png, , , , 0, 0, 360, 240\r\n", {{"w50.png", 50}});
    Language("English", "[InformationDlg]\r\n");
    TInfoForm* form = Make(InfoForm);
    ShowModal(form, nullptr);
    // The picture is hidden by its visible value 0, yet its 360 by 240 still gives the client size
    // below.
    EXPECT_FALSE(form->Image_Info_Background->Visible());
    EXPECT_EQ(form->ClientWidth(), 360);
    EXPECT_EQ(form->ClientHeight(), 240);
    // Whatever happened to it between two shows, the skin's size returns.
    form->Image_Info_Background->SetBounds(0, 0, 100, 80);
    ShowModal(form, nullptr);
    EXPECT_EQ(form->ClientWidth(), 360);
    EXPECT_EQ(form->ClientHeight(), 240);
}

TEST_F(BindingTest, TheSectionsRunTimeControlsAreMadeOnceAndNumberedOnesComeToTheFront) {
    // Each entry names the form it belongs to, then, as its third value, a number.
    // ImagePad_NoHeight stops after the width 50, and ImagePad_Elsewhere names a form that does
    // not exist, so neither may produce a control.
    Skin("[WarningDlg]\r\n"
         "ImagePad_Back=WarningForm, , 2, w10.png, , , , 10, 10, 50, 50\r\n"
         "ImagePad_Front=WarningForm, , 1, w11.png, , , , 20, 20, 50, 50\r\n"
         "ImagePad_NoHeight=WarningForm, , 3, w12.png, , , , 5, 5, 50\r\n"
         "LabelPad_Note=WarningForm, , 0, Skin note, FFFFFF, , , , Tahoma, 9, 0, 10, 80, 120, 16\r\n"
         "ImagePad_Elsewhere=NoSuchForm, , 1, w10.png, , , , 1, 1, 5, 5\r\n",
         {{"w10.png", 10}, {"w11.png", 11}, {"w12.png", 12}});
    Language("English", "[WarningDlg]\r\nLabelPad_Note=, , 0, Language note\r\n");
    TWarningForm* form = Make(WarningForm);
    ShowModal(form, nullptr);
    auto* back = dynamic_cast<TImage*>(form->FindComponent(u"ImagePad_Back"));
    auto* front = dynamic_cast<TImage*>(form->FindComponent(u"ImagePad_Front"));
    auto* note = dynamic_cast<TLabel*>(form->FindComponent(u"LabelPad_Note"));
    // The cast gives null for a missing component and for one of the wrong type, and the test must
    // stop there because the pointers are used below.
    ASSERT_TRUE(back && front && note);
    EXPECT_EQ(form->FindComponent(u"ImagePad_NoHeight"), nullptr);
    EXPECT_EQ(form->FindComponent(u"ImagePad_Elsewhere"), nullptr);
    EXPECT_EQ(Shown(front), 11);
    EXPECT_EQ(note->Caption(), u"Language note");
    // Every entry is listed, also those that made no control.
    const std::vector<std::u16string> names = {u"ImagePad_Back", u"ImagePad_Front", u"ImagePad_NoHeight",
                                               u"LabelPad_Note", u"ImagePad_Elsewhere"};
    EXPECT_EQ(form->m_ComponentNameList, names);
    // The position in Controls is the stacking order, a later control lying over an earlier one. A
    // control that is not on the form gives -1, which makes the comparisons below fail.
    auto index = [&](TControl* c) {
        for (int i = 0; i < form->ControlCount(); ++i)
            if (form->Controls(i) == c) return i;
        return -1;
    };
    // From the bottom up the order is background, ImagePad_Back, ImagePad_Front: the pad numbered
    // 1 lies over the one numbered 2.
    EXPECT_GT(index(front), index(back));
    EXPECT_GT(index(back), index(form->Image_Warning_Background));
    // A later show makes nothing again and lists nothing again.
    const std::size_t listed = form->m_ComponentNameList.size();
    const int controls = form->ControlCount();
    ShowModal(form, nullptr);
    EXPECT_EQ(form->m_ComponentNameList.size(), listed);
    EXPECT_EQ(form->ControlCount(), controls);
}

TEST_F(BindingTest, TheNoticeShowsTheNoSupportTextAndKeepsItAcrossLanguages) {
    Skin("[InformationDlg]\r\n");
    // Two entries address the same label. Text_NoSupport wins over the caption entry with its
    // text, font and bounds.
    Language("English", "[InformationDlg]\r\n"
                        "Label_InfoText_Msg=1,0,From the caption entry\r\n"
                        "Text_NoSupport=1,1,Not for this device,Arial,12,1,FF0000,20,116,360,24\r\n");
    // This language has a caption entry but no Text_NoSupport, so it would replace the message if
    // the caption entry were allowed to.
    Language("German", "[InformationDlg]\r\nLabel_InfoText_Msg=1,0,Nur die Zeile\r\n");
    Language("Empty", "[InformationDlg]\r\nText_NoSupport=1,1,,,,,,,,,\r\n");
    TInfoForm* form = Make(InfoForm);
    ShowModal(form, nullptr);
    TLabel* line = form->Label_InfoText_Msg;
    EXPECT_EQ(line->Caption(), u"Not for this device");
    EXPECT_EQ(line->Font->Name(), u"Arial");
    EXPECT_EQ(line->BoundsRect(), Bounds(20, 116, 360, 24));
    // The caption entry says opaque; the message is transparent all the same.
    EXPECT_TRUE(line->Transparent());
    g_LanguageName = u"German";
    ShowModal(form, nullptr);
    EXPECT_EQ(line->Caption(), u"Not for this device");
    // An empty text leaves what the caption entry gave.
    g_LanguageName = u"Empty";
    // Set by hand so that a show which wrote the empty text into the label would be noticed.
    line->Caption = u"before";
    ShowModal(form, nullptr);
    EXPECT_EQ(line->Caption(), u"before");
}

// Return and Escape answer a dialog as its buttons do: the question's OK
// and Cancel, the notice's and the settings' OK.
TEST_F(BindingTest, ReturnAndEscapeAnswerTheDialogsAsTheirButtons) {
    Skin("[WarningDlg]\r\n[InformationDlg]\r\n[SettingDlg]\r\n");
    Language("English", "[WarningDlg]\r\n[InformationDlg]\r\n[SettingDlg]\r\n");
    struct Case {
        const char* name;
        WORD key;
        bool yes;  // the question's answer
    } cases[] = {{"return", VK_RETURN, true}, {"escape", VK_ESCAPE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWarningForm* question = Make(WarningForm);
        // The answer starts as the opposite of the one expected, so it can only come out right if
        // the key sets it.
        question->m_IsYes = !c.yes;
        bool closed = false;
        ShowModal(question, [&](TForm* f) {
            vcl::test::KeyDown(f, c.key);
            // Read inside the callback, straight after the key. After ShowModal has returned the
            // dialog is down in any case, and the check would prove nothing.
            closed = !f->Visible() || f->ModalResult != mrNone;
        });
        EXPECT_TRUE(closed) << "the question";
        EXPECT_EQ(question->m_IsYes, c.yes);
        // These two have only an OK, so either key is expected to close them and no answer is
        // compared.
        for (TForm* dialog : {static_cast<TForm*>(Make(InfoForm)), static_cast<TForm*>(Make(SettingForm))}) {
            closed = false;
            ShowModal(dialog, [&](TForm* f) {
                vcl::test::KeyDown(f, c.key);
                closed = !f->Visible() || f->ModalResult != mrNone;
            });
            EXPECT_TRUE(closed) << win::ToUtf8(dialog->Name());
        }
    }
}

TEST_F(BindingTest, OnlyTheLeftButtonOnTheBackgroundDrags) {
    Skin("[WarningDlg]\r\n");
    Language("English", "[WarningDlg]\r\n");
    TWarningForm* form = Make(WarningForm);
    std::vector<WPARAM> commands;
    // The form's window procedure is wrapped: system commands are recorded and held back, so no
    // real window move starts, and everything else goes to the previous procedure. The capture
    // copies that procedure before the assignment replaces it.
    form->WindowProc = [&commands, inherited = form->WindowProc](TMessage& m) {
        if (m.Msg == WM_SYSCOMMAND) commands.push_back(m.WParam);
        else inherited(m);
    };
    ShowModal(form, [&](TForm*) {
        vcl::test::MouseDown(form->Image_Warning_Background, mbRight, 5, 5);
        vcl::test::MouseUp(form->Image_Warning_Background, mbRight, 5, 5);
        // The left button on the label must not drag either; both the button and the control have
        // to match.
        vcl::test::MouseDown(form->Label_WarningText_Msg, mbLeft, 5, 5);
        vcl::test::MouseUp(form->Label_WarningText_Msg, mbLeft, 5, 5);
        EXPECT_TRUE(commands.empty());
        vcl::test::MouseDown(form->Image_Warning_Background, mbLeft, 5, 5);
        vcl::test::MouseUp(form->Image_Warning_Background, mbLeft, 5, 5);
    });
    // One command for one left press; the release adds none.
    EXPECT_EQ(commands, std::vector<WPARAM>{0xF012});
}

}  // namespace
