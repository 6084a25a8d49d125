// A manager that only counts what the coordinator asks of it: put at a kind
// after the managers under test, it tells whether a bring-up got past them.
#pragma once

#include "app/core/basic_mgr.h"

namespace velquin::test {

class ProbeMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    int Init_LoadType() override {
        ++loadTypes;
        return 0;
    }
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override {
        ++devices;
        return CBasicMgrDefaults::Init_Device(isNew, vendorId, productId, chipId, reportFormat);
    }
    int loadTypes = 0;
    int devices = 0;
};

}  // namespace velquin::test
