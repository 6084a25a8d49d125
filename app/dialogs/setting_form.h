// The settings dialog: the application's language, the start with the
// system and a web link. Each choice takes effect when it is made.
#pragma once

#include "app/dialogs/dialog_binding.h"

struct _APPLICATION_FOLDER_PATH;
namespace PROGRAM_MGR {
class CProgramMgr;
}
namespace INSTALL_MGR {
class CInstallMgr;
}

namespace SETTING_FORM {
extern int g_IsFirstShowDone;
inline constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// What the Run value says of the start with the system; OTHER_TYPE: a value
// of that name that is no text, which counts as off.
enum class _BOOT_STATE { UNKNOWN, OFF, OTHER_TYPE, ON };
// Only web addresses go to the shell: a language file must not start programs.
bool Is_WebLink(const std::u16string& address);
}  // namespace SETTING_FORM

class TSettingForm : public DIALOG_BINDING::TSkinDialog {
public:
    explicit TSettingForm(TComponent* Owner);
    ~TSettingForm() override;

    TImage* Image_Setting_Background;
    TComboBox* ComboBox_Select_Language;
    TLabel* Label_Setting_Title;
    TLabel* Label_Setting_Subtitle;
    TImage* Image_Ok_Button;
    TLabel* Label_Ok_Button;
    TLabel* Label_Select_Language_Msg;
    TLabel* LabelURL_Link_1;
    TImage* Image2S_BootStart_CheckBox;
    TLabel* Label_BootStart_Button;

    _APPLICATION_FOLDER_PATH* m_ApplicationFolderPath;
    PROGRAM_MGR::CProgramMgr* m_ProgramMgr;
    // The composition hands it the application's install manager.
    INSTALL_MGR::CInstallMgr* m_InstallMgr = nullptr;
    bool m_BootStart = false;

    int Select_Skin_UI(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinFolderPath,
                       const std::u16string* skinName) override;

    // True when the Run value of the program exists as text.
    bool Get_BootStart();
    // The Run value follows the state; the switch shows, and the result is,
    // the state the registry then holds. A failed write or delete is logged.
    bool Set_BootStart(bool on);
    // The Run value as it reads with query rights only, with its text when
    // asked; UNKNOWN when the key can't be read.
    SETTING_FORM::_BOOT_STATE Read_BootStart(std::u16string* data = nullptr);
    // The Run value's data: the installed program in quotes, then the start switch.
    std::u16string BootStart_Data() const;

    void FormClose(TObject*, TCloseAction&) {}
    void ComboBox_Select_LanguageChange(TObject* Sender);
    void LabelURL_Click(TObject* Sender);
    // Whether the opener of the last link is still watched.
    bool Is_WatchingLink() const { return m_LinkOpener != nullptr; }
    void Image2S_BootStart_CheckBoxMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_OK_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

protected:
    void Per_Show() override;
    TImage* Background() const override { return Image_Setting_Background; }
    bool Answer_Key(bool) override {
        Close();
        return true;
    }

private:
    PANEL_BINDER::CBoundPanel m_SkinPanel;
    // The opener of the last link (xdg-open), watched for a while: it ends
    // with a failure when no browser takes the address.
    TTimer* m_LinkWatch = nullptr;
    HANDLE m_LinkOpener = nullptr;
    int m_LinkTicks = 0;
    std::u16string m_LinkUrl;
    void Watch_LinkOpener();
    void Stop_LinkWatch();
    void Link_NotOpened(const std::u16string& why);
};

extern TSettingForm* SettingForm;
