// Shared pieces of the settings tests: files in a fresh system root and a view
// of the manager's document.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/text.h"
#include "shared/settings/crypto.h"
#include "shared/settings/ini_mgr.h"
#include "tests/support/system_root.h"

namespace settings_test {

// Sees the document that a load produced.
class IniProbe : public REGINI_MGR::CIniMgr {
public:
    const std::vector<std::u16string>& Lines() const { return m_Lines; }
    // Hands out the live lines, so a test can make the document differ from its file without going
    // through Write_Value.
    std::vector<std::u16string>& MutableLines() { return m_Lines; }
    int Encoding() const { return m_Encoding; }
    BYTE KeyEnable() const { return m_KeyEnable; }
    BYTE KeyLength() const { return m_KeyLength; }
    const BYTE* Key() const { return m_Key; }
    std::size_t SectionCount() const { return m_Sections.size(); }
    // There is no range check: i must be below SectionCount(). The section still belongs to the
    // manager.
    const REGINI_MGR::CIniSectionDefine& Section(std::size_t i) const { return *m_Sections[i]; }
};

// A file that does not open gives an empty string, the same as an empty file, so a test that cares
// about the difference must check that the file exists.
inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are in the
// file before the next call reads it. An existing file is replaced; the folder must already be
// there.
inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string Fixture(const char* name) {
    return ReadBytes(std::filesystem::path(VELQUIN_TEST_DATA) / name);
}

// DES of plain under key, with the padding; failures fail the test.
inline std::string Encrypt(const std::string& plain, const char* key, BYTE keyLength) {
    // Eight bytes more than the text leave room for a whole DES block of padding.
    std::string out(plain.size() + 8, '\0');
    // Goes in as the room in the buffer and comes back as the bytes used, to which the string is
    // then cut.
    int length = static_cast<int>(out.size());
    EXPECT_EQ(DesEncrypt(reinterpret_cast<const BYTE*>(plain.data()), static_cast<int>(plain.size()),
                         reinterpret_cast<BYTE*>(out.data()), &length, key, keyLength),
              0);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

inline std::string Decrypt(const std::string& body, const char* key, BYTE keyLength) {
    // The padding is dropped on the way back, so the plain text fits in a buffer as long as the
    // body.
    std::string out(body.size(), '\0');
    int length = static_cast<int>(out.size());
    EXPECT_EQ(DesDecrypt(reinterpret_cast<const BYTE*>(body.data()), static_cast<int>(body.size()),
                         reinterpret_cast<BYTE*>(out.data()), &length, key, keyLength),
              0);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

class SettingsTest : public velquin::test::SystemRootTest {
protected:
    std::filesystem::path File(const std::string& name) const { return Root() / name; }
    // The name as the system's code passes it.
    std::u16string Name(const std::string& name) const { return win::FromUtf8(File(name).string()); }
    // Returns the name in the form the managers take, so a test can write a file and load it in
    // one expression.
    std::u16string Put(const std::string& name, const std::string& bytes) const {
        WriteBytes(File(name), bytes);
        return Name(name);
    }
};

}  // namespace settings_test
