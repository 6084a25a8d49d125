/*
 * Runs the settings dialog, in which a language choice, the start switch and a link click act at
 * once and OK only closes. The switch's state comes from the registry's Run value: Read_BootStart
 * reads it, and Select_Skin_UI and Set_BootStart draw the picture from it. A language choice
 * refreshes this dialog, then the rest of the program, and is then saved. A link click may leave a
 * process handle that a timer polls, so that a failed opening ends in a notice. The install
 * manager is handed over after construction; until then a switch click changes only the picture
 * and m_BootStart.
 */
#include "app/dialogs/setting_form.h"

#include <algorithm>

#include "app/core/dialog_appliers.h"
#include "app/core/globals.h"
#include "app/core/program_mgr.h"
#include "app/dialogs/info_form.h"
#include "platform/win/debug.h"
#include "platform/win/handles.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "shared/skins/skin_mgr.h"

TSettingForm* SettingForm = nullptr;

namespace SETTING_FORM {

int g_IsFirstShowDone = 0;

bool Is_WebLink(const std::u16string& address) {
    for (std::u16string_view scheme : {u"http://", u"https://"})
        if (address.size() > scheme.size() && win::StartsWithNoCase(address, scheme)) return true;
    return false;
}

namespace {

using DIALOG_BINDING::_BINDING;
using DIALOG_BINDING::_PANEL_CONTROL;

// The names must match those given to the controls in the constructor.
constexpr _PANEL_CONTROL kRows[] = {
    {u"Image_Setting_Background", _BINDING::IMAGE},
    {u"ComboBox_Select_Language", _BINDING::COMBO_BOX},
    {u"Image_Ok_Button", _BINDING::IMAGE},
    {u"Image2S_BootStart_CheckBox", _BINDING::IMAGE_STATE},
    {u"Label_Setting_Title", _BINDING::LANGUAGE_LABEL},
    {u"Label_Setting_Subtitle", _BINDING::LANGUAGE_LABEL},
    {u"Label_Ok_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_Select_Language_Msg", _BINDING::LANGUAGE_LABEL},
    {u"Label_BootStart_Button", _BINDING::LANGUAGE_LABEL},
    {u"LabelURL_Link_1", _BINDING::LANGUAGE_LABEL},
};
// The switch takes its picture after the form-wide pass, from the registry.
constexpr _PANEL_CONTROL kSkinRows[] = {
    {u"Image_Setting_Background", _BINDING::IMAGE},
    {u"ComboBox_Select_Language", _BINDING::COMBO_BOX},
    {u"Image_Ok_Button", _BINDING::IMAGE},
};

}  // namespace
}  // namespace SETTING_FORM

