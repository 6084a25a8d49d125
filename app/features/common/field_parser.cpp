/*
 * Splits a text into pieces and converts single pieces to numbers; the exact count, checked first,
 * lets the parser templates index one piece per field.
 */
#include "app/features/common/field_parser.h"

#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/settings/string_helpers.h"

namespace FEATURE_MGR {

void Log_FieldLine(const char16_t* line) {
    if (line) win::Log_Line(line);
}

int Split_Fields(const std::u16string& text, std::size_t count, const char16_t* countLine,
                 std::vector<std::u16string>& pieces) {
    SplitString(text, u',', pieces);
    if (pieces.size() == count) return 0;
    Log_FieldLine(countLine);
    return 1;
}

// Text without a leading number converts to 0; only an empty piece takes the default.
int Int_Piece(const std::u16string& piece, double empty) {
    return piece.empty() ? static_cast<int>(empty) : _wtoi(piece.c_str());
}

float Float_Piece(const std::u16string& piece, double empty) {
    return static_cast<float>(piece.empty() ? empty : _wtof(piece.c_str()));
}

}  // namespace FEATURE_MGR
