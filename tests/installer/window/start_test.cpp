// The installer's start: the command line, the start-with-Windows value of
// the layout, a start that cannot complete, and the pages as drawn.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "shared/forms/info_form.h"
#include "shared/install/install_mgr.h"
#include "tests/installer/window/window_fixture.h"

namespace installer_window_test {
namespace {

TEST(InstallerCommandLine, EveryArgumentIsLoggedInOrderAndLongOnesAreCut) {
    const std::u16string longArgument(300, u'x');
    win::DebugCapture log;
    INSTALL_MGR::Log_Arguments({u"Z:\\setup\\Velquin_Setup_x32", u"", u"-ide", longArgument});
    const std::vector<std::u16string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"ParamStr(0) = Z:\\setup\\Velquin_Setup_x32\n");
    EXPECT_EQ(lines[1], u"ParamStr(1) = \n");
    EXPECT_EQ(lines[2], u"ParamStr(2) = -ide\n");
    EXPECT_LE(lines[3].size(), 255u);
    EXPECT_EQ(lines[3].rfind(u"ParamStr(3) = xxx", 0), 0u);
}

TEST(InstallerCommandLine, TheDeveloperSwitchInAnyLetterCaseAnywhere) {
    struct Case {
        std::vector<std::u16string> arguments;
        bool ide;
    };
    for (const Case& c : {Case{{u"p", u"-IDE"}, true}, Case{{u"p", u"-ide"}, true}, Case{{u"p", u"x", u"-Ide"}, true},
                          Case{{u"p", u"-IDE", u"-IDE"}, true}, Case{{u"p", u"/IDE"}, false},
                          Case{{u"p", u"-IDE2"}, false}, Case{{u"p", u"IDE"}, false}, Case{{u"p", u""}, false},
                          Case{{u"-IDE"}, false}, Case{{u"p", u" -IDE"}, false}})
        EXPECT_EQ(INSTALL_MGR::Has_IdeSwitch(c.arguments), c.ide) << win::ToUtf8(c.arguments.back());
}

TEST(InstallerLayout, TheStartWithWindowsChoiceReadsAsADecimalNumber) {
    struct Case {
        const char16_t* value;
        bool on;
    };
    for (const Case& c : {Case{u"1", true}, Case{u"2", true}, Case{u"-1", true}, Case{u"  1", true},
                          Case{u"+3x", true}, Case{u"0", false}, Case{u"", false}, Case{u"on", false},
                          Case{u"0x1", false}, Case{u"00", false}, Case{u"-", false}, Case{u"1 0", true}})
        EXPECT_EQ(INSTALLER::Read_BootStartChoice(c.value), c.on) << win::ToUtf8(c.value);
}

class InstallerStart : public WindowTest {};

TEST_F(InstallerStart, TheBoxShowsTheLayoutsChoiceAtStart) {
    for (const char* value : {"0", " 2"}) {
        Forget();
        SetLayout("Boot_StartAPP_OnOff", value);
        TTestMainForm* f = Make();
        const bool on = std::string(value) != "0";
        EXPECT_EQ(f->m_IsBootStart, on);
        EXPECT_EQ(Face(f->Image2S_BootStart_CheckBox), SkinPicture(on ? "CheckBox_On.png" : "CheckBox_Off.png"));
    }
}

TEST_F(InstallerStart, AMissingLanguageEndsTheStartWithItsMessageAndNoWindow) {
    fs::remove_all(m_Folder / "Language" / "German");
    TTestMainForm* f = Make();
    EXPECT_FALSE(f->m_IsInitOK);
    const auto boxes = vcl::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, u"***** Open language INI file ERROR! *****\n");
    // The first show ends the message loop.
    Application->Run();
    EXPECT_FALSE(f->Visible() && !Application->Terminated());
}

