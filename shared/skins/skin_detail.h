// Helpers shared by the skin library's own files.
#pragma once

#include <string>

#include "shared/skins/component_skin.h"

namespace SKIN_MGR::detail {

// Absolute names (a leading "\" or "/", a drive) and ".." parts would reach
// files outside the skin's folder.
bool LeavesSkinFolder(const std::u16string& token);
// Root, "\" unless the root ends in one, skin name, "\", token; empty for an
// empty or refused token (refusals are logged).
std::u16string JoinSkinPath(const std::u16string& skinRoot, const std::u16string& skinName, const std::u16string& token);
// The file field behind a picture number 0-12, null for another number.
const std::u16string* PictureField(const CComponentSkin& entry, int pictureNumber);

}  // namespace SKIN_MGR::detail
