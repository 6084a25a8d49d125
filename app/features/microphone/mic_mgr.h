// The microphone manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"
#include "app/core/mgr_roles.h"

namespace MIC_MGR {

class CMicMgr : public BASIC_MGR::CBasicMgrDefaults, public BASIC_MGR::CMicVolumeRole {
public:
    CMicMgr() = default;
    CMicMgr(const CMicMgr&) = delete;
    CMicMgr& operator=(const CMicMgr&) = delete;

    // The volume poll's reads of the endpoint; virtual so a test can watch them.
    int Refresh_MicMute() override;
    int Refresh_MicVolume() override;
    // A filled capture buffer reaches the type-1 window's level meter here.
    virtual int On_MicWaveIn_Data(TMessage&) { return 0; }
};

}  // namespace MIC_MGR
