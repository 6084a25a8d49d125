// Small helpers on wide strings that every reader of settings text uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Removes every leading and trailing c from text, in place, and returns the
// trimmed text itself: a caller that keeps it takes the copy, the many that
// only want the in-place change pay none.
const std::u16string& TrimString(std::u16string& text, char16_t c);

// The part of text without the leading and trailing runs of c; TrimString
// without the copies, for the loops that run over every line of a file.
std::u16string_view TrimView(std::u16string_view text, char16_t c);

// Cuts text at every delimiter: n delimiters give n + 1 pieces, empty pieces
// kept, nothing trimmed. The list is replaced whole, so text may be one of its
// own pieces; an empty text leaves it empty.
void SplitString(std::u16string_view text, char16_t delimiter, std::vector<std::u16string>& list);

// 1 when c is one of the units of the zero-terminated set, else 0.
int IsCharInSet(char16_t c, const char16_t* set);
