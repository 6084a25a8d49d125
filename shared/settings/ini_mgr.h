// One INI file held in memory in two forms: the line list (the decoded lines,
// which is what a save writes back) and the section list (the parsed index that
// answers every read). Writing changes only a key line that the file already
// holds; sections and keys are never added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/types.h"

namespace REGINI_MGR {

// Text forms of a file, as the byte-order mark tells them.
enum : int {
    INI_ENCODING_ANSI = 0,  // no mark; each line UTF-8 or the ANSI code page
    INI_ENCODING_UTF8 = 1,
    INI_ENCODING_UTF16LE = 2,
    INI_ENCODING_UTF16BE = 3,
    INI_ENCODING_UTF32LE = 4,
    INI_ENCODING_UTF32BE = 5,
};

// The decoders' result for text that ends at a NUL character before its last
// character: the file is damaged, and its lines after the NUL would be lost
// by a save. A decoder that gives it has appended no line.
inline constexpr int INI_DECODE_ENDS_AT_NUL = 4;

// Marker at the start of an encrypted settings file, followed by the DES data.
inline constexpr char kEncryptedFileMarker[] = "{65BB2052-271D-492E-8383-AA1847735C43}";
inline constexpr std::size_t kEncryptedFileMarkerLength = 38;

// The entries of one section, in file order; repeated keys kept. An entry is
// a place in the document's line list, not a copy of its text, so a document
// holds little more than its lines; only a value written since the parse is
// held apart. A key is found through a hash of the keys, however long the
// section.
class CIniSection {
public:
    CIniSection() = default;
    CIniSection(const CIniSection& other);
    CIniSection& operator=(const CIniSection&) = delete;
    ~CIniSection();

    void Clear();
    // Appends the key lines of rawLines; the first raw line is the header.
    // The body keeps its own copy of them.
    void Parse_Lines(const std::vector<std::u16string>& rawLines);
    void Get_Keys(std::vector<std::u16string>& keys) const;
    // The value of the first entry with that key; empty for a missing or empty key.
    std::u16string Get_Value(const std::u16string& key) const;
    // 0 replaced; 1 empty key; 2 no entry has that key (nothing is added).
    int Set_Value(const std::u16string& key, const std::u16string& value);
    // Every entry as (key, value) texts, in file order.
    std::vector<std::pair<std::u16string, std::u16string>> Entries() const;

    // For the manager: appends the key lines among lines [first, end) of its
    // line list (lines[first] is the header), which the body reads from then on.
    void Parse_Range(const std::vector<std::u16string>& lines, std::size_t first, std::size_t end);
    // The line list the entries read from, after the document was copied.
    void Use_Lines(const std::vector<std::u16string>* lines);
    // Before the manager replaces that line with "key=value": an entry on it
    // keeps the value it has.
    void Pin_Line(std::size_t line);
    // For the manager's Take_SectionValues: lines, the list the entries read,
    // gets the value of each entry's key as Get_Value gives it, in file order,
    // made of the lines themselves; the entries go.
    void Take_Values(std::vector<std::u16string>& lines);

    std::u16string m_Name;

private:
    struct Entry {
        std::uint32_t line;
        std::uint32_t keyBegin;
        std::uint32_t keyLength;
        std::uint32_t valueEnd;  // the value runs from after the "=" to here
    };
    std::u16string_view KeyOf(const Entry& entry) const;
    std::u16string_view ValueOf(std::size_t index) const;
    // The first entry with that key, or -1.
    std::ptrdiff_t Find(std::u16string_view key) const;
    void BuildIndex();

    const std::vector<std::u16string>* m_Lines = nullptr;
    std::vector<std::u16string> m_OwnLines;  // what Parse_Lines was given
    std::vector<Entry> m_Entries;
    std::unordered_map<std::uint32_t, std::u16string> m_Written;  // by entry
    // Open addressing: entry index + 1 per slot, 0 for none; the first entry
    // of each key only; none for a short section.
    std::vector<std::uint32_t> m_Index;
};

// One header line of the file and the lines up to the next one.
class CIniSectionDefine {
public:
    CIniSectionDefine() = default;
    CIniSectionDefine(const CIniSectionDefine&) = default;
    ~CIniSectionDefine();

    std::u16string m_Name;
    CIniSection m_Body;
    std::vector<std::u16string> m_RawLines;  // not kept: the body reads the line list
    std::size_t m_FirstLine = 0;             // its header's place in the line list
};

// What a reader made of a document it parsed ahead (the entries of a skin or
// a language). It goes with the document to the load that takes it, which is
// then spared that work too; any other load comes without one.
class CDocumentAttachment {
public:
    virtual ~CDocumentAttachment() = default;
};

class CIniMgr {
public:
    CIniMgr();
    ~CIniMgr();
    CIniMgr(const CIniMgr&) = delete;
    CIniMgr& operator=(const CIniMgr&) = delete;

