// What every stand-in does first: one line with its exact command line in
// <root>/sim/<log>, so that tests see what it was asked.
#pragma once

#include <string>
#include <string_view>

namespace outside {

// The command line after the program's own name, as it was given.
std::u16string Parameters();
// Appends "<what> <detail>" to the stand-in's log and to stderr.
void Record(std::string_view log, std::string_view what, std::string_view detail);

}  // namespace outside
