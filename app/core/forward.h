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
namespace APP_MAIN_MGR {
class CAppMainMgr;
}
namespace SPEAKER_MGR {
class CSpeakerMgr;
}
namespace MIC_MGR {
class CMicMgr;
}
namespace ENC_MGR {
class CEncMgr;
}
namespace AGC_MGR {
class CAgcMgr;
}
namespace BOOST_MGR {
class CBoostMgr;
}
namespace PLAYGAIN_MGR {
class CPlayGainMgr;
}
namespace SURROUND_MGR {
class CSurroundMgr;
}
namespace MAGICIAN_MGR {
class CMagicianMgr;
}
namespace SOUNDFIELD_MGR {
class CSoundFieldMgr;
}
namespace EQ_MGR {
class CEqMgr;
}
namespace LED_MGR {
class CLedMgr;
}
namespace GPIO_MGR {
class CGpioMgr;
}
