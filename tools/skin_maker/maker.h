// Makes one skin folder: draws the pictures and regions of its description and
// copies the skin's other files (SkinSetting.ini ...) beside them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/skin_maker/description.h"

namespace velquin::skin_maker {

struct MakeOptions {
    std::filesystem::path source;          // the skin's source folder
    std::filesystem::path output;          // the skin folder to fill
    std::string description = "skin.txt";  // the description file in the source folder
    std::filesystem::path manifest;        // optional: what the last run wrote, so that stale files go
    std::filesystem::path contactSheet;    // optional: a review sheet of every picture
};

struct MakeReport {
    std::vector<std::string> drawn;    // pictures and regions, relative to the output folder
    std::vector<std::string> copied;   // files taken from the source folder
    std::vector<std::string> removed;  // stale files of the last run
};

// Never writes outside `output` (apart from the manifest and the contact sheet).
bool MakeSkin(const MakeOptions& options, MakeReport& report, std::vector<Diagnostic>& errors);

// Writes bytes at a path relative to `root`; refuses paths that leave it.
bool WriteInside(const std::filesystem::path& root, const std::string& relative,
                 const std::vector<std::uint8_t>& bytes, std::string& why);

// The file tokens (values ending in .png, .bmp, .jpg, .jpeg or .rgn) of the
// SkinSetting.ini of a skin folder that name no file of the folder.
std::vector<Diagnostic> CheckSkinSetting(const std::filesystem::path& skinFolder);

}  // namespace velquin::skin_maker
