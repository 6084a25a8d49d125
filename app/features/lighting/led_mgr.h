// The lighting manager: seven lighting modes with their speeds and LED
// colours, read from [LED_Config], [LED_MCU_Config] and [LED_Setting], sent
// to the chip's own LED registers over HID or to the lighting controller
// behind the chip's I2C master, one worker thread per mode, and the lighting
// panel of both main windows with the type-2 window's owner-drawn mode menu.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/features/common/feature_mgr.h"

class TImage;
class TShape;
class TLabel;
class TMenuItem;
class TPngImage;
class TGraphic;

namespace LED_MGR {

inline constexpr int LED_MODE_COUNT = 7;
inline constexpr int LED_MAX_NUMBER = 16;  // LEDs of a colour row
inline constexpr int LED_HID_ZONES = 7;    // zones of the chip's LED engine
inline constexpr int LED_ALL = -1;          // every mode, or every LED

struct _LED_VALUE_MAP {
    int m_Value;
};

struct _LED_COLOR_MAP {
    unsigned m_Color;
    unsigned m_MapColor;
    std::u16string m_FileName;
    std::u16string m_SelectedFileName;
};

struct _LED_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_LED_VALUE_MAP> {
    _LED_CONFIG() = default;
    _LED_CONFIG(const _LED_CONFIG&) = delete;
    _LED_CONFIG& operator=(const _LED_CONFIG&) = delete;
    ~_LED_CONFIG() { Clear_Maps(); }
    void Clear_Maps() {
        Clear_ValueMap();
        for (_LED_COLOR_MAP* e : m_ColorMapList) delete e;
        m_ColorMapList.clear();
    }

    int m_VisibleType = 0;
    int m_LoadType = 0;
    int m_SaveType = 0;
    int m_ResetUpdateType = 0;
    int m_UseMCU = 0;
    int m_MCU_Address = 0;
    int m_I2C_Timeout = 0;
    int m_I2C_ContinueSleepTime = 0;
    int m_Protocol = 0;
    int m_Number = 0;
    int m_DefaultMode = 0;
    int m_ModeSequence[LED_MODE_COUNT] = {-1, -1, -1, -1, -1, -1, -1};
    int m_DefaultSpeed[LED_MODE_COUNT] = {};
    unsigned m_DefaultColor[LED_MODE_COUNT][LED_MAX_NUMBER + 1] = {};
    int m_Parts = 0;
    int m_ThumbMinPos = 0;
    int m_ThumbMaxPos = 0;
    int m_BarShapePos = 0;
    int m_BarDirection = 0;
    int m_SpeedValue_Invert = 0;
    int m_UseColorForm = 0;
    int m_UseValueMap = 0;
    int m_NonValueMapType = 0;
    int m_UseColorMap = 0;
    int m_Palette_Color_Number = 0;
    int m_Circle_Palette_Center_X = 0;
    int m_Circle_Palette_Center_Y = 0;
    int m_Circle_Palette_Min_Radius = 0;
    int m_Circle_Palette_Max_Radius = 0;
    std::vector<_LED_COLOR_MAP*> m_ColorMapList;
};

// The colour dialog as the lighting uses it. The dialog itself belongs to
// the dialogs; until it is there, whoever provides it fills this in.
struct _LED_COLOR_DIALOG {
    // Shows the dialog modally for the swatch, mode, LED and colour; the
    // result is 1 for OK with a changed colour (colour then holds it), else 2.
    std::function<int(TImage* swatch, int mode, int led, unsigned& colour)> Show;
    // The dialog's palette picture and its picked-colour shape, reached
    // when a pick needs them.
    std::function<TGraphic*()> Palette;
    std::function<TShape*()> SelectShape;
};
extern _LED_COLOR_DIALOG g_LedColorDialog;

class CLedMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CLedMgr();
    ~CLedMgr();
    CLedMgr(const CLedMgr&) = delete;
    CLedMgr& operator=(const CLedMgr&) = delete;

    // ---- CBasicMgr ----
    int Get_Config_Setting_FromINI() override;
    int After_Get_Config_Setting_FromINI() override;
    int Set_ControlList() override;
    int Set_ComponentVisible_UI() override;
    int Select_Language_UI() override;
    int Init_UI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;
    void Stop_DeviceWork() override;

