// velquin-ship-settings DATA PROGRAM RECORDS FILE...: the build's step that
// puts the settings files that ship (DATA/FILE) into the program folder
// (PROGRAM/FILE) without taking back what a user set there; RECORDS/FILE
// keeps what it last put there. What it kept or added is printed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/cli/usage.h"
#include "tools/ship_settings/ship_settings.h"

namespace {

const char kUsage[] =
    "usage: velquin-ship-settings DATA PROGRAM RECORDS FILE...\n"
    "Puts each settings file DATA/FILE into PROGRAM/FILE as the build does: where PROGRAM/FILE\n"
    "is missing or still what the build put there (RECORDS/FILE), the shipped file replaces it;\n"
    "otherwise it holds a user's settings and is kept, and the keys the shipped file gained are\n"
    "added to it. Exit 0 done, 1 a file could not be read or written, 2 a bad command line.\n";

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 5) return velquin::cli::BadUsage(kUsage);
    int status = 0;
    for (int i = 4; i < argc; ++i) {
        std::string report;
        if (velquin::tools::ShipSettingsFile(fs::path(argv[1]) / argv[i], fs::path(argv[2]) / argv[i],
                                             fs::path(argv[3]) / argv[i], report) != 0)
            status = 1;
        std::fputs(report.c_str(), stdout);
    }
    return status;
}
