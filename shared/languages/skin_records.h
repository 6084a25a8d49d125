// The position and font records and the bounds applier that the language
// store shares with the skin store.
#pragma once

#include "shared/skins/skin_mgr.h"

namespace MULTI_LANGUAGE_MGR {

using SKIN_MGR::_FONT_DATA;
using SKIN_MGR::_POSITION_DATA;
using SKIN_MGR::Set_ControlBounds;

}  // namespace MULTI_LANGUAGE_MGR
