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

    // What the main windows pass on: the swatch double click and the items
    // of the lighting-mode menu.
    virtual void On_LED_DblClick(TObject*) {}
    virtual void MenuItem_LED_MeasureItem(TObject*, TCanvas*, int&, int&) {}
    virtual void MenuItem_LED_DrawItem(TObject*, TCanvas*, const TRect&, bool) {}
    virtual void MenuItem_LED_Click(TObject*) {}
};

}  // namespace LED_MGR