    // A key and a non-zero length switch the key on; anything else switches it
    // off and zeroes it. Always 0.
    int Set_Key(const char* key, BYTE keyLength);

    // 0; 1 open failed; 2 length not available; 3 no memory; 4 read failed;
    // 5 decoding failed; 6 parsing failed; 7 the text ends at a NUL before
    // the end of the file. The name is kept in every case and the key is
    // switched off. After a 7 the manager holds no document and never writes
    // that file (a line says so), until the next load or another name.
    int Load_File(std::u16string fileName);
    // 0; 1 no file name; 2 the file could not be written (or was refused).
    int Save_File();
    // Whether a written value saves the file at once (1, as made); returns
    // the setting before.
    BYTE Set_AutoSave(BYTE autoSave);
    // 0; 1 no lines; 2 the file could not be written.
    int Save_FileAs(std::u16string fileName);
    // Load_File on any thread, whose document the next Load_File of that
    // name (on any thread) takes instead of parsing the file again, when the
    // bytes it reads then are the very bytes parsed here. The file is still
    // read by that load, so a change in between is seen. Without
    // keepDocument the document goes to that load and this one is left empty.
    // A file read twice (readTwice) is parsed here for the second load too.
    int Prefetch_File(std::u16string fileName, bool keepDocument = true, bool readTwice = false);
    // Prefetch_File in two steps, for a reader that makes something of the
    // document first: Read_Ahead parses the file into this manager (0 to 6 as
    // Load_File), Offer_ReadAhead then sends the document with what was made
    // of it to the next load of that name, and this manager is left empty;
    // false when there was no successful Read_Ahead since the last offer.
    int Read_Ahead(std::u16string fileName);
    bool Offer_ReadAhead(std::unique_ptr<CDocumentAttachment> attachment);
    // What came with the document the last Load_File took, once; null when
    // that load parsed the file itself.
    std::unique_ptr<CDocumentAttachment> Take_Attachment();
    std::u16string Get_FileName() const;
    void Set_FileName(std::u16string fileName);
    // Exchanges the documents (lines, sections, encoding, key) of two
    // managers; each keeps its file name and save setting. A caller that
    // replaces a document keeps the one it had this way, to put it back.
    void Swap_Document(CIniMgr& other);

    bool Is_SectionExist(const std::u16string& section) const;
    // Replaces keys with the key names of the first section of that name; a
    // missing section leaves keys as it was.
    void Get_SectionKeys(const std::u16string& section, std::vector<std::u16string>& keys) const;
    std::u16string Read_Value(const std::u16string& section, const std::u16string& key) const;
    // Appends the value of each key of the first section of that name, as
    // Read_Value gives it, in file order; the number appended. The document
    // is used up (emptied) to make them, so a big one is not held twice.
    std::size_t Take_SectionValues(const std::u16string& section, std::vector<std::u16string>& values);
    // The names of the sections, in file order, each once.
    std::vector<std::u16string> Get_SectionNames() const;
    // 0 the key's line was replaced (and, with auto-save, the file written);
    // 1 the next section begins before the key; 2 the lines end before the key;
    // 3 no header line for the section.
    int Write_Value(const std::u16string& section, const std::u16string& key,
                    const std::u16string& value);
    // Write_Value, and where the file lacks the key its line is added at the
    // end of the section (the section at the end of the file when it has
    // none). 0 written; 1 an empty key; 2 the file was refused at its load
    // (nothing is added).
    int Write_OrAddValue(const std::u16string& section, const std::u16string& key,
                         const std::u16string& value);
    // Takes every line of the key out of the section. 0 taken; 1 empty key;
    // 2 the section has no line of the key; 3 no header line for the section.
    int Delete_Value(const std::u16string& section, const std::u16string& key);

    // 0; 1 to 4 as Load_File; 5 marker missing; 6 decryption failed;
    // 7 decoding failed; 8 parsing failed; 9 the text ends at a NUL before
    // its end, refused as Load_File's 7 is. The key switch is left alone.
    int Load_EncryptedFile(std::u16string fileName);
    // 0; 1 no file name; 2 save failed.
    int Save_EncryptedFile();
    // The result of Write_EncryptedFile.
    int Save_EncryptedFileAs(std::u16string fileName);