// The folder map must be filled before the form is built, since the language list is copied from
// it here and not refreshed later.
TSettingForm::TSettingForm(TComponent* Owner)
    : TSkinDialog(Owner, u"SettingForm", u"SettingDlg", SETTING_FORM::g_IsFirstShowDone),
      m_ApplicationFolderPath(&g_ApplicationFolderPath),
      m_ProgramMgr(&g_ProgramMgr) {
    Caption = u"Setting";
    SetBounds(0, 0, 400, 270);
    ClientWidth = 400;
    ClientHeight = 270;
    Image_Setting_Background = Make_Image(u"Image_Setting_Background", 0, 0, 400, 270, TColor(0x271F1A), true);
    Label_Setting_Title = Make_Label(u"Label_Setting_Title", 106, 8, 220, 33, u"Settings", 27, TFontStyles{fsItalic}, false);
    Label_Setting_Subtitle = Make_Label(u"Label_Setting_Subtitle", 100, 44, 240, 23, u"Velquin Audio", 19, {}, false);
    Image_Ok_Button = Make_Image(u"Image_Ok_Button", 154, 195, 84, 32, TColor(0xE8B427), false);
    Label_Ok_Button = Make_Label(u"Label_Ok_Button", 186, 202, 23, 19, u"OK", 16, TFontStyles{fsBold}, false);
    Label_Select_Language_Msg =
        Make_Label(u"Label_Select_Language_Msg", 106, 127, 158, 19, u"Choose your language", 16, {}, true);
    LabelURL_Link_1 = Make_Label(u"LabelURL_Link_1", 30, 88, 132, 19, u"URL link website-1", 16, TFontStyles{fsUnderline}, false);
    Image2S_BootStart_CheckBox = Make_Image(u"Image2S_BootStart_CheckBox", 129, 240, 17, 20, TColor(0x4D413A), false);
    Label_BootStart_Button = Make_Label(u"Label_BootStart_Button", 165, 242, 68, 16, u"Boot Start", 13, TFontStyles{fsBold}, true);
    ComboBox_Select_Language = new TComboBox(this);
    ComboBox_Select_Language->Name = u"ComboBox_Select_Language";
    ComboBox_Select_Language->Parent = this;
    ComboBox_Select_Language->SetBounds(106, 152, 200, 27);
    ComboBox_Select_Language->Style = csDropDownList;
    ComboBox_Select_Language->ParentFont = false;
    ComboBox_Select_Language->Font->Name = u"Tahoma";
    ComboBox_Select_Language->Font->Height = -16;
    ComboBox_Select_Language->Font->Color = clWindowText;

    Image_Setting_Background->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Background_MouseDown(s, b, sh, x, y);
    };
    // The OK caption lies on the OK picture and takes the clicks there, so both get the same
    // handler.
    const TMouseEvent ok = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_OK_MouseUp(s, b, sh, x, y);
    };
    Image_Ok_Button->OnMouseUp = ok;
    Label_Ok_Button->OnMouseUp = ok;
    LabelURL_Link_1->OnClick = [this](TObject* s) { LabelURL_Click(s); };
    Image2S_BootStart_CheckBox->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image2S_BootStart_CheckBoxMouseUp(s, b, sh, x, y);
    };
    ComboBox_Select_Language->OnChange = [this](TObject* s) { ComboBox_Select_LanguageChange(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    for (TLabel* label : {Label_Ok_Button}) Centre(label);
    Set_Rows(SETTING_FORM::kRows);
    m_SkinPanel.Collect(this, SETTING_FORM::kSkinRows, 2);

    // Read once: entry i stands for pair i of the map for the whole run.
    for (const auto& pair : m_ApplicationFolderPath->MultiLanguageFolderMap)
        ComboBox_Select_Language->Items->Add(pair.second);
}

// The order matters: the bound panel and the form-wide pass come first, then the switch is drawn
// from the registry, so neither pass can overwrite its state. This pass can also write to the
// registry, through Set_BootStart.
int TSettingForm::Select_Skin_UI(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinFolderPath,
                                 const std::u16string* skinName) {
    PANEL_BINDER::Bind_Skin(m_SkinPanel, {skinMgr, skinFolderPath, skinName, m_LanguageMgr, m_LanguageName},
                            Section());
    ApplySkinToForm(*skinMgr, m_ComponentNameList, this, *skinFolderPath, *skinName, Section());
    std::u16string data;
    // One read gives both the state and the text, so the picture and the comparison below rest on
    // the same value.
    const SETTING_FORM::_BOOT_STATE state = Read_BootStart(&data);
    // OFF, OTHER_TYPE and UNKNOWN are all drawn as off.
    bool on = state == SETTING_FORM::_BOOT_STATE::ON;
    skinMgr->Set_ImageStateSkin(Image2S_BootStart_CheckBox, on, *skinFolderPath, *skinName, Section(),
                                SKIN_MGR::SKIN_APPLY_ALL);
    // A value that could not be read is left as it is: the show only shows.
    // Only what differs is written: a value that names another program, or
    // one of another type, which goes. An absent one needs no write.
    if (on && data != BootStart_Data()) on = Set_BootStart(true);
    // This can't follow the rewrite above in the same call, since that one needs the state ON.
    if (state == SETTING_FORM::_BOOT_STATE::OTHER_TYPE) on = Set_BootStart(false);
    // Holds what the switch now shows, because the next click asks for the opposite of it.
    m_BootStart = on;
    return 0;
}

// Selects the current language in the list. The comparison is exact, including case; with the name
// at pairs 0 and 2, entry 2 is selected, and with no match the index is -1, which leaves nothing
// selected.
void TSettingForm::Per_Show() {
    const std::u16string& current = *m_LanguageName;
    int found = -1;
    const auto& map = m_ApplicationFolderPath->MultiLanguageFolderMap;
    // The last pair of that exact name wins.
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i].first == current) found = int(i);
    if (ComboBox_Select_Language->Items->Count() > 0) ComboBox_Select_Language->ItemIndex = found;
}

