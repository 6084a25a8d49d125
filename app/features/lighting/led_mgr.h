// The lighting manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace LED_MGR {

class CLedMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CLedMgr() = default;
    CLedMgr(const CLedMgr&) = delete;
    CLedMgr& operator=(const CLedMgr&) = delete;
};

}  // namespace LED_MGR
