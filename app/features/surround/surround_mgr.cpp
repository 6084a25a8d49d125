#include "app/features/surround/surround_mgr.h"

namespace SURROUND_MGR {

int CSurroundMgr::Surround_Set_Motion(bool, int) { return 0; }

}  // namespace SURROUND_MGR