// Opens the key, reads the value named after the program file and turns the result code into a
// state. When the value is missing or has another type, *data keeps what the caller put there.
SETTING_FORM::_BOOT_STATE TSettingForm::Read_BootStart(std::u16string* data) {
    HKEY key = nullptr;
    // Query rights only: a user who may not write the key still sees the value.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SETTING_FORM::kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return SETTING_FORM::_BOOT_STATE::UNKNOWN;
    const char16_t* name = m_ApplicationFolderPath->AppFileName.c_str();
    DWORD size = 0;
    // Without a buffer this call only tests that the value exists and is text; when the caller
    // wants the text, it also gives the size in bytes.
    LSTATUS r = RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, data ? &size : nullptr);
    if (r == ERROR_SUCCESS && data) {
        // One character more than reported leaves room for a terminator: 20 bytes give 11
        // characters, so 22 bytes are offered. A value that outgrows this between the two calls
        // makes the second one fail, and the state is then UNKNOWN.
        std::u16string text(size / sizeof(char16_t) + 1, u'\0');
        size = DWORD(text.size() * sizeof(char16_t));
        r = RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &size);
        // Cuts the text at its first terminator, so it compares equal to BootStart_Data. If none
        // is found, find returns the largest possible size and min keeps the whole text.
        text.resize(std::min(text.find(u'\0'), text.size()));
        *data = std::move(text);
    }
    RegCloseKey(key);
    if (r == ERROR_SUCCESS) return SETTING_FORM::_BOOT_STATE::ON;
    // The key is open by now, so this code means that the value is missing. A missing key has
    // already returned UNKNOWN.
    if (r == ERROR_FILE_NOT_FOUND) return SETTING_FORM::_BOOT_STATE::OFF;
    // The read accepts REG_SZ only, so a number stored under that name ends here.
    if (r == ERROR_UNSUPPORTED_TYPE) return SETTING_FORM::_BOOT_STATE::OTHER_TYPE;
    return SETTING_FORM::_BOOT_STATE::UNKNOWN;
}

bool TSettingForm::Get_BootStart() { return Read_BootStart() == SETTING_FORM::_BOOT_STATE::ON; }

std::u16string TSettingForm::BootStart_Data() const {
    return INSTALL_MGR::Boot_Run_Data(m_ApplicationFolderPath->TargetFolderFullPath, m_ApplicationFolderPath->AppFileName);
}

// Carries out the request, reads the registry again and returns what the switch shows, which may
// differ from the request: if on is asked for, the write fails and no value exists, the reread
// gives OFF and the result is false. Callers must store the result, not the request.
bool TSettingForm::Set_BootStart(bool on) {
    bool shown = on;
    // Without an install manager nothing is written or reread, and the request itself is shown.
    if (m_InstallMgr) {
        const std::u16string& name = m_ApplicationFolderPath->AppFileName;
        int r;
        if (on) {
            const std::u16string data = BootStart_Data();
            win::Log_Line(u"@@@@@ AutoRun = %s @@@@@\n", data.c_str());
            r = m_InstallMgr->WriteRunValue(name, data);
            if (r) win::Log_Line(u"***** WriteRunValue ERROR! (ret = %d) *****\n", r);
        } else {
            r = m_InstallMgr->DeleteRunValue(name);
            if (r) win::Log_Line(u"***** DeleteRunValue ERROR! (ret = %d) *****\n", r);
        }
        // The switch shows what the registry holds; one that cannot be read
        // shows the request when it was carried out, else what it showed.
        const SETTING_FORM::_BOOT_STATE held = Read_BootStart();
        if (held != SETTING_FORM::_BOOT_STATE::UNKNOWN) shown = held == SETTING_FORM::_BOOT_STATE::ON;
        else if (r) shown = !on;
    }
    // Drawn after failures too, so that the picture agrees with the returned state.
    m_SkinMgr->Set_ImageStateSkin(Image2S_BootStart_CheckBox, shown, *m_SkinFolderPath, *m_SkinName, Section(),
                                  SKIN_MGR::SKIN_APPLY_PICTURE);
    return shown;
}

// Storing the result keeps the clicks in step with the switch: after a failed switching on that
// leaves it off, the next click asks for on again.
void TSettingForm::Image2S_BootStart_CheckBoxMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    m_BootStart = Set_BootStart(!m_BootStart);
}

void TSettingForm::Image_OK_MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Close(); }

// The entry index is used directly as the map index, which holds because the constructor added one
// entry per pair in map order.
void TSettingForm::ComboBox_Select_LanguageChange(TObject*) {
    const int index = ComboBox_Select_Language->ItemIndex;
    const auto& map = m_ApplicationFolderPath->MultiLanguageFolderMap;
    if (index < 0 || std::size_t(index) >= map.size()) return;
    const std::u16string key = map[std::size_t(index)].first;
    // Choosing the current language again causes no refresh and no save.
    if (key == *m_LanguageName) return;
    *m_LanguageName = key;
    win::Log_Line(u"Select language name = %s\n", key.c_str());
    // The name behind m_LanguageName has to be changed before this call, which reads the language
    // through that pointer.
    Select_Language_UI(m_LanguageMgr, m_LanguageName);
    m_ProgramMgr->Select_Language_UI();
    SaveAppLanuageToIniFile(m_ApplicationFolderPath->SetupLayoutFullPath, u"Language", u"", key);
}

