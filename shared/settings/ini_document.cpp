// The document model: section records, their bodies and the parse of the line
// list into them.
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "shared/settings/ini_detail.h"
#include "shared/settings/ini_mgr.h"
#include "shared/settings/string_helpers.h"

namespace REGINI_MGR {

namespace detail {

// Turns a flat list of lines into section records whose entries are positions in that list, not
// copies of its text. Append_Lines splits decoded text into lines, the manager's Parse_Lines finds
// the headers, and Parse_Range records where each key and value lies and builds a hash index.
// Lookups slice the lines on demand, with values held in m_Written taking precedence. Each body
// points at a line list, so moving that list to another manager needs Use_Lines, and changing the
// lines needs Pin_Line first or a new parse afterwards.
bool IsHeaderLine(std::u16string_view line) {
    // A lone "[" fails the second test, so a header has at least two characters and the size() - 2
    // used by callers cannot wrap.
    return !line.empty() && line.front() == u'[' && line.back() == u']';
}

// The offsets count from the start of the untrimmed line: "  a=1" gives keyBegin 2, keyLength 1
// and valueEnd 5. A header also returns false, and its name goes to header when one is passed.
bool FindKeyLine(std::u16string_view line, KeyLinePlace& place, std::u16string* header) {
    const std::u16string_view trimmed = TrimView(TrimView(TrimView(line, u' '), u'\r'), u'\n');
    if (trimmed.empty() || trimmed.front() == u';') return false;
    if (IsHeaderLine(trimmed)) {
        if (header) header->assign(trimmed.substr(1, trimmed.size() - 2));
        return false;
    }
    const std::size_t eq = trimmed.find(u'=');
    // The first '=' splits the line, so "a=b=c" has the value "b=c". A line without '=' or with
    // nothing before it is no entry.
    if (eq == std::u16string_view::npos || eq == 0) return false;
    place.keyBegin = static_cast<std::size_t>(trimmed.data() - line.data());
    place.keyLength = eq;
    place.valueEnd = place.keyBegin + trimmed.size();
    return true;
}

bool SplitKeyLine(std::u16string_view line, std::u16string& key, std::u16string& value, std::u16string* header) {
    KeyLinePlace place;
    if (!FindKeyLine(line, place, header)) return false;
    key.assign(line.substr(place.keyBegin, place.keyLength));
    const std::size_t valueBegin = place.keyBegin + place.keyLength + 1;
    value.assign(line.substr(valueBegin, place.valueEnd - valueBegin));
    return true;
}

// Returned by reference so that Find can add to it; one counter per thread needs no lock.
std::uint64_t& KeyComparisons() {
    thread_local std::uint64_t count = 0;
    return count;
}

std::u16string_view TrimPiece(std::u16string_view piece) { return TrimView(TrimView(piece, u' '), u'\r'); }

// With count 5, an end of 3 is true, while 4 (a single closing NUL) and 5 (no NUL) are false.
// Adding to end instead of subtracting from count keeps a count of 0 from wrapping.
bool EndsBeforeLast(std::size_t end, std::size_t count) { return end + 1 < count; }

}  // namespace detail

using detail::IsHeaderLine;

namespace {

// A short section is searched faster than hashed.
constexpr std::size_t kIndexedFrom = 8;

std::size_t Hash(std::u16string_view key) { return std::hash<std::u16string_view>()(key); }

}  // namespace

CIniSection::CIniSection(const CIniSection& other)
    : m_Name(other.m_Name),
      m_Lines(other.m_Lines),
      m_OwnLines(other.m_OwnLines),
      m_Entries(other.m_Entries),
      m_Written(other.m_Written),
      m_Index(other.m_Index) {
    // A body reading its own lines must read the copy's, or it would point into the source object.
    // A body reading an outside list goes on sharing it until Use_Lines is called.
    if (other.m_Lines == &other.m_OwnLines) m_Lines = &m_OwnLines;
}

CIniSection::~CIniSection() { Clear(); }

void CIniSection::Clear() {
    m_Entries.clear();
    m_Written.clear();
    m_Index.clear();
}

void CIniSection::Parse_Lines(const std::vector<std::u16string>& rawLines) {
    // Appends, as the manager's parse does: the copies go after any kept so far.
    if (m_Lines && m_Lines != &m_OwnLines) m_OwnLines = *m_Lines;
    // Earlier entries keep their line numbers because new lines go behind them: with 5 lines held,
    // the new range starts at 5.
    const std::size_t first = m_OwnLines.size();
    m_OwnLines.insert(m_OwnLines.end(), rawLines.begin(), rawLines.end());
    Parse_Range(m_OwnLines, first, m_OwnLines.size());
}

// Entries are appended in ascending line order, which Pin_Line's binary search relies on. The list
// is kept by pointer and must outlive its use here.
void CIniSection::Parse_Range(const std::vector<std::u16string>& lines, std::size_t first, std::size_t end) {
    m_Lines = &lines;
    m_Index.clear();
    detail::KeyLinePlace place;
    for (std::size_t i = first; i < end; ++i) {
        if (!detail::FindKeyLine(lines[i], place, &m_Name)) continue;
        m_Entries.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(place.keyBegin),
                             static_cast<std::uint32_t>(place.keyLength), static_cast<std::uint32_t>(place.valueEnd)});
    }
    // Made here, not at the first lookup: readers of one document on several
    // threads then only read.
    BuildIndex();
}

