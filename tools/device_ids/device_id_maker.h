// The maker of device-ID list entries: "device ID,Base64 of its DES encryption
// under the device-list key", the form that DeviceConfig.ini and the registry
// groups hold and CDeviceIdMgr checks. The programs only ever check entries;
// this is the one place that makes them (DeviceConfig.ini, tests).
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

namespace velquin::device_ids {

// Standard alphabet, "=" padding.
std::string Base64Encode(const BYTE* data, std::size_t length);

// The encrypted form of an ASCII device ID under `key` (at most 8 bytes
// used); empty when the ID is not ASCII.
std::u16string EncryptDeviceId(const std::u16string& deviceId, const std::string& key);
// "device ID,encrypted form" under the key in force (DeviceIdListKey).
std::u16string MakeEntry(const std::u16string& deviceId);

// The ID as the list holds it, in upper case, for an ID of either form the
// programs read: "USB\VID_hhhh&PID_hhhh&REV_rrrr&MI_ii", the shipped list's,
// whose whole length is the part of a device's hardware ID that the setup
// programs compare, or the short "USB\VID_hhhh&PID_hhhh" that only the
// control application reads (h a hexadecimal digit, r and i one or X for
// any). Empty for any other text.
std::u16string ListedDeviceId(const std::string& id);

// A DeviceConfig.ini text: a comment, then section "AUDIO_VID_PID" with one
// key "DeviceN" per ID, CR LF line ends.
std::string MakeDeviceConfig(const std::vector<std::u16string>& deviceIds);

}  // namespace velquin::device_ids
