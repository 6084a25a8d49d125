#include "app/features/microphone/mic_mgr.h"

namespace MIC_MGR {

int CMicMgr::Refresh_MicMute() { return 0; }
int CMicMgr::Refresh_MicVolume() { return 0; }

}  // namespace MIC_MGR
