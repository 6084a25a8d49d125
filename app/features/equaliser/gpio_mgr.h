// The GPIO manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace GPIO_MGR {

class CGpioMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CGpioMgr() = default;
    CGpioMgr(const CGpioMgr&) = delete;
    CGpioMgr& operator=(const CGpioMgr&) = delete;
};

}  // namespace GPIO_MGR
