// Public operations of the INI manager: key, load, save, lookups and writes.
#include "shared/settings/ini_mgr.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "shared/settings/crypto.h"
#include "shared/settings/ini_detail.h"

namespace REGINI_MGR {

using detail::IsHeaderLine;

namespace {

// The document that a load made of one file's bytes. A document is a function
// of the bytes (and the forced encoding) alone, so a later load of the very same
// bytes takes a copy instead of decoding and parsing them again. The bytes are
// read on every load and compared whole: any change on disk, by this process
// or another, however soon and whatever its size, misses.
struct CachedDocument {
    std::string Bytes;
    BYTE ForceEncoding = 0;
    int ForcedEncoding = 0;
    int Encoding = 0;
    std::vector<std::u16string> Lines;
    std::vector<std::u16string> AnsiLines;
    std::vector<std::unique_ptr<CIniSectionDefine>> Sections;
    // A copy made with an offer of a file read twice: the load that takes the
    // offer leaves it for the next load of the same bytes.
    std::shared_ptr<const CachedDocument> Kept;
    // Offers only: what the reader made of it.
    std::unique_ptr<CDocumentAttachment> Attachment;
};

constexpr std::size_t kCachedBytesMax = 1 << 20;

// Per file name: the hash of the bytes its last load decoded, and the document
// once the same bytes came a second time. Files read only once at start (the
// languages, the other skins) so hold no copy.
struct CacheSlot {
    std::size_t SeenHash = 0;
    bool Seen = false;
    std::shared_ptr<const CachedDocument> Document;
};

class DocumentCache {
public:
    std::shared_ptr<const CachedDocument> Find(const std::u16string& name, const std::string& bytes, BYTE force,
                                               int forced) {
        std::lock_guard<std::mutex> hold(m_Lock);
        const auto it = m_Slots.find(name);
        if (it == m_Slots.end() || !it->second.Document) return nullptr;
        const CachedDocument& doc = *it->second.Document;
        if (doc.ForceEncoding != force || doc.ForcedEncoding != forced || doc.Bytes != bytes) return nullptr;
        return it->second.Document;
    }

    // After a successful decode of bytes under that name.
    void Loaded(const std::u16string& name, const std::string& bytes, BYTE force, int forced, int encoding,
                const std::vector<std::u16string>& lines, const std::vector<std::u16string>& ansiLines,
                const std::vector<std::unique_ptr<CIniSectionDefine>>& sections) {
        // A copy is worth its memory for the small files read again and again;
        // a big one would be held twice.
        if (bytes.size() > kCachedBytesMax) return;
        const std::size_t hash = std::hash<std::string_view>()(bytes);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            CacheSlot& slot = Slot(name);
            const bool again = slot.Seen && slot.SeenHash == hash;
            slot.Seen = true;
            slot.SeenHash = hash;
            if (!again) {
                slot.Document.reset();
                return;
            }
        }
        auto doc = Copy(bytes, force, forced, encoding, lines, ansiLines, sections);
        std::lock_guard<std::mutex> hold(m_Lock);
        Slot(name).Document = std::move(doc);
    }

    // A document of its own, its sections reading its own lines.
    static std::shared_ptr<CachedDocument> Copy(const std::string& bytes, BYTE force, int forced, int encoding,
                                                const std::vector<std::u16string>& lines,
                                                const std::vector<std::u16string>& ansiLines,
                                                const std::vector<std::unique_ptr<CIniSectionDefine>>& sections) {
        auto doc = std::make_shared<CachedDocument>();
        doc->Bytes = bytes;
        doc->ForceEncoding = force;
        doc->ForcedEncoding = forced;
        doc->Encoding = encoding;
        doc->Lines = lines;
        doc->AnsiLines = ansiLines;
        CopySections(sections, doc->Sections);
        for (auto& record : doc->Sections) record->m_Body.Use_Lines(&doc->Lines);
        return doc;
    }

    // A document parsed ahead of its load (on any thread), for the next load
    // of that name. One offer per name; a newer one replaces it.
    void Offer(const std::u16string& name, std::unique_ptr<CachedDocument> doc) {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Offers[name] = std::move(doc);
    }

