// The lighting on the device: the senders of the chip's LED registers and of
// the lighting controller, the seven mode workers, bring-up and removal,
// and the user's actions on modes, speed, colours, reset and save.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/slider.h"
#include "app/features/lighting/led_mgr.h"
#include "platform/vcl/vcl.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"

namespace LED_MGR {

using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

// Its Palette and SelectShape are callables that may be unset; LED_Pick_PaletteColor tests each
// one before calling it.
_LED_COLOR_DIALOG g_LedColorDialog;

namespace {

constexpr char16_t kSection[] = u"LED";
constexpr char16_t kSetting[] = u"LED_Setting";

// Model colours are laid out as 0xRRGGBB. The top byte is ignored, so the marker 0xFFFFFFFF would
// be sent as 255, 255, 255.
BYTE Red(unsigned v) { return BYTE((v >> 16) & 0xFF); }
BYTE Green(unsigned v) { return BYTE((v >> 8) & 0xFF); }
BYTE Blue(unsigned v) { return BYTE(v & 0xFF); }

bool Valid_Mode(int mode) { return mode >= 0 && mode < LED_MODE_COUNT; }

}  // namespace

// ---- Life ----

CLedMgr::CLedMgr() {
    // A count of one makes this a lock around a mode step or a queued send. A semaphore has no
    // owner, so a thread that takes it twice waits for itself: code running under LED_Lock must
    // not call Hold_Workers.
    m_Semaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    Set_Panel(Panel_Rows(), kSection, &m_Config.m_VisibleType);
    // These are addresses inside m_Config, so a configuration read later is seen without
    // registering again.
    Set_NoSupportGate(&m_Config.ValueMapMgr, &m_Config.m_UseValueMap, &m_Config.m_NonValueMapType);
    Add_Drag(&m_IsThumbDragging);
}

CLedMgr::~CLedMgr() {
    // Nothing a worker uses goes before the workers have ended.
    Stop_Workers();
    if (m_Semaphore) CloseHandle(m_Semaphore);
    m_Semaphore = nullptr;
}

void CLedMgr::LED_Lock() {
    if (m_Semaphore) WaitForSingleObject(m_Semaphore, INFINITE);
}

void CLedMgr::LED_Unlock() {
    if (m_Semaphore) ReleaseSemaphore(m_Semaphore, 1, nullptr);
}

template <class Body>
int CLedMgr::Sequence(Body&& body) {
    // The ids are copied so that the release names the same device as the acquire, even if m_VID
    // or m_PID changes while the body runs.
    const WORD v = m_VID, p = m_PID;
    USBQ4XX_MGR::CUsbQ4xxMgr::AcquireLock(v, p, m_UsbQ4xxMgr->m_AppContext);
    const int result = body();
    USBQ4XX_MGR::CUsbQ4xxMgr::ReleaseLock(v, p, m_UsbQ4xxMgr->m_AppContext);
    return result;
}

// ---- Protocol ----

unsigned CLedMgr::LED_Map_Color(unsigned colour) const {
    // The first entry with exactly this colour wins, so a second entry for the same colour has no
    // effect.
    for (const _LED_COLOR_MAP* e : m_Config.m_ColorMapList)
        if (e->m_Color == colour) return e->m_MapColor;
    // An unmapped colour goes out as it is (the map is empty unless in use).
    return colour;
}

// Sets the chip's mode in two writes, the mode bits and then an option, and ends with an empty
// report on success and on failure. Returns 0, 1 when mode 0 failed, 2 for a mode the engine does
// not have, 3 for the bits or 4 for the option.
int CLedMgr::LED_Send_HID_Mode(int mode) {
    auto* u = m_UsbQ4xxMgr;
    const _REPORT_FORMAT* f = &m_ReportFormat;
    if (mode == 0) {
        const int r = u->LED_Set_ModeBits(m_VID, m_PID, 0, f);
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return r ? 1 : 0;
    }
    // Indexed by the mode; entry 0 is a filler, as mode 0 has returned above. Modes 1 and 4 share
    // the bits 1, and modes 3 and 5 the bits 2, so the option is what tells them apart.
    static constexpr BYTE kBits[6] = {0, 1, 3, 2, 1, 2};
    static constexpr BYTE kOption[6] = {0, 0, 0, 0, 1, 1};
    if (mode < 1 || mode > 5) return 2;
    if (u->LED_Set_ModeBits(m_VID, m_PID, kBits[mode], f)) {
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return 3;
    }
    if (u->LED_Set_ModeOption(m_VID, m_PID, kOption[mode], f)) {
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return 4;
    }
    u->HID_Send_EmptyReport(m_VID, m_PID, f);
    return 0;
}

// Sends one colour, or a whole row when led is LED_ALL. Mode 0 has no colours and succeeds without
// a write. The table is a parameter so that a worker can pass its own copy of the model.
int CLedMgr::LED_Send_HID_Color(int mode, int led, const unsigned (*table)[LED_MAX_NUMBER + 1]) {
    if (mode <= 0 || mode >= LED_MODE_COUNT) return 0;
    auto* u = m_UsbQ4xxMgr;
    const _REPORT_FORMAT* f = &m_ReportFormat;
    if (led == LED_ALL) {
        const int n = LED_Get_ColorCount(mode);
        // A stop ends the loop and still returns 0, with the remaining zones unsent. Callers on a
        // worker thread therefore ask Stopping() before they treat 0 as done.
        for (int i = 1; i <= n && !Stopping(); ++i) {
            const unsigned c = LED_Map_Color(table[mode][i]);
            if (int e = u->LED_Set_ZoneColor(m_VID, m_PID, BYTE(i), Red(c), Green(c), Blue(c), f)) {
                u->HID_Send_EmptyReport(m_VID, m_PID, f);
                return e + 2000;
            }
        }
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return 0;
    }
    // The zone select has three bits: LEDs above 7 have no zone.
    if (led < 1 || led > LED_HID_ZONES) return 2;
    // The select counts from 0 and the colour write from 1: LED 7 is selected as 6 and then
    // written as zone 7. The select goes first, and its failure means that no colour is written.
    if (u->LED_Set_ZoneSelect(m_VID, m_PID, BYTE(led - 1), f)) {
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return 1;
    }
    const unsigned c = LED_Map_Color(table[mode][led]);
    if (u->LED_Set_ZoneColor(m_VID, m_PID, BYTE(led), Red(c), Green(c), Blue(c), f)) {
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return 2;
    }
    u->HID_Send_EmptyReport(m_VID, m_PID, f);
    return 0;
}

// Sends a speed that the caller has already inverted where the configuration asks for it. The
// register pair depends on m_CurrentMode, not on a parameter, so this is valid just for the mode
// that is currently chosen.
int CLedMgr::LED_Send_HID_Speed(int v) {
    auto* u = m_UsbQ4xxMgr;
    const _REPORT_FORMAT* f = &m_ReportFormat;
    int first = 0, second = 0;
    if (m_CurrentMode == 2) {
        first = u->LED_Set_Speed41A(m_VID, m_PID, WORD(2 * v), f);
        if (!first) second = u->LED_Set_Speed41C(m_VID, m_PID, WORD(v), f);
    } else {
        // The speed is reduced to steps of 32. For 128, q is 4 and the two registers get 79 and
        // 64; for 255, q is 7 and they get 127 and 112.
        const int q = v / 32;
        first = u->LED_Set_Speed432(m_VID, m_PID, BYTE(q * 16 + 15), f);
        if (!first) second = u->LED_Set_Speed431(m_VID, m_PID, BYTE((q * 16) & 0x7F), f);
    }
    u->HID_Send_EmptyReport(m_VID, m_PID, f);
    // The offset tells which of the two writes failed. The second one was not tried if the first
    // failed.
    if (first) return first + 1000;
    if (second) return second + 2000;
    return 0;
}

// Sends the colours of all modes, of one mode or of one LED to the controller. The thousands of
// the result tell which: 1000 for all modes, 2000 for one mode, 3000 for one LED, while a plain 1
// is a mode out of range. Without a controller it returns 0 and sends nothing.
int CLedMgr::LED_Send_MCU_Color_V1(int mode, int led, const unsigned (*table)[LED_MAX_NUMBER + 1]) {
    if (m_Config.m_UseMCU == 0) return 0;
    auto* u = m_UsbQ4xxMgr;
    const _REPORT_FORMAT* f = &m_ReportFormat;
    const BYTE address = BYTE(m_Config.m_MCU_Address);
    const DWORD wait = DWORD(m_Config.m_I2C_Timeout), pause = DWORD(m_Config.m_I2C_ContinueSleepTime);
    auto send = [&](int m, int i) {
        const unsigned c = LED_Map_Color(table[m][i]);
        return u->LED_Send_MCU_Color(m_VID, m_PID, address, BYTE(LED_Get_ModeCommand(m)), BYTE(i), Red(c), Green(c),
                                     Blue(c), wait, pause, f);
    };
    // The returns below go through here, so that each of them ends the exchange with an empty
    // report.
    auto finish = [&](int result) {
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return result;
    };
    // LED_ALL is tested before the range check, so that it is not taken for a mode number.
    if (mode == LED_ALL) {
        for (int m = 1; m < LED_MODE_COUNT; ++m)
            for (int i = 1; i <= LED_Get_ColorCount(m) && !Stopping(); ++i)
                if (int e = send(m, i)) return finish(e + 1000);
        return finish(0);
    }
    if (!Valid_Mode(mode)) return finish(1);
    if (led == LED_ALL) {
        for (int i = 1; i <= LED_Get_ColorCount(mode) && !Stopping(); ++i)
            if (int e = send(mode, i)) return finish(e + 2000);
        return finish(0);
    }
    // An LED out of range gives 2999, which lies just below the 3000 range of the device's own
    // errors for one LED.
    if (led < 1 || led > LED_MAX_NUMBER) return finish(-1 + 3000);
    if (int e = send(mode, led)) return finish(e + 3000);
    return finish(0);
}

int CLedMgr::LED_Send_MCU_Command_V1(int mode, const int* speeds) {
    if (m_Config.m_UseMCU == 0) return 0;
    auto* u = m_UsbQ4xxMgr;
    const _REPORT_FORMAT* f = &m_ReportFormat;
    if (!Valid_Mode(mode)) {
        u->HID_Send_EmptyReport(m_VID, m_PID, f);
        return 1;
    }
    // The device takes the inverted step wherever the speed comes from.
    int data = 1;
    // Mode 0 has no speed and sends the fixed 1. Otherwise an inverted speed of 30 goes out as
    // 225. The model, the file and the panel keep the 30.
    if (mode != 0) data = m_Config.m_SpeedValue_Invert == 1 ? 255 - speeds[mode] : speeds[mode];
    const int e = u->LED_Send_MCU_Command(m_VID, m_PID, BYTE(m_Config.m_MCU_Address), BYTE(LED_Get_ModeCommand(mode)),
                                          BYTE(data & 0xFF), DWORD(m_Config.m_I2C_Timeout),
                                          DWORD(m_Config.m_I2C_ContinueSleepTime), f);
    u->HID_Send_EmptyReport(m_VID, m_PID, f);
    return e ? e + 2000 : 0;
}

int CLedMgr::LED_Send_MCU_Save_Command_V1() {
    if (m_Config.m_UseMCU == 0) return 0;
    auto* u = m_UsbQ4xxMgr;
    const _REPORT_FORMAT* f = &m_ReportFormat;
    // The values of the model are not passed along: the controller saves what it was sent before.
    const int e = u->LED_Send_MCU_SaveCommand(m_VID, m_PID, BYTE(m_Config.m_MCU_Address), DWORD(m_Config.m_I2C_Timeout),
                                              DWORD(m_Config.m_I2C_ContinueSleepTime), f);
    u->HID_Send_EmptyReport(m_VID, m_PID, f);
    return e ? e + 1000 : 0;
}

// One whole mode step, run by a mode worker under the semaphore. It returns the failure of the
// mode write alone; a failed colour merely keeps m_Held from being updated. 0 can also mean that
// the step was cut short, so the worker asks Stopping() before it records the mode.
int CLedMgr::LED_Send_Mode(int mode) {
    if (!Valid_Mode(mode)) return 0;
    // The step works from one copy, so a colour picked in the window while it runs cannot mix with
    // the older ones. m_Held then receives exactly what was sent.
    const _MODEL_COPY model = Copy_Model();
    // The mode's own write decides: the chip's engine has no Ring (2) and no
    // zone above 7, which are no refusals of the device.
    int refused = 0, colours = 0;
    if (m_Config.m_UseMCU == 0) {
        // The chip's own registers: a short sequence without pauses.
        Sequence([&] {
            const int r = LED_Send_HID_Mode(mode);
            // 2 means the chip's engine has no such mode, as for mode 6. The colours are still
            // sent and the choice stays.
            if (r != 0 && r != 2) refused = r;
            if (!Stopping()) colours = LED_Send_HID_Color(mode, LED_ALL, model.Color);
            return 0;
        });
    } else if (m_Config.m_Protocol == 1) {
        // The controller gets the colours before the mode command, so they are in place when the
        // mode is chosen. The chip's path above goes the other way round.
        colours = LED_Send_MCU_Color_V1(mode, LED_ALL, model.Color);
        if (!Stopping()) refused = LED_Send_MCU_Command_V1(mode, model.Speed);
    }
    // m_Held is the record a refusal goes back to, so it changes after a complete step and just
    // for this mode.
    if (!colours && !refused && !Stopping()) {
        std::lock_guard<std::mutex> hold(m_ModelMutex);
        std::memcpy(m_Held.Color[mode], model.Color[mode], sizeof m_Held.Color[mode]);
        // The chip's path sends no speed in a mode step, so its held speed is left to
        // LED_Change_Speed and LED_Reset_Mode.
        if (m_Config.m_UseMCU != 0) m_Held.Speed[mode] = model.Speed[mode];
    }
    // A step cut short is sent again, not refused.
    return Stopping() ? 0 : refused;
}

void CLedMgr::LED_Mode_Refused(int mode, int result) {
    Log_Line(u"***** LED_Send_Mode ERROR! (mode = %d, ret = %d) *****\n", mode, result);
    // A later choice, or the close, has its own outcome.
    if (m_Stopping.load() || m_CurrentMode != mode) return;
    // With no valid earlier mode, or with this same mode already held, there is nothing to go back
    // to and the choice stays.
    const int held = m_HeldMode.load();
    if (!Valid_Mode(held) || held == mode) return;
    // The device keeps its mode: the panel and the file show it again.
    m_WantedMode = held;
    // This changes the panel and the file but signals no worker, as the device still has the held
    // mode. m_WantedMode is set first so that a later Release_Workers sends that mode again and
    // not the refused one.
    LED_Select_Mode(mode, held);
}

// Puts back the colour the device last accepted, in the model, the file and the panel. The posted
// senders reach it through Queue_ToWindow, because it touches controls.
void CLedMgr::LED_Color_Refused(int mode, int led, unsigned sent, int result, const char16_t* operation) {
    Log_Line(u"***** %s ERROR! (mode = %d, LED = %d, ret = %d) *****\n", operation, mode, led, result);
    if (m_Stopping.load() || !Valid_Mode(mode) || led < 1 || led > LED_MAX_NUMBER) return;
    unsigned kept = 0;
    {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        // A colour that changed since the send is a newer choice with its own outcome. If red is
        // refused after blue was picked, blue stays.
        if (m_ModeColor[mode][led] != sent) return;
        kept = m_Held.Color[mode][led];
        if (kept == sent) return;
        m_ModeColor[mode][led] = kept;
    }
    // The mutex is released before the file is written, so a sender that copies the model does not
    // wait for the disk.
    LED_Save_Color_ToFile(mode, led, true, SAVE_MOMENT_CHANGE);
    if (mode != m_CurrentMode) return;
    if (TImage* swatch = Swatch(led)) Set_ColorLED_Picture(swatch, kept, swatch == m_SelectedColorLED);
    if (m_UIType == 2)
        if (auto* shape = Control<TShape>(u"Shape_LED_Select_Color"))
            shape->Brush->Color = TColor(SKIN_MGR::RGB_To_Color(int(kept)));
}

// The counterpart of LED_Color_Refused for a speed, with the same rule: the held value returns if
// the model still has the refused one. It may be called directly by the window or through
// Queue_ToWindow.
void CLedMgr::LED_Speed_Refused(int mode, int sent, int result, const char16_t* operation) {
    Log_Line(u"***** %s ERROR! (mode = %d, ret = %d) *****\n", operation, mode, result);
    if (m_Stopping.load() || !Valid_Mode(mode)) return;
    int kept = 0;
    {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        if (m_ModeSpeed[mode] != sent) return;
        kept = m_Held.Speed[mode];
        if (kept == sent) return;
        m_ModeSpeed[mode] = kept;
    }
    LED_Save_Speed_ToFile(mode, kept, true, SAVE_MOMENT_CHANGE);
    // The slider shows the current mode, so a refused speed of another mode changes the model and
    // the file alone.
    if (mode == m_CurrentMode) Show_Speed(mode);
}

// Hands a worker's result to the main thread. The report captures the manager, which may be gone
// by the time it runs; the weak pointer to m_Alive then fails to lock and the report is dropped.
void CLedMgr::Queue_ToWindow(std::function<void()> report) {
    TThread::Queue(nullptr, [alive = std::weak_ptr<bool>(m_Alive), report = std::move(report)] {
        if (alive.lock()) report();
    });
}

// Copies colours and speeds under one lock, so that both belong to the same moment. Senders use
// the copy and do not hold the mutex while they wait for the device.
CLedMgr::_MODEL_COPY CLedMgr::Copy_Model() const {
    _MODEL_COPY copy;
    std::lock_guard<std::mutex> model(m_ModelMutex);
    std::memcpy(copy.Color, m_ModeColor, sizeof copy.Color);
    std::memcpy(copy.Speed, m_ModeSpeed, sizeof copy.Speed);
    return copy;
}

// Waits until no mode step or queued send runs and keeps it that way until Release_Workers gets
// the returned value. 0 means nothing was locked, 1 that the workers were idle, and 2 that work
// was pending and may have been cut short.
int CLedMgr::Hold_Workers() {
    // Before Init_UI and after the close no worker runs and nothing is held.
    if (!m_SendThread.joinable()) return 0;
    const bool busy = !LED_Workers_Idle();
    if (busy) {
        // Both signals are given before the wait for the semaphore; otherwise the window would sit
        // through the rest of the step and its pauses.
        m_CutShort = true;
        m_UsbQ4xxMgr->Abort_LongWaits(true);
    }
    LED_Lock();
    if (busy) {
        // Withdrawn once the semaphore is held and before anyone else can take it, so the next
        // step starts with normal waits.
        m_UsbQ4xxMgr->Abort_LongWaits(false);
        m_CutShort = false;
    }
    return busy ? 2 : 1;
}

void CLedMgr::Release_Workers(int held) {
    // Hold_Workers took no semaphore in this case, so there is none to give back.
    if (held == 0) return;
    // Released before the mode is signalled again, since the woken worker needs the semaphore. No
    // mode is signalled while the ids are zero, as after Device_Remove.
    LED_Unlock();
    // What was cut short goes again, with what holds now.
    if (held == 2 && m_WantedMode.load() >= 0 && m_VID && m_PID) LED_Signal_Mode(m_WantedMode.load());
}

// ---- Workers ----

unsigned CLedMgr::LED_ModeWorkerProc(int mode) {
    // One such thread runs for each mode and sleeps until its event is set. If modes 3, 4 and 5
    // are chosen quickly, workers 3 and 4 wake after m_WantedMode has become 5 and skip their
    // steps, so the older choices cost no device time.
    for (;;) {
        WaitForSingleObject(m_hModeEvent[mode], INFINITE);
        m_ModeRunning[mode] = true;
        // Signals that come during the step make one more run.
        ResetEvent(m_hModeEvent[mode]);
        LED_Lock();
        // Looked at after waiting for the semaphore, so a stop given in the meantime is seen. The
        // flag and the semaphore are put back before leaving, or the other workers would stay
        // blocked.
        if (m_ModeThreadStop[mode]) {
            m_ModeRunning[mode] = false;
            LED_Unlock();
            return 0;
        }
        // A later choice of another mode supersedes this one.
        // Each device operation holds the HID lock itself; the step's pauses
        // hold none, so other HID users never wait out a whole step.
        if (m_WantedMode.load() == mode) {
            if (const int refused = LED_Send_Mode(mode)) {
                // The refusal changes controls and the file, so it is queued for the window and
                // not handled on this thread.
                Queue_ToWindow([this, mode, refused] { LED_Mode_Refused(mode, refused); });
            } else if (!Stopping()) {
                // Recorded after a complete step. After a cut one the device may be between two
                // modes, and the earlier held mode stays the one to return to.
                m_HeldMode = mode;
            }
            ++m_StepsRun;
        }
        m_ModeRunning[mode] = false;
        LED_Unlock();
    }
}

void CLedMgr::LED_Signal_Mode(int mode) {
    // Without an event there is no worker, as before Init_UI and after Stop_Workers. m_WantedMode
    // then stays as it was.
    if (!Valid_Mode(mode) || !m_hModeEvent[mode]) return;
    // Set before the event, because the woken worker compares its own number with it and would
    // skip the step on the old value.
    m_WantedMode = mode;
    SetEvent(m_hModeEvent[mode]);
}

bool CLedMgr::LED_Workers_Idle() const {
    // The event before the running flag: a worker sets its flag before it
    // resets the event, so a wake is seen in one or the other.
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        // The event is of the manual-reset kind, so this test with no waiting time leaves the
        // signal in place for the worker.
        if (m_hModeEvent[i] && WaitForSingleObject(m_hModeEvent[i], 0) == WAIT_OBJECT_0) return false;
        if (m_ModeRunning[i]) return false;
    }
    // A job that runs has already left the queue, so the busy flag and the queue have to be read
    // together under the mutex.
    std::lock_guard<std::mutex> hold(m_SendMutex);
    return !m_SendBusy && m_SendJobs.empty();
}

