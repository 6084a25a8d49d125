// The play-gain manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace PLAYGAIN_MGR {

class CPlayGainMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CPlayGainMgr() = default;
    CPlayGainMgr(const CPlayGainMgr&) = delete;
    CPlayGainMgr& operator=(const CPlayGainMgr&) = delete;
};

}  // namespace PLAYGAIN_MGR