    // The offer for that name, which leaves the store whether or not the
    // caller can use it: one load decides, a stale one is not kept.
    std::unique_ptr<CachedDocument> Take(const std::u16string& name) {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (m_Offers.empty()) return nullptr;
        const auto it = m_Offers.find(name);
        if (it == m_Offers.end()) return nullptr;
        std::unique_ptr<CachedDocument> doc = std::move(it->second);
        m_Offers.erase(it);
        return doc;
    }

    void DropOffers() {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Offers.clear();
    }

    // A load that took an offer counts as this name's sighting of the bytes,
    // as a decode of them would; the offer's kept copy of them is the
    // document the next load of those bytes takes.
    void Seen(const std::u16string& name, const std::string& bytes, std::shared_ptr<const CachedDocument> kept) {
        if (bytes.size() > kCachedBytesMax) return;
        const std::size_t hash = std::hash<std::string_view>()(bytes);
        std::lock_guard<std::mutex> hold(m_Lock);
        CacheSlot& slot = Slot(name);
        if (slot.Seen && slot.SeenHash == hash) {
            if (!slot.Document) slot.Document = std::move(kept);
            return;
        }
        slot.Seen = true;
        slot.SeenHash = hash;
        slot.Document = std::move(kept);
    }

    static void CopySections(const std::vector<std::unique_ptr<CIniSectionDefine>>& from,
                             std::vector<std::unique_ptr<CIniSectionDefine>>& to) {
        to.clear();
        to.reserve(from.size());
        for (const auto& record : from) to.push_back(std::make_unique<CIniSectionDefine>(*record));
    }

private:
    CacheSlot& Slot(const std::u16string& name) {
        // A program reads a handful of settings files; a bound keeps a caller
        // that walks many files from holding them all.
        if (m_Slots.size() >= 32 && !m_Slots.count(name)) m_Slots.clear();
        return m_Slots[name];
    }

    std::mutex m_Lock;
    std::map<std::u16string, CacheSlot> m_Slots;
    std::map<std::u16string, std::unique_ptr<CachedDocument>> m_Offers;
};

DocumentCache& Documents() {
    static DocumentCache cache;
    return cache;
}

}  // namespace

int CIniMgr::Set_Key(const char* key, BYTE keyLength) {
    if (key && keyLength != 0) {
        m_KeyEnable = 1;
        std::memcpy(m_Key, key, keyLength);
        m_KeyLength = keyLength;
    } else {
        m_KeyEnable = 0;
        std::memset(m_Key, 0, sizeof m_Key);
        m_KeyLength = 0;
    }
    return 0;
}

int CIniMgr::Read_Bytes(const std::u16string& fileName, std::string& bytes) {
    try {
        const DWORD error = win::ReadWholeFile(fileName, bytes);
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) return 3;
        if (error == ERROR_READ_FAULT || error == ERROR_GEN_FAILURE) return 4;
        if (error != ERROR_SUCCESS) return 1;
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return 0;
}

std::uint64_t& detail::DocumentsDecoded() {
    thread_local std::uint64_t count = 0;
    return count;
}

