/*
 * Prints a program's usage text to stdout for a help request and to stderr for a mistake, and
 * hands back the status to end with. Failed sends status 2 through both BadUsage overloads, so the
 * line naming the mistake comes before the usage.
 */
#include "platform/cli/usage.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace velquin::cli {

bool AnswerHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

int BadUsage(const char* usage) {
    std::fputs(usage, stderr);
    return 2;
}

namespace {

// The program's name, the word `usage` begins with ("usage: PROGRAM ...").
std::string ProgramName(const char* usage) {
    std::string name = usage;
    // "usage: velquin-link-relay PROGRAM-NAME" gives "velquin-link-relay".
    if (name.rfind("usage: ", 0) == 0) name.erase(0, 7);
    return name.substr(0, name.find_first_of(" \n"));
}

}  // namespace

int BadUsage(const char* usage, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(usage).c_str(), what.c_str());
    return BadUsage(usage);
}

int Failed(const char* usage, int status, const std::string& what) {
    if (status == 2) return BadUsage(usage, what);
    std::fprintf(stderr, "%s: %s\n", ProgramName(usage).c_str(), what.c_str());
    return status;
}

}  // namespace velquin::cli
