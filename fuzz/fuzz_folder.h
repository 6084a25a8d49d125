// A fresh folder for the files a target writes: under $TMPDIR when it is set
// (scripts/fuzz.sh points it at a folder it removes afterwards), else in
// memory where there is /dev/shm, else under /tmp.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path MakeFuzzFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string folder = base + "/velquin-fuzz-XXXXXX";
    if (!::mkdtemp(folder.data())) std::abort();
    return folder;
}
