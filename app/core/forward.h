// Declarations of the classes that the application core holds pointers to,
// so that its headers need not include every subsystem.
#pragma once

namespace NAMEDPIPE_MGR {
class CNamedPipeServerMgr;
}
namespace VERSIONINFO_MGR {
class CVersionInfoMgr;
}
namespace USBQ4XX_MGR {
class CUsbQ4xxMgr;
}
namespace DEVICEID_MGR {
class CDeviceIdMgr;
}
namespace REGINI_MGR {
class CIniMgr;
struct _READ_PLACE;
}
namespace SKIN_MGR {
class CSkinMgr;
}
namespace MULTI_LANGUAGE_MGR {
class CLanguageMgr;
}
namespace INSTALL_MGR {
class CInstallMgr;
}
namespace PROGRAM_MGR {
class CProgramMgr;
}
