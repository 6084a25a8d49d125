// The sound-field manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace SOUNDFIELD_MGR {

class CSoundFieldMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CSoundFieldMgr() = default;
    CSoundFieldMgr(const CSoundFieldMgr&) = delete;
    CSoundFieldMgr& operator=(const CSoundFieldMgr&) = delete;
};

}  // namespace SOUNDFIELD_MGR