// Queues a controller send, so that the window does not wait for the controller. Jobs run one at a
// time in the order posted. Before the send thread exists, the job runs at once on the calling
// thread.
void CLedMgr::LED_Post_Send(std::function<void()> send) {
    {
        std::lock_guard<std::mutex> hold(m_SendMutex);
        // After the close no wait may be aborted any more: a send there would
        // hold the window for its whole time-out.
        if (m_SendStop) {
            Log_Line(u"***** LED send after the close is dropped *****\n");
            return;
        }
        if (m_SendThread.joinable()) {
            m_SendJobs.push_back(std::move(send));
            m_SendWake.notify_one();
            return;
        }
    }
    // Outside the mutex, as the send may take long and the queue must stay usable meanwhile.
    send();
}

void CLedMgr::LED_SendWorkerProc() {
    std::unique_lock<std::mutex> hold(m_SendMutex);
    for (;;) {
        // The condition is tested again after each wake, so a spurious wake or one whose job is
        // gone goes back to waiting.
        m_SendWake.wait(hold, [&] { return m_SendStop || !m_SendJobs.empty(); });
        if (m_SendStop) return;
        std::function<void()> send = std::move(m_SendJobs.front());
        m_SendJobs.pop_front();
        // Set before the mutex is released. Otherwise LED_Workers_Idle could find an empty queue
        // and no busy flag while this job is still to run.
        m_SendBusy = true;
        // Released during the send, so that LED_Post_Send can add jobs and Stop_Workers can set
        // its flag without waiting for the device.
        hold.unlock();
        // Under the workers' semaphore: a send never runs inside a mode step.
        LED_Lock();
        // A job that gets its turn during a stop or a cut is dropped. After a cut, Release_Workers
        // signals the wanted mode, whose step sends that mode's current values.
        if (!Stopping()) send();
        LED_Unlock();
        hold.lock();
        m_SendBusy = false;
    }
}

