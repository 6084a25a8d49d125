#include "platform/cli/usage.h"

#include <cstdio>
#include <cstring>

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

int BadUsage(const char* usage, const std::string& what) {
    std::string name = usage;
    if (name.rfind("usage: ", 0) == 0) name.erase(0, 7);
    name = name.substr(0, name.find_first_of(" \n"));
    std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
    return BadUsage(usage);
}

}  // namespace velquin::cli
