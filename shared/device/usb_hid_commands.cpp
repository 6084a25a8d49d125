// The register commands of the features: equaliser, 3D, play gain, the chip's
// lighting engine and its pins.
#include <array>
#include <cmath>

#include "platform/win/handles.h"
#include "shared/device/usb_hid_mgr.h"

namespace USBHID_MGR {

namespace {

// The highest code that fits in 12 bits, the width EQ_Set_DB splits over two registers.
constexpr int kGainCodes = 4095;

// Built once, on first use. Entry i is the level of i/1024 in dB, so the entries rise from about
// -60.2 at 1 through 0 at 1024 to about 12.04 at 4095. Entry 0 stays 0 because zero has no
// logarithm, and the search skips it.
const std::array<float, kGainCodes + 1>& GainTable() {
    static const std::array<float, kGainCodes + 1> table = [] {
        std::array<float, kGainCodes + 1> t{};
        for (int i = 1; i <= kGainCodes; ++i) t[i] = float(20.0 * std::log10(double(i) / 1024.0));
        return t;
    }();
    return table;
}

// Bit `bit` of a register set to `on`, as (AND keep) OR set.
constexpr BYTE Keep(int bit) { return BYTE(~(1u << bit)); }
// Used with Keep for the same bit: for bit 4, Keep gives 0xEF and Set gives 0x10 or 0, so the
// other seven bits survive.
constexpr BYTE Set(int bit, bool on) { return on ? BYTE(1u << bit) : BYTE(0); }

}  // namespace

// A code out of range gives 0.0, which is also the true level of code 1024, so the result alone
// does not reveal a bad code.
float GainCode_TableEntry(int code) {
    if (code < 1 || code > kGainCodes) return 0.0f;
    return GainTable()[code];
}

int GainCode_FromDB(float dB) {
    if (dB == 0.0f) return 1024;
    // This is the level of the last entry. Without the test, louder values would match no entry
    // and fall through to the final return of 1.
    if (dB >= 12.039079f) return 4095;
    const auto& t = GainTable();
    for (int i = 1; i <= kGainCodes; ++i)
        if (dB <= t[i]) return i;
    return 1;  // NaN compares with nothing
}

// Read, modify, write: bits set in `keep` survive, then `set` is ORed in. With keep 0xEF and set
// 0x10, a register holding 0x83 becomes 0x93. A failed read writes nothing. The bases tell the
// caller which step failed: with 1000 and 2000, an error 5 comes back as 1005 from the read and
// 2005 from the write.
int CUsbHidMgr::UpdateRegister(HANDLE device, WORD address, BYTE keep, BYTE set, int readBase, int writeBase,
                               const _REPORT_FORMAT* format) {
    BYTE value = 0;
    if (int r = ReadRegister(device, address, &value, 1, format)) return readBase + r;
    value = BYTE((value & keep) | set);
    if (int r = WriteRegister(device, address, &value, 1, format)) return writeBase + r;
    return 0;
}

// Replaces the whole register without reading it, so it suits only registers with no bits to
// preserve. The result carries no step base; callers with several writes add their own.
int CUsbHidMgr::WriteByte(HANDLE device, WORD address, BYTE value, const _REPORT_FORMAT* format) {
    return WriteRegister(device, address, &value, 1, format);
}

// ---- Equaliser and 3D ----

int CUsbHidMgr::Config3D(HANDLE h, const _REPORT_FORMAT* f) { return UpdateRegister(h, 0x18A, 0xFF, 0x40, 1000, 2000, f); }

// The switch lives in two registers, and the bases 3000 and 4000 mark the second. If that one
// fails, the first has already changed.
int CUsbHidMgr::Set3D_OnOff(HANDLE h, int on, const _REPORT_FORMAT* f) {
    if (int r = UpdateRegister(h, 0x129, Keep(4), Set(4, on != 0), 1000, 2000, f)) return r;
    return UpdateRegister(h, 0x18A, Keep(7), Set(7, on != 0), 3000, 4000, f);
}

int CUsbHidMgr::EQ_Config(HANDLE h, const _REPORT_FORMAT* f) { return UpdateRegister(h, 0x100, 0xFF, 0x04, 1000, 2000, f); }

// Keep 0xFB clears bit 2 alone, the bit EQ_Config sets.
int CUsbHidMgr::EQ_Config_End(HANDLE h, const _REPORT_FORMAT* f) {
    return UpdateRegister(h, 0x100, 0xFB, 0x00, 1000, 2000, f);
}

int CUsbHidMgr::EQ_Set_OnOff(HANDLE h, int on, const _REPORT_FORMAT* f) {
    // Bit 7 is a bypass, hence the inversion: it is set when `on` is 0 and cleared for any other
    // value.
    return UpdateRegister(h, 0x129, Keep(7), Set(7, on == 0), 1000, 2000, f);
}

// Each band has a register pair, from 0x11E/0x11F for band 0 to 0x128/0x129 for band 5. The low
// register takes the code's low eight bits, the high one its top four. For band 2 at 6.0 dB the
// code 2044 is 0x7FC, so 0x122 gets 0xFC and 0x123 gets 0x07.
int CUsbHidMgr::EQ_Set_DB(HANDLE h, unsigned int band, float dB, const _REPORT_FORMAT* f) {
    if (band > 5) return 1;
    const int code = GainCode_FromDB(dB);
    BYTE low = BYTE(code & 0xFF);
    BYTE high = BYTE((code & 0xF00) >> 8);
    const WORD lowRegister = WORD(0x11E + 2 * band), highRegister = WORD(0x11F + 2 * band);
    if (band == 5) {
        // 0x129 also carries the 3D bit and the equaliser bypass bit.
        BYTE read = 0;
        // Read before either write, so a failure here leaves the band as it was.
        if (int r = ReadRegister(h, highRegister, &read, 1, f)) return 1000 + r;
        // Keeps the upper nibble: with 0x93 in the register and 0x07 as the new gain bits, 0x97 is
        // written.
        high = BYTE(high | (read & 0xF0));
    }
    if (int r = WriteByte(h, lowRegister, low, f)) return 2000 + r;
    if (int r = WriteByte(h, highRegister, high, f)) return 3000 + r;
    return 0;
}

// ---- Play gain ----

int CUsbHidMgr::PlayGain_Set_Config(HANDLE h, int on, const _REPORT_FORMAT* f) {
    // Only the exact value 1 sets the bit. LED_Set_OnOff uses bit 4 of the same register, so
    // neither may overwrite the whole byte.
    return UpdateRegister(h, 0x200, Keep(1), Set(1, on == 1), 1000, 2000, f);
}

// Channel 0 writes both registers, 1 only 0x226 and 2 only 0x227; any other channel writes nothing
// and returns 0.
int CUsbHidMgr::PlayGain_Set(HANDLE h, BYTE value, BYTE channel, const _REPORT_FORMAT* f) {
    // The field is bits 1 to 5, which keep 0xC1 clears. The value must be at most 31 (0x3E after
    // the shift); 32 would be ORed into bit 6.
    const BYTE bits = BYTE(value << 1);
    if (channel == 0 || channel == 1)
        if (int r = UpdateRegister(h, 0x226, 0xC1, bits, 1000, 2000, f)) return r;
    if (channel == 0 || channel == 2)
        if (int r = UpdateRegister(h, 0x227, 0xC1, bits, 3000, 4000, f)) return r;
    return 0;
}

// ---- Lighting engine ----

int CUsbHidMgr::LED_Set_OnOff(HANDLE h, int value, const _REPORT_FORMAT* f) {
    return UpdateRegister(h, 0x200, Keep(4), Set(4, value == 1), 1000, 2000, f);
}

int CUsbHidMgr::LED_Set_Reg419(HANDLE h, BYTE value, const _REPORT_FORMAT* f) { return WriteByte(h, 0x419, value, f); }

int CUsbHidMgr::LED_Set_Speed432(HANDLE h, BYTE value, const _REPORT_FORMAT* f) { return WriteByte(h, 0x432, value, f); }

int CUsbHidMgr::LED_Set_Speed431(HANDLE h, BYTE value, const _REPORT_FORMAT* f) {
    // A failure gets base 2000 here, while the 0x419 and 0x432 setters return the bare result.
    if (int r = WriteByte(h, 0x431, value, f)) return 2000 + r;
    return 0;
}

int CUsbHidMgr::LED_Set_Reg410Bit3(HANDLE h, int value, const _REPORT_FORMAT* f) {
    return UpdateRegister(h, 0x410, Keep(3), Set(3, value == 1), 1000, 2000, f);
}

// Low byte first: 0x1234 puts 0x34 in 0x41C and 0x12 in 0x41D. LED_Set_Speed41A splits its value
// the same way.
int CUsbHidMgr::LED_Set_Speed41C(HANDLE h, WORD value, const _REPORT_FORMAT* f) {
    if (int r = WriteByte(h, 0x41C, BYTE(value & 0xFF), f)) return 1000 + r;
    if (int r = WriteByte(h, 0x41D, BYTE(value >> 8), f)) return 2000 + r;
    return 0;
}

int CUsbHidMgr::LED_Set_Speed41A(HANDLE h, WORD value, const _REPORT_FORMAT* f) {
    if (int r = WriteByte(h, 0x41A, BYTE(value & 0xFF), f)) return 1000 + r;
    if (int r = WriteByte(h, 0x41B, BYTE(value >> 8), f)) return 2000 + r;
    return 0;
}

int CUsbHidMgr::LED_Set_Reg433Bit5(HANDLE h, int value, const _REPORT_FORMAT* f) {
    return UpdateRegister(h, 0x433, Keep(5), Set(5, value == 1), 1000, 2000, f);
}

// The two branches are not mirror images. Value 1 adds bits 0, 6 and 7 and leaves the rest; any
// other value keeps only bit 6, which also clears the bit 5 that LED_Set_Reg433Bit5 sets, so the
// order of the two calls matters.
int CUsbHidMgr::LED_Set_Reg433Mode(HANDLE h, int value, const _REPORT_FORMAT* f) {
    if (value == 1) return UpdateRegister(h, 0x433, 0xFF, 0xC1, 1000, 2000, f);
    return UpdateRegister(h, 0x433, 0x40, 0x00, 1000, 2000, f);
}

// The field values are not masked: the callers pass values that fit.
int CUsbHidMgr::LED_Set_ModeBits(HANDLE h, BYTE value, const _REPORT_FORMAT* f) {
    // The field is bits 6 and 7 of both registers, so values run from 0 to 3; 3 gives 0xC0. The
    // registers also hold the option in bits 4 and 5.
    const BYTE bits = BYTE(value << 6);
    if (int r = UpdateRegister(h, 0x434, 0x3F, bits, 1000, 2000, f)) return r;
    return UpdateRegister(h, 0x435, 0x3F, bits, 3000, 4000, f);
}

int CUsbHidMgr::LED_Set_ModeOption(HANDLE h, BYTE value, const _REPORT_FORMAT* f) {
    // Values run from 0 to 3; 4 would become 0x40 and reach into the mode bits.
    const BYTE bits = BYTE(value << 4);
    if (int r = UpdateRegister(h, 0x434, 0xCF, bits, 1000, 2000, f)) return r;
    return UpdateRegister(h, 0x435, 0xCF, bits, 3000, 4000, f);
}

int CUsbHidMgr::LED_Set_ZoneSelect(HANDLE h, BYTE value, const _REPORT_FORMAT* f) {
    // Clears and sets the low three bits, so the value must be at most 7. Unlike mode and option,
    // this touches 0x434 only.
    return UpdateRegister(h, 0x434, 0xF8, value, 1000, 2000, f);
}

int CUsbHidMgr::LED_Set_ZoneColor(HANDLE h, BYTE zone, BYTE red, BYTE green, BYTE blue, const _REPORT_FORMAT* f) {
    if (zone < 1 || zone > 7) return -1;
    // Three registers per zone: zone 1 starts at 0x43A, and zone 7 ends at 0x44E.
    const WORD base = WORD(0x437 + 3 * zone);
    if (int r = WriteByte(h, base, red, f)) return 1000 + r;
    if (int r = WriteByte(h, WORD(base + 1), green, f)) return 2000 + r;
    if (int r = WriteByte(h, WORD(base + 2), blue, f)) return 3000 + r;
    return 0;
}

// ---- Pins ----

int CUsbHidMgr::SendGpioReport(HANDLE h, bool valueReport, const _REPORT_FORMAT* f) {
    // A report carries all pins at once, so it is rebuilt from the remembered modes and values;
    // sending one pin alone would reset the others. Anything other than 1 counts as a clear bit.
    BYTE modes = 0, values = 0;
    for (int i = 0; i < 8; ++i) {
        if (m_GpioMode[i] == 1) modes |= BYTE(1u << i);
        if (m_GpioValue[i] == 1) values |= BYTE(1u << i);
    }
    // Pins 8 and 9 share one byte: modes in bits 2 and 3, values in bits 0 and 1. With pin 8 at
    // mode 1 and value 1, modeExt is 0x34 and valueExt 0x35.
    BYTE modeExt = 0x30;
    if (m_GpioMode[8] == 1) modeExt |= 0x04;
    if (m_GpioMode[9] == 1) modeExt |= 0x08;
    BYTE valueExt = modeExt;
    if (m_GpioValue[8] == 1) valueExt |= 0x01;
    if (m_GpioValue[9] == 1) valueExt |= 0x02;

    const BYTE id = f->OutputReportId;
    BYTE report[HID_REPORT_BUFFER_SIZE] = {};
    report[0] = id;
    // The report length selects the layout. Four bytes leave no room for a separate marker, so
    // 0x80 is added to the last byte, 0x34 becoming 0xB4; eight bytes carry the marker in byte 7;
    // other lengths start with 0x60 and shift the pin bytes by one.
    switch (f->OutputLength) {
        case 4:
            report[1] = valueReport ? values : 0x00;
            report[2] = modes;
            report[3] = BYTE((valueReport ? valueExt : modeExt) + 0x80);
            break;
        case 8:
            report[1] = valueReport ? values : 0x00;
            report[2] = modes;
            report[3] = valueReport ? valueExt : modeExt;
            report[7] = valueReport ? 0xB0 : 0x80;
            break;
        default:
            report[1] = 0x60;
            report[2] = valueReport ? values : 0x00;
            report[3] = modes;
            report[4] = valueReport ? valueExt : modeExt;
            break;
    }
    return SendOutputReport(h, report, f);
}

int CUsbHidMgr::GPIO_Set_Mode(HANDLE h, BYTE pin, BYTE mode, const _REPORT_FORMAT* f) {
    if (pin >= GPIO_PIN_COUNT) return GPIO_ERROR_BAD_PIN;
    // Remembered before sending and kept if sending fails, so the next report carries it too.
    m_GpioMode[pin] = mode;
    return SendGpioReport(h, false, f);
}

int CUsbHidMgr::GPIO_Set(HANDLE h, BYTE pin, BYTE value, const _REPORT_FORMAT* f) {
    if (pin >= GPIO_PIN_COUNT) return GPIO_ERROR_BAD_PIN;
    // Setting a value forces mode 1, and the value report includes the modes, so no GPIO_Set_Mode
    // call is needed first.
    m_GpioMode[pin] = 1;
    m_GpioValue[pin] = value;
    return SendGpioReport(h, true, f);
}

// ---- Device forms ----

#define VQ_DEVICE_FORM(name, params, args)                                                     \
    int CUsbHidMgr::name(WORD vendorId, WORD productId VQ_UNPAREN params, const _REPORT_FORMAT* f) { \
        return OnDevice(vendorId, productId, f, [&](HANDLE h) { return name(h VQ_UNPAREN args, f); }); \
    }
// Strips the parentheses that let a list with commas pass as one macro argument. Each list brings
// its own leading comma, so an empty one adds nothing: (, int on) becomes ", int on".
#define VQ_UNPAREN(...) __VA_ARGS__

// Each line defines the overload that takes vendor and product ids and runs the handle overload of
// the same name through OnDevice. The two lists must name the same parameters in the same order.
VQ_DEVICE_FORM(Config3D, (), ())
VQ_DEVICE_FORM(Set3D_OnOff, (, int on), (, on))
VQ_DEVICE_FORM(EQ_Config, (), ())
VQ_DEVICE_FORM(EQ_Config_End, (), ())
VQ_DEVICE_FORM(EQ_Set_OnOff, (, int on), (, on))
VQ_DEVICE_FORM(EQ_Set_DB, (, unsigned int band, float dB), (, band, dB))
VQ_DEVICE_FORM(PlayGain_Set_Config, (, int on), (, on))
VQ_DEVICE_FORM(PlayGain_Set, (, BYTE value, BYTE channel), (, value, channel))
VQ_DEVICE_FORM(LED_Set_OnOff, (, int value), (, value))
VQ_DEVICE_FORM(LED_Set_Reg419, (, BYTE value), (, value))
VQ_DEVICE_FORM(LED_Set_Speed432, (, BYTE value), (, value))
VQ_DEVICE_FORM(LED_Set_Speed431, (, BYTE value), (, value))
VQ_DEVICE_FORM(LED_Set_Reg410Bit3, (, int value), (, value))
VQ_DEVICE_FORM(LED_Set_Speed41C, (, WORD value), (, value))
VQ_DEVICE_FORM(LED_Set_Speed41A, (, WORD value), (, value))
VQ_DEVICE_FORM(LED_Set_Reg433Bit5, (, int value), (, value))
VQ_DEVICE_FORM(LED_Set_Reg433Mode, (, int value), (, value))
VQ_DEVICE_FORM(LED_Set_ModeBits, (, BYTE value), (, value))
VQ_DEVICE_FORM(LED_Set_ModeOption, (, BYTE value), (, value))
VQ_DEVICE_FORM(LED_Set_ZoneSelect, (, BYTE value), (, value))
VQ_DEVICE_FORM(LED_Set_ZoneColor, (, BYTE zone, BYTE red, BYTE green, BYTE blue), (, zone, red, green, blue))
VQ_DEVICE_FORM(GPIO_Set_Mode, (, BYTE pin, BYTE mode), (, pin, mode))
VQ_DEVICE_FORM(GPIO_Set, (, BYTE pin, BYTE value), (, pin, value))

}  // namespace USBHID_MGR