// Loads the pictures and starts the send thread and one worker for each mode. Returns 0, 1 if an
// event could not be made or 2 if a thread could not be started. A panel set to invisible starts
// no thread, so Hold_Workers has nothing to hold.
int CLedMgr::Init_UI() {
    if (m_Config.m_VisibleType == 0) return 0;
    if (m_UIType == 2) {
        m_MenuBackground = std::make_unique<TPngImage>();
        TForm* form = Form();
        const std::u16string path = m_SkinMgr->Get_ImageFileName(*m_SkinFolderPath, *m_SkinName,
                                                                 u"Image_Notebook_Page1_Background", u"AppMain", 0);
        // The page's own picture, decoded once for the page and the menu.
        if (!path.empty() && FileExists(path) && !SKIN_MGR::PictureCache().Load(m_MenuBackground.get(), path))
            m_MenuBackground = std::make_unique<TPngImage>();
        if (form) {
            // The form is the owner and deletes this image, so the manager must not.
            m_MenuCanvasImage = new TImage(form);
            m_MenuCanvasImage->Canvas()->Brush->Style = bsSolid;
        }
        // Comes after the background and the canvas image have been prepared for the menu.
        LED_Add_PopupMenuItem(&m_Config);
    }
    m_PalettePicture = std::make_unique<TPngImage>();
    const std::u16string palette =
        m_SkinMgr->Get_ImageFileName(*m_SkinFolderPath, *m_SkinName, u"Image_LED_Circle_Palette", kSection, 0);
    if (!palette.empty() && FileExists(palette) && !SKIN_MGR::PictureCache().Load(m_PalettePicture.get(), palette))
        m_PalettePicture = std::make_unique<TPngImage>();
    // Cleared before any thread starts, so that one started again after Stop_Workers does not find
    // the old stop.
    m_Stopping = false;
    if (!m_SendThread.joinable()) {
        m_SendStop = false;
        try {
            m_SendThread = std::thread([this] { LED_SendWorkerProc(); });
        } catch (...) {
            Log_Line(u"***** CreateThread of MODE ERROR! *****\n");
            return 2;
        }
    }
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        if (m_ModeThread[i].joinable()) continue;  // already running
        // Cleared before the thread exists; a worker that found it set would leave at its first
        // wake.
        m_ModeThreadStop[i] = false;
        // Manual reset and not signalled: the worker sleeps until LED_Signal_Mode, and it resets
        // the event itself after raising its running flag.
        m_hModeEvent[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Workers already started keep running after this return. Stop_Workers tests each thread
        // and handle separately, so it can end a partly started set.
        if (!m_hModeEvent[i]) {
            Log_Line(u"***** CreateEvent of MODE ERROR! *****\n");
            return 1;
        }
        try {
            m_ModeThread[i] = std::thread([this, i] { LED_ModeWorkerProc(i); });
        } catch (...) {
            Log_Line(u"***** CreateThread of MODE ERROR! *****\n");
            return 2;
        }
    }
    return 0;
}

