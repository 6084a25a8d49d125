// The features read their sections of the AppConfig file from the shared
// settings store: the bytes become that file, loaded as the program loads
// it, and a manager reads its configuration and settings from it. A second
// reading of the same file must give the same result and replace, not add
// to, what the first one parsed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/globals.h"
#include "fuzz/fuzz_folder.h"
#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"

namespace feature_fuzz {

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The shared objects the managers bind to when they are made, once.
inline void Start() {
    static const bool made = (Make_SharedObjects(), true);
    (void)made;
}

// The bytes as the AppConfig file, loaded into the shared store; false when
// the store refuses the file.
inline bool LoadConfig(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = MakeFuzzFolder() / "AppConfig-V2.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    return g_AppIniMgr.Load_File(win::FromUtf8(file.string())) == 0;
}

// The entries a value-map configuration holds; -1 for one without a map.
template <class Config>
long Entries(const Config& config) {
    if constexpr (requires { config.ValueMaps.size(); }) return static_cast<long>(config.ValueMaps.size());
    else return -1;
}

// Reads twice; the results and the entry counts must agree. The result of the
// first reading.
template <class Mgr, class Config>
int ReadTwice(Mgr& mgr, const Config& config) {
    const int first = mgr.Get_Config_Setting_FromINI();
    const long entries = Entries(config);
    const int second = mgr.Get_Config_Setting_FromINI();
    Check(first == second, "a second reading gives another result");
    Check(entries == Entries(config), "a second reading changes the value map");
    return first;
}

}  // namespace feature_fuzz
