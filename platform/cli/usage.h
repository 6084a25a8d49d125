// How the repository's small programs answer their command line's "--help"
// (or "-h") and a bad command line, so that no program takes a help request
// for a file, a folder or a command.
#pragma once

#include <string>

namespace velquin::cli {

// True when any argument is "--help" or "-h": `usage` is then written to
// stdout, and the program ends with 0 having done nothing else.
bool AnswerHelp(int argc, char** argv, const char* usage);

// For a bad command line: `usage` on stderr; returns the exit status, 2.
int BadUsage(const char* usage);
// The same after a line "PROGRAM: what", PROGRAM the name `usage` begins
// with ("usage: PROGRAM ..."), so that the mistake is named.
int BadUsage(const char* usage, const std::string& what);
// For a run that failed with `status`: the line "PROGRAM: what" on stderr,
// and after a bad command line (2) the usage too; returns status.
int Failed(const char* usage, int status, const std::string& what);

}  // namespace velquin::cli