int CIniMgr::Decode_Document(BYTE* text, std::size_t count, std::string* spent) {
    ++detail::DocumentsDecoded();
    Clear();
    try {
        text = Detect_Encoding(text, count);
        if (const int r = Decode_Text(text, count)) return r == INI_DECODE_ENDS_AT_NUL ? 3 : 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (spent) std::string().swap(*spent);
    try {
        if (Parse_Lines() != 0) return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

void CIniMgr::Refuse_File(bool tell) {
    Clear();
    m_Refused = true;
    if (tell)
        win::Log_Line(u"***** %s ERROR! (a NUL ends its text before the end: damaged, not read, not written) *****\n",
                      m_FileName.c_str());
}

int CIniMgr::Load_File(std::u16string fileName) {
    m_FileName = std::move(fileName);
    m_KeyEnable = 0;
    m_Refused = false;
    std::string bytes;
    // The file is read here even when its document was parsed ahead, and the
    // parse is used only for the very bytes it was made of.
    std::unique_ptr<CachedDocument> offered = Documents().Take(m_FileName);
    m_Attachment.reset();
    if (int r = Read_Bytes(m_FileName, bytes)) return r;
    if (offered && offered->ForceEncoding == m_ForceEncoding && offered->ForcedEncoding == m_ForcedEncoding &&
        offered->Bytes == bytes) {
        Clear();
        m_Attachment = std::move(offered->Attachment);
        m_Encoding = offered->Encoding;
        m_Lines = std::move(offered->Lines);
        m_AnsiLines = std::move(offered->AnsiLines);
        m_Sections = std::move(offered->Sections);
        Use_OwnLines();
        Documents().Seen(m_FileName, bytes, std::move(offered->Kept));
        return 0;
    }
    if (const auto doc = Documents().Find(m_FileName, bytes, m_ForceEncoding, m_ForcedEncoding)) {
        Clear();
        m_Encoding = doc->Encoding;
        m_Lines = doc->Lines;
        m_AnsiLines = doc->AnsiLines;
        DocumentCache::CopySections(doc->Sections, m_Sections);
        Use_OwnLines();
        return 0;
    }
    // The decoders may change the bytes in place; the cache compares the file's
    // own, and takes only small files.
    const bool cached = bytes.size() <= kCachedBytesMax;
    const std::string read = cached ? bytes : std::string();
    switch (Decode_Document(reinterpret_cast<BYTE*>(bytes.data()), bytes.size(), &bytes)) {
        case 0:
            if (cached)
                Documents().Loaded(m_FileName, read, m_ForceEncoding, m_ForcedEncoding, m_Encoding, m_Lines,
                                   m_AnsiLines, m_Sections);
            return 0;
        case 1: return 5;
        case 3: Refuse_File(true); return 7;
        default: return 6;
    }
}

int CIniMgr::Prefetch_File(std::u16string fileName, bool keepDocument, bool readTwice) {
    if (int r = Read_Ahead(std::move(fileName))) return r;
    Offer_Document(keepDocument, readTwice, nullptr);
    return 0;
}

int CIniMgr::Read_Ahead(std::u16string fileName) {
    m_FileName = std::move(fileName);
    m_KeyEnable = 0;
    m_Refused = false;
    m_ReadAhead = false;
    m_AheadBytes.clear();
    std::string bytes;
    if (int r = Read_Bytes(m_FileName, bytes)) return r;
    // The decoders may change the bytes in place; the load compares the file's own.
    std::string read = bytes;
    switch (Decode_Document(reinterpret_cast<BYTE*>(bytes.data()), bytes.size())) {
        case 0: break;
        case 1: return 5;
        case 3: Refuse_File(false); return 7;
        default: return 6;
    }
    m_AheadBytes = std::move(read);
    m_ReadAhead = true;
    return 0;
}

bool CIniMgr::Offer_ReadAhead(std::unique_ptr<CDocumentAttachment> attachment) {
    if (!m_ReadAhead) return false;
    Offer_Document(false, false, std::move(attachment));
    return true;
}

void CIniMgr::Offer_Document(bool keepDocument, bool readTwice, std::unique_ptr<CDocumentAttachment> attachment) {
    m_ReadAhead = false;
    auto doc = std::make_unique<CachedDocument>();
    doc->Bytes = std::move(m_AheadBytes);
    m_AheadBytes.clear();
    doc->ForceEncoding = m_ForceEncoding;
    doc->ForcedEncoding = m_ForcedEncoding;
    doc->Encoding = m_Encoding;
    if (keepDocument) {
        doc->Lines = m_Lines;
        doc->AnsiLines = m_AnsiLines;
        DocumentCache::CopySections(m_Sections, doc->Sections);
    } else {
        doc->Lines = std::move(m_Lines);
        doc->AnsiLines = std::move(m_AnsiLines);
        doc->Sections = std::move(m_Sections);
        Clear();
    }
    for (auto& record : doc->Sections) record->m_Body.Use_Lines(&doc->Lines);
    if (readTwice && doc->Bytes.size() <= kCachedBytesMax)
        doc->Kept = DocumentCache::Copy(doc->Bytes, doc->ForceEncoding, doc->ForcedEncoding, doc->Encoding, doc->Lines,
                                        doc->AnsiLines, doc->Sections);
    doc->Attachment = std::move(attachment);
    Documents().Offer(m_FileName, std::move(doc));
}

std::unique_ptr<CDocumentAttachment> CIniMgr::Take_Attachment() { return std::move(m_Attachment); }

int Prefetch_Document(const std::u16string& fileName, bool readTwice) {
    CIniMgr ini;
    return ini.Prefetch_File(fileName, false, readTwice);
}

void Drop_PrefetchedDocuments() { Documents().DropOffers(); }

int CIniMgr::Load_EncryptedFile(std::u16string fileName) {
    m_FileName = std::move(fileName);
    m_Refused = false;
    m_Attachment.reset();  // only a plain load takes a document read ahead
    std::string bytes;
    if (int r = Read_Bytes(m_FileName, bytes)) return r;
    const std::size_t length = bytes.size();
    if (length < kEncryptedFileMarkerLength ||
        std::memcmp(bytes.data(), kEncryptedFileMarker, kEncryptedFileMarkerLength) != 0)
        return 5;
    BYTE* body = reinterpret_cast<BYTE*>(bytes.data()) + kEncryptedFileMarkerLength;
    const std::size_t bodyLength = length - kEncryptedFileMarkerLength;
    if (bodyLength > 0x7FFFFFFF) return 6;
    int plain = static_cast<int>(bodyLength);
    if (DesDecrypt(body, plain, body, &plain, reinterpret_cast<const char*>(m_Key), m_KeyLength) != 0)
        return 6;
    // The padding must not reach the decoders, which stop at the first zero.
    std::memset(body + plain, 0, bodyLength - static_cast<std::size_t>(plain));
    switch (Decode_Document(body, static_cast<std::size_t>(plain))) {
        case 0: return 0;
        case 1: return 7;
        case 3: Refuse_File(true); return 9;
        default: return 8;
    }
}

int CIniMgr::Save_File() {
    if (m_FileName.empty()) return 1;
    return Write_File() != 0 ? 2 : 0;
}

int CIniMgr::Save_FileAs(std::u16string fileName) {
    Set_FileName(std::move(fileName));
    return Write_File();
}

int CIniMgr::Save_EncryptedFile() {
    if (m_FileName.empty()) return 1;
    return Write_EncryptedFile(reinterpret_cast<const char*>(m_Key), m_KeyLength) != 0 ? 2 : 0;
}

int CIniMgr::Save_EncryptedFileAs(std::u16string fileName) {
    Set_FileName(std::move(fileName));
    return Write_EncryptedFile(reinterpret_cast<const char*>(m_Key), m_KeyLength);
}

std::u16string CIniMgr::Get_FileName() const { return m_FileName; }

void CIniMgr::Set_FileName(std::u16string fileName) {
    // A refused file stays refused under its own name.
    if (fileName != m_FileName) m_Refused = false;
    m_FileName = std::move(fileName);
}

bool CIniMgr::Is_SectionExist(const std::u16string& section) const { return Find_Section(section) != nullptr; }

namespace {
thread_local _READ_PLACE t_ReadPlace;
}  // namespace

const _READ_PLACE& Last_ReadPlace() { return t_ReadPlace; }

void Note_ReadPlace(const std::u16string& file, const std::u16string& section, const std::u16string& key) {
    // assign keeps the capacity: the readers call this for every value
    t_ReadPlace.File.assign(file);
    t_ReadPlace.Section.assign(section);
    t_ReadPlace.Key.assign(key);
}

void CIniMgr::Get_SectionKeys(const std::u16string& section, std::vector<std::u16string>& keys) const {
    Note_ReadPlace(m_FileName, section, std::u16string());
    if (const CIniSectionDefine* record = Find_Section(section)) record->m_Body.Get_Keys(keys);
}

std::size_t CIniMgr::Take_SectionValues(const std::u16string& section, std::vector<std::u16string>& values) {
    std::size_t taken = 0;
    if (const CIniSectionDefine* found = Find_Section(section)) {
        const auto record = std::find_if(m_Sections.begin(), m_Sections.end(),
                                         [found](const auto& r) { return r.get() == found; });
        (*record)->m_Body.Take_Values(m_Lines);
        taken = m_Lines.size();
        if (values.empty()) {
            values.swap(m_Lines);
        } else {
            values.reserve(values.size() + taken);
            std::move(m_Lines.begin(), m_Lines.end(), std::back_inserter(values));
        }
    }
    Clear();
    values.shrink_to_fit();
    return taken;
}

std::vector<std::u16string> CIniMgr::Get_SectionNames() const {
    std::vector<std::u16string> names;
    // The names seen so far by a hash: a file of many sections (a user's, for
    // the settings shipper) costs one pass, not one pass per section.
    std::unordered_set<std::u16string_view> seen;
    seen.reserve(m_Sections.size());
    for (const auto& record : m_Sections)
        if (seen.insert(record->m_Name).second) names.push_back(record->m_Name);
    return names;
}

std::u16string CIniMgr::Read_Value(const std::u16string& section, const std::u16string& key) const {
    Note_ReadPlace(m_FileName, section, key);
    const CIniSectionDefine* record = Find_Section(section);
    return record ? record->m_Body.Get_Value(key) : std::u16string();
}

int CIniMgr::Write_Value(const std::u16string& section, const std::u16string& key,
                         const std::u16string& value) {
    if (auto* record = const_cast<CIniSectionDefine*>(Find_Section(section))) record->m_Body.Set_Value(key, value);

    std::u16string header;
    header.reserve(section.size() + 2);
    header.append(u"[").append(section).append(u"]");
    std::size_t i = 0;
    while (i < m_Lines.size() && m_Lines[i] != header) ++i;
    if (i == m_Lines.size()) return 3;
    std::u16string lineKey, lineValue;
    for (++i;; ++i) {
        if (i == m_Lines.size()) return 2;
        const std::u16string& line = m_Lines[i];
        if (IsHeaderLine(line)) return 1;
        if (detail::SplitKeyLine(line, lineKey, lineValue) && lineKey == key) break;
    }
    std::u16string replaced;
    replaced.reserve(key.size() + 1 + value.size());
    replaced.append(key).append(u"=").append(value);
    // The bodies read their entries from the lines: the one that reads this
    // line keeps what it has, as the section list does not follow the text.
    const auto after = std::upper_bound(m_Sections.begin(), m_Sections.end(), i,
                                        [](std::size_t line, const auto& record) { return line < record->m_FirstLine; });
    if (after != m_Sections.begin()) (*(after - 1))->m_Body.Pin_Line(i);
    m_Lines[i] = std::move(replaced);

    // The save's outcome is not part of this result; Save_File reports it.
    Save_AfterWrite();
    return 0;
}

BYTE CIniMgr::Set_AutoSave(BYTE autoSave) { return std::exchange(m_AutoSave, autoSave); }

void CIniMgr::Save_AfterWrite() {
    if (m_AutoSave != 1) return;
    if (m_KeyEnable == 1)
        Write_EncryptedFile(reinterpret_cast<const char*>(m_Key), m_KeyLength);
    else
        Write_File();
}

int CIniMgr::Write_OrAddValue(const std::u16string& section, const std::u16string& key,
                              const std::u16string& value) {
    if (key.empty()) return 1;
    if (m_Refused) return 2;
    const BYTE autoSave = m_AutoSave;
    m_AutoSave = 0;
    const int written = Write_Value(section, key, value);
    m_AutoSave = autoSave;
    if (written != 0) {
        const std::u16string header = u"[" + section + u"]";
        std::u16string line = key + u"=" + value;
        auto at = std::find(m_Lines.begin(), m_Lines.end(), header);
        if (at == m_Lines.end()) {
            m_Lines.push_back(header);
            m_Lines.push_back(std::move(line));
        } else {
            auto end = std::find_if(at + 1, m_Lines.end(), [](const std::u16string& l) { return IsHeaderLine(l); });
            // After the section's last line that says something: the blank
            // lines before the next section stay between them.
            while (end != at + 1 && (end - 1)->empty()) --end;
            m_Lines.insert(end, std::move(line));
        }
        // The entries are places in the line list, which has moved: index it again.
        m_Sections.clear();
        if (Parse_Lines() != 0) return 1;
    }
    Save_AfterWrite();
    return 0;
}

int CIniMgr::Delete_Value(const std::u16string& section, const std::u16string& key) {
    if (key.empty()) return 1;
    const std::u16string header = u"[" + section + u"]";
    const auto at = std::find(m_Lines.begin(), m_Lines.end(), header);
    if (at == m_Lines.end()) return 3;
    const auto end = std::find_if(at + 1, m_Lines.end(), [](const std::u16string& l) { return IsHeaderLine(l); });
    std::u16string lineKey, lineValue;
    const auto kept = std::remove_if(at + 1, end, [&](const std::u16string& line) {
        return detail::SplitKeyLine(line, lineKey, lineValue) && lineKey == key;
    });
    if (kept == end) return 2;
    m_Lines.erase(kept, end);
    // The entries are places in the line list, which has moved: index it again.
    m_Sections.clear();
    if (Parse_Lines() != 0) return 1;
    Save_AfterWrite();
    return 0;
}

}  // namespace REGINI_MGR
