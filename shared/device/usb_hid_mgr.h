// The HID register transport of the Q4xx chips: finds the chip's vendor
// collection, sends the register, GPIO and I2C-master reports in the chip's
// report shape, reads the chip identity and finds that shape.
//
// Every operation exists twice: on an open handle (used inside the class) and
// on a device (vendor and product ID), which opens the interface, runs the
// handle form, closes it again and answers -1 when no interface matches. The
// facade calls the device forms under its HID lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/dbt.h"
#include "platform/win/handles.h"
#include "platform/win/types.h"

// The report shape of the connected chip. The lengths count the report-ID byte.
struct _REPORT_FORMAT {
    WORD UsagePage;
    WORD Usage;
    BYTE OutputReportId;
    BYTE OutputLength;
    BYTE InputReportId;
    BYTE InputLength;
};
static_assert(sizeof(_REPORT_FORMAT) == 8);

// The three shapes; the usage pair is set separately.
inline constexpr _REPORT_FORMAT _5BYTE_REPORT = {0, 0, 0, 5, 0, 5};
inline constexpr _REPORT_FORMAT _4BYTE_REPORT = {0, 0, 1, 4, 1, 4};
inline constexpr _REPORT_FORMAT _8BYTE_REPORT = {0, 0, 1, 8, 1, 8};

// Every report buffer holds this many bytes; a longer report does not fit.
inline constexpr BYTE HID_REPORT_BUFFER_SIZE = 8;

// One logged report: direction 0 output, 1 input.
struct _REPORT_PACKET {
    BYTE Direction;
    BYTE Length;
    BYTE Data[64];
};

// The report log: filled only while the switch is non-zero, which nothing in
// the system sets.
extern int g_IsLogReportPacket;
// Copies of the logged records, oldest first.
std::vector<_REPORT_PACKET> ReportPacketListSnapshot();
void ClearReportPacketList();

// Device arrival and removal: (vendor ID, product ID, window, message, event
// 0x8000 arrival or 0x8004 removal complete, event data); non-zero accepts.
using DEVICE_CHANGE_CALLBACK = int (*)(WORD vendorId, WORD productId, HWND window, UINT message,
                                       WPARAM event, LPARAM data);
// A host's replacement for the HID-mutex wait or release; the result is not used.
using HID_LOCK_CALLBACK = int (*)(WORD vendorId, WORD productId, DWORD_PTR context);


namespace USBHID_SLAVE_MGR {

// Held beside the transport; nothing reads it.
class CUsbHidSlaveMgr {
public:
    CUsbHidSlaveMgr() = default;
    BYTE m_Value0 = 0;
    BYTE m_Value1 = 1;
};

}  // namespace USBHID_SLAVE_MGR

namespace USBHID_MGR {

// Chip-ID registers: high byte, low byte.
inline constexpr WORD CHIP_ID_HIGH_REGISTER = 0x7FF2;
inline constexpr WORD CHIP_ID_LOW_REGISTER = 0x7FF3;
inline constexpr int GPIO_PIN_COUNT = 10;

// Result of the GPIO operations for a pin outside 0-9 (nothing stored or sent).
inline constexpr int GPIO_ERROR_BAD_PIN = 2;

// A chip of the family has an ID in 0x8000-0x80FF.
constexpr bool IsFamilyChipId(WORD chipId) { return (chipId & 0xFF00) == 0x8000; }

// The register gain code (1-4095) of a level in dB.
int GainCode_FromDB(float dB);
// Entry i (1-4095) of the gain-code table: 20 * log10(i / 1024) dB.
float GainCode_TableEntry(int code);

class CUsbHidMgr {
public:
    CUsbHidMgr();
    ~CUsbHidMgr();
    CUsbHidMgr(const CUsbHidMgr&) = delete;
    CUsbHidMgr& operator=(const CUsbHidMgr&) = delete;

    int Set_DeviceChangeCallback(DEVICE_CHANGE_CALLBACK callback);
    int Set_LockCallbacks(HID_LOCK_CALLBACK acquire, HID_LOCK_CALLBACK release, DWORD_PTR context);
    int Set_LockCallbacks2(HID_LOCK_CALLBACK acquire, HID_LOCK_CALLBACK release, DWORD_PTR context);
    // The chip check on arrival is on in this system.
    int Get_IsVerifyChip() const;

