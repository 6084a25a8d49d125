// Helpers that the file calls of this folder share; not for the system's code.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/win/types.h"

namespace win {

// Read-only is the absence of every write bit; the platform refuses to change
// such a file whoever asks, while Linux lets root do it, so the calls test it.
bool IsReadOnlyMode(mode_t mode);
// The error for a path that does not exist: ERROR_PATH_NOT_FOUND when its
// folder is missing too, else ERROR_FILE_NOT_FOUND.
DWORD MissingPathError(const std::filesystem::path& path);
// The Win32 attributes of a Linux path (a link reads as a reparse point with
// its target's attributes), or INVALID_FILE_ATTRIBUTES with `error` set.
DWORD AttributesOf(const std::filesystem::path& path, DWORD& error);

}  // namespace win
