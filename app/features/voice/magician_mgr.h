// The voice-changer manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace MAGICIAN_MGR {

class CMagicianMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CMagicianMgr() = default;
    CMagicianMgr(const CMagicianMgr&) = delete;
    CMagicianMgr& operator=(const CMagicianMgr&) = delete;
};

}  // namespace MAGICIAN_MGR
