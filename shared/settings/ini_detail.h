// Line tests shared by the parse and by Write_Value, so both read a line alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace REGINI_MGR::detail {

// First character "[" and last character "]".
bool IsHeaderLine(std::u16string_view line);

// Reads a line as a section body does: trimmed of spaces, then CR, then LF.
// True for a key line, with its key (never empty) and value; false for a blank,
// comment or header line, a line without "=" or with an empty key. header gets
// the name of a line that reads as a header after the trim.
bool SplitKeyLine(std::u16string_view line, std::u16string& key, std::u16string& value,
                  std::u16string* header = nullptr);

// The same, as places in the line: the key is [keyBegin, keyBegin + keyLength),
// the value from after the "=" to valueEnd.
struct KeyLinePlace {
    std::size_t keyBegin = 0;
    std::size_t keyLength = 0;
    std::size_t valueEnd = 0;
};
bool FindKeyLine(std::u16string_view line, KeyLinePlace& place, std::u16string* header = nullptr);

// Keys compared by the section lookups of this thread, for the tests that
// show a lookup does not walk the section.
std::uint64_t& KeyComparisons();

// Documents decoded by the loads of this thread, for the tests that show a
// load took a document parsed ahead.
std::uint64_t& DocumentsDecoded();

// File images built by the saves of this thread, for the tests that show a
// save builds the document once.
std::uint64_t& ImagesBuilt();

// The line rule's trim of one piece: spaces at both ends, then CR.
std::u16string_view TrimPiece(std::u16string_view piece);

// Whether text of count characters whose first NUL stands at end (count when
// it has none) ends before its last character: a file cut short by a NUL,
// whose lines after it a save would drop. A NUL as the last character only
// ends the text.
bool EndsBeforeLast(std::size_t end, std::size_t count);

}  // namespace REGINI_MGR::detail