// Ends the send thread and the mode workers and waits for them. The form's close, Stop_DeviceWork
// and the destructor all come here, so a second call has to do nothing harmful: with no thread
// left it aborts no waits and joins nothing.
void CLedMgr::Stop_Workers() {
    // Stays set afterwards, which makes the refusals still queued for the window return without
    // changing the panel or the file.
    m_Stopping = true;
    // A step inside a controller pause or a wait for a stuck master ends at
    // once instead of at its time-out.
    const bool running = m_SendThread.joinable() ||
                         std::any_of(std::begin(m_ModeThread), std::end(m_ModeThread),
                                     [](const std::thread& t) { return t.joinable(); });
    if (running && m_UsbQ4xxMgr) m_UsbQ4xxMgr->Abort_LongWaits(true);
    {
        std::lock_guard<std::mutex> hold(m_SendMutex);
        m_SendStop = true;
        // Jobs not yet begun are dropped, so the join below waits for the running one at most.
        m_SendJobs.clear();
        m_SendWake.notify_all();
    }
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        // The flag goes before the event; a worker woken first could miss it, go back to sleep and
        // leave the join waiting for good.
        m_ModeThreadStop[i] = true;
        if (m_hModeEvent[i]) SetEvent(m_hModeEvent[i]);
    }
    // A running step sees the stop between two writes, so this is short.
    for (int i = 0; i < LED_MODE_COUNT; ++i) {
        // Joined before the handle is closed, because the worker waits on that handle until it
        // leaves.
        if (m_ModeThread[i].joinable()) m_ModeThread[i].join();
        if (m_hModeEvent[i]) CloseHandle(m_hModeEvent[i]);
        m_hModeEvent[i] = nullptr;
    }
    if (m_SendThread.joinable()) m_SendThread.join();
    // Lifted after the last join, so that the aborted waits cover the workers' whole ending and
    // later users of the shared device manager wait normally again.
    if (running && m_UsbQ4xxMgr) m_UsbQ4xxMgr->Abort_LongWaits(false);
}

void CLedMgr::Stop_DeviceWork() { Stop_Workers(); }

void CLedMgr::On_FormClose(TObject*, TCloseAction&) { Stop_Workers(); }

// ---- Bring-up and removal ----

int CLedMgr::Init_LoadType() {
    if (m_Config.m_VisibleType == 0) return 0;
    if (m_Config.m_LoadType == 0) {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        m_CurrentMode = m_Config.m_DefaultMode;
        for (int m = 0; m < LED_MODE_COUNT; ++m) {
            m_ModeSpeed[m] = m_Config.m_DefaultSpeed[m];
            for (int l = 0; l <= LED_MAX_NUMBER; ++l) m_ModeColor[m][l] = m_Config.m_DefaultColor[m][l];
        }
        return 0;
    }
    if (m_Config.m_LoadType == 1) return 0;
    Log_Line(u"***** Init_LoadType ERROR! *****\n");
    return 1;
}

