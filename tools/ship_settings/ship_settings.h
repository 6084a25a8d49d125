// How the build puts a settings file that ships (data/) into the program
// folder, where the programs write it too: a user's file is never replaced
// and none of its values is; keys the shipped file gained since the last
// build are added to it, and the build says what it kept.
#pragma once

#include <filesystem>
#include <string>

namespace velquin::tools {

// shipped: the file in data/; target: the file in the program folder;
// record: what the build last put there. Fills report with what a developer
// should read (empty when the build did what it always does). 0, or 1 when
// the shipped file could not be read or a file could not be written.
int ShipSettingsFile(const std::filesystem::path& shipped, const std::filesystem::path& target,
                     const std::filesystem::path& record, std::string& report);

}  // namespace velquin::tools