    // What the main windows pass on.
    virtual void On_LED_DblClick(TObject* Sender);
    virtual void MenuItem_LED_MeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
    virtual void MenuItem_LED_DrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected);
    virtual void MenuItem_LED_Click(TObject* Sender);

    // ---- Model ----
    int LED_Get_ColorCount(int mode) const;
    static int LED_Get_ModeCommand(int mode);

    // ---- Configuration ----
    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* config, const std::u16string& section);
    int __Get_MCU_Config_FromINI(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* config, const std::u16string& section);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section);
    int LED_Parse_ModeSequence(_LED_CONFIG* config, const std::u16string& text);
    int LED_Get_DefaultModeColor(REGINI_MGR::CIniMgr* ini, unsigned (*table)[LED_MAX_NUMBER + 1],
                                 const std::u16string& section);
    int LED_Get_LastModeColor(REGINI_MGR::CIniMgr* ini, unsigned (*table)[LED_MAX_NUMBER + 1],
                              const std::u16string& section);
    static unsigned LED_Parse_ModeColor(const std::u16string& text);
    int LED_Get_ValueMap(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* config, const std::u16string& section);
    int LED_Parse_ValueMap(const std::u16string& text, _LED_VALUE_MAP** entry);
    int LED_Get_ColorMap(REGINI_MGR::CIniMgr* ini, _LED_CONFIG* config, const std::u16string& section);
    int LED_Parse_ColorMap(const std::u16string& text, _LED_COLOR_MAP** entry);

    // ---- Protocol ----
    unsigned LED_Map_Color(unsigned colour) const;
    int LED_Send_HID_Mode(int mode);
    int LED_Send_HID_Color(int mode, int led, const unsigned (*table)[LED_MAX_NUMBER + 1]);
    int LED_Send_HID_Speed(int value);
    int LED_Send_MCU_Color_V1(int mode, int led, const unsigned (*table)[LED_MAX_NUMBER + 1]);
    int LED_Send_MCU_Command_V1(int mode, const int* speeds);
    int LED_Send_MCU_Save_Command_V1();
    // The step of a mode; non-zero when the device refused the mode itself.
    int LED_Send_Mode(int mode);
    // On the window's thread, after a worker's step was refused: the panel,
    // the model and LED_LastMode go back to the mode the device kept.
    void LED_Mode_Refused(int mode, int result);
    // The same for a colour or a speed the device refused (the controller's
    // from a worker, the chip's at once): the model, the panel and the file go
    // back to what it took last, unless a later choice replaced the refused one.
    void LED_Color_Refused(int mode, int led, unsigned sent, int result, const char16_t* operation);
    void LED_Speed_Refused(int mode, int sent, int result, const char16_t* operation);
    // The chip's own LED engine has no Ring: a mode this device's path cannot show.
    bool LED_Path_HasMode(int mode) const { return m_Config.m_UseMCU != 0 || mode != 6; }
    // A stored mode held to the seven and to those of the path, with a line
    // when it is not: the fallback, else Off.
    int LED_Held_Mode(int mode, int fallback, const char16_t* key) const;

    // ---- Workers ----
    unsigned LED_ModeWorkerProc(int mode);
    void LED_Lock();
    void LED_Unlock();
    // Wakes the mode's worker; the latest mode asked for is the one sent.
    void LED_Signal_Mode(int mode);
    // Runs a send of the user-interface thread on the send worker, after the
    // running mode step and the sends before it (at once when no worker runs).
    void LED_Post_Send(std::function<void()> send);
    // No worker holds a wake-up or runs a step, and no send is waiting.
    bool LED_Workers_Idle() const;
    int LED_Steps_Run() const { return m_StepsRun.load(); }

    // ---- Actions ----
    int LED_Select_Mode(int oldMode, int newMode);
    // The user's choice of a mode (a mode button, the mode menu): selected
    // and sent, or, for a mode the path cannot show, the notice that the
    // device does not support it and nothing else.
    void LED_Choose_Mode(int mode);
    int Refresh_Mode_UI(int mode, int colourCount);
    int Set_SpeedBar_Visible(bool visible);
    int LED_Save_LastMode_ToFile(int mode, bool saveFile, int saveMoment);
    int LED_Change_Speed();
    int LED_Save_Speed_ToFile(int mode, int speed, bool saveFile, int saveMoment);
    // The speed bar's conversions, the panels' own: LED_BarDirection 0 is a
    // horizontal bar from LED_ThumbMinPos up, any other a vertical one whose
    // top end, LED_ThumbMinPos, is the highest step.
    int Speed_Step_At(int position) const;
    int Speed_Position_Of(int step) const;
    int LED_Set_Color(int mode, int led, unsigned colour);
    int LED_Select_ColorLED(const std::u16string& name);
    // *taken (when given) tells a pick from an ignored press, which also answers 0.
    int LED_Pick_PaletteColor(int x, int y, bool* taken = nullptr);
    bool Is_In_CirclePalette(int x, int y) const;
    int Set_ColorLED_Picture(TImage* swatch, unsigned colour, bool selected);
    std::u16string Get_ColorLED_FileName(unsigned colour, bool selected) const;
    int LED_Save_Color_ToFile(int mode, int led, bool saveFile, int saveMoment);
    int LED_Reset_Mode();
    // The mode's colours and speed into the setting section, the file written once.
    void LED_Save_Mode_ToFile(int mode);
    int LED_Save_ToHW();
    bool LED_Set_DeviceVisible();
    void Show_CoverWords();
    // The mode box's caption: the mode's name, fitted to the box.
    void Show_ModeCaption(int mode);

    // ---- Panel ----
    int Set_ControlList_Invisible();
    int Set_ModeButton_UI(int oldMode, int newMode);
    int LED_Create_PopupMenuItem();
    int LED_Add_PopupMenuItem(_LED_CONFIG* config);

    _LED_CONFIG m_Config;
    int m_CurrentMode = 0;
    int m_ModeSpeed[LED_MODE_COUNT] = {};
    unsigned m_ModeColor[LED_MODE_COUNT][LED_MAX_NUMBER + 1] = {};
    bool m_IsThumbDragging = false;
    // The speed thumb moved since its press: its place reads back a step off,
    // so a release without a move must send nothing.
    bool m_ThumbMoved = false;
    int m_ThumbGrabX = 0;
    int m_ThumbGrabY = 0;
    std::vector<TControl*> m_ColorLedList;
    std::vector<TComponent*> m_MenuItemList;
    std::vector<TControl*> m_ModeButtonList;
    int m_ModeSequenceCount = 0;
    TMenuItem* m_ModeMenuItems[LED_MODE_COUNT] = {};
    TMenuItem* m_MenuItem_LED_Off = nullptr;
    TMenuItem* m_MenuItem_LED_SingleColorBright = nullptr;
    TMenuItem* m_MenuItem_LED_SingleColorBlink = nullptr;
    TMenuItem* m_MenuItem_LED_SingleColorBreath = nullptr;
    TMenuItem* m_MenuItem_LED_Rainbow = nullptr;
    TMenuItem* m_MenuItem_LED_MultiColorBreath = nullptr;
    TMenuItem* m_MenuItem_LED_Ring = nullptr;
    std::unique_ptr<TPngImage> m_MenuBackground;
    TImage* m_MenuCanvasImage = nullptr;
    TImage* m_SelectedColorLED = nullptr;
    std::unique_ptr<TPngImage> m_PalettePicture;

