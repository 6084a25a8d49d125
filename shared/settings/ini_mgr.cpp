// Public operations of the INI manager: key, load, save, lookups and writes.
#include "shared/settings/ini_mgr.h"

#include <cstring>
#include <new>

#include "platform/win/files.h"
#include "shared/settings/crypto.h"
#include "shared/settings/ini_detail.h"

namespace REGINI_MGR {

using detail::IsHeaderLine;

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

int CIniMgr::Decode_Document(BYTE* text, std::size_t count) {
    Clear();
    try {
        text = Detect_Encoding(text, count);
        if (Decode_Text(text, count) != 0) return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    try {
        if (Parse_Lines() != 0) return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

int CIniMgr::Load_File(std::u16string fileName) {
    m_FileName = std::move(fileName);
    m_KeyEnable = 0;
    std::string bytes;
    if (int r = Read_Bytes(m_FileName, bytes)) return r;
    switch (Decode_Document(reinterpret_cast<BYTE*>(bytes.data()), bytes.size())) {
        case 0: return 0;
        case 1: return 5;
        default: return 6;
    }
}

int CIniMgr::Load_EncryptedFile(std::u16string fileName) {
    m_FileName = std::move(fileName);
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
        default: return 8;
    }
}

int CIniMgr::Save_File() {
    if (m_FileName.empty()) return 1;
    return Write_File() != 0 ? 2 : 0;
}

int CIniMgr::Save_FileAs(std::u16string fileName) {
    m_FileName = std::move(fileName);
    return Write_File();
}

int CIniMgr::Save_EncryptedFile() {
    if (m_FileName.empty()) return 1;
    return Write_EncryptedFile(reinterpret_cast<const char*>(m_Key), m_KeyLength) != 0 ? 2 : 0;
}

int CIniMgr::Save_EncryptedFileAs(std::u16string fileName) {
    m_FileName = std::move(fileName);
    return Write_EncryptedFile(reinterpret_cast<const char*>(m_Key), m_KeyLength);
}

std::u16string CIniMgr::Get_FileName() const { return m_FileName; }

void CIniMgr::Set_FileName(std::u16string fileName) { m_FileName = std::move(fileName); }

bool CIniMgr::Is_SectionExist(const std::u16string& section) const { return Find_Section(section) != nullptr; }

void CIniMgr::Get_SectionKeys(const std::u16string& section, std::vector<std::u16string>& keys) const {
    if (const CIniSectionDefine* record = Find_Section(section)) record->m_Body.Get_Keys(keys);
}

std::u16string CIniMgr::Read_Value(const std::u16string& section, const std::u16string& key) const {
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
    m_Lines[i] = std::move(replaced);

    // The save's outcome is not part of this result; Save_File reports it.
    if (m_AutoSave == 1) {
        if (m_KeyEnable == 1)
            Write_EncryptedFile(reinterpret_cast<const char*>(m_Key), m_KeyLength);
        else
            Write_File();
    }
    return 0;
}

}  // namespace REGINI_MGR
