// The audio filter driver's control channel: one 286-byte control block in and
// out per operation, on the driver's interface for the device, opened and
// closed around each request.
#pragma once

#include "platform/win/types.h"

namespace USBAUDIO_MGR {

inline constexpr DWORD AUDIO_BLOCK_SIZE = 286;
inline constexpr DWORD IOCTL_KAVEX_CONTROL = 0x08232800;  // type 0x0823, function 0xA00, buffered

// Operations (byte 1 of the block).
inline constexpr BYTE AUDIO_OP_ONOFF = 0;
inline constexpr BYTE AUDIO_OP_COMMAND = 2;
inline constexpr BYTE AUDIO_OP_PARAMETERS = 5;
inline constexpr BYTE AUDIO_OP_SCALAR = 13;

// The two payload areas: the command area from offset 2, the parameter area
// from offset 134 to the end.
inline constexpr DWORD AUDIO_COMMAND_OFFSET = 2;
inline constexpr DWORD AUDIO_COMMAND_ROOM = AUDIO_BLOCK_SIZE - AUDIO_COMMAND_OFFSET;  // 284
inline constexpr DWORD AUDIO_PARAMETERS_OFFSET = 134;
inline constexpr DWORD AUDIO_PARAMETERS_ROOM = AUDIO_BLOCK_SIZE - AUDIO_PARAMETERS_OFFSET;  // 152

// Results: 0 done; -1 the driver's interface did not open; 1 the request
// failed; 2 a scalar type other than 2, 4 and 14; AUDIO_ERROR_PAYLOAD_TOO_LONG
// a payload longer than its area (nothing sent).
inline constexpr int AUDIO_ERROR_PAYLOAD_TOO_LONG = 3;

class CUsbAudioMgr {
public:
    CUsbAudioMgr() = default;

    // "\\.\Class#Kavex&VVVV&PPPP"; the invalid handle when not there.
    HANDLE OpenDevice(WORD vendorId, WORD productId);
    // 0 when the request succeeded, else 1; the reply is left in the block.
    int ControlDevice(HANDLE device, BYTE* block, DWORD* length);

    // Whether the driver's interface for the device opens: the filter driver
    // is there. Nothing is sent.
    bool IsPresent(WORD vendorId, WORD productId);
    int SendBlock(WORD vendorId, WORD productId, BYTE* block, DWORD* length);
    int SetOnOff(WORD vendorId, WORD productId, BYTE feature, DWORD value);
    int SetCommand(WORD vendorId, WORD productId, BYTE feature, const void* payload, DWORD length);
    int SetParameters(WORD vendorId, WORD productId, BYTE feature, const void* payload, DWORD length);
    // Type 2 takes one 32-bit value, types 4 and 14 two.
    int SetScalar(WORD vendorId, WORD productId, BYTE type, const void* values);

private:
    template <class Fill>
    int SendTyped(WORD vendorId, WORD productId, Fill&& fill);
};

// The interface-name prefix, "Class#Kavex".
const char16_t* AudioInterfacePrefix();

}  // namespace USBAUDIO_MGR
