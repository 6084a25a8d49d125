#include "app/features/speaker/speaker_mgr.h"

namespace SPEAKER_MGR {

int CSpeakerMgr::Refresh_MasterVolumeMute() { return 0; }
int CSpeakerMgr::Refresh_MasterVolume() { return 0; }

}  // namespace SPEAKER_MGR