    // Steps of loading and saving.
    void Clear();
    // 0; 1 a section record could not be allocated.
    int Parse_Lines();
    // Sets the encoding from the mark at text, skips it and shortens count.
    BYTE* Detect_Encoding(BYTE* text, std::size_t& count);
    // The decoder's result; -1 for an unknown encoding. Every decoder gives
    // INI_DECODE_ENDS_AT_NUL for text cut short by a NUL.
    int Decode_Text(BYTE* text, std::size_t count);
    int Decode_Ansi(BYTE* text, std::size_t count);
    int Decode_Utf8(BYTE* text, std::size_t count);
    int Decode_Utf16LE(BYTE* text, std::size_t count);
    int Decode_Utf16BE(BYTE* text, std::size_t count);
    int Decode_Utf32LE(BYTE* text, std::size_t count);
    int Decode_Utf32BE(BYTE* text, std::size_t count);
    // 0 written; 1 no lines; 2 the file could not be written.
    int Write_File();
    // The auto-save after a written value: the file in its plain or
    // encrypted form, as loaded.
    void Save_AfterWrite();
    // 0 written; 1 no lines; 2 no memory; 3 a line failed to encode;
    // 4 encryption failed; 5 unexpected encrypted length; 6 the file could not
    // be written.
    int Write_EncryptedFile(const char* key, BYTE keyLength);

protected:
    int m_Encoding = INI_ENCODING_ANSI;
    std::u16string m_FileName;
    BYTE m_AutoSave = 1;
    BYTE m_ForceEncoding = 0;
    int m_ForcedEncoding = INI_ENCODING_ANSI;
    std::vector<std::u16string> m_Lines;
    // Of a file without a mark: the texts of the lines read through the ANSI
    // code page, sorted, each once. A save writes such a line in that code
    // page again, so that a line nobody changed keeps its bytes.
    std::vector<std::u16string> m_AnsiLines;
    std::vector<std::unique_ptr<CIniSectionDefine>> m_Sections;
    BYTE m_KeyEnable = 0;
    BYTE m_Key[256] = {};
    BYTE m_KeyLength = 0;

private:
    // The file of this name was refused at its load: it is not written.
    bool m_Refused = false;
    // After a decode that found the text cut short by a NUL: no document and
    // the refusal; with tell, its line (a read ahead leaves that to the load).
    void Refuse_File(bool tell);
    // The bytes of a Read_Ahead until its offer.
    bool m_ReadAhead = false;
    std::string m_AheadBytes;
    std::unique_ptr<CDocumentAttachment> m_Attachment;
    void Offer_Document(bool keepDocument, bool readTwice, std::unique_ptr<CDocumentAttachment> attachment);
    int Encoding_InForce() const;
    const CIniSectionDefine* Find_Section(const std::u16string& section) const;
    // The bodies read this document's line list (after a copy of records).
    void Use_OwnLines();
    // The first record of each name, made with the records; none for a few.
    std::unordered_map<std::u16string_view, std::size_t> m_SectionIndex;
    void Index_Sections();
    // Cuts text into lines by the line rule and appends them: 0, or
    // INI_DECODE_ENDS_AT_NUL (and no line) for text cut short by a NUL.
    int Append_Lines(const char16_t* text, std::size_t count);
    // Steps 3 to 7 of a load. The decoders are bounded by the count, so the
    // bytes need no zero terminator behind them.
    static int Read_Bytes(const std::u16string& fileName, std::string& bytes);
    // 0; 1 decoding failed; 2 parsing failed; 3 the text ends at a NUL
    // before its end. A given spent string, the one
    // text is in, is freed once decoded, so a big file is not held beside
    // its parsed lines.
    int Decode_Document(BYTE* text, std::size_t count, std::string* spent = nullptr);
    // The bytes a plain save writes. 0; 2 no memory; 3 a line failed to encode.
    int Build_Image(std::string& image) const;
};

// Prefetch_File for a document the caller does not read itself.
int Prefetch_Document(const std::u16string& fileName, bool readTwice = false);
// Frees the documents parsed ahead that no load took.
void Drop_PrefetchedDocuments();

// Where the calling thread last read a value (or a section's key names: no
// key) from any document. A reader that refuses the text it got names this
// place, so that a user knows what to restore.
struct _READ_PLACE {
    std::u16string File;
    std::u16string Section;
    std::u16string Key;
};
const _READ_PLACE& Last_ReadPlace();
// For a reader that refuses a text it read before others.
void Note_ReadPlace(const std::u16string& file, const std::u16string& section, const std::u16string& key);

}  // namespace REGINI_MGR
