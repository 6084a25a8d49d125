/*
 * Reads the text of a skin description into a Description: a palette, and pictures with their
 * layers and regions. Parser::File loads a file and hands it to Text, which cuts it into lines;
 * Line splits each into tokens and picks a handler by the first word, and an include leads back to
 * File. The order of lines matters: a colour must be defined before it is used, and layers and
 * regions go to the picture opened last. The tables Keys and Kinds say which keys a layer may have
 * and which values they take. Parsing stops at the first mistake and reports its file and line.
 */
#include "tools/skin_maker/description.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace velquin::skin_maker {

namespace fs = std::filesystem;

// Gives "FILE:LINE: message", or "FILE: message" when line is 0, as it is for a file that could
// not be opened.
std::string Diagnostic::Text() const {
    std::string out = file;
    if (line > 0) out += ":" + std::to_string(line);
    out += ": " + message;
    return out;
}

// A value given for the state wins over the plain one; exact, if wanted, tells which of the two
// was found and is also false when neither was. The pointer leads into this layer's maps, so it
// lasts only as long as the entry does.
const Value* Layer::Find(const std::string& key, const std::string& state, bool* exact) const {
    if (auto s = stateKeys.find(state); s != stateKeys.end()) {
        if (auto k = s->second.find(key); k != s->second.end()) {
            if (exact) *exact = true;
            return &k->second;
        }
    }
    if (exact) *exact = false;
    auto k = keys.find(key);
    return k == keys.end() ? nullptr : &k->second;
}

// Never empty: a picture without states= counts as having the single state "normal", so loops over
// the states run once for it and key@normal is accepted in its layers.
std::vector<std::string> Picture::DrawnStates() const {
    if (states.empty()) return {"normal"};
    return states;
}

// For the state "hover", "btn_{state}.png" gives "btn_hover.png" and "btn_{State}.png" gives
// "btn_Hover.png". Only a first letter from a to z is raised, without regard to the locale.
std::string Picture::PathFor(const std::string& state) const {
    std::string capital = state;
    if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') capital[0] = char(capital[0] - 'a' + 'A');
    std::string out = path;
    for (const auto& [mark, with] : {std::pair<std::string, std::string>{"{state}", state},
                                     std::pair<std::string, std::string>{"{State}", capital}}) {
        // The search goes on behind the inserted text, so a state that itself contained the mark
        // could not keep the loop running forever.
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + with.size()))
            out.replace(at, mark.size(), with);
    }
    return out;
}

// Also the list of words the glyph= key accepts, so a name added here is at once allowed in
// descriptions.
const std::vector<std::string>& GlyphNames() {
    static const std::vector<std::string> names = {
        "minimise", "close", "plus", "minus", "check", "power", "speaker", "speaker_mute",
        "mic", "mic_mute", "headset", "gear", "turn_cw", "turn_ccw"};
    return names;
}

// Returns the path with its parts joined by '/', so "a\b.png" becomes "a/b.png", or nothing with
// the reason in why, which may be null. Used for pictures, regions and includes alike.
std::optional<std::string> CheckRelativePath(std::string_view path, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const std::string shown = "'" + std::string(path) + "'";
    if (path.empty()) return fail("empty path");
    if (path[0] == '/' || path[0] == '\\') return fail("absolute path " + shown + " leaves the skin folder");
    // Refuses "C:x.png" as well as "C:/x.png": a drive letter without a slash still leads away
    // from the folder.
    if (path.size() >= 2 && path[1] == ':') return fail("drive path " + shown + " leaves the skin folder");
    std::string out;
    size_t start = 0;
    // Runs once more when start equals the size, so that "a/" yields an empty last part and is
    // refused; for "a" start is already past the end.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") return fail("path " + shown + " leaves the skin folder");
        if (part.empty() || part == ".") return fail("path " + shown + " has an empty or '.' part");
        // Read as unsigned char so that the bytes of non-ASCII UTF-8 letters are not negative and
        // taken for control characters.
        for (unsigned char c : part)
            if (c < 0x20 || std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos)
                return fail("path " + shown + " holds a character that Windows refuses");
        // Windows drops such endings, so the file would come out under another name than the one
        // checked here. The part is not empty at this point, so back() is valid.
        if (part.back() == ' ' || part.back() == '.')
            return fail("path " + shown + " has a part ending in a space or '.'");
        if (!out.empty()) out += '/';
        out += part;
        start = end + 1;
    }
    return out;
}

