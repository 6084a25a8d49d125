// Names from SetupLayout.ini become paths that the setup programs create and
// delete with full rights. These tests keep such a path inside the folder it
// is joined to.
#pragma once

#include <string>

// One plain name: not empty, not "." or "..", no separator, drive colon or
// control character.
bool IsSingleName(const std::u16string& name);

namespace INSTALL_MGR {

// One or more plain names joined by "\" (no leading, trailing or doubled "\").
bool IsFolderPathName(const std::u16string& name);
// The text before the first "\" (all of it when there is none), and the text
// after the last one.
std::u16string FirstFolderLevel(const std::u16string& name);
std::u16string LastFolderLevel(const std::u16string& name);
// True when no existing part of base + relative below base is a symbolic
// link (or other reparse point), so that a change there stays in base.
bool IsLinkFreeBelow(std::u16string base, const std::u16string& relative);
// base + relative joined with one "\" (base may end in one already).
std::u16string JoinPath(std::u16string base, const std::u16string& relative);
// Removes base + relative and then each folder above it up to the first
// level below base, each only while it is an empty real folder; base stays.
void RemoveEmptyFolders(const std::u16string& base, const std::u16string& relative);

}  // namespace INSTALL_MGR
