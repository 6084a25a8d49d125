// The dialogs' tests: the shared objects on a fresh simulated machine, a
// small skin and language written by the test (the dialog sections, with
// pictures whose widths tell which file a control shows), each dialog's
// first-show flag cleared, and a modal show answered by the test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/color_form.h"
#include "app/dialogs/info_form.h"
#include "app/dialogs/setting_form.h"
#include "app/dialogs/warning_form.h"
#include "tests/app/features/lighting/led_fixture.h"

namespace dialogs_test {

using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

inline const std::vector<std::u16string> kSections = {u"LED", u"InformationDlg", u"WarningDlg", u"SettingDlg",
                                                       u"ColorDlg"};

class DialogTest : public led_test::LedTest {
protected:
    void SetUp() override {
        LedTest::SetUp();
        INFO_FORM::g_IsFirstShowDone = 0;
        WARNING_FORM::g_IsFirstShowDone = 0;
        COLOR_FORM::g_IsFirstShowDone = 0;
        SETTING_FORM::g_IsFirstShowDone = 0;
        g_LanguageName = u"English";
    }
    void TearDown() override {
        LED_MGR::g_LedColorDialog = {};
        for (TForm* f : m_Dialogs) delete f;
        m_Dialogs.clear();
        LedTest::TearDown();
    }
    // A fresh dialog in the instance pointer; one made there before goes first.
    template <class T>
    T* Make(T*& instance) {
        if (instance) {
            std::erase(m_Dialogs, static_cast<TForm*>(instance));
            delete instance;
        }
        instance = new T(Application);
        m_Dialogs.push_back(instance);
        return instance;
    }
    // Shows the dialog modally; answer runs once it is up and should close it.
    int ShowModal(TForm* form, std::function<void(TForm*)> answer) {
        vcl::test::SetModalHandler([answer](TForm* f) {
            if (answer) answer(f);
            if (f->Modal() && f->ModalResult == mrNone) f->Close();
        });
        const int r = form->ShowModal();
        vcl::test::SetModalHandler(nullptr);
        return r;
    }
    // A skin "Test" with the given SkinSetting.ini text; every picture named
    // "wN.png" is drawn N pixels wide.
    void Skin(const std::string& ini, const std::vector<std::pair<std::string, int>>& pictures = {}) {
        LoadSkin(pictures, ini, kSections);
    }
    void Language(const std::string& name, const std::string& ini) { LoadLanguage(name, ini, kSections); }

    std::vector<TForm*> m_Dialogs;
};

}  // namespace dialogs_test