// Another program holding the registry at the start: the start waits it out
// as a worker would (the window is not shown yet); held past that, the
// notice says that the registry is busy, not that a file is wrong.
TEST_F(InstallerStart, TheStartWaitsOutAHeldRegistryOrSaysItIsBusy) {
    HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Held", &made), LONG(ERROR_SUCCESS));
    RegCloseKey(made);
    for (const bool released : {true, false}) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(win::RegistryPath().string().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread release([&] {
            if (released) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        });
        std::u16string notice;
        vcl::test::SetModalHandler([&](TForm* f) {
            notice = static_cast<SHARED_FORMS::TInfoForm*>(f)->Label_InfoText_Msg->Caption();
            f->Close();
        });
        Application->CreateForm(m_Form);
        vcl::test::SetModalHandler(nullptr);
        release.join();
        if (!released) sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(m_Form->m_IsInitOK, released);
        EXPECT_TRUE(vcl::test::MessageBoxes().empty()) << win::ToUtf8(vcl::test::MessageBoxes()[0].Text);
        EXPECT_EQ(notice, released ? u"" : INSTALL_MGR::kRegistryBusyNotice);
        delete m_Form;
        m_Form = nullptr;
        vcl::test::Reset();
    }
}

TEST_F(InstallerStart, AMissingIconEndsTheStartBeforeAnyWindow) {
    fs::remove(m_Folder / "DeviceActive.ico");
    EXPECT_ANY_THROW(Application->CreateForm(m_Form));
    EXPECT_EQ(m_Form, nullptr);
}

TEST_F(InstallerStart, ALanguageIndexOutsideTheListIsRefusedAndChangesNothing) {
    TTestMainForm* f = Make();
    f->ComboBox_Select_Language->ItemIndex = -1;
    try {
        f->ComboBox_Select_LanguageChange(f->ComboBox_Select_Language);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(f->m_LanguageName, u"English");
    EXPECT_EQ(f->Label_Install_Button->Caption(), u"Install");
}

// The fields of a control's entry in a section of the shipped skin.
std::vector<std::string> SkinFields(const fs::path& folder, const std::string& section, const std::string& control) {
    std::vector<std::string> fields;
    std::stringstream in(velquin::test::SectionValue(folder / "Skin" / "Default" / "SkinSetting.ini", section, control));
    for (std::string item; std::getline(in, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        fields.push_back(item);
    }
    return fields;
}

// A control's box in its form's client pixels.
QRect FormBox(TControl* control, TForm* form) {
    const TPoint origin = form->ClientToScreen(TPoint{0, 0});
    const TPoint at = control->ClientToScreen(TPoint{0, 0});
    return QRect(at.X - origin.X, at.Y - origin.Y, control->Width, control->Height);
}

// Where the picture of a control cannot be seen: where a picture drawn
// after it lies, or another shown control that does not hold it.
std::vector<QRect> CoveringBoxes(TForm* form, TControl* control, const std::vector<TControl*>& drawnAfter) {
    std::vector<QRect> boxes;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TControl*>(form->Components(i));
        // The captions are left out of the drawing the pictures are compared with.
        if (!other || other == control || !other->Showing() || dynamic_cast<TLabel*>(other)) continue;
        if (dynamic_cast<TImage*>(other) &&
            std::find(drawnAfter.begin(), drawnAfter.end(), other) == drawnAfter.end())
            continue;
        bool holds = false;
        for (TControl* up = control->Parent(); up && !holds; up = up->Parent()) holds = up == other;
        if (!holds) boxes.push_back(FormBox(other, form));
    }
    return boxes;
}

// Whether the picture is in the drawing at x, y wherever no other control
// covers it: its opaque pixels as they are, its see-through ones blended
// over what the drawing shows without it (under); what differs, or "".
std::string Misses(const QImage& drawing, const QImage& under, int x, int y, const QImage& picture,
                   const std::vector<QRect>& covered) {
    if (picture.isNull()) return "no picture";
    const QImage want = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage got = drawing.convertToFormat(QImage::Format_RGB32);
    const QImage below = under.convertToFormat(QImage::Format_RGB32);
    int compared = 0;
    for (int py = 0; py < want.height(); ++py)
        for (int px = 0; px < want.width(); ++px) {
            const QRgb p = want.pixel(px, py);
            const int alpha = qAlpha(p);
            if (alpha == 0) continue;
            const QPoint at(x + px, y + py);
            if (std::any_of(covered.begin(), covered.end(), [&](const QRect& r) { return r.contains(at); })) continue;
            ++compared;
            if (!got.valid(at)) return "outside the drawing at " + std::to_string(at.x()) + "," + std::to_string(at.y());
            const QRgb g = got.pixel(at), b = below.pixel(at);
            const auto channel = [&](int (*part)(QRgb)) {
                const int blended = (part(p) * alpha + part(b) * (255 - alpha) + 127) / 255;
                return std::abs(part(g) - blended) <= (alpha == 255 ? 0 : 3);
            };
            if (!channel(qRed) || !channel(qGreen) || !channel(qBlue))
                return "differs at " + std::to_string(at.x()) + "," + std::to_string(at.y());
        }
    return compared > 0 ? "" : "no pixel to compare";
}

// The form drawn without its captions: what the skin's pictures make of it.
QImage Backdrop(TForm* form) {
    std::vector<TLabel*> hidden;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* label = dynamic_cast<TLabel*>(form->Components(i)); label && label->Visible()) {
            label->Visible = false;
            hidden.push_back(label);
        }
    const QImage drawing = vcl::test::Render(form);
    for (TLabel* label : hidden) label->Visible = true;
    return drawing;
}