    // ---- Discovery and reports ----

    // The first present interface of the pair whose first output and input
    // value capabilities carry the format's report IDs; INVALID_HANDLE_VALUE
    // when none.
    HANDLE OpenHidDevice(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    // The first present interface of the pair whose collection has the format's
    // usage pair, equal input and output lengths of at most 8 bytes, one input
    // and one output value capability and no feature value capability; fills
    // the format's IDs and lengths from it.
    HANDLE OpenHidDeviceEx(WORD vendorId, WORD productId, _REPORT_FORMAT* format);

    // 0; 1 the send failed (or the format's output length does not fit 8 bytes).
    int SendOutputReport(HANDLE device, const BYTE* report, const _REPORT_FORMAT* format);
    int HID_Send_EmptyReport(HANDLE device, const _REPORT_FORMAT* format);
    int HID_Send_EmptyReport(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);

    // 0; 1 the first report failed; 2 the second report failed.
    int WriteRegister(HANDLE device, WORD address, const BYTE* data, BYTE count,
                      const _REPORT_FORMAT* format);
    int WriteRegister(WORD vendorId, WORD productId, WORD address, const BYTE* data, BYTE count,
                      const _REPORT_FORMAT* format);
    // 0 and the data; 1 the output report failed; 2 the input report failed.
    int ReadRegister(HANDLE device, WORD address, BYTE* data, BYTE count, const _REPORT_FORMAT* format);
    int ReadRegister(WORD vendorId, WORD productId, WORD address, BYTE* data, BYTE count,
                     const _REPORT_FORMAT* format);

    // ---- Chip identity ----

    // 0; 1000 + the read result for 0x7FF2; 2000 + the result for 0x7FF3.
    int ReadChipId(HANDLE device, WORD* chipId, const _REPORT_FORMAT* format);
    int ReadChipId(WORD vendorId, WORD productId, WORD* chipId, const _REPORT_FORMAT* format);
    // Tries the 5-, 4- and 8-byte shapes in that order; 0 when one worked, 1.
    int __CHIP_Get_Information(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format);
    // Both usage pairs in turn; 0 and the format copied out, or 1 (format untouched).
    int GetChipInformation(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format);
    // 0; -1 no interface; 1 the chip-ID read failed; 2 the ID is outside the family.
    int __CHIP_Get_InformationEx(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format);
    int GetChipInformationEx(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format);
    // 1 when the device carries a chip of the family, else 0.
    int VerifyChip(WORD vendorId, WORD productId, _REPORT_FORMAT* format);

    // ---- Register commands ----
    // Codes: R+1000 is 1000 plus the read's result, W+2000 2000 plus the
    // write's; the first failing step ends the command.

    int Config3D(HANDLE device, const _REPORT_FORMAT* format);
    int Config3D(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    int Set3D_OnOff(HANDLE device, int on, const _REPORT_FORMAT* format);
    int Set3D_OnOff(WORD vendorId, WORD productId, int on, const _REPORT_FORMAT* format);
    int EQ_Config(HANDLE device, const _REPORT_FORMAT* format);
    int EQ_Config(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    int EQ_Config_End(HANDLE device, const _REPORT_FORMAT* format);
    int EQ_Config_End(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    int EQ_Set_OnOff(HANDLE device, int on, const _REPORT_FORMAT* format);
    int EQ_Set_OnOff(WORD vendorId, WORD productId, int on, const _REPORT_FORMAT* format);
    // 1 for a band above 5, nothing sent.
    int EQ_Set_DB(HANDLE device, unsigned int band, float dB, const _REPORT_FORMAT* format);
    int EQ_Set_DB(WORD vendorId, WORD productId, unsigned int band, float dB, const _REPORT_FORMAT* format);
    int PlayGain_Set_Config(HANDLE device, int on, const _REPORT_FORMAT* format);
    int PlayGain_Set_Config(WORD vendorId, WORD productId, int on, const _REPORT_FORMAT* format);
    // Channel 0 both, 1 register 0x226, 2 register 0x227; another channel does nothing.
    int PlayGain_Set(HANDLE device, BYTE value, BYTE channel, const _REPORT_FORMAT* format);
    int PlayGain_Set(WORD vendorId, WORD productId, BYTE value, BYTE channel, const _REPORT_FORMAT* format);

    int LED_Set_OnOff(HANDLE device, int value, const _REPORT_FORMAT* format);
    int LED_Set_OnOff(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_Reg419(HANDLE device, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Reg419(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Speed432(HANDLE device, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Speed432(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Speed431(HANDLE device, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Speed431(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Reg410Bit3(HANDLE device, int value, const _REPORT_FORMAT* format);
    int LED_Set_Reg410Bit3(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_Speed41C(HANDLE device, WORD value, const _REPORT_FORMAT* format);
    int LED_Set_Speed41C(WORD vendorId, WORD productId, WORD value, const _REPORT_FORMAT* format);
    int LED_Set_Speed41A(HANDLE device, WORD value, const _REPORT_FORMAT* format);
    int LED_Set_Speed41A(WORD vendorId, WORD productId, WORD value, const _REPORT_FORMAT* format);
    int LED_Set_Reg433Bit5(HANDLE device, int value, const _REPORT_FORMAT* format);
    int LED_Set_Reg433Bit5(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_Reg433Mode(HANDLE device, int value, const _REPORT_FORMAT* format);
    int LED_Set_Reg433Mode(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_ModeBits(HANDLE device, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ModeBits(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ModeOption(HANDLE device, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ModeOption(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ZoneSelect(HANDLE device, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ZoneSelect(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    // -1 for a zone outside 1-7, nothing sent.
    int LED_Set_ZoneColor(HANDLE device, BYTE zone, BYTE red, BYTE green, BYTE blue,
                          const _REPORT_FORMAT* format);
    int LED_Set_ZoneColor(WORD vendorId, WORD productId, BYTE zone, BYTE red, BYTE green, BYTE blue,
                          const _REPORT_FORMAT* format);

    // One pin report each, built from the stored state of pins 0-9; 0, 1 the
    // report failed, GPIO_ERROR_BAD_PIN.
    int GPIO_Set_Mode(HANDLE device, BYTE pin, BYTE mode, const _REPORT_FORMAT* format);
    int GPIO_Set_Mode(WORD vendorId, WORD productId, BYTE pin, BYTE mode, const _REPORT_FORMAT* format);
    int GPIO_Set(HANDLE device, BYTE pin, BYTE value, const _REPORT_FORMAT* format);
    int GPIO_Set(WORD vendorId, WORD productId, BYTE pin, BYTE value, const _REPORT_FORMAT* format);

    // ---- I2C master and the lighting controller behind it ----

    // 0 ready; 1 status read failed; 2 ten polls used up (time-out 0xFFFFFFFF);
    // -1 the time-out passed.
    int I2C_WaitReady(HANDLE device, DWORD timeout, const _REPORT_FORMAT* format);
    int I2C_WaitReady(WORD vendorId, WORD productId, DWORD timeout, const _REPORT_FORMAT* format);
    int I2C_Transfer(HANDLE device, BYTE slaveAddress, BYTE targetAddress, int autoIncrement, BYTE mode,
                     const BYTE* data, DWORD count, DWORD timeout, DWORD pause,
                     const _REPORT_FORMAT* format);
    int I2C_Transfer(WORD vendorId, WORD productId, BYTE slaveAddress, BYTE targetAddress,
                     int autoIncrement, BYTE mode, const BYTE* data, DWORD count, DWORD timeout,
                     DWORD pause, const _REPORT_FORMAT* format);
    int LED_Send_MCU_Color(HANDLE device, BYTE slaveAddress, BYTE modeCode, BYTE ledIndex, BYTE red,
                           BYTE green, BYTE blue, DWORD timeout, DWORD pause, const _REPORT_FORMAT* format);
    int LED_Send_MCU_Color(WORD vendorId, WORD productId, BYTE slaveAddress, BYTE modeCode, BYTE ledIndex,
                           BYTE red, BYTE green, BYTE blue, DWORD timeout, DWORD pause,
                           const _REPORT_FORMAT* format);
    int LED_Send_MCU_Command(HANDLE device, BYTE slaveAddress, BYTE commandCode, BYTE data, DWORD timeout,
                             DWORD pause, const _REPORT_FORMAT* format);
    int LED_Send_MCU_Command(WORD vendorId, WORD productId, BYTE slaveAddress, BYTE commandCode, BYTE data,
                             DWORD timeout, DWORD pause, const _REPORT_FORMAT* format);
    int LED_Send_MCU_SaveCommand(HANDLE device, BYTE slaveAddress, DWORD timeout, DWORD pause,
                                 const _REPORT_FORMAT* format);
    int LED_Send_MCU_SaveCommand(WORD vendorId, WORD productId, BYTE slaveAddress, DWORD timeout,
                                 DWORD pause, const _REPORT_FORMAT* format);

    static void DelayMs(DWORD milliseconds);

    // The host's pause between two whole I2C transfers of one operation: the
    // master is free then, so the host lets its HID lock go for the pause and
    // for each poll of a busy master before a transfer; other HID users of the
    // machine never wait out a lighting controller's pauses. Unset: a sleep.
    using PAUSE_CALLBACK = void (*)(DWORD milliseconds);
    PAUSE_CALLBACK m_OnPauseOutsideLock = nullptr;
    // Set while the program closes: pauses end at once and a busy master is
    // no longer waited for, so a long controller step ends at its next write.
    std::atomic<bool> m_AbortWaits{false};
    static void LogReportPacket(BYTE direction, const BYTE* report, BYTE length);

    // Read by the device-change window.
    DWORD m_IsLegacyWindows = 0;
    WORD m_DeviceVID = 0;
    WORD m_DevicePID = 0;
    HWND m_hDeviceChangeWnd = nullptr;
    HDEVNOTIFY m_hDeviceNotify = nullptr;
    DEVICE_CHANGE_CALLBACK m_OnDeviceChange = nullptr;
    BYTE m_GpioMode[GPIO_PIN_COUNT] = {};
    BYTE m_GpioValue[GPIO_PIN_COUNT] = {};
    HID_LOCK_CALLBACK m_OnAcquireLock = nullptr;
    HID_LOCK_CALLBACK m_OnReleaseLock = nullptr;
    DWORD_PTR m_LockContext = 0;
    HID_LOCK_CALLBACK m_OnAcquireLock2 = nullptr;
    HID_LOCK_CALLBACK m_OnReleaseLock2 = nullptr;
    DWORD_PTR m_LockContext2 = 0;

    // The hidden device-change window's procedure: an arrival (after the chip
    // check) or a removal of a HID interface goes to m_OnDeviceChange.
    LRESULT OnDeviceChangeMessage(HWND window, UINT message, WPARAM event, LPARAM data);

private:
    // The hidden device-change window and its notification registration; a
    // failure leaves the transport working without arrival and removal events.
    void InstallDeviceChangeWindow();
    void RemoveDeviceChangeWindow();

    // The device form around a handle form.
    template <class Body>
    int OnDevice(WORD vendorId, WORD productId, const _REPORT_FORMAT* format, Body&& body) {
        HANDLE h = OpenHidDevice(vendorId, productId, format);
        if (h == INVALID_HANDLE_VALUE) return -1;
        const int result = body(h);
        CloseHandle(h);
        return result;
    }
    // Read-modify-write of one register: new = (old AND keep) OR set.
    int UpdateRegister(HANDLE device, WORD address, BYTE keep, BYTE set, int readBase, int writeBase,
                       const _REPORT_FORMAT* format);
    int WriteByte(HANDLE device, WORD address, BYTE value, const _REPORT_FORMAT* format);
    int SendGpioReport(HANDLE device, bool valueReport, const _REPORT_FORMAT* format);
    // I2C_WaitReady; between two polls of a busy master the host's lock goes
    // when freeBus says that no transfer is open.
    int WaitReady(HANDLE device, DWORD timeout, const _REPORT_FORMAT* format, bool freeBus);
    void PauseOutsideLock(DWORD milliseconds) const;
};

// The single transport; the device-change window finds it here.
extern CUsbHidMgr* g_UsbHidMgr;

}  // namespace USBHID_MGR