// Entries are not recomputed, so the new list must hold the same text at the same positions. A
// body with lines of its own ignores the call.
void CIniSection::Use_Lines(const std::vector<std::u16string>* lines) {
    if (m_Lines != &m_OwnLines) m_Lines = lines;
}

// Must run before the line is overwritten, because ValueOf still reads the old text to save it.
void CIniSection::Pin_Line(std::size_t line) {
    const auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), line,
                                     [](const Entry& e, std::size_t l) { return e.line < l; });
    for (auto at = it; at != m_Entries.end() && at->line == line; ++at) {
        const auto index = static_cast<std::uint32_t>(at - m_Entries.begin());
        // A value already set through Set_Value is kept, not replaced by the text of the line.
        if (!m_Written.count(index)) m_Written.emplace(index, std::u16string(ValueOf(index)));
        // The new line starts with the key.
        at->keyBegin = 0;
        // This leaves an empty slice just past the '='; the value itself now comes from m_Written.
        at->valueEnd = at->keyLength + 1;
    }
}

// Replaces the whole list with this section's values in entry order, reusing its memory. A
// repeated key yields its first value each time: a=1, b=2, a=3 becomes 1, 2, 1.
void CIniSection::Take_Values(std::vector<std::u16string>& lines) {
    if (m_Lines != &lines) {  // a body that reads lines of its own
        std::vector<std::u16string> values;
        values.reserve(m_Entries.size());
        for (const Entry& entry : m_Entries) values.push_back(Get_Value(std::u16string(KeyOf(entry))));
        lines = std::move(values);
        Clear();
        return;
    }
    // The first entry of each key, found while every line is whole.
    std::vector<std::uint32_t> first(m_Entries.size());
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
        first[i] = static_cast<std::uint32_t>(Find(KeyOf(m_Entries[i])));
    // Value i goes to lines[i]; entry i's line lies after its header, beyond
    // i, so no line is overwritten before its entry is read.
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        std::u16string value;
        if (first[i] != i) {
            // first[i] is below i here, so that place already holds the finished value of the
            // key's first entry.
            value = lines[first[i]];
        } else if (!m_Written.empty() && m_Written.count(static_cast<std::uint32_t>(i))) {
            value = ValueOf(i);
        } else {
            const Entry& e = m_Entries[i];
            value = std::move(lines[e.line]);
            // The tail is cut before the front so that both offsets still fit: "  a=1 " becomes "
            // a=1", then "1".
            value.resize(e.valueEnd);
            value.erase(0, e.keyBegin + e.keyLength + 1);
        }
        lines[i] = std::move(value);
    }
    lines.resize(m_Entries.size());
    Clear();
}

