// The surround manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace SURROUND_MGR {

class CSurroundMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CSurroundMgr() = default;
    CSurroundMgr(const CSurroundMgr&) = delete;
    CSurroundMgr& operator=(const CSurroundMgr&) = delete;

    // Direction 0 stops the circular motion; -1 and 1 start it.
    int Surround_Set_Motion(bool keepPositions, int direction);
};

}  // namespace SURROUND_MGR
