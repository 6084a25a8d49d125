// The load types: where a manager's start state comes from at each device
// bring-up.
#pragma once

#include "platform/win/debug.h"

namespace FEATURE_MGR {

// The common form: defaultsType applies the defaults; a type whose bit is
// set in keptTypes keeps the values in memory; any other logs errorLine and
// gives errorResult.
template <class ApplyDefaults>
int Apply_LoadType(int loadType, const char16_t* errorLine, ApplyDefaults applyDefaults,
                   unsigned keptTypes = 1u << 1, int defaultsType = 0, int errorResult = 1) {
    if (loadType == defaultsType) {
        applyDefaults();
        return 0;
    }
    if (loadType >= 0 && loadType < 32 && (keptTypes >> loadType & 1u)) return 0;
    win::Log_Line(errorLine);
    return errorResult;
}

// The lines of the device-reading form.
struct _DEVICE_LOAD_LINES {
    const char16_t* LoadType;  // an unknown load type: result 3, before any read
    const char16_t* ReadMute;  // "... (ret = %d) ...": result 1
    const char16_t* ReadLevel; // "... (ret = %d) ...": result 2
};

// The device-reading form of an endpoint's on/off and level: 0 and 1 take
// the on/off from the device's mute, 0 the level from the device too and 1
// the default level; 2 both defaults; 3 the values in memory. A failed read
// changes nothing. readMute(int*) and readLevel(int*) give the device's result.
template <class ReadMute, class ReadLevel>
int Load_FromDevice(int loadType, const _DEVICE_LOAD_LINES& lines, ReadMute readMute, ReadLevel readLevel,
                    int defaultOnOff, int defaultLevel, int& onOff, int& level) {
    if (loadType < 0 || loadType > 3) {
        win::Log_Line(lines.LoadType);
        return 3;
    }
    int on = onOff, value = level;
    if (loadType == 0 || loadType == 1) {
        int mute = 0;
        if (int r = readMute(&mute)) {
            win::Log_Line(lines.ReadMute, r);
            return 1;
        }
        on = mute == 0 ? 1 : 0;
        value = defaultLevel;
    }
    if (loadType == 0) {
        if (int r = readLevel(&value)) {
            win::Log_Line(lines.ReadLevel, r);
            return 2;
        }
    }
    if (loadType == 2) {
        on = defaultOnOff;
        value = defaultLevel;
    }
    onOff = on;
    level = value;
    return 0;
}

}  // namespace FEATURE_MGR