private:
    // A register sequence of the chip's LED engine that must not interleave
    // with another HID user (a zone select and its colour): the HID lock held
    // around it. It has no pauses; the controller's sends never take it.
    template <class Body>
    int Sequence(Body&& body);
    void LED_SendWorkerProc();
    // The colours and speeds as a sender reads them: copied in one piece, so
    // that a step never sees a half-written model while a click changes it.
    struct _MODEL_COPY {
        unsigned Color[LED_MODE_COUNT][LED_MAX_NUMBER + 1];
        int Speed[LED_MODE_COUNT];
    };
    _MODEL_COPY Copy_Model() const;
    // A bring-up after the identity: whether the device has lighting, the
    // panel of the current mode, then the engine's set-up and the mode (the
    // chip's path) or the mode's colours and command (the controller's). A
    // Reset sends no mode on the chip's path, and the controller's refusal
    // of its send comes back to the window.
    int LED_Bring_Up(bool isNew, bool reset);
    // A Reset the device refused: the mode's colours and speed that the Reset
    // sent and that no later choice replaced go back to kept, in the panel
    // and the file, with a line.
    void LED_Reset_Refused(int mode, const _MODEL_COPY& sent, const _MODEL_COPY& kept, int result);
    // Runs a worker's report on the window's thread; a manager gone by then hears nothing.
    void Queue_ToWindow(std::function<void()> report);
    // What the workers read besides the model (configuration, device identity)
    // changes only between their steps: a running step is cut short at its
    // next write and the workers are held until Release_Workers, which sends
    // the cut mode again.
    // 0 nothing held (no workers), 1 held, 2 held after cutting a step short.
    int Hold_Workers();
    void Release_Workers(int held);
    bool Stopping() const { return m_Stopping.load() || m_CutShort.load(); }
    void Stop_Workers();
    // The panel's rows, with the steps of the binder each takes part in.
    static std::span<const FEATURE_MGR::_PANEL_CONTROL> Panel_Rows();
    TForm* Form() const { return Get_FeatureForm(); }
    template <class T>
    T* Control(const char16_t* name) const;
    TImage* Swatch(int led) const;
    void Show_Speed(int mode);

    bool m_DeviceLit = false;  // the last bring-up found lighting on the device
    HANDLE m_Semaphore = nullptr;
    std::thread m_ModeThread[LED_MODE_COUNT];
    HANDLE m_hModeEvent[LED_MODE_COUNT] = {};
    std::atomic<bool> m_ModeThreadStop[LED_MODE_COUNT] = {};
    std::atomic<bool> m_ModeRunning[LED_MODE_COUNT] = {};
    std::atomic<bool> m_ModePending[LED_MODE_COUNT] = {};
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_CutShort{false};
    mutable std::mutex m_ModelMutex;  // m_ModeColor and m_ModeSpeed between threads
    std::atomic<int> m_WantedMode{-1};
    // The mode the device holds: the one brought up or the last step it took.
    std::atomic<int> m_HeldMode{0};
    // The colours and speeds the controller took last (m_ModelMutex).
    _MODEL_COPY m_Held{};
    // What a queued report of a worker checks before it reaches the manager.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    std::atomic<int> m_StepsRun{0};
    // The send worker: what the user-interface thread sends to the lighting
    // controller, whose pauses and time-outs a click must not wait for.
    std::thread m_SendThread;
    mutable std::mutex m_SendMutex;
    std::condition_variable m_SendWake;
    std::deque<std::function<void()>> m_SendJobs;
    bool m_SendBusy = false;
    bool m_SendStop = false;
};

}  // namespace LED_MGR
