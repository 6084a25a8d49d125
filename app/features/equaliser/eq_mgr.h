// The equaliser manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace EQ_MGR {

class CEqMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CEqMgr() = default;
    CEqMgr(const CEqMgr&) = delete;
    CEqMgr& operator=(const CEqMgr&) = delete;
};

}  // namespace EQ_MGR
