// Declarations of the managers that the main windows route to.
#pragma once

#include "app/core/forward.h"

namespace APP_MAIN_MGR {
// These incomplete types are enough for the extern references in app/program/composition.h; code
// that calls a manager or converts its address to a base pointer needs that manager's own header.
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
