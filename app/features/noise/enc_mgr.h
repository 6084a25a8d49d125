// The noise-cancellation manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace ENC_MGR {

class CEncMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CEncMgr() = default;
    CEncMgr(const CEncMgr&) = delete;
    CEncMgr& operator=(const CEncMgr&) = delete;
};

}  // namespace ENC_MGR
