// The automatic-gain-control manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace AGC_MGR {

class CAgcMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CAgcMgr() = default;
    CAgcMgr(const CAgcMgr&) = delete;
    CAgcMgr& operator=(const CAgcMgr&) = delete;
};

}  // namespace AGC_MGR