// Returns true when the lighting is covered, not when it is visible; LED_Bring_Up negates the
// result. Without a value map each device counts as having lighting.
bool CLedMgr::LED_Set_DeviceVisible() {
    TImage* pad = m_UIType == 2 ? Control<TImage>(u"Image_LED_Logo_Pad") : nullptr;
    auto uncover = [&] {
        if (pad) pad->Visible = false;
        if (auto* words = m_UIType == 2 ? Control<TLabel>(u"Label_LED_Logo_Pad") : nullptr) words->Visible = false;
    };
    if (m_Config.m_UseValueMap == 0) {
        uncover();
        return false;
    }
    std::u16string name;
    // An empty name means that the map does not know the device, and "0" that it is listed without
    // lighting. Both hide the controls and show the cover; any other name uncovers the panel.
    m_Config.ValueMapMgr.Get_DeviceValueMapName(m_VID, m_PID, name);
    // The cover shows its picture over the whole lighting panel: at the
    // skin's place for it, else where the panel's background is.
    auto cover = [&] {
        if (!pad) return;
        m_SkinMgr->Set_ImageSkin(pad, 0, *m_SkinFolderPath, *m_SkinName, kSection, 0xFFFF);
        const SKIN_MGR::CComponentSkin* entry = m_SkinMgr->Get_ComponentSkin(*m_SkinName, pad->Name(), kSection);
        TForm* form = Form();
        auto* panel = form ? dynamic_cast<TControl*>(form->FindComponent(u"Image_LED_Background")) : nullptr;
        // A left edge of -1, like a missing entry, means that the skin gives no place, and the
        // panel's rectangle is used. The skin is applied first, so these bounds have the last
        // word.
        if ((!entry || entry->m_Left == -1) && panel) pad->SetBounds(panel->Left, panel->Top, panel->Width, panel->Height);
        pad->Visible = true;
        // The words are brought to the front after the picture; in the other order the cover would
        // hide them.
        pad->BringToFront();
        Show_CoverWords();
    };
    // A device the map does not know has no lighting the panel could drive,
    // as one the map names 0: the panel's controls would show through the cover.
    if (name.empty()) {
        Log_Line(u"***** Can't get the MapValue, Vid = 0x%.4X, Pid = 0x%.4X\n", m_VID, m_PID);
        Set_ControlList_Invisible();
        cover();
        return true;
    }
    if (name == u"0") {
        Log_Line(u"@@@@@ Set the LED Non-Visible! (Vid = 0x%.4X, Pid = 0x%.4X) @@@@@\n", m_VID, m_PID);
        Set_ControlList_Invisible();
        cover();
        return true;
    }
    Log_Line(u"@@@@@ Set the LED Visible! (Vid = 0x%.4X, Pid = 0x%.4X) @@@@@\n", m_VID, m_PID);
    uncover();
    return false;
}

// The cover's words come from the language, in the lower middle of the
// cover, below its picture's mark.
void CLedMgr::Show_CoverWords() {
    auto* pad = Control<TImage>(u"Image_LED_Logo_Pad");
    auto* words = Control<TLabel>(u"Label_LED_Logo_Pad");
    if (!pad || !words) return;
    m_LanguageMgr->Set_ControlText(words, 0, *m_LanguageName, kSection, 0xFFFF);
    // The product is formed before the division, so the integer arithmetic keeps its precision: a
    // cover at top 100 with height 200 puts the words at 212.
    words->SetBounds(pad->Left, pad->Top + pad->Height * 56 / 100, pad->Width, words->Height);
    // The words follow the cover, so a call while the panel is uncovered does not bring them up.
    words->Visible = pad->Visible();
    words->BringToFront();
}

int CLedMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                         const _REPORT_FORMAT* reportFormat) {
    if (m_Config.m_VisibleType == 0) return 0;
    // The ids and the report format are read by every send, so they change with the workers held.
    // The release comes before the bring-up, which gives the workers new work.
    if (isNew) {
        const int held = Hold_Workers();
        Store_DeviceIdentity(true, vendorId, productId, chipId, reportFormat);
        Release_Workers(held);
    }
    return LED_Bring_Up(isNew, false);
}

// Brings the panel and the device to the current model. With reset set, the chip gets no mode step
// and a failed controller send is reported so that the old values can return; without it, such a
// failure leaves the model as it is.
int CLedMgr::LED_Bring_Up(bool isNew, bool reset) {
    m_DeviceLit = !LED_Set_DeviceVisible();
    if (!m_DeviceLit) return 0;
    const int mode = m_CurrentMode;
    // What the device holds of a new one is what it is brought up with; the
    // chip's engine holds its mode until the step below has been taken.
    if (isNew || m_Config.m_UseMCU != 0) m_HeldMode = mode;
    if (isNew) {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        // Gives later refusals a value to return to before anything has been sent to the new
        // device.
        std::memcpy(m_Held.Color, m_ModeColor, sizeof m_Held.Color);
        std::memcpy(m_Held.Speed, m_ModeSpeed, sizeof m_Held.Speed);
    }
    if (m_UIType == 2)
        if (TShape* shape = Control<TShape>(u"Shape_LED_Select_Color"))
            shape->Brush->Color = TColor(SKIN_MGR::RGB_To_Color(int(m_ModeColor[mode][1])));
    Refresh_Mode_UI(mode, LED_Get_ColorCount(mode));
    // Modes 0 and 1 have no speed to set, which matches the modes that LED_Save_Speed_ToFile
    // leaves out.
    Set_SpeedBar_Visible(mode >= 2);
    if (TImage* button = Control<TImage>(u"Image_LED_Reset_Button"))
        m_SkinMgr->Set_ImageSkin(button, 0, *m_SkinFolderPath, *m_SkinName, kSection, 1);
    if (m_Config.m_UseMCU == 0) {
        // Run as one sequence, so that other users of the HID lock cannot come between these
        // set-up writes.
        Sequence([&] {
            auto* u = m_UsbQ4xxMgr;
            const _REPORT_FORMAT* f = &m_ReportFormat;
            u->LED_Set_OnOff(m_VID, m_PID, 1, f);
            u->LED_Set_Reg419(m_VID, m_PID, 50, f);
            u->LED_Set_Reg410Bit3(m_VID, m_PID, 247, f);
            u->LED_Set_Reg433Bit5(m_VID, m_PID, 0, f);
            u->LED_Set_Reg433Mode(m_VID, m_PID, 1, f);
            u->HID_Send_EmptyReport(m_VID, m_PID, f);
            return 0;
        });
        // The engine keeps whatever mode it had: a new device or a loaded
        // file would show a mode the chip does not light. Its step is the
        // mode worker's, as a click's is.
        if (!reset) LED_Signal_Mode(mode);
    } else if (m_Config.m_Protocol == 1) {
        LED_Post_Send([this, mode, reset] {
            // Copied when the job runs, not when it is posted, so changes made while it waited are
            // sent too. The mode, in contrast, is the one at the time of posting.
            const _MODEL_COPY sent = Copy_Model();
            const int colours = LED_Send_MCU_Color_V1(mode, LED_ALL, sent.Color);
            if (Stopping()) return;
            const int command = LED_Send_MCU_Command_V1(mode, sent.Speed);
            if (Stopping()) return;
            if (colours || command) {
                if (!reset) return;
                _MODEL_COPY kept;
                {
                    std::lock_guard<std::mutex> model(m_ModelMutex);
                    // The held values are copied now, because they may have changed by the time
                    // the window runs the report.
                    kept = m_Held;
                }
                const int r = colours ? colours : command;
                Queue_ToWindow([this, mode, sent, kept, r] { LED_Reset_Refused(mode, sent, kept, r); });
                return;
            }
            std::lock_guard<std::mutex> model(m_ModelMutex);
            m_Held = sent;
        });
    }
    return 0;
}

