// What ships beside the programs, as the tests lay it out. The settings the
// programs write beside themselves (the layout and the two configurations)
// come from data/: a run of the program from the build's folder leaves a
// user's language, layout and choices there. Everything else (programs,
// drawn skins, languages, icons, the device-ID list) comes from the build's
// program folder, or from VELQUIN_TEST_PROGRAM_DIR when that is set.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::test {

inline constexpr std::string_view kWrittenSettings[] = {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini"};

inline std::filesystem::path ProgramFolder() {
    if (const char* folder = std::getenv("VELQUIN_TEST_PROGRAM_DIR"); folder && *folder) return folder;
    return std::filesystem::path(VELQUIN_BINARY_DIR) / "bin";
}

// Where the shipped copy of an item of the program folder is.
inline std::filesystem::path ShippedItem(std::string_view item) {
    for (std::string_view written : kWrittenSettings)
        if (item == written) return std::filesystem::path(VELQUIN_SOURCE_DIR) / "data" / item;
    return ProgramFolder() / item;
}

// Copies the items into folder, as they ship; an item the build does not
// make is left out. A link to nothing is no such item but a broken program
// folder, which would otherwise pass for one without that item.
inline void CopyShipped(const std::filesystem::path& folder, std::initializer_list<const char*> items) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const char* item : items) {
        const fs::path from = ShippedItem(item);
        if (fs::is_symlink(from) && !fs::exists(from))
            throw std::runtime_error("CopyShipped: " + from.string() + " links to nothing");
        if (fs::exists(from)) fs::copy(from, folder / item, fs::copy_options::recursive);
    }
}

// Like CopyShipped for programs that a test only runs: each is a hard link to
// the build's file where the two folders share a file system, so that the
// many roots of a parallel run do not each hold its tens of megabytes. The
// caller never writes to the program nor changes its mode or owner, which a
// link would pass on to the build's file.
inline void LinkShippedPrograms(const std::filesystem::path& folder, std::initializer_list<const char*> programs) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const char* program : programs) {
        // The file itself: a link to a symbolic link would run the program
        // from the folder it points into, with that folder's settings.
        std::error_code failed;
        const fs::path file = fs::canonical(ShippedItem(program), failed);
        if (!failed) fs::create_hard_link(file, folder / program, failed);
        if (failed) CopyShipped(folder, {program});
    }
}

// The entries of the shipped device list (data/DeviceConfig.ini), each
// "ID,encrypted form", in file order: what the tests that restate the list
// expect, so that a device a contributor adds is expected too.
inline std::vector<std::string> ShippedDeviceEntries() {
    std::ifstream in(std::filesystem::path(VELQUIN_SOURCE_DIR) / "data" / "DeviceConfig.ini", std::ios::binary);
    std::vector<std::string> entries;
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') inList = line == "[AUDIO_VID_PID]";
        const std::size_t equals = line.find('=');
        if (inList && line.rfind("Device", 0) == 0 && equals != std::string::npos)
            entries.push_back(line.substr(equals + 1));
    }
    if (entries.empty()) throw std::runtime_error("data/DeviceConfig.ini lists no device");
    return entries;
}

// The IDs of those entries (the text before the comma).
inline std::vector<std::string> ShippedDeviceIds() {
    std::vector<std::string> ids;
    for (const std::string& entry : ShippedDeviceEntries()) ids.push_back(entry.substr(0, entry.find(',')));
    return ids;
}

}  // namespace velquin::test
