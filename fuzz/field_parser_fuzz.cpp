// Entry texts of comma-separated fields, as value maps, position lists and
// profile rows read them from settings files. The first byte picks the
// record's shape and whether an empty piece is refused; the rest is the text
// (UTF-8). Whatever the text: the result is 0, 1 or 2; a record is handed
// back exactly when the result is 0 and the text has one piece per field; a
// wrong count leaves an existing record as it was; a refused empty piece
// leaves it all zeros.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/features/common/field_parser.h"
#include "platform/win/text.h"

namespace {

using namespace FEATURE_MGR;

struct Pair {
    int Value1 = 0, Value2 = 0;
    bool operator==(const Pair&) const = default;
};
struct Mixed {
    int Value1 = 0, Value2 = 0, Value3 = 0;
    float Value4 = 0;
    bool Zero() const { return Value1 == 0 && Value2 == 0 && Value3 == 0 && Value4 == 0.0f; }
    bool operator==(const Mixed& o) const {
        // A float field may hold NaN, which equals nothing: compare its bits.
        return Value1 == o.Value1 && Value2 == o.Value2 && Value3 == o.Value3 &&
               std::bit_cast<std::uint32_t>(Value4) == std::bit_cast<std::uint32_t>(o.Value4);
    }
};

constexpr char16_t kCount[] = u"count\n";
constexpr char16_t kAlloc[] = u"alloc\n";
constexpr char16_t kEmpty[] = u"empty\n";

void Check(bool ok) {
    if (!ok) std::abort();
}

std::size_t Pieces(const std::u16string& text) {
    std::size_t n = 1;
    for (char16_t c : text) n += c == u',';
    return n;
}

template <class Record>
void Run(const std::u16string& text, std::initializer_list<_FIELD<Record>> fields, bool refuseEmpty) {
    const _FIELD_LINES lines{kCount, kAlloc, refuseEmpty ? kEmpty : nullptr};
    const bool exact = Pieces(text) == fields.size();

    Record* entry = nullptr;
    const int made = Parse_Entry(text, fields, lines, &entry);
    Check(made == 0 || made == 1 || made == 2);
    Check((made == 0) == (entry != nullptr));
    Check(made != 1 || !exact);
    Check(made != 0 || exact);
    if (!refuseEmpty) Check(made != 2);

    Record kept{};
    kept.Value1 = 77;
    const Record before = kept;
    const int into = Parse_Fields(text, fields, lines, kept);
    Check(into == made);
    if (into == 1) Check(kept == before);
    if (entry) Check(kept == *entry);
    delete entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::u16string text = win::FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const bool refuseEmpty = data[0] & 1;
    if (data[0] & 2) {
        Run<Mixed>(text,
                   {Int_Field(&Mixed::Value1), Int_Field(&Mixed::Value2, -1), Int_Field(&Mixed::Value3, 5),
                    Float_Field(&Mixed::Value4, 0.5f)},
                   refuseEmpty);
        if (refuseEmpty) {
            Mixed record{1, 2, 3, 4.0f};
            if (Parse_Fields(text,
                             {Int_Field(&Mixed::Value1), Int_Field(&Mixed::Value2), Int_Field(&Mixed::Value3),
                              Float_Field(&Mixed::Value4)},
                             {kCount, kAlloc, kEmpty}, record) == 2)
                Check(record.Zero());
        }
    } else {
        Run<Pair>(text, {Int_Field(&Pair::Value1, 1), Int_Field(&Pair::Value2, 1)}, refuseEmpty);
    }
    return 0;
}
