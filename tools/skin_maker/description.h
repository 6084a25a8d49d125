// The skin description: a palette and the pictures of one skin, read from the
// line-based text format that tools/skin_maker/README.md describes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::skin_maker {

// One problem, told as "file:line: message" (line 0: no line).
struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;

    std::string Text() const;
};

// A colour as 0xAARRGGBB (not premultiplied).
using Argb = std::uint32_t;

struct Value {
    enum class Kind { Color, Number, Pair, Word };
    Kind kind = Kind::Word;
    Argb color = 0;
    int number = 0;
    int second = 0;  // Pair: the second number
    std::string word;
};

// One drawing step of a picture: a shape kind, its box and its keys. Keys may
// carry a state ("fill@hover=accent"): that value stands for the state, as written.
struct Layer {
    std::string kind;
    std::string file;
    int line = 0;
    std::vector<int> numbers;  // the box X Y W H, or the two points of a line; empty: whole picture
    std::string word;          // switch: "on" or "off"; text: the text
    std::map<std::string, Value> keys;
    std::map<std::string, std::map<std::string, Value>> stateKeys;  // state -> key -> value

    // The value of a key for a state; `exact` tells that it was written for that state.
    const Value* Find(const std::string& key, const std::string& state, bool* exact = nullptr) const;
};

struct Picture {
    std::string path;  // relative to the skin folder, '/'-separated; may hold {state} or {State}
    int width = 0;
    int height = 0;
    std::vector<std::string> states;  // empty: a single picture drawn in state "normal"
    std::optional<Argb> background;
    std::vector<Layer> layers;
    std::string regionPath;  // region file made from this picture's opaque pixels, or empty
    int regionAlpha = 128;   // a pixel counts as opaque from this alpha on
    std::string file;
    int line = 0;

    // The states to draw: the listed ones, or "normal" alone.
    std::vector<std::string> DrawnStates() const;
    // The output path for one state.
    std::string PathFor(const std::string& state) const;
};

struct Description {
    std::map<std::string, Argb> palette;
    std::vector<Picture> pictures;
    std::vector<std::filesystem::path> files;  // every description file read, the top one first
};

// Checks a path that a description or a skin file gives relative to the skin
// folder: '/' or '\' separators; no absolute or drive path, no empty, "." or ".."
// part, no character that Windows refuses in a file name. Gives the path with '/'
// separators, or nullopt and the reason.
std::optional<std::string> CheckRelativePath(std::string_view path, std::string* why);

// Reads a description file and the files it includes.
bool ParseDescriptionFile(const std::filesystem::path& file, Description& out, Diagnostic& error);

// Reads description text; `name` stands for the file in messages. Include lines are
// resolved against `folder`, and refused when it is empty.
bool ParseDescriptionText(std::string_view text, const std::string& name,
                          const std::filesystem::path& folder, Description& out,
                          Diagnostic& error);

// The glyph names that "icon" and "button" know.
const std::vector<std::string>& GlyphNames();

}  // namespace velquin::skin_maker