// The view points into the line and is good only while that line stays unchanged.
std::u16string_view CIniSection::KeyOf(const Entry& entry) const {
    return std::u16string_view((*m_Lines)[entry.line]).substr(entry.keyBegin, entry.keyLength);
}

std::u16string_view CIniSection::ValueOf(std::size_t index) const {
    if (!m_Written.empty())
        if (const auto it = m_Written.find(static_cast<std::uint32_t>(index)); it != m_Written.end()) return it->second;
    const Entry& e = m_Entries[index];
    const std::size_t begin = e.keyBegin + e.keyLength + 1;
    return std::u16string_view((*m_Lines)[e.line]).substr(begin, e.valueEnd - begin);
}

void CIniSection::Get_Keys(std::vector<std::u16string>& keys) const {
    keys.clear();
    keys.reserve(m_Entries.size());
    for (const Entry& entry : m_Entries) keys.emplace_back(KeyOf(entry));
}

// Repeated keys are listed with their own values, unlike Get_Value, which sees just the first.
std::vector<std::pair<std::u16string, std::u16string>> CIniSection::Entries() const {
    std::vector<std::pair<std::u16string, std::u16string>> all;
    all.reserve(m_Entries.size());
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
        all.emplace_back(std::u16string(KeyOf(m_Entries[i])), std::u16string(ValueOf(i)));
    return all;
}