int CLedMgr::Device_Remove() {
    End_Drags();
    if (m_Config.m_VisibleType == 0) return 0;
    const int held = Hold_Workers();
    // Zeroed with the workers held, so a step cannot see one id cleared and the other not. The
    // zeros also keep the release from sending a cut mode again.
    m_VID = m_PID = m_ChipId = 0;
    Release_Workers(held);
    return 0;
}

// ---- Mode ----

void CLedMgr::LED_Choose_Mode(int mode) {
    if (!Valid_Mode(mode)) return;
    if (!LED_Path_HasMode(mode)) {
        Log_Line(u"***** LED mode %d is not supported by the device's lighting *****\n", mode);
        if (FEATURE_MGR::g_ShowNoSupportNotice) FEATURE_MGR::g_ShowNoSupportNotice();
        return;
    }
    LED_Select_Mode(m_CurrentMode, mode);
    LED_Signal_Mode(mode);
}

// Shows and stores a mode without sending it, which is why LED_Mode_Refused can use it to go back.
// The same mode twice or an invalid new one changes nothing.
int CLedMgr::LED_Select_Mode(int oldMode, int newMode) {
    if (newMode == oldMode || !Valid_Mode(newMode)) return 0;
    const int n = LED_Get_ColorCount(newMode);
    // Dropped before the refresh, which draws the swatches as not selected; the old selection
    // belongs to the old mode.
    m_SelectedColorLED = nullptr;
    Refresh_Mode_UI(newMode, n);
    LED_Save_LastMode_ToFile(newMode, true, SAVE_MOMENT_CHANGE);
    Set_SpeedBar_Visible(newMode >= 2);
    // Set after the refresh, because Refresh_Mode_UI passes m_CurrentMode to Set_ModeButton_UI as
    // the button to release.
    m_CurrentMode = newMode;
    m_SelectedColorLED = Swatch(1);
    return 0;
}

void CLedMgr::Show_Speed(int mode) {
    auto* thumb = Control<TImage>(u"Image_LED_Speed_Thumb");
    auto* shape = Control<TShape>(u"Shape_LED_Speed_Bar");
    if (auto* label = Control<TLabel>(u"Label_LED_Speed_Value")) label->Caption = win::Format(u"%d", m_ModeSpeed[mode]);
    if (!thumb || !shape) return;
    const _LED_CONFIG& c = m_Config;
    if (c.m_BarDirection == 0) {
        thumb->Left = Speed_Position_Of(m_ModeSpeed[mode]);
        // The bar reaches to the middle of the thumb, half its height standing in for half its
        // width: thumb at 750, bar at 656 and height 20 give 94 + 10 = 104. At the start of the
        // travel the bar has no width.
        int w = thumb->Left - shape->Left;
        w = w > 0 ? w + thumb->Height / 2 : 0;
        shape->Width = w;
    } else {
        thumb->Top = Speed_Position_Of(m_ModeSpeed[mode]);
        // In the vertical layout the bar hangs between the thumb's middle and the fixed lower end
        // m_BarShapePos, so its top moves along with its height.
        shape->Top = thumb->Top + thumb->Height / 2;
        const int h = c.m_BarShapePos - shape->Top;
        shape->Height = h > 0 ? h : 0;
    }
}

int CLedMgr::Refresh_Mode_UI(int mode, int colourCount) {
    if (!Valid_Mode(mode)) return 0;
    if (m_UIType == 2) {
        Show_ModeCaption(mode);
        if (auto* shape = Control<TShape>(u"Shape_LED_Select_Color"))
            shape->Brush->Color = TColor(SKIN_MGR::RGB_To_Color(int(m_ModeColor[mode][1])));
    }
    // No heading above no swatches (Off).
    if (auto* heading = Control<TLabel>(u"Label_LED_Select_Color"))
        heading->Visible = colourCount > 0 &&
                           m_LanguageMgr->Get_ComponentVisible(*m_LanguageName, heading->Name(), kSection) != 0;
    for (std::size_t i = 1; i <= m_ColorLedList.size(); ++i) {
        auto* swatch = dynamic_cast<TImage*>(m_ColorLedList[i - 1]);
        if (!swatch) continue;
        // Swatches count from 1 like the colour columns, while the list counts from 0. Those
        // beyond the mode's colours are hidden but keep their picture.
        const bool shown = int(i) <= colourCount;
        swatch->Visible = shown;
        if (shown && mode != 0 && i <= LED_MAX_NUMBER && m_ModeColor[mode][i] != 0xFFFFFFFFu)
            Set_ColorLED_Picture(swatch, m_ModeColor[mode][i], false);
    }
    Show_Speed(mode);
    // m_CurrentMode is still the previous mode when LED_Select_Mode calls this; in a bring-up both
    // arguments are the same mode.
    Set_ModeButton_UI(m_CurrentMode, mode);
    return 0;
}

int CLedMgr::Set_SpeedBar_Visible(bool visible) {
    for (const char16_t* name : {u"Image_LED_Speed_Bar", u"Image_LED_Speed_Thumb", u"Shape_LED_Speed_Bar",
                                 u"Label_LED_Speed_Value", u"Label_LED_Fast_Speed", u"Label_LED_Slow_Speed"})
        if (auto* c = Control<TControl>(name)) c->Visible = visible;
    return 0;
}

int CLedMgr::LED_Save_LastMode_ToFile(int mode, bool saveFile, int saveMoment) {
    return Save_Setting(kSetting, u"LED_LastMode", &m_SettingCache->LedLastMode, mode, m_Config.m_SaveType, saveFile,
                        saveMoment);
}

// ---- Speed ----

int CLedMgr::Speed_Step_At(int position) const {
    const _LED_CONFIG& c = m_Config;
    if (c.m_BarDirection == 0)
        return ThumbPos_To_Step({c.m_ThumbMinPos, c.m_ThumbMaxPos, SliderParts(c.m_Parts)}, position);
    return ThumbPos_To_Step_Reverse({c.m_ThumbMaxPos, c.m_ThumbMinPos, SliderParts(c.m_Parts)}, position);
}

int CLedMgr::Speed_Position_Of(int step) const {
    const _LED_CONFIG& c = m_Config;
    if (c.m_BarDirection == 0)
        return Step_To_ThumbPos({c.m_ThumbMinPos, c.m_ThumbMaxPos, SliderParts(c.m_Parts)}, step);
    return Step_To_ThumbPos_Reverse({c.m_ThumbMaxPos, c.m_ThumbMinPos, SliderParts(c.m_Parts)}, step);
}

