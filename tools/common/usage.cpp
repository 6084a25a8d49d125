/*
 * Prints a program's usage text, to stdout when help is asked for anywhere on the command line, to
 * stderr with exit code 2 otherwise.
 */
#include "tools/common/usage.h"

#include <cstdio>
#include <cstring>

namespace velquin::tools {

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

}  // namespace velquin::tools