void CIniSection::BuildIndex() {
    m_Index.clear();
    // An empty index tells Find to scan the entries in order.
    if (m_Entries.size() < kIndexedFrom) return;
    // A power of two lets a mask replace the modulo, and at least half the slots stay free: 8
    // entries get 16 slots, 9 get 32. Probing therefore reaches an empty slot and stops.
    std::size_t slots = 16;
    while (slots < m_Entries.size() * 2) slots *= 2;
    m_Index.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        const std::u16string_view key = KeyOf(m_Entries[i]);
        for (std::size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            if (m_Index[slot] == 0) {
                // Stored as index plus one, since 0 marks a free slot.
                m_Index[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            if (KeyOf(m_Entries[m_Index[slot] - 1]) == key) break;  // the first one stays
        }
    }
}

// Both the scan and the index return the first entry with exactly this key, or -1.
std::ptrdiff_t CIniSection::Find(std::u16string_view key) const {
    std::uint64_t& compared = detail::KeyComparisons();
    if (m_Index.empty()) {
        for (std::size_t i = 0; i < m_Entries.size(); ++i) {
            ++compared;
            if (KeyOf(m_Entries[i]) == key) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    const std::size_t mask = m_Index.size() - 1;
    for (std::size_t slot = Hash(key) & mask; m_Index[slot] != 0; slot = (slot + 1) & mask) {
        ++compared;
        const std::size_t i = m_Index[slot] - 1;
        if (KeyOf(m_Entries[i]) == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// An empty key, a missing key and an empty value all give an empty string.
std::u16string CIniSection::Get_Value(const std::u16string& key) const {
    if (key.empty()) return std::u16string();
    const std::ptrdiff_t i = Find(key);
    return i < 0 ? std::u16string() : std::u16string(ValueOf(static_cast<std::size_t>(i)));
}

// Changes what this body returns, not the line text. Returns 1 for an empty key and 2 for an
// unknown one.
int CIniSection::Set_Value(const std::u16string& key, const std::u16string& value) {
    if (key.empty()) return 1;
    const std::ptrdiff_t i = Find(key);
    if (i < 0) return 2;
    m_Written[static_cast<std::uint32_t>(i)] = value;
    return 0;
}

CIniSectionDefine::~CIniSectionDefine() {
    m_RawLines.clear();
    m_Body.Clear();
}

CIniMgr::CIniMgr() = default;

CIniMgr::~CIniMgr() { Clear(); }

void CIniMgr::Clear() {
    m_Lines.clear();
    m_AnsiLines.clear();
    m_Sections.clear();
    m_SectionIndex.clear();
}

// Adds to m_Sections, so a caller that parses again clears it first. Lines before the first header
// belong to no section.
int CIniMgr::Parse_Lines() {
    m_SectionIndex.clear();
    m_Sections.reserve(64);
    for (std::size_t i = 0; i < m_Lines.size(); ++i) {
        const std::u16string& line = m_Lines[i];
        if (line.empty() || line.front() == u';' || !IsHeaderLine(line)) continue;
        try {
            auto record = std::make_unique<CIniSectionDefine>();
            record->m_Name = line.substr(1, line.size() - 2);
            record->m_FirstLine = i;
            m_Sections.push_back(std::move(record));
        } catch (const std::bad_alloc&) {
            return 1;
        }
    }
    // A body is its header line and the lines up to the next header.
    for (std::size_t k = 0; k < m_Sections.size(); ++k) {
        const std::size_t end = k + 1 < m_Sections.size() ? m_Sections[k + 1]->m_FirstLine : m_Lines.size();
        m_Sections[k]->m_Body.Parse_Range(m_Lines, m_Sections[k]->m_FirstLine, end);
    }
    Index_Sections();
    return 0;
}

void CIniMgr::Use_OwnLines() {
    for (auto& record : m_Sections) record->m_Body.Use_Lines(&m_Lines);
    Index_Sections();
}

// File name and auto-save setting stay with each manager.
void CIniMgr::Swap_Document(CIniMgr& other) {
    if (&other == this) return;
    std::swap(m_Encoding, other.m_Encoding);
    std::swap(m_ForceEncoding, other.m_ForceEncoding);
    std::swap(m_ForcedEncoding, other.m_ForcedEncoding);
    m_Lines.swap(other.m_Lines);
    m_AnsiLines.swap(other.m_AnsiLines);
    m_Sections.swap(other.m_Sections);
    std::swap(m_KeyEnable, other.m_KeyEnable);
    std::swap(m_Key, other.m_Key);
    std::swap(m_KeyLength, other.m_KeyLength);
    // The bodies read the line list of the manager they came with.
    Use_OwnLines();
    other.Use_OwnLines();
}

void CIniMgr::Index_Sections() {
    m_SectionIndex.clear();
    if (m_Sections.size() < 8) return;
    m_SectionIndex.reserve(m_Sections.size());
    // emplace keeps the first record of a repeated name, matching the scan in Find_Section.
    for (std::size_t k = 0; k < m_Sections.size(); ++k) m_SectionIndex.emplace(m_Sections[k]->m_Name, k);
}

int CIniMgr::Append_Lines(const char16_t* text, std::size_t count) {
    std::size_t end = 0;
    while (end < count && text[end] != 0) ++end;
    // Checked before anything is added, so refused text leaves the list as it was.
    if (detail::EndsBeforeLast(end, count)) return INI_DECODE_ENDS_AT_NUL;
    m_Lines.reserve(m_Lines.size() + static_cast<std::size_t>(std::count(text, text + end, u'\n')) + 1);
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t lf = pos;
        while (lf < end && text[lf] != u'\n') ++lf;
        // Adjacent line feeds add nothing, but a blank line ending in CR LF is kept as an empty
        // string: "a\r\n\r\nb" gives "a", "" and "b".
        if (lf > pos) m_Lines.emplace_back(detail::TrimPiece(std::u16string_view(text + pos, lf - pos)));
        pos = lf + 1;
    }
    return 0;
}

// The record belongs to the manager; the pointer ends when m_Sections is cleared, as a new parse
// after an edit does.
const CIniSectionDefine* CIniMgr::Find_Section(const std::u16string& section) const {
    if (m_SectionIndex.empty()) {
        for (const auto& record : m_Sections)
            if (record->m_Name == section) return record.get();
        return nullptr;
    }
    const auto it = m_SectionIndex.find(section);
    return it == m_SectionIndex.end() ? nullptr : m_Sections[it->second].get();
}

}  // namespace REGINI_MGR
