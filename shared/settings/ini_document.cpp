// The document model: section records, their bodies and the parse of the line
// list into them.
#include <algorithm>
#include <new>

#include "shared/settings/ini_detail.h"
#include "shared/settings/ini_mgr.h"
#include "shared/settings/string_helpers.h"

namespace REGINI_MGR {

namespace detail {

bool IsHeaderLine(std::u16string_view line) {
    return !line.empty() && line.front() == u'[' && line.back() == u']';
}

bool SplitKeyLine(std::u16string_view line, std::u16string& key, std::u16string& value, std::u16string* header) {
    line = TrimView(TrimView(TrimView(line, u' '), u'\r'), u'\n');
    if (line.empty() || line.front() == u';') return false;
    if (IsHeaderLine(line)) {
        if (header) header->assign(line.substr(1, line.size() - 2));
        return false;
    }
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos || eq == 0) return false;
    key.assign(line.substr(0, eq));
    value.assign(line.substr(eq + 1));
    return true;
}

std::u16string_view TrimPiece(std::u16string_view piece) { return TrimView(TrimView(piece, u' '), u'\r'); }

}  // namespace detail

using detail::IsHeaderLine;

CIniSection::~CIniSection() { Clear(); }

void CIniSection::Clear() { m_Entries.clear(); }

void CIniSection::Parse_Lines(const std::vector<std::u16string>& rawLines) {
    std::u16string key, value;
    for (const std::u16string& raw : rawLines)
        if (detail::SplitKeyLine(raw, key, value, &m_Name)) m_Entries.emplace_back(std::move(key), std::move(value));
}

void CIniSection::Get_Keys(std::vector<std::u16string>& keys) const {
    keys.clear();
    keys.reserve(m_Entries.size());
    for (const auto& entry : m_Entries) keys.push_back(entry.first);
}

const std::pair<std::u16string, std::u16string>* CIniSection::Find(const std::u16string& key) const {
    for (const auto& entry : m_Entries)
        if (entry.first == key) return &entry;
    return nullptr;
}

std::u16string CIniSection::Get_Value(const std::u16string& key) const {
    if (key.empty()) return std::u16string();
    const auto* entry = Find(key);
    return entry ? entry->second : std::u16string();
}

int CIniSection::Set_Value(const std::u16string& key, const std::u16string& value) {
    if (key.empty()) return 1;
    auto* entry = const_cast<std::pair<std::u16string, std::u16string>*>(Find(key));
    if (!entry) return 2;
    entry->second = value;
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
    m_Sections.clear();
}

int CIniMgr::Parse_Lines() {
    CIniSectionDefine* current = nullptr;
    m_Sections.reserve(64);
    for (const std::u16string& line : m_Lines) {
        if (line.empty() || line.front() == u';') continue;
        if (IsHeaderLine(line)) {
            try {
                auto record = std::make_unique<CIniSectionDefine>();
                record->m_Name = line.substr(1, line.size() - 2);
                record->m_RawLines.push_back(line);
                m_Sections.push_back(std::move(record));
            } catch (const std::bad_alloc&) {
                return 1;
            }
            current = m_Sections.back().get();
            continue;
        }
        if (current) current->m_RawLines.push_back(line);
    }
    for (auto& record : m_Sections) record->m_Body.Parse_Lines(record->m_RawLines);
    return 0;
}

void CIniMgr::Append_Lines(const char16_t* text, std::size_t count) {
    std::size_t end = 0;
    while (end < count && text[end] != 0) ++end;
    m_Lines.reserve(m_Lines.size() + static_cast<std::size_t>(std::count(text, text + end, u'\n')) + 1);
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t lf = pos;
        while (lf < end && text[lf] != u'\n') ++lf;
        if (lf > pos) m_Lines.emplace_back(detail::TrimPiece(std::u16string_view(text + pos, lf - pos)));
        pos = lf + 1;
    }
}

const CIniSectionDefine* CIniMgr::Find_Section(const std::u16string& section) const {
    for (const auto& record : m_Sections)
        if (record->m_Name == section) return record.get();
    return nullptr;
}

}  // namespace REGINI_MGR