// Takes the speed from where the thumb stands, then stores, saves and sends it. The file is
// written before the device answers, and LED_Speed_Refused writes the held speed back if needed.
int CLedMgr::LED_Change_Speed() {
    auto* thumb = Control<TImage>(u"Image_LED_Speed_Thumb");
    if (!thumb) return 0;
    const _LED_CONFIG& c = m_Config;
    const int step = Speed_Step_At(c.m_BarDirection == 0 ? thumb->Left : thumb->Top);
    const int mode = m_CurrentMode;
    {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        m_ModeSpeed[mode] = step;
    }
    LED_Save_Speed_ToFile(mode, step, true, SAVE_MOMENT_CHANGE);
    if (c.m_UseMCU == 0) {
        // 255 - step is applied just for the chip here; the controller's path inverts inside
        // LED_Send_MCU_Command_V1, and doing it twice would cancel out.
        const int value = c.m_SpeedValue_Invert == 1 ? 255 - step : step;
        if (int r = Sequence([&] { return LED_Send_HID_Speed(value); })) {
            // Called directly, without the queue, as the chip is written on the calling thread.
            LED_Speed_Refused(mode, step, r, u"LED_Send_HID_Speed");
        } else {
            std::lock_guard<std::mutex> hold(m_ModelMutex);
            m_Held.Speed[mode] = step;
        }
    } else if (c.m_Protocol == 1) {
        LED_Post_Send([this, mode] {
            const _MODEL_COPY model = Copy_Model();
            // The job reads the speed when it runs, so two quick changes may both send the newest
            // one. The outcome is judged by what was sent, not by the step that posted the job.
            const int sent = model.Speed[mode];
            const int r = LED_Send_MCU_Command_V1(mode, model.Speed);
            if (Stopping()) return;
            if (r) {
                Queue_ToWindow([this, mode, sent, r] { LED_Speed_Refused(mode, sent, r, u"LED_Send_MCU_Command_V1"); });
                return;
            }
            std::lock_guard<std::mutex> hold(m_ModelMutex);
            m_Held.Speed[mode] = sent;
        });
    }
    return 0;
}

int CLedMgr::LED_Save_Speed_ToFile(int mode, int speed, bool saveFile, int saveMoment) {
    // Modes 0 and 1 have no speed key, so nothing is written for them.
    if (mode < 2 || mode >= LED_MODE_COUNT) return 0;
    return Save_Setting(kSetting, win::Format(u"LED_Mode%d_LastSpeed", mode), &m_SettingCache->LedLastSpeed[mode],
                        speed, m_Config.m_SaveType, saveFile, saveMoment);
}

// ---- Colours ----

int CLedMgr::LED_Set_Color(int mode, int led, unsigned colour) {
    if (!Valid_Mode(mode) || led < 1 || led > LED_MAX_NUMBER) return 0;
    {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        m_ModeColor[mode][led] = colour;
    }
    LED_Save_Color_ToFile(mode, led, true, SAVE_MOMENT_CHANGE);
    if (m_Config.m_UseMCU == 0) {
        const int r = Sequence([&] { return LED_Send_HID_Color(mode, led, m_ModeColor); });
        // An LED above the engine's zones has no register: nothing was refused.
        if (led > LED_HID_ZONES) return 0;
        if (r) {
            LED_Color_Refused(mode, led, colour, r, u"LED_Send_HID_Color");
        } else {
            std::lock_guard<std::mutex> hold(m_ModelMutex);
            m_Held.Color[mode][led] = colour;
        }
    } else if (m_Config.m_Protocol == 1)
        LED_Post_Send([this, mode, led] {
            const _MODEL_COPY model = Copy_Model();
            // Kept for the comparison in LED_Color_Refused, which must know the colour that went
            // out even if the model has moved on.
            const unsigned sent = model.Color[mode][led];
            const int r = LED_Send_MCU_Color_V1(mode, led, model.Color);
            if (Stopping()) return;
            if (r) {
                Queue_ToWindow([this, mode, led, sent, r] {
                    LED_Color_Refused(mode, led, sent, r, u"LED_Send_MCU_Color_V1");
                });
                return;
            }
            std::lock_guard<std::mutex> hold(m_ModelMutex);
            m_Held.Color[mode][led] = sent;
        });
    return 0;
}

int CLedMgr::LED_Select_ColorLED(const std::u16string& name) {
    TForm* form = Form();
    auto* swatch = form ? dynamic_cast<TImage*>(form->FindComponent(name)) : nullptr;
    // Only a swatch has an LED number to show.
    if (!swatch || swatch->Tag < 1 || swatch->Tag > LED_MAX_NUMBER) return 0;
    // The old swatch is redrawn first, so clicking the selected one again ends with it shown as
    // selected.
    if (m_SelectedColorLED && m_SelectedColorLED->Tag >= 1 && m_SelectedColorLED->Tag <= LED_MAX_NUMBER)
        Set_ColorLED_Picture(m_SelectedColorLED, m_ModeColor[m_CurrentMode][m_SelectedColorLED->Tag], false);
    Set_ColorLED_Picture(swatch, m_ModeColor[m_CurrentMode][swatch->Tag], true);
    m_SelectedColorLED = swatch;
    return 0;
}

bool CLedMgr::Is_In_CirclePalette(int x, int y) const {
    const int dx = std::abs(x - m_Config.m_Circle_Palette_Center_X);
    const int dy = std::abs(y - m_Config.m_Circle_Palette_Center_Y);
    // The distance is cut to a whole number and both limits are included: from a centre of 100,
    // 100 the point 103, 104 lies at 5, and an offset of 2, 2 counts as 2.
    const int r = int(std::sqrt(double(dx * dx + dy * dy)));
    return m_Config.m_Circle_Palette_Min_Radius <= r && r <= m_Config.m_Circle_Palette_Max_Radius;
}

// Returns the picked colour. Black is 0 as well, so *taken is what tells a black pick from no
// pick; it is set to false before any of the early returns.
int CLedMgr::LED_Pick_PaletteColor(int x, int y, bool* taken) {
    if (taken) *taken = false;
    if (m_CurrentMode == 0 || !Valid_Mode(m_CurrentMode)) return 0;
    if (!Is_In_CirclePalette(x, y)) return 0;
    // Modes 1 to 3 have a single colour, so the first swatch is meant whatever is selected. The
    // others need a selected swatch.
    TImage* target = m_CurrentMode <= 3 ? Swatch(1) : m_SelectedColorLED;
    if (!target) return 0;
    auto pixel = [x, y](const TGraphic* picture, TColor& out) {
        // A ring larger than the picture must not read past it.
        if (!picture || x < 0 || y < 0 || x >= picture->Width() || y >= picture->Height()) return false;
        out = picture->GetPixel(x, y);
        return true;
    };
    TColor colour{};
    // With the colour form the pick is shown in the dialog and returned, but not stored or sent.
    // The panel's own palette below applies it at once.
    if (m_Config.m_UseColorForm == 1) {
        if (!pixel(g_LedColorDialog.Palette ? g_LedColorDialog.Palette() : nullptr, colour)) return 0;
        if (TShape* shape = g_LedColorDialog.SelectShape ? g_LedColorDialog.SelectShape() : nullptr)
            shape->Brush->Color = colour;
        if (taken) *taken = true;
        // RGB_To_Color serves both directions: model colour to TColor elsewhere and TColor back to
        // a model colour here.
        return SKIN_MGR::RGB_To_Color(int(colour));
    }
    if (!pixel(m_PalettePicture.get(), colour)) return 0;
    if (auto* shape = Control<TShape>(u"Shape_LED_Select_Color")) shape->Brush->Color = colour;
    const int rgb = SKIN_MGR::RGB_To_Color(int(colour));
    const int led = int(target->Tag);
    if (led < 1 || led > LED_MAX_NUMBER) return 0;
    // Stored, saved and sent as a colour from the dialog is.
    LED_Set_Color(m_CurrentMode, led, unsigned(rgb));
    // What the LED holds now: the pick, or the colour kept when it was refused.
    Set_ColorLED_Picture(target, m_ModeColor[m_CurrentMode][led], true);
    if (taken) *taken = true;
    return rgb;
}