// A picture where the skin puts it: which picture of which entry (field 2
// is an image's normal state), at the place of which control, on which page
// (-1: on the window, above the pages). Listed from the bottom up.
struct SkinPicturePlace {
    int page;
    const char* control;
    const char* entry;
    std::size_t field;
};

// What differs between the drawing and the skin's pictures, one line each.
std::vector<std::string> SkinMisses(TForm* form, const fs::path& folder, const std::string& section, int page,
                                    int pageTop, const std::vector<SkinPicturePlace>& pictures) {
    std::vector<std::string> misses;
    const QImage backdrop = Backdrop(form);
    std::vector<TControl*> drawnAfter;
    for (const SkinPicturePlace& p : pictures)
        if (TControl* c = vcl::test::FindControl(form, win::FromUtf8(p.control)); c && (p.page == -1 || p.page == page))
            drawnAfter.push_back(c);
    for (const SkinPicturePlace& p : pictures) {
        if (p.page != -1 && p.page != page) continue;
        if (!drawnAfter.empty()) drawnAfter.erase(drawnAfter.begin());
        const std::vector<std::string> place = SkinFields(folder, section, p.control);
        const std::vector<std::string> entry = SkinFields(folder, section, p.entry);
        TControl* control = vcl::test::FindControl(form, win::FromUtf8(p.control));
        if (place.size() < 4 || entry.size() <= p.field || !control) {
            misses.push_back(std::string(p.control) + ": no skin entry or no control");
            continue;
        }
        std::string file = entry[p.field];
        std::replace(file.begin(), file.end(), '\\', '/');
        const auto at = [&](std::size_t fromEnd) { return std::atoi(place[place.size() - fromEnd].c_str()); };
        const QImage picture(QString::fromStdString((folder / "Skin" / "Default" / file).string()));
        const bool shown = control->Visible();
        control->Visible = false;
        const QImage under = Backdrop(form);
        control->Visible = shown;
        const std::string miss = Misses(backdrop, under, at(4), at(3) + (p.page == -1 ? 0 : pageTop), picture,
                                        CoveringBoxes(form, control, drawnAfter));
        if (!miss.empty()) misses.push_back(std::string(p.control) + " " + file + ": " + miss);
    }
    // Every caption that shows is drawn over what lies below it.
    const QImage drawing = vcl::test::Render(form);
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* label = dynamic_cast<TLabel*>(form->Components(i));
        if (!label || !label->Showing() || label->DisplayText().empty()) continue;
        const QRect r = FormBox(label, form);
        if (drawing.copy(r) == backdrop.copy(r))
            misses.push_back(win::ToUtf8(label->Name()) + " \"" + win::ToUtf8(label->DisplayText()) + "\": not drawn");
    }
    return misses;
}

