/*
 * Trims, cuts and searches UTF-16 text by single units; TrimString takes its bounds from TrimView
 * and applies them as two erases.
 */
#include "shared/settings/string_helpers.h"

#include <algorithm>

std::u16string_view TrimView(std::u16string_view text, char16_t c) {
    const std::size_t first = text.find_first_not_of(c);
    if (first == std::u16string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(c) - first + 1);
}

const std::u16string& TrimString(std::u16string& text, char16_t c) {
    const std::u16string_view kept = TrimView(text, c);
    // An empty view has no position inside text, so first becomes 0 and the next erase empties the
    // string.
    const std::size_t first = kept.empty() ? 0 : static_cast<std::size_t>(kept.data() - text.data());
    // The tail goes first, since cutting the front would shift this index. For "  ab " and a
    // space, first is 2: erase(4) leaves "  ab", then erase(0, 2) leaves "ab".
    text.erase(first + kept.size());
    text.erase(0, first);
    return text;
}

void SplitString(std::u16string_view text, char16_t delimiter, std::vector<std::u16string>& list) {
    std::vector<std::u16string> pieces;
    if (text.empty()) {
        list = std::move(pieces);
        return;
    }
    // A NUL delimiter is an empty set: nothing is cut.
    if (delimiter == u'\0') {
        pieces.emplace_back(text);
        list = std::move(pieces);
        return;
    }
    pieces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter)) + 1);
    std::size_t start = 0;
    for (std::size_t at = text.find(delimiter); at != std::u16string_view::npos; at = text.find(delimiter, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    // A delimiter at the very end puts start at text.size(), where substr still gives the last,
    // empty piece.
    pieces.emplace_back(text.substr(start));
    list = std::move(pieces);
}

int IsCharInSet(char16_t c, const char16_t* set) {
    if (!set) return 0;
    for (; *set; ++set)
        if (*set == c) return 1;
    return 0;
}
