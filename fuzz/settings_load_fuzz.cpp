// Loads arbitrary bytes as a settings file, plain or encrypted, then reads,
// writes, saves and loads back what it got; the lines must survive the trip. The first byte picks the form:
// 0 plain; 1 the marker followed by the bytes as DES data; 2 the marker
// followed by the bytes encrypted, so the decoders see them after decryption.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_folder.h"
#include "platform/win/text.h"
#include "shared/settings/crypto.h"
#include "shared/settings/ini_mgr.h"
#include "shared/settings/string_helpers.h"
#include "shared/settings/value_map_mgr.h"

namespace {

struct Document : REGINI_MGR::CIniMgr {
    const std::vector<std::u16string>& Lines() const { return m_Lines; }
    int Encoding() const { return m_Encoding; }
};

// What loading gives for a line that a save wrote: the line and its CR LF go
// through the line rule once more.
std::vector<std::u16string> ReadBackLines(const Document& saved) {
    std::vector<std::u16string> lines;
    for (std::u16string line : saved.Lines()) {
        // A file without a mark that begins with U+FEFF is written as UTF-8,
        // and the character becomes the mark.
        if (lines.empty() && saved.Encoding() == REGINI_MGR::INI_ENCODING_ANSI && !line.empty() &&
            line.front() == u'\uFEFF')
            line.erase(0, 1);
        line.append(u"\r");
        lines.emplace_back(TrimView(TrimView(line, u' '), u'\r'));
    }
    return lines;
}

const char kKey[] = "Velquin1";

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = MakeFuzzFolder();
    return folder;
}

std::u16string Put(const char* name, const std::string& bytes) {
    const std::filesystem::path p = Folder() / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return win::FromUtf8(p.string());
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const int mode = data[0] % 3;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode == 2) {
        std::string body(bytes.size() + 8, '\0');
        int length = static_cast<int>(body.size());
        Check(DesEncrypt(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()),
                         reinterpret_cast<BYTE*>(body.data()), &length, kKey, 8) == 0,
              "encrypt");
        body.resize(static_cast<std::size_t>(length));
        bytes = body;
    }
    if (mode != 0) bytes.insert(0, REGINI_MGR::kEncryptedFileMarker, REGINI_MGR::kEncryptedFileMarkerLength);
    const std::u16string name = Put("in.ini", bytes);

    Document ini;
    ini.Set_Key(kKey, 8);
    const int loaded = mode == 0 ? ini.Load_File(name) : ini.Load_EncryptedFile(name);
    Check(mode == 0 ? (loaded >= 0 && loaded <= 7) : (loaded >= 0 && loaded <= 9), "load result");
    // A text cut short by a NUL is refused, and its file is never written.
    if (loaded == (mode == 0 ? 7 : 9)) {
        Check(ini.Write_OrAddValue(u"S", u"k", u"1") != 0 && ini.Save_File() != 0, "a refused file is not written");
        std::ifstream in(std::filesystem::path(Folder() / "in.ini"), std::ios::binary);
        Check(std::string(std::istreambuf_iterator<char>(in), {}) == bytes, "a refused file is left as it is");
    }
    if (mode == 2) Check(loaded != 5 && loaded != 6, "our own encryption must decrypt");
    if (loaded != 0) return 0;

    // Read every key of the first few sections and write one of them.
    std::u16string firstSection, firstKey;
    for (const char16_t* s : {u"", u"S", u"EQ_ValueMap"}) {
        std::vector<std::u16string> keys;
        ini.Get_SectionKeys(s, keys);
        for (const auto& k : keys) (void)ini.Read_Value(s, k);
        if (!keys.empty() && firstKey.empty()) {
            firstSection = s;
            firstKey = keys.front();
        }
    }
    // Saves go to a file of their own; what we write must load again.
    ini.Set_FileName(Put("out.ini", ""));
    if (!firstKey.empty()) Check(ini.Write_Value(firstSection, firstKey, u"v\u00E9\U0001F600") == 0, "write");
    const int saved = mode == 0 ? ini.Save_File() : ini.Save_EncryptedFile();
    if (saved == 0) {
        Document back;
        back.Set_Key(kKey, 8);
        const int again = mode == 0 ? back.Load_File(ini.Get_FileName()) : back.Load_EncryptedFile(ini.Get_FileName());
        Check(again == 0, "a saved file loads back");
        Check(back.Lines() == ReadBackLines(ini), "the saved lines load back");
    }

    if (mode == 0) {
        VALUEMAP_MGR::CValueMapMgr map;
        map.Load_ValueMap(name, u"EQ_ValueMap");
        std::vector<std::u16string> names;
        map.Get_ValueMapNames(names);
        const int index = map.Find_DeviceValueMap(0x1234, 0x5678);
        Check(index >= -1 && index < static_cast<int>(names.size()), "value map index");
    }
    return 0;
}
