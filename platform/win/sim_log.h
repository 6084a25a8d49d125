// The simulated machine's own records: what its services, devices, shutdown
// and the stand-in programs were asked to do, one line each, in
// <root>/sim/<name>. Tests and velquin-sim read them back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace win {

std::filesystem::path SimLogPath(std::string_view name);
// One append of the whole line and its newline, so lines of several
// processes never interleave.
void AppendSimLog(std::string_view name, std::string_view line);
// The lines so far; empty when there are none.
std::vector<std::string> ReadSimLog(std::string_view name);

}  // namespace win
