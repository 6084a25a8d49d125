/*
 * Turns each setter into one DeviceIoControl exchange. SendTyped opens the interface, lets the
 * setter's lambda fill a zeroed block, sends it only if the lambda returned 0, and closes the
 * handle. The lambda puts the feature or type in byte 0, the operation in byte 1 and the values at
 * fixed offsets. SendBlock sends a block the caller laid out and leaves the reply in it. No handle
 * is kept between calls.
 */
#include "shared/device/usb_audio_mgr.h"

#include <cstring>

#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/hid.h"
#include "platform/win/text.h"

namespace USBAUDIO_MGR {

namespace {

// Copies bytes because the offsets used here, such as 6 and 230, are not multiples of four.
void PutU32(BYTE* block, DWORD offset, const void* from) { std::memcpy(block + offset, from, 4); }

}  // namespace

const char16_t* AudioInterfacePrefix() { return u"Class#Kavex"; }

HANDLE CUsbAudioMgr::OpenDevice(WORD vendorId, WORD productId) {
    // Ids are padded to four upper-case hex digits: 0xABC and 0x12 end the name in &0ABC&0012.
    const std::u16string name = win::Format(u"\\\\.\\%s&%.4X&%.4X", AudioInterfacePrefix(), vendorId, productId);
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

bool CUsbAudioMgr::IsPresent(WORD vendorId, WORD productId) {
    HANDLE h = OpenDevice(vendorId, productId);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

int CUsbAudioMgr::ControlDevice(HANDLE device, BYTE* block, DWORD* length) {
    DWORD returned = 0;
    // One buffer serves as input and output, so the request is gone once the reply arrives. The
    // handle is opened without the overlapped flag, so the call blocks until the driver answers.
    return DeviceIoControl(device, IOCTL_KAVEX_CONTROL, block, *length, block, *length, &returned, nullptr) ? 0
                                                                                                          : 1;
}

int CUsbAudioMgr::SendBlock(WORD vendorId, WORD productId, BYTE* block, DWORD* length) {
    HANDLE h = OpenDevice(vendorId, productId);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int result = ControlDevice(h, block, length);
    CloseHandle(h);
    return result;
}

// `fill` lays out a zeroed block and returns 0, or a result that skips the
// request; the reply overwrites the block and is dropped.
template <class Fill>
int CUsbAudioMgr::SendTyped(WORD vendorId, WORD productId, Fill&& fill) {
    // Opening comes before filling, so a missing interface gives -1 even when the payload is also
    // too long.
    HANDLE h = OpenDevice(vendorId, productId);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BYTE block[AUDIO_BLOCK_SIZE] = {};
    int result = fill(block);
    if (result == 0) {
        // The whole block goes out however short the payload is; bytes the setter left alone are
        // zero.
        DWORD length = AUDIO_BLOCK_SIZE;
        result = ControlDevice(h, block, &length);
    }
    CloseHandle(h);
    return result;
}

int CUsbAudioMgr::SetOnOff(WORD vendorId, WORD productId, BYTE feature, DWORD value) {
    return SendTyped(vendorId, productId, [&](BYTE* block) {
        block[0] = feature;
        block[1] = AUDIO_OP_ONOFF;
        PutU32(block, 2, &value);
        return 0;
    });
}

int CUsbAudioMgr::SetCommand(WORD vendorId, WORD productId, BYTE feature, const void* payload, DWORD length) {
    return SendTyped(vendorId, productId, [&](BYTE* block) {
        // A length of 284 just fills the block up to byte 285; 285 is refused before anything is
        // copied.
        if (length > AUDIO_COMMAND_ROOM) return AUDIO_ERROR_PAYLOAD_TOO_LONG;
        block[0] = feature;
        block[1] = AUDIO_OP_COMMAND;
        // The length test lets a caller pass a null payload with length 0.
        if (length) std::memcpy(block + AUDIO_COMMAND_OFFSET, payload, length);
        return 0;
    });
}

int CUsbAudioMgr::SetParameters(WORD vendorId, WORD productId, BYTE feature, const void* payload, DWORD length) {
    return SendTyped(vendorId, productId, [&](BYTE* block) {
        if (length > AUDIO_PARAMETERS_ROOM) return AUDIO_ERROR_PAYLOAD_TOO_LONG;
        block[0] = feature;
        block[1] = AUDIO_OP_PARAMETERS;
        if (length) std::memcpy(block + AUDIO_PARAMETERS_OFFSET, payload, length);
        return 0;
    });
}

int CUsbAudioMgr::SetScalar(WORD vendorId, WORD productId, BYTE type, const void* values) {
    return SendTyped(vendorId, productId, [&](BYTE* block) {
        // The type decides how much is read from `values`: four bytes for type 2, eight for types
        // 4 and 14.
        const BYTE* v = static_cast<const BYTE*>(values);
        block[0] = type;
        block[1] = AUDIO_OP_SCALAR;
        switch (type) {
            case 2:  // virtual surround: the first value only
                PutU32(block, 230, v);
                return 0;
            case 4:  // noise cancellation
                PutU32(block, 146, v);
                PutU32(block, 162, v + 4);
                return 0;
            case 14:  // automatic gain control
                PutU32(block, 6, v);
                PutU32(block, 10, v + 4);
                return 0;
            default:
                return 2;
        }
    });
}

}  // namespace USBAUDIO_MGR
