// Names of the product's parts on the machine that the installer creates and
// the uninstaller removes: both must use the same ones.
#pragma once

#include "platform/win/setupapi.h"

namespace INSTALL_MGR {

inline constexpr char16_t kDeviceService[] = u"JQXDeviceService";
// The audio filter driver: its service, file and lower-filter entry.
inline constexpr char16_t kFilterName[] = u"Kavex";
// "USB\VID_xxxx&PID_xxxx&REV_xxxx&MI_xx": the part of a hardware ID compared.
inline constexpr int kHardwareIdLength = 36;
inline constexpr GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

}  // namespace INSTALL_MGR
