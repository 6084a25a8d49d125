// The speaker manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace SPEAKER_MGR {

class CSpeakerMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CSpeakerMgr() = default;
    CSpeakerMgr(const CSpeakerMgr&) = delete;
    CSpeakerMgr& operator=(const CSpeakerMgr&) = delete;

    // The volume poll's reads of the endpoint; virtual so a test can watch them.
    virtual int Refresh_MasterVolumeMute();
    virtual int Refresh_MasterVolume();
};

}  // namespace SPEAKER_MGR