// Each page in both languages and the notice, drawn with the skin's pictures
// at the skin's places and their captions over them (the renders stay in
// renders/ for a look).
TEST_F(InstallerStart, ThePagesAsDrawn) {
    TTestMainForm* f = Make();
    ASSERT_TRUE(f->m_IsInitOK);
    const fs::path out = fs::path(VELQUIN_BINARY_DIR) / "renders";
    fs::create_directories(out);
    const std::vector<std::string> notebook = SkinFields(m_Folder, "Install", "Notebook_Install");
    ASSERT_EQ(notebook.size(), 5u);
    const int pageTop = std::atoi(notebook[2].c_str());
    const std::vector<SkinPicturePlace> pictures = {
        {-1, "Image_Install_Background", "Image_Install_Background", 2},
        {-1, "Image_Logo", "Image_Logo", 2},
        {-1, "Image_Minimize_Button", "Image_Minimize_Button", 2},
        {-1, "Image_Close_Button", "Image_Close_Button", 2},
        {0, "Image_Notebook_Page0_Background", "Image_Notebook_Page0_Background", 2},
        {0, "Image_CompanyName", "Image_CompanyName", 2},
        {0, "Image_Install_Button", "Image_Install_Button", 2},
        {1, "Image_Notebook_Page1_Background", "Image_Notebook_Page1_Background", 2},
        {1, "ImageXS_Install_Percent", "ImageLinker_P0", 1},  // the first stage of the bar
        {2, "Image_Notebook_Page2_Background", "Image_Notebook_Page2_Background", 2},
        {2, "Image_Install_Done", "Image_Install_Done", 2},
        {2, "Image_RebootNo_Button", "Image_RebootNo_Button", 2},
        {2, "Image_RebootYes_Button", "Image_RebootYes_Button", 2},
        {2, "Image_BootStart_Button", "Image_BootStart_Button", 2},
        {2, "Image2S_BootStart_CheckBox", "Image2S_BootStart_CheckBox", f->m_IsBootStart ? 3u : 2u},
    };
    QImage firstPage[2];
    for (int language = 0; language < 2; ++language) {
        f->ComboBox_Select_Language->ItemIndex = language;
        f->ComboBox_Select_Language->OnChange(f->ComboBox_Select_Language);
        for (int page = 0; page < 3; ++page) {
            f->Notebook_Install->PageIndex = page;
            const QImage drawing = vcl::test::Render(f);
            drawing.save(QString::fromStdString(
                (out / ("installer_page" + std::to_string(page) + "_" + std::to_string(language) + ".png")).string()));
            if (page == 0) firstPage[language] = drawing;
            EXPECT_EQ(SkinMisses(f, m_Folder, "Install", page, pageTop, pictures), std::vector<std::string>{})
                << "language " << language << " page " << page;
        }
    }
    // The captions drawn are the language's.
    EXPECT_NE(firstPage[0], firstPage[1]);
    f->Notebook_Install->PageIndex = 0;
    SHARED_FORMS::InfoForm->Show();
    EXPECT_TRUE(vcl::test::SaveRender(SHARED_FORMS::InfoForm, U(out / "installer_notice.png")));
    const std::vector<SkinPicturePlace> notice = {
        {-1, "Image_Info_Background", "Image_Info_Background", 2},
        {-1, "Image_InfoOk_Button", "Image_InfoOk_Button", 2},
    };
    EXPECT_EQ(SkinMisses(SHARED_FORMS::InfoForm, m_Folder, "Install_InformationDlg", 0, 0, notice),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace installer_window_test