// Looks up the address by the clicked control's name in the current language, within this dialog's
// section, so each language can have its own link. With no language, entry or address the click
// does nothing.
void TSettingForm::LabelURL_Click(TObject* Sender) {
    auto* component = dynamic_cast<TComponent*>(Sender);
    if (!component) return;
    MULTI_LANGUAGE_MGR::CLanguage* language = m_LanguageMgr->Find_Language(*m_LanguageName);
    if (!language) return;
    MULTI_LANGUAGE_MGR::CComponentProperty* entry = language->Find_ComponentProperty(component->Name(), Section());
    if (!entry || entry->m_Url.empty()) return;
    if (!SETTING_FORM::Is_WebLink(entry->m_Url)) {
        win::Log_Line(u"***** The link is no web address, not opened (%s) *****\n", entry->m_Url.c_str());
        return;
    }
    // The watch on an earlier link ends before m_LinkUrl changes; otherwise its failure would be
    // reported with the new address.
    Stop_LinkWatch();
    // A member and not a local, because Link_NotOpened logs the address when the timer finds a
    // failure, long after this method has returned.
    m_LinkUrl = entry->m_Url;
    SHELLEXECUTEINFOW info;
    info.cbSize = sizeof info;
    // Asks for the handle of the started process. It then belongs to this form, and Stop_LinkWatch
    // closes it.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = m_LinkUrl.c_str();
    info.nShow = SW_SHOW;
    if (!ShellExecuteExW(&info)) {
        Link_NotOpened(u"ret = " + win::FromUtf8(std::to_string(reinterpret_cast<INT_PTR>(info.hInstApp))));
        return;
    }
    // The shell can succeed without starting a process, in which case there is no exit code to
    // wait for.
    if (!info.hProcess) return;
    m_LinkOpener = info.hProcess;
    m_LinkTicks = 0;
    // The timer is created at the first watched link, is owned by the form and is reused for later
    // ones.
    if (!m_LinkWatch) {
        m_LinkWatch = new TTimer(this);
        m_LinkWatch->Interval = 100;
        m_LinkWatch->OnTimer = [this](TObject*) { Watch_LinkOpener(); };
    }
    m_LinkWatch->Enabled = true;
}

// Runs on each timer tick. The wait has a timeout of zero, so it only polls and does not block the
// dialog; at 100 ms a tick, the limit of 100 ticks ends the watch after about ten seconds without
// a notice.
void TSettingForm::Watch_LinkOpener() {
    if (!m_LinkOpener) return Stop_LinkWatch();
    if (WaitForSingleObject(m_LinkOpener, 0) != WAIT_OBJECT_0) {
        // A browser that the opener runs in its place keeps it: that one took the address.
        if (++m_LinkTicks >= 100) Stop_LinkWatch();
        return;
    }
    DWORD code = 0;
    // The exit code must be read before Stop_LinkWatch closes the handle.
    GetExitCodeProcess(m_LinkOpener, &code);
    Stop_LinkWatch();
    // Comes last because it opens a modal notice: the timer is already off, so no tick arrives for
    // this link while the notice is up.
    if (code != 0) Link_NotOpened(u"exit " + win::FromUtf8(std::to_string(code)));
}

// Can be called in any state, also twice in a row, since the handle is set to null once closed.
// The timer is only switched off, ready for the next link.
void TSettingForm::Stop_LinkWatch() {
    if (m_LinkWatch) m_LinkWatch->Enabled = false;
    if (m_LinkOpener) CloseHandle(m_LinkOpener);
    m_LinkOpener = nullptr;
}

void TSettingForm::Link_NotOpened(const std::u16string& why) {
    win::Log_Line(u"***** The link could not be opened (%s): %s *****\n", why.c_str(), m_LinkUrl.c_str());
    Show_Notice(u"Text_LinkNotOpened");
}

TSettingForm::~TSettingForm() {
    // A link may still be watched when the form goes, and its process handle has to be closed.
    Stop_LinkWatch();
    // The hooks that show the dialog see it gone.
    if (SettingForm == this) SettingForm = nullptr;
}
