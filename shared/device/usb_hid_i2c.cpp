// Write transfers through the chip's I2C master, and the lighting controller's
// commands on top of them.
#include "platform/win/sync.h"
#include "shared/device/usb_hid_mgr.h"

namespace USBHID_MGR {

namespace {

constexpr WORD kSlaveSelect = 0x100;
constexpr WORD kSlaveAddress = 0x110;
constexpr WORD kControl = 0x08;
constexpr WORD kData1 = 0x09;
constexpr WORD kData2 = 0x0A;
constexpr WORD kStartStatus = 0x0B;
// A time-out of this value counts ten status polls instead of milliseconds.
constexpr DWORD kTenPolls = 0xFFFFFFFFu;
// The lighting controller's code for the commands it does not take here.
constexpr int kUnknownMcuCode = 6;

// Gives the high address bits that the start value has no room for. In byte mode target 0xA5 gives
// 0x04 | 2 = 0x06, and the start value carries the low six bits as 0xE5. In word mode target 0xA4
// gives 1, and the start value is 0xD2.
BYTE ControlValue(BYTE target, bool byteMode) {
    return byteMode ? BYTE(0x04 | (target >> 6)) : BYTE(target >> 7);
}

}  // namespace

int CUsbHidMgr::I2C_WaitReady(HANDLE h, DWORD timeout, const _REPORT_FORMAT* f) {
    return WaitReady(h, timeout, f, false);
}

int CUsbHidMgr::WaitReady(HANDLE h, DWORD timeout, const _REPORT_FORMAT* f, bool freeBus) {
    // Starting with the busy bit set forces at least one real read of the status register.
    BYTE status = 0x80;
    const DWORD start = GetTickCount();
    int polls = 0;
    while (status & 0x80) {
        // The first poll runs without a pause, so a master that is already idle costs no release
        // of the host's lock.
        if (polls && freeBus && m_OnPauseOutsideLock) m_OnPauseOutsideLock(1);
        if (ReadRegister(h, kStartStatus, &status, 1, f)) return 1;
        // The limit is checked before the status is looked at.
        if (timeout == kTenPolls) {
            // The tenth poll returns 2 whatever status it read, so the master has to show ready
            // within the first nine.
            if (++polls == 10) return 2;
        } else {
            ++polls;
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 is 0x20 milliseconds.
            if (GetTickCount() - start > timeout) return -1;
        }
        // An abort ends the wait only while the master is busy; a status that reads ready still
        // returns 0.
        if ((status & 0x80) && m_AbortWaits) return -1;
    }
    return 0;
}

void CUsbHidMgr::PauseOutsideLock(DWORD milliseconds) const {
    if (m_OnPauseOutsideLock) m_OnPauseOutsideLock(milliseconds);
    else DelayMs(milliseconds);
}

int CUsbHidMgr::I2C_Transfer(HANDLE h, BYTE slave, BYTE target, int autoIncrement, BYTE mode, const BYTE* data,
                             DWORD count, DWORD timeout, DWORD pause, const _REPORT_FORMAT* f) {
    // Results 1 to 3 are argument errors found before any report is sent. Later failures add the
    // step's thousands to the inner result, so a wait that times out with -1 here gives 999, not
    // 1001.
    if (mode != 1 && mode != 2) return 1;
    const bool byteMode = mode == 1;
    if (!byteMode) {
        if (target & 1) return 2;
        if (count & 1) return 3;
    }
    // No transfer is open yet: the wait may let other HID users in.
    if (int r = WaitReady(h, timeout, f, true)) return 1000 + r;

    BYTE selected = 0;
    if (slave) {
        if (int r = ReadRegister(h, kSlaveSelect, &selected, 1, f)) return 2000 + r;
        BYTE on = BYTE(selected | 0x01);
        if (int r = WriteByte(h, kSlaveSelect, on, f)) return 3000 + r;
    }
    // From the slave selection on, every way out releases the master.
    auto finish = [&](int result) {
        if (slave) WriteByte(h, kSlaveSelect, BYTE(selected & 0xFE), f);
        return result;
    };
    if (slave)
        if (int r = WriteByte(h, kSlaveAddress, slave, f)) return finish(4000 + r);

    if (int r = WriteByte(h, kControl, ControlValue(target, byteMode), f)) return finish(5000 + r);

    // A word step consumes two data bytes, which is why an odd count was refused above. A count of
    // zero selects and releases the slave without starting a step.
    const DWORD steps = byteMode ? count : count / 2;
    DWORD j = 0;
    for (DWORD step = 0; step < steps; ++step) {
        bool controlChanged = false;
        if (int r = WriteByte(h, kData1, data[j++], f)) return finish(6000 + r);
        if (!byteMode)
            if (int r = WriteByte(h, kData2, data[j++], f)) return finish(7000 + r);
        // Bits 7 and 6 are set on top of the low address bits. The write goes to the same register
        // whose bit 7 WaitReady polls as busy.
        const BYTE startValue = byteMode ? BYTE(0xC0 | (target & 0x3F)) : BYTE(0xC0 | ((target & 0x7F) >> 1));
        if (int r = WriteByte(h, kStartStatus, startValue, f)) return finish(8000 + r);
        // A transfer of a single step does not wait for its own completion; the wait at the head
        // of the next transfer covers it. Longer transfers wait after each step, the last one
        // included, so the data registers are not overwritten while the master is busy.
        if (byteMode && count >= 2) {
            if (autoIncrement == 1) {
                target = BYTE(target + 1);
                controlChanged = true;
            }
            DelayMs(pause);
            if (int r = I2C_WaitReady(h, timeout, f)) return finish(9000 + r);
        }
        if (!byteMode && count >= 4) {
            if (autoIncrement == 1) {
                target = BYTE(target + 2);
                controlChanged = true;
            }
            DelayMs(pause);
            if (int r = I2C_WaitReady(h, timeout, f)) return finish(10000 + r);
        }
        // The high address bits live in the control register, so a moved target needs it
        // rewritten. Stepping from 0x3F to 0x40 in byte mode changes it from 0x04 to 0x05.
        if (controlChanged)
            if (int r = WriteByte(h, kControl, ControlValue(target, byteMode), f)) return finish(11000 + r);
    }
    return finish(0);
}

int CUsbHidMgr::LED_Send_MCU_Color(HANDLE h, BYTE slave, BYTE code, BYTE n, BYTE red, BYTE green, BYTE blue,
                                   DWORD timeout, DWORD pause, const _REPORT_FORMAT* f) {
    BYTE first = 0;  // the red address; green and blue follow it
    switch (code) {
        case 0xA2: first = 0x27; break;
        case 0xA3: first = 0x2A; break;
        case 0xA4: first = 0x2D; break;
        // Each n takes three addresses, and the larger base skips one address after n = 5: n = 5
        // gives 0x3D to 0x3F, n = 6 starts at 0x41. Code 0xAB skips again after n = 10, from 0x6F
        // to 0x74.
        case 0xA5: first = BYTE(3 * n + (n <= 5 ? 0x2E : 0x2F)); break;
        case 0xA6: first = BYTE(3 * n + (n <= 5 ? 0x0E : 0x0F)); break;
        case 0xAB: first = BYTE(3 * n + (n <= 5 ? 0x4E : n <= 10 ? 0x4F : 0x53)); break;
        // Codes 0xA7 to 0xAA send nothing and return 1 to 4 here, while LED_Send_MCU_Command
        // returns 2 to 5 for the same codes.
        case 0xA7: return 1;
        case 0xA8: return 2;
        case 0xA9: return 3;
        case 0xAA: return 4;
        default: return kUnknownMcuCode;  // no target addresses for it
    }
    const BYTE colour[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        // Each component is a transfer of its own, and the thousands added tell which one failed:
        // a busy time-out before green gives 2000 + 999 = 2999.
        if (int r = I2C_Transfer(h, slave, BYTE(first + i), 0, 1, &colour[i], 1, timeout, pause, f))
            return 1000 * (i + 1) + r;
        // One-byte transfers never reach the pause inside I2C_Transfer, so this is where the pause
        // takes effect; it also follows the last component.
        PauseOutsideLock(pause);
    }
    return 0;
}

int CUsbHidMgr::LED_Send_MCU_Command(HANDLE h, BYTE slave, BYTE code, BYTE data, DWORD timeout, DWORD pause,
                                     const _REPORT_FORMAT* f) {
    switch (code) {
        case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA6: case 0xAB:
            // The command code itself is the target address and the data byte is what gets written
            // there.
            if (int r = I2C_Transfer(h, slave, code, 0, 1, &data, 1, timeout, pause, f)) return 1000 + r;
            return 0;
        case 0xA7: return 2;
        case 0xA8: return 3;
        case 0xA9: return 4;
        case 0xAA: return 5;
        default: return kUnknownMcuCode;
    }
}

int CUsbHidMgr::LED_Send_MCU_SaveCommand(HANDLE h, BYTE slave, DWORD timeout, DWORD pause,
                                         const _REPORT_FORMAT* f) {
    const BYTE one = 1;
    return I2C_Transfer(h, slave, 0xF7, 0, 1, &one, 1, timeout, pause, f);
}

// ---- Device forms ----

int CUsbHidMgr::I2C_WaitReady(WORD v, WORD p, DWORD timeout, const _REPORT_FORMAT* f) {
    // The HANDLE argument selects the handle overload, so this does not call itself. A result of
    // -1 can mean either no matching interface or a wait that timed out.
    return OnDevice(v, p, f, [&](HANDLE h) { return I2C_WaitReady(h, timeout, f); });
}

int CUsbHidMgr::I2C_Transfer(WORD v, WORD p, BYTE slave, BYTE target, int autoIncrement, BYTE mode,
                             const BYTE* data, DWORD count, DWORD timeout, DWORD pause, const _REPORT_FORMAT* f) {
    return OnDevice(v, p, f, [&](HANDLE h) {
        return I2C_Transfer(h, slave, target, autoIncrement, mode, data, count, timeout, pause, f);
    });
}

int CUsbHidMgr::LED_Send_MCU_Color(WORD v, WORD p, BYTE slave, BYTE code, BYTE n, BYTE red, BYTE green,
                                   BYTE blue, DWORD timeout, DWORD pause, const _REPORT_FORMAT* f) {
    // One handle serves all three transfers and stays open through the pauses between them, even
    // when the host lets its lock go.
    return OnDevice(v, p, f, [&](HANDLE h) {
        return LED_Send_MCU_Color(h, slave, code, n, red, green, blue, timeout, pause, f);
    });
}

int CUsbHidMgr::LED_Send_MCU_Command(WORD v, WORD p, BYTE slave, BYTE code, BYTE data, DWORD timeout,
                                     DWORD pause, const _REPORT_FORMAT* f) {
    return OnDevice(v, p, f,
                    [&](HANDLE h) { return LED_Send_MCU_Command(h, slave, code, data, timeout, pause, f); });
}

int CUsbHidMgr::LED_Send_MCU_SaveCommand(WORD v, WORD p, BYTE slave, DWORD timeout, DWORD pause,
                                         const _REPORT_FORMAT* f) {
    return OnDevice(v, p, f, [&](HANDLE h) { return LED_Send_MCU_SaveCommand(h, slave, timeout, pause, f); });
}

}  // namespace USBHID_MGR
