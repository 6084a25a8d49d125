// A folder that only this user can enter (Linux mode 0700), made fresh under a
// parent folder for one run: what an elevated program writes and then starts
// must not lie where another user could swap it.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

// "<parent><prefix>-XXXXXX\" with a new unique name; empty when it cannot be
// made (the last error says why). parent ends in "\".
// The folder stays marked as this process's (a lock that ends with the
// process) until ReleasePrivateFolder.
std::u16string CreatePrivateFolder(std::u16string_view parent, std::u16string_view prefix);
void ReleasePrivateFolder(std::u16string_view folder);

// Removes, with what is in them, the folders "<parent><prefix>-XXXXXX" of
// this user whose process has ended (killed, or from before the mark);
// links of that name are left alone. The number removed. The setup lock
// keeps another run from making its folder meanwhile.
int RemoveEndedPrivateFolders(std::u16string_view parent, std::u16string_view prefix);

}  // namespace win