namespace {

// How KeyValue reads the text after '=', and which field of Value it fills; a Pair uses both
// number and second.
enum class KeyType { Color, Number, Pair, Word };

// The defaults let a table entry name just what its type needs. min and max are inclusive and
// bound a Number, or both halves of a Pair.
struct KeySpec {
    KeySpec(KeyType t, int lo = 0, int hi = 0, std::vector<std::string> w = {})
        : type(t), min(lo), max(hi), words(std::move(w)) {}
    KeyType type;
    int min;
    int max;
    std::vector<std::string> words;  // Word: the allowed words; empty: any word
};

// One rule for each key name, shared by the kinds that take it: width is 1 to 200 for a line as
// for a rect. KeyValue looks names up with at(), so a key listed in Kinds must have an entry here
// too or parsing throws.
const std::map<std::string, KeySpec>& Keys() {
    static const std::map<std::string, KeySpec> keys = {
        {"fill", {KeyType::Color}},
        {"stroke", {KeyType::Color}},
        {"border", {KeyType::Color}},
        {"color", {KeyType::Color}},
        {"from", {KeyType::Color}},
        {"to", {KeyType::Color}},
        {"track", {KeyType::Color}},
        {"knob", {KeyType::Color}},
        {"dot", {KeyType::Color}},
        {"active", {KeyType::Color}},
        {"width", {KeyType::Number, 1, 200}},
        {"weight", {KeyType::Number, 1, 200}},
        {"radius", {KeyType::Number, 0, 2000}},
        {"size", {KeyType::Number, 1, 500}},
        {"height", {KeyType::Number, 1, 500}},
        {"level", {KeyType::Number, 0, 100}},
        {"pad", {KeyType::Number, 0, 500}},
        {"bold", {KeyType::Number, 0, 1}},
        {"offset", {KeyType::Pair, -2000, 2000}},
        {"dir", {KeyType::Word, 0, 0, {"down", "right", "radial"}}},
        {"shape", {KeyType::Word, 0, 0, {"circle", "rounded", "square"}}},
        {"glyph", {KeyType::Word, 0, 0, GlyphNames()}},
        {"align", {KeyType::Word, 0, 0, {"left", "center", "right"}}},
        {"orient", {KeyType::Word, 0, 0, {"horizontal", "vertical"}}},
        {"font", {KeyType::Word}},
    };
    return keys;
}

// Box: X Y WIDTH HEIGHT, which may be left out as a whole. Points: X1 Y1 X2 Y2, which may not.
enum class Numbers { Box, Points };
// The bare word a layer may carry besides its numbers and keys: none, on or off, or a quoted text.
enum class Words { None, OnOff, Text };

// keys is all the kind accepts; required is the part of it that must be given without a state.
struct KindSpec {
    Numbers numbers;
    Words words;
    std::vector<std::string> keys;
    std::vector<std::string> required;
};

// The names here are also commands: Line treats a first word found in this table as a layer line,
// so a new entry is accepted without a change to the parser.
const std::map<std::string, KindSpec>& Kinds() {
    static const std::map<std::string, KindSpec> kinds = {
        {"rect", {Numbers::Box, Words::None, {"fill", "stroke", "width", "radius", "offset"}, {}}},
        {"gradient",
         {Numbers::Box, Words::None, {"from", "to", "dir", "radius", "stroke", "width", "offset"}, {"from", "to"}}},
        {"circle", {Numbers::Box, Words::None, {"fill", "stroke", "width", "offset"}, {}}},
        {"ring", {Numbers::Box, Words::None, {"color", "width", "offset"}, {"color"}}},
        {"huering", {Numbers::Box, Words::None, {"width", "offset"}, {}}},
        {"line", {Numbers::Points, Words::None, {"color", "width", "offset"}, {"color"}}},
        {"icon", {Numbers::Box, Words::None, {"glyph", "color", "weight", "offset"}, {"glyph", "color"}}},
        {"button",
         {Numbers::Box, Words::None,
          {"glyph", "fill", "border", "color", "weight", "shape", "radius", "pad", "offset"}, {}}},
        {"switch", {Numbers::Box, Words::OnOff, {"track", "knob", "offset"}, {"track", "knob"}}},
        {"track",
         {Numbers::Box, Words::None, {"fill", "height", "active", "level", "stroke", "orient", "offset"}, {"fill"}}},
        {"thumb", {Numbers::Box, Words::None, {"fill", "stroke", "dot", "offset"}, {"fill"}}},
        {"text", {Numbers::Box, Words::Text, {"color", "size", "bold", "align", "font", "offset"}, {"color"}}},
    };
    return kinds;
}

std::string Join(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// One piece of a line with its quotes already taken off. font="A B" gives the text font=A B with
// eq 4, while "a=b" in quotes keeps eq at -1 and so counts as a plain text, not as a key.
struct Token {
    std::string text;
    bool quoted = false;  // quotes were used somewhere in the token
    int eq = -1;          // position of the first '=' outside quotes, in `text`
};

// Splits at spaces and tabs outside quotes. A quote may open in the middle of a token, which is
// how a key gets a value with spaces. Fails only when a quote is still open at the end of the
// line.
bool Tokenise(std::string_view line, std::vector<Token>& out, std::string& why) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        Token t;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] == '"') {
                t.quoted = true;
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                        t.text += line[i + 1];
                        i += 2;
                    } else if (line[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        t.text += line[i++];
                    }
                }
                if (!closed) {
                    why = "unterminated quote";
                    return false;
                }
            } else {
                // Counted in the text built so far, not in the line, so the handlers can cut the
                // token at eq even when quotes came before it. A later '=' belongs to the value.
                if (line[i] == '=' && t.eq < 0) t.eq = int(t.text.size());
                t.text += line[i++];
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

// Takes the whole string or nothing: "12px", an empty string and a number too large for int all
// fail.
bool ParseInt(std::string_view s, int& out) {
    // from_chars accepts a minus sign but no plus, so the plus is taken off first.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// The rule for colour and state names. Without '#' at the start a colour name cannot be mistaken
// for a hex value, and without '@', '=' or ',' a state name fits into key@state=value and
// states=a,b.
bool IsName(std::string_view s) {
    if (s.empty() || !(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '-'; });
}

std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// Only s is lowered, so tail must be written in lower case; "A.PNG" then ends with ".png".
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

// Lives for one parse and writes straight into the caller's Description, so after a failure that
// holds what was read before the mistake. Its maps span the included files, which is how a name
// used twice is found across them.
class Parser {
public:
    explicit Parser(Description& out) : m_Out(out) {}

    // When the file cannot be opened or is already being read, only error.message is set and
    // error.file stays empty; the caller knows by this that it has to say where the file was asked
    // for. Mistakes inside the file come from Text with their place filled in.
    bool File(const fs::path& file, int depth, Diagnostic& error) {
        std::error_code ec;
        // Brings different spellings of one path to the same form, so that the search of the stack
        // finds a file that includes itself by a detour.
        fs::path canonical = fs::weakly_canonical(file, ec);
        if (std::find(m_Stack.begin(), m_Stack.end(), canonical) != m_Stack.end()) {
            error.message = "includes itself";
            return false;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error.message = "cannot read " + file.string();
            return false;
        }
        std::stringstream buf;
        buf << in.rdbuf();
        // Noted once the file is open, so an including file stands before those it includes, and
        // one that is included twice is listed twice.
        m_Out.files.push_back(file);
        m_Stack.push_back(canonical);
        bool ok = Text(buf.str(), file.string(), file.parent_path(), depth, error);
        m_Stack.pop_back();
        return ok;
    }

    // name is used for messages only; folder is what include paths are relative to. An empty text
    // is valid.
    bool Text(std::string_view text, const std::string& name, const fs::path& folder, int depth,
              Diagnostic& error) {
        // Editors may put a UTF-8 byte order mark in front; left in, it would become part of the
        // first command.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // No picture is open at the start of a text, so an included file cannot add layers to a
        // picture of the file that includes it.
        m_Current = -1;
        int number = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            // Lines that end in CR LF are read like those that end in LF.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++number;
            start = end + 1;
            std::string why;
            Diagnostic inner;
            if (!Line(line, name, number, folder, depth, why, inner)) {
                // A mistake in an included file already names its own file and line and is passed
                // on as it is; any other gets the place of the current line.
                if (!inner.message.empty()) {
                    error = inner;
                } else {
                    error.file = name;
                    error.line = number;
                    error.message = why;
                }
                return false;
            }
        }
        m_Current = -1;
        return true;
    }

private:
    bool Line(std::string_view line, const std::string& file, int number, const fs::path& folder, int depth,
              std::string& why, Diagnostic& inner) {
        size_t first = line.find_first_not_of(" \t");
        // '#' starts a comment only as the first character that is not blank; further on it
        // belongs to a colour value. Past this check the line holds at least one token, so
        // tokens[0] exists.
        if (first == std::string_view::npos || line[first] == '#') return true;
        std::vector<Token> tokens;
        if (!Tokenise(line, tokens, why)) return false;
        const Token& head = tokens[0];
        if (head.quoted) {
            why = "a line begins with a command, not a quoted text";
            return false;
        }
        if (head.text == "color") return ColorLine(tokens, file, number, why);
        if (head.text == "picture") return PictureLine(tokens, file, number, why);
        if (head.text == "region") return RegionLine(tokens, file, number, why);
        if (head.text == "include") return IncludeLine(tokens, folder, depth, why, inner);
        if (Kinds().count(head.text)) return LayerLine(tokens, file, number, why);
        why = "unknown command '" + head.text + "'";
        return false;
    }

    // Takes #RRGGBB, #AARRGGBB or a name from the palette as it stands at this line, and copies
    // the value. #336699 becomes 0xFF336699: without an alpha the colour is opaque.
    bool ColorValue(const std::string& text, Argb& out, std::string& why) const {
        if (!text.empty() && text[0] == '#') {
            std::string_view hex(text);
            hex.remove_prefix(1);
            unsigned value = 0;
            auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
            // from_chars would be content with fewer digits, so the length is checked too; eight
            // digits still fit into 32 bits.
            if ((hex.size() != 6 && hex.size() != 8) || ec != std::errc() || p != hex.data() + hex.size()) {
                why = "colour '" + text + "' is not #RRGGBB or #AARRGGBB";
                return false;
            }
            out = hex.size() == 6 ? (0xFF000000u | value) : value;
            return true;
        }
        auto it = m_Out.palette.find(text);
        if (it == m_Out.palette.end()) {
            why = "unknown colour '" + text + "'";
            return false;
        }
        out = it->second;
        return true;
    }

    bool ColorLine(const std::vector<Token>& t, const std::string& file, int number, std::string& why) {
        if (t.size() != 3 || t[1].quoted || t[2].quoted) {
            why = "a colour line is: color NAME #RRGGBB (or #AARRGGBB, or another colour's name)";
            return false;
        }
        const std::string& name = t[1].text;
        if (!IsName(name)) {
            why = "'" + name + "' is not a colour name (letters, digits, '_' and '-')";
            return false;
        }
        // A colour cannot be redefined, not even from an included file, since layers already read
        // hold the old value.
        if (auto it = m_ColorLines.find(name); it != m_ColorLines.end()) {
            why = "colour '" + name + "' is already defined at " + it->second;
            return false;
        }
        Argb value = 0;
        // Resolved before the name enters the palette, so a colour cannot be defined by itself.
        if (!ColorValue(t[2].text, value, why)) return false;
        m_Out.palette[name] = value;
        m_ColorLines[name] = file + ":" + std::to_string(number);
        return true;
    }

    // Notes that this line writes path. emplace leaves an earlier entry alone, so on a clash it
    // still points to the line that came first.
    bool ClaimOutput(const std::string& path, const std::string& file, int number, std::string& why) {
        // Windows finds files whatever their letter case, so names that differ only in case collide.
        auto [it, added] = m_Outputs.emplace(Lower(path), file + ":" + std::to_string(number));
        if (!added) {
            why = "'" + path + "' is already written by " + it->second;
            return false;
        }
        return true;
    }

    // The picture is built aside and joins the description only when the whole line has proved
    // right. From then on it is the one that region and layer lines belong to.
    bool PictureLine(const std::vector<Token>& t, const std::string& file, int number, std::string& why) {
        if (t.size() < 3 || t[1].eq >= 0 || t[2].eq >= 0) {
            why = "a picture line is: picture PATH WIDTHxHEIGHT [states=a,b,...] [background=COLOUR]";
            return false;
        }
        Picture p;
        p.file = file;
        p.line = number;
        auto path = CheckRelativePath(t[1].text, &why);
        if (!path) return false;
        p.path = *path;
        if (!EndsWith(p.path, ".png") && !EndsWith(p.path, ".bmp") && !EndsWith(p.path, ".jpg") &&
            !EndsWith(p.path, ".ico")) {
            why = "picture '" + p.path + "' is not a .png, .bmp, .jpg or .ico file";
            return false;
        }
        const std::string& size = t[2].text;
        // Cut at the first 'x': "64x32" gives 64 and 32, while "64x" and "64x32x2" fail because
        // the second half is not a whole number.
        size_t x = size.find('x');
        if (x == std::string::npos || !ParseInt(std::string_view(size).substr(0, x), p.width) ||
            !ParseInt(std::string_view(size).substr(x + 1), p.height) || p.width < 1 || p.height < 1 ||
            p.width > 8192 || p.height > 8192) {
            why = "size '" + size + "' is not WIDTHxHEIGHT (1 to 8192 each)";
            return false;
        }
        for (size_t i = 3; i < t.size(); ++i) {
            const std::string key = t[i].eq < 0 ? "" : t[i].text.substr(0, size_t(t[i].eq));
            const std::string value = t[i].eq < 0 ? "" : t[i].text.substr(size_t(t[i].eq) + 1);
            // A second states= finds the list filled and falls through to the error below;
            // background works the same way.
            if (key == "states" && p.states.empty()) {
                std::set<std::string> seen;
                // a may equal the size, so an empty list or a comma at the end gives an empty
                // name, which IsName refuses, instead of passing unnoticed.
                for (size_t a = 0; a <= value.size();) {
                    size_t b = value.find(',', a);
                    if (b == std::string::npos) b = value.size();
                    std::string s = value.substr(a, b - a);
                    if (!IsName(s)) {
                        why = "'" + s + "' is not a state name";
                        return false;
                    }
                    if (!seen.insert(s).second) {
                        why = "state '" + s + "' is listed twice";
                        return false;
                    }
                    p.states.push_back(s);
                    a = b + 1;
                }
            } else if (key == "background" && !p.background) {
                Argb c = 0;
                if (!ColorValue(value, c, why)) return false;
                p.background = c;
            } else {
                why = "unexpected '" + t[i].text + "' (a picture takes states= and background=, once each)";
                return false;
            }
        }
        const bool marked = p.path.find("{state}") != std::string::npos || p.path.find("{State}") != std::string::npos;
        // Without a mark the states would all be written to one path. A single state may do
        // without it.
        if (p.states.size() > 1 && !marked) {
            why = "a picture with several states needs {state} or {State} in its path";
            return false;
        }
        if (p.states.empty() && marked) {
            why = "{state} in the path needs states=";
            return false;
        }
        // Each state's file is claimed, which also catches states that differ only in case: with
        // {state} in the path, a and A lead to the same file on Windows.
        for (const auto& s : p.DrawnStates())
            if (!ClaimOutput(p.PathFor(s), file, number, why)) return false;
        m_Out.pictures.push_back(std::move(p));
        // An index, not a pointer, because the vector may move its pictures when it grows.
        m_Current = int(m_Out.pictures.size()) - 1;
        return true;
    }

    // Adds a region file to the open picture, at most one, and only where there is a single state
    // to cut it from.
    bool RegionLine(const std::vector<Token>& t, const std::string& file, int number, std::string& why) {
        if (m_Current < 0) {
            why = "'region' must follow a picture line";
            return false;
        }
        Picture& p = m_Out.pictures[size_t(m_Current)];
        if (t.size() < 2 || t[1].eq >= 0) {
            why = "a region line is: region PATH.rgn [alpha=N]";
            return false;
        }
        if (!p.regionPath.empty()) {
            why = "this picture already has a region";
            return false;
        }
        if (p.states.size() > 1) {
            why = "a region is cut from a picture of one state";
            return false;
        }
        auto path = CheckRelativePath(t[1].text, &why);
        if (!path) return false;
        if (!EndsWith(*path, ".rgn")) {
            why = "region '" + *path + "' is not a .rgn file";
            return false;
        }
        for (size_t i = 2; i < t.size(); ++i) {
            int alpha = 0;
            // The test of i lets just one argument through after the path, so a second alpha= is
            // refused.
            if (t[i].text.rfind("alpha=", 0) != 0 || !ParseInt(t[i].text.substr(6), alpha) || alpha < 1 ||
                alpha > 255 || i > 2) {
                why = "unexpected '" + t[i].text + "' (a region takes alpha=1..255)";
                return false;
            }
            p.regionAlpha = alpha;
        }
        // Regions share the map of claimed files with the pictures.
        if (!ClaimOutput(*path, file, number, why)) return false;
        p.regionPath = *path;
        return true;
    }

    // Reads another description in place. Its colours stay known to the lines after it, but the
    // open picture is closed, so a layer after an include needs a new picture line first.
    bool IncludeLine(const std::vector<Token>& t, const fs::path& folder, int depth, std::string& why,
                     Diagnostic& inner) {
        m_Current = -1;
        if (t.size() != 2 || t[1].eq >= 0) {
            why = "an include line is: include FILE";
            return false;
        }
        if (folder.empty()) {
            why = "include needs a description file on disk";
            return false;
        }
        // Relative to the folder of the text that holds the line, and like the other paths it
        // cannot lead out of it.
        auto path = CheckRelativePath(t[1].text, &why);
        if (!path) return false;
        // The first text has depth 0, so the deepest file that can be read has depth 16.
        if (depth >= 16) {
            why = "includes nest deeper than 16";
            return false;
        }
        Diagnostic sub;
        if (!File(folder / *path, depth + 1, sub)) {
            if (sub.file.empty()) {  // the file itself could not be opened or includes itself
                why = "include '" + *path + "': " + sub.message;
                return false;
            }
            inner = sub;
            return false;
        }
        m_Current = -1;
        return true;
    }

    // Reads a layer in the order KIND numbers, then word and keys mixed, by the kind's entry in
    // Kinds, and appends it to the open picture once complete.
    bool LayerLine(const std::vector<Token>& t, const std::string& file, int number, std::string& why) {
        const std::string& kind = t[0].text;
        const KindSpec& rule = Kinds().at(kind);
        if (m_Current < 0) {
            why = "'" + kind + "' must follow a picture line";
            return false;
        }
        Picture& picture = m_Out.pictures[size_t(m_Current)];
        const auto states = picture.DrawnStates();
        Layer layer;
        layer.kind = kind;
        layer.file = file;
        layer.line = number;
        size_t i = 1;
        // Takes whole numbers up to the first token that is none; i stays there for the loop over
        // the words and keys. A number in quotes is not counted.
        for (int n = 0; i < t.size() && !t[i].quoted && t[i].eq < 0 && ParseInt(t[i].text, n); ++i)
            layer.numbers.push_back(n);
        if (rule.numbers == Numbers::Points && layer.numbers.size() != 4) {
            why = "'" + kind + "' needs two points: X1 Y1 X2 Y2";
            return false;
        }
        // Leaving the box out is allowed and leaves numbers empty. X and Y may be negative; width
        // and height may not be below 1.
        if (rule.numbers == Numbers::Box && !layer.numbers.empty()) {
            if (layer.numbers.size() != 4) {
                why = "a box is four numbers: X Y WIDTH HEIGHT";
                return false;
            }
            if (layer.numbers[2] < 1 || layer.numbers[3] < 1) {
                why = "a box needs a width and a height of at least 1";
                return false;
            }
        }
        bool haveWord = false;
        for (; i < t.size(); ++i) {
            const Token& tok = t[i];
            if (tok.eq < 0) {
                // The word is accepted once, and only in the form its kind asks for: on or off
                // without quotes, a text with them, so even a text like "12" is not taken for a
                // number.
                const bool fits = !haveWord && ((rule.words == Words::OnOff && !tok.quoted &&
                                                 (tok.text == "on" || tok.text == "off")) ||
                                                (rule.words == Words::Text && tok.quoted));
                if (!fits) {
                    int n = 0;
                    if (ParseInt(tok.text, n))
                        why = "the numbers of '" + kind + "' come right after it";
                    else if (rule.words == Words::Text && !tok.quoted && !haveWord)
                        why = "the text of 'text' is written in double quotes";
                    else
                        why = "unexpected '" + tok.text + "' (keys are written key=value)";
                    return false;
                }
                haveWord = true;
                layer.word = tok.text;
                continue;
            }
            std::string name = tok.text.substr(0, size_t(tok.eq));
            const std::string value = tok.text.substr(size_t(tok.eq) + 1);
            std::string state;
            // fill@hover=#336699 sets fill for the state hover only; the state must be one that
            // the picture draws.
            if (size_t at = name.find('@'); at != std::string::npos) {
                state = name.substr(at + 1);
                name = name.substr(0, at);
                if (std::find(states.begin(), states.end(), state) == states.end()) {
                    why = "the picture has no state '" + state + "' (states: " + Join(states) + ")";
                    return false;
                }
            }
            if (std::find(rule.keys.begin(), rule.keys.end(), name) == rule.keys.end()) {
                why = "'" + kind + "' has no key '" + name + "' (keys: " + Join(rule.keys) + ")";
                return false;
            }
            // Plain values and those of each state are kept apart, so fill= and fill@hover= may
            // stand together, but either one given twice is refused.
            auto& target = state.empty() ? layer.keys : layer.stateKeys[state];
            if (target.count(name)) {
                why = "key '" + tok.text.substr(0, size_t(tok.eq)) + "' is given twice";
                return false;
            }
            Value v;
            if (!KeyValue(name, value, v, why)) return false;
            target[name] = v;
        }
        if (rule.words == Words::Text && !haveWord) {
            why = "'text' needs its text in double quotes";
            return false;
        }
        // Looks at the plain keys only: color@hover= does not stand in for color=. Layer::Find
        // falls back to the plain value, so a required key is found in every state.
        for (const auto& r : rule.required) {
            if (!layer.keys.count(r)) {
                why = "'" + kind + "' needs " + r + "=";
                return false;
            }
        }
        picture.layers.push_back(std::move(layer));
        return true;
    }

    // Checks one value by its rule in Keys and stores it in v. LayerLine has already matched the
    // name against the kind's keys, so at() finds it.
    bool KeyValue(const std::string& name, const std::string& value, Value& v, std::string& why) const {
        const KeySpec& rule = Keys().at(name);
        switch (rule.type) {
        case KeyType::Color:
            v.kind = Value::Kind::Color;
            return ColorValue(value, v.color, why);
        case KeyType::Number:
            v.kind = Value::Kind::Number;
            if (!ParseInt(value, v.number) || v.number < rule.min || v.number > rule.max) {
                why = name + "=" + value + ": a whole number from " + std::to_string(rule.min) + " to " +
                      std::to_string(rule.max) + " is needed";
                return false;
            }
            return true;
        case KeyType::Pair: {
            v.kind = Value::Kind::Pair;
            size_t comma = value.find(',');
            // "3,-2" gives number 3 and second -2. Both halves must be whole numbers within the
            // limits.
            if (comma == std::string::npos || !ParseInt(value.substr(0, comma), v.number) ||
                !ParseInt(value.substr(comma + 1), v.second) || v.number < rule.min || v.number > rule.max ||
                v.second < rule.min || v.second > rule.max) {
                why = name + "=" + value + ": two numbers DX,DY are needed";
                return false;
            }
            return true;
        }
        case KeyType::Word:
            v.kind = Value::Kind::Word;
            v.word = value;
            if (value.empty()) {
                why = name + "= needs a value";
                return false;
            }
            // A rule without words, such as that of font, takes any value that is not empty.
            if (!rule.words.empty() && std::find(rule.words.begin(), rule.words.end(), value) == rule.words.end()) {
                why = name + "=" + value + ": one of " + Join(rule.words) + " is needed";
                return false;
            }
            return true;
        }
        return false;
    }

    Description& m_Out;
    // Index of the open picture in m_Out.pictures, or -1 when layer and region lines have nothing
    // to belong to.
    int m_Current = -1;
    // Colour name to the "FILE:LINE" that defined it, for the message about a second definition.
    std::map<std::string, std::string> m_ColorLines;
    // Lower-case output path to the "FILE:LINE" that claimed it.
    std::map<std::string, std::string> m_Outputs;
    // The files being read at the moment, outermost first. A file leaves it when done, so
    // including it again later is not taken for a loop.
    std::vector<fs::path> m_Stack;
};

}  // namespace

// out is added to, not cleared, so the caller passes an empty one. A first file that cannot be
// opened is reported under its own name with no line.
bool ParseDescriptionFile(const fs::path& file, Description& out, Diagnostic& error) {
    Parser parser(out);
    error = {};
    if (!parser.File(file, 0, error)) {
        if (error.file.empty()) error.file = file.string();
        return false;
    }
    return true;
}

// For text that is already in memory. An empty folder forbids includes, and the text itself is not
// listed in out.files; only the files it includes are.
bool ParseDescriptionText(std::string_view text, const std::string& name, const fs::path& folder,
                          Description& out, Diagnostic& error) {
    Parser parser(out);
    error = {};
    return parser.Text(text, name, folder, 0, error);
}

}  // namespace velquin::skin_maker
