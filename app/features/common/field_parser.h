// Entry texts of comma-separated fields: value maps, pin switches, position
// lists, profile rows and colours. The text is split at every comma, pieces
// untrimmed and empty ones counted; the number of pieces must be exact.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

namespace FEATURE_MGR {

// One field of a record: an integer (the C run time's decimal conversion)
// or a float (its float conversion, held in single precision), and what an
// empty piece gives.
template <class Record>
struct _FIELD {
    int Record::*Int = nullptr;
    float Record::*Float = nullptr;
    double Empty = 0;
};
template <class Record>
constexpr _FIELD<Record> Int_Field(int Record::*field, int empty = 0) {
    return {field, nullptr, double(empty)};
}
template <class Record>
constexpr _FIELD<Record> Float_Field(float Record::*field, float empty = 0.0f) {
    return {nullptr, field, double(empty)};
}

// The lines a parser logs.
struct _FIELD_LINES {
    const char16_t* Count;            // not exactly one piece per field: result 1
    const char16_t* Alloc = nullptr;  // no memory for a new record: result 2
    const char16_t* Empty = nullptr;  // given: an empty piece is refused, result 2, the record all zeros
};

// 0 and the pieces; 1 (the count line logged) unless there are exactly count.
int Split_Fields(const std::u16string& text, std::size_t count, const char16_t* countLine,
                 std::vector<std::u16string>& pieces);
// A piece's value: its conversion, or the field's empty value.
int Int_Piece(const std::u16string& piece, double empty);
float Float_Piece(const std::u16string& piece, double empty);
void Log_FieldLine(const char16_t* line);

// Into an existing record, which keeps its values when the count is wrong.
template <class Record>
int Parse_Fields(const std::u16string& text, std::initializer_list<_FIELD<Record>> fields, const _FIELD_LINES& lines,
                 Record& record) {
    std::vector<std::u16string> pieces;
    if (int r = Split_Fields(text, fields.size(), lines.Count, pieces)) return r;
    std::size_t k = 0;
    for (const _FIELD<Record>& field : fields) {
        const std::u16string& piece = pieces[k++];
        if (piece.empty() && lines.Empty) {
            for (const _FIELD<Record>& f : fields) {
                if (f.Int) record.*f.Int = 0;
                else record.*f.Float = 0.0f;
            }
            Log_FieldLine(lines.Empty);
            return 2;
        }
        if (field.Int) record.*field.Int = Int_Piece(piece, field.Empty);
        else record.*field.Float = Float_Piece(piece, field.Empty);
    }
    return 0;
}

// Into a new record handed back through entry: 0; 1 the count; 2 no memory
// or a refused empty piece. Nothing is handed back on a failure.
template <class Record>
int Parse_Entry(const std::u16string& text, std::initializer_list<_FIELD<Record>> fields, const _FIELD_LINES& lines,
                Record** entry) {
    std::vector<std::u16string> pieces;
    if (int r = Split_Fields(text, fields.size(), lines.Count, pieces)) return r;
    Record* made = new (std::nothrow) Record{};
    if (!made) {
        Log_FieldLine(lines.Alloc);
        return 2;
    }
    if (int r = Parse_Fields(text, fields, lines, *made)) {
        delete made;
        return r;
    }
    *entry = made;
    return 0;
}

}  // namespace FEATURE_MGR