int CLedMgr::Set_ColorLED_Picture(TImage* swatch, unsigned colour, bool selected) {
    if (!swatch) return 1;
    // The map is searched with the model's colour, not with the one LED_Map_Color would send.
    const std::u16string file = Get_ColorLED_FileName(colour, selected);
    if (file.empty()) {
        // No picture of the map fits: the colour is drawn, so that the swatch
        // shows what its LED has, inside the frame of the picture it had.
        const TColor drawn = TColor(SKIN_MGR::RGB_To_Color(int(colour)) & 0xFFFFFF);
        TGraphic* picture = swatch->Picture->Graphic();
        const int w = picture && picture->Width() ? picture->Width() : swatch->Width;
        const int h = picture && picture->Height() ? picture->Height() : swatch->Height;
        // With no picture to keep a frame from, the whole area is filled with the colour, and the
        // selection is not marked.
        if (!picture || picture->Empty()) {
            TPngImage blank;
            blank.FillSolid(w, h, drawn);
            swatch->Picture->SetGraphic(&blank);
            return 0;
        }
        TCanvas* canvas = picture->Canvas();
        canvas->Brush->Style = bsSolid;
        canvas->Brush->Color = drawn;
        canvas->Pen->Color = selected ? clWhite : drawn;
        // The margin leaves the old picture's frame visible: 30 by 30 gives 5, and very small
        // pictures get at least 2.
        const int inset = std::max(2, std::min(w, h) / 6);
        canvas->Ellipse(inset, inset, w - inset, h - inset);
        swatch->Invalidate();
        return 0;
    }
    const std::u16string path = *m_SkinFolderPath + u"\\" + *m_SkinName + u"\\" + file;
    // A missing or unreadable file leaves the swatch with its present picture, and the result is
    // still 0.
    if (FileExists(path)) {
        try {
            swatch->Picture->LoadFromFile(path);
        } catch (...) {
        }
    }
    return 0;
}

std::u16string CLedMgr::Get_ColorLED_FileName(unsigned colour, bool selected) const {
    for (const _LED_COLOR_MAP* e : m_Config.m_ColorMapList)
        if (e->m_Color == colour) return selected ? e->m_SelectedFileName : e->m_FileName;
    return {};
}

int CLedMgr::LED_Save_Color_ToFile(int mode, int led, bool saveFile, int saveMoment) {
    if (mode <= 0 || mode >= LED_MODE_COUNT || led < 1 || led > LED_MAX_NUMBER) return 0;
    // At least six digits are written and more where needed, so green is 0x00FF00 and the marker
    // 0xFFFFFFFF keeps its eight. Hex_Colour reads both back unchanged.
    return Save_SettingText(kSetting, win::Format(u"MODE%d_LED%d_Color", mode, led), m_SettingCache->LedLastColor[mode][led],
                            win::Format(u"0x%.6X", m_ModeColor[mode][led]), m_Config.m_SaveType, saveFile,
                            saveMoment);
}

// ---- Reset and save ----

int CLedMgr::LED_Reset_Mode() {
    if (m_Config.m_ResetUpdateType != 0) return 0;
    const int mode = m_CurrentMode;
    if (!Valid_Mode(mode)) return 0;
    const _MODEL_COPY kept = Copy_Model();
    {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        m_ModeSpeed[mode] = m_Config.m_DefaultSpeed[mode];
        for (int l = 0; l <= LED_MAX_NUMBER; ++l) m_ModeColor[mode][l] = m_Config.m_DefaultColor[mode][l];
    }
    // For the controller this posts the new values, and a refusal arrives later through the queue.
    // The chip's values follow below on this thread.
    LED_Bring_Up(false, true);
    // The bring-up leaves the chip's colours and speed alone.
    if (m_Config.m_UseMCU == 0 && m_DeviceLit) {
        const _MODEL_COPY sent = Copy_Model();
        auto send = [this, mode](const _MODEL_COPY& model) {
            return Sequence([&] {
                const int colours = LED_Send_HID_Color(mode, LED_ALL, model.Color);
                const int step = model.Speed[mode];
                const int speed = LED_Send_HID_Speed(m_Config.m_SpeedValue_Invert == 1 ? 255 - step : step);
                // The speed is sent even when the colours failed; the colours' error is then the
                // one reported.
                return colours ? colours : speed;
            });
        };
        if (int r = send(sent)) {
            LED_Reset_Refused(mode, sent, kept, r);
            // A refusal half-way leaves the chip between the two.
            send(Copy_Model());
            return 0;
        }
        std::lock_guard<std::mutex> hold(m_ModelMutex);
        std::memcpy(m_Held.Color[mode], sent.Color[mode], sizeof m_Held.Color[mode]);
        m_Held.Speed[mode] = sent.Speed[mode];
    }
    LED_Save_Mode_ToFile(mode);
    return 0;
}

void CLedMgr::LED_Save_Mode_ToFile(int mode) {
    // Modes 0 and 1 have no speed key: their last colour writes the file.
    const int n = LED_Get_ColorCount(mode);
    const bool speedKey = mode >= 2;
    // The flag to write the file is raised on the last key alone, so the file is written once.
    // Mode 4 stores seven colours without it and then the speed with it; mode 1 raises it on its
    // one colour; mode 0 has nothing to save.
    for (int l = 1; l <= n; ++l) LED_Save_Color_ToFile(mode, l, !speedKey && l == n, SAVE_MOMENT_CHANGE);
    if (speedKey) LED_Save_Speed_ToFile(mode, m_ModeSpeed[mode], true, SAVE_MOMENT_CHANGE);
}

void CLedMgr::LED_Reset_Refused(int mode, const _MODEL_COPY& sent, const _MODEL_COPY& kept, int result) {
    Log_Line(u"***** LED Reset of mode %d refused, its values stay (ret = %d) *****\n", mode, result);
    if (m_Stopping.load() || !Valid_Mode(mode)) return;
    const int n = LED_Get_ColorCount(mode);
    {
        std::lock_guard<std::mutex> model(m_ModelMutex);
        // Each colour is compared on its own: one changed after the reset stays, and those still
        // at the refused default go back.
        for (int l = 1; l <= n && l <= LED_MAX_NUMBER; ++l)
            if (m_ModeColor[mode][l] == sent.Color[mode][l]) m_ModeColor[mode][l] = kept.Color[mode][l];
        if (m_ModeSpeed[mode] == sent.Speed[mode]) m_ModeSpeed[mode] = kept.Speed[mode];
    }
    // The file may already hold the defaults, as the reset saves without waiting for the
    // controller.
    LED_Save_Mode_ToFile(mode);
    if (mode == m_CurrentMode) Refresh_Mode_UI(mode, n);
}

// Asks the controller to keep its present values and returns 1 if it refuses. The chip's own path
// has nothing to save and returns 0. The command is sent on the calling thread, not through the
// queue.
int CLedMgr::LED_Save_ToHW() {
    if (m_Config.m_UseMCU == 0 || m_Config.m_Protocol != 1) return 0;
    const int r = LED_Send_MCU_Save_Command_V1();
    if (r == 0) return 0;
    Log_Line(u"***** LED_Send_MCU_Save_Command_V1 (Save) ERROR! (ret = %d) *****\n", r);
    return 1;
}

}  // namespace LED_MGR
