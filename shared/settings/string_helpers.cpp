#include "shared/settings/string_helpers.h"

std::u16string_view TrimView(std::u16string_view text, char16_t c) {
    const std::size_t first = text.find_first_not_of(c);
    if (first == std::u16string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(c) - first + 1);
}

std::u16string TrimString(std::u16string& text, char16_t c) {
    const std::u16string_view kept = TrimView(text, c);
    const std::size_t first = kept.empty() ? 0 : static_cast<std::size_t>(kept.data() - text.data());
    text.erase(first + kept.size());
    text.erase(0, first);
    return text;
}

void SplitString(std::u16string text, char16_t delimiter, std::vector<std::u16string>& list) {
    list.clear();
    if (text.empty()) return;
    const char16_t set[2] = {delimiter, 0};
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsCharInSet(text[i], set)) {
            list.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    list.push_back(text.substr(start));
}

int IsCharInSet(char16_t c, const char16_t* set) {
    if (!set) return 0;
    for (; *set; ++set)
        if (*set == c) return 1;
    return 0;
}
