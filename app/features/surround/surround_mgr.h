// The surround manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"
#include "app/core/mgr_roles.h"

namespace SURROUND_MGR {

class CSurroundMgr : public BASIC_MGR::CBasicMgrDefaults, public BASIC_MGR::CSurroundMotionRole {
public:
    CSurroundMgr() = default;
    CSurroundMgr(const CSurroundMgr&) = delete;
    CSurroundMgr& operator=(const CSurroundMgr&) = delete;

    int Surround_Set_Motion(bool keepPositions, int direction) override;
};

}  // namespace SURROUND_MGR
