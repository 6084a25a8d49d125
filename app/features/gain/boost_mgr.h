// The microphone-boost manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace BOOST_MGR {

class CBoostMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CBoostMgr() = default;
    CBoostMgr(const CBoostMgr&) = delete;
    CBoostMgr& operator=(const CBoostMgr&) = delete;
};

}  // namespace BOOST_MGR
