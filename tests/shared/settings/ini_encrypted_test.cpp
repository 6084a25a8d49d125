// Encrypted settings files: the marker, then DES of exactly the plain file.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/files.h"
#include "settings_test_util.h"

namespace {

using settings_test::Decrypt;
using settings_test::Encrypt;
using settings_test::Fixture;
using settings_test::IniProbe;
using settings_test::ReadBytes;
using namespace REGINI_MGR;

// Held as a std::string so that tests can append a body to it and cut it. Its length is 38 bytes,
// which is why the tests below split a saved file at offset 38.
const std::string kMarker = kEncryptedFileMarker;

// Put writes a file and returns the name a manager loads. Name gives such a name without writing,
// and File gives the path for looking at the raw bytes.
class IniEncrypted : public settings_test::SettingsTest {};

// Bodies made by openssl enc -des-cbc (data/make_fixtures.sh).
TEST_F(IniEncrypted, LoadsFilesEncryptedOutsideOurCode) {
    struct Case {
        const char* file;
        const char* key;
        // Length 0 goes with a non-empty key text on purpose: the length alone decides how much of
        // the text counts.
        BYTE keyLength;
        const char* plain;
        int encoding;
    } cases[] = {
        {"encrypted_key8.ini", "Velquin1", 8, "sample_utf8.ini", INI_ENCODING_UTF8},
        {"encrypted_key3.ini", "abc", 3, "sample_ansi.ini", INI_ENCODING_ANSI},
        {"encrypted_nokey.ini", "Pomvex", 0, "sample_utf16le.ini", INI_ENCODING_UTF16LE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        IniProbe ini;
        // The key has to be in place before the load, which decrypts with it.
        ini.Set_Key(c.key, c.keyLength);
        ASSERT_EQ(ini.Load_EncryptedFile(Put("e.ini", Fixture(c.file))), 0);
        EXPECT_EQ(ini.Encoding(), c.encoding);
        // The three plaintexts use different encodings, yet the value must come out as the same
        // UTF-16 text.
        EXPECT_EQ(ini.Read_Value(u"EQ_Setting", u"EQ_Name"), u"Caf\u00E9");
        // Saved again encrypted with the same key: the same bytes as openssl's.
        ASSERT_EQ(ini.Save_EncryptedFileAs(Name("again.ini")), 0);
        EXPECT_EQ(ReadBytes(File("again.ini")), Fixture(c.file));
        // Saved plain: exactly the plaintext of the encrypted file.
        ASSERT_EQ(ini.Save_FileAs(Name("plain.ini")), 0);
        EXPECT_EQ(ReadBytes(File("plain.ini")), Fixture(c.plain));
    }
}

TEST_F(IniEncrypted, BadFilesGetTheirCodesAndKeepThePreviousDocument) {
    using namespace std::string_literals;
    // The plaintext is 10 bytes, padded to two DES blocks of 8, so this file is 38 + 16 = 54
    // bytes. The cases below damage it by position.
    const std::string good = kMarker + Encrypt("[S]\r\nk=1\r\n", "key", 3);
    struct Case {
        const char* what;
        std::string bytes;
        // 5 means the marker is missing or wrong, 6 that the body does not decrypt, 7 that it
        // decrypts to bytes that do not decode. For "bad padding" one block is left, holding
        // "[S]\r\nk=1"; its last byte is '1' (0x31), which is no padding length from 1 to 8.
        int result;
    } cases[] = {
        {"plain file", "[S]\r\nk=1\r\n"s, 5},
        {"shorter than the marker", kMarker.substr(0, 37), 5},
        {"marker with a wrong byte", "x" + good.substr(1), 5},
        {"odd body", kMarker + "1234567", 6},
        {"body not whole blocks", good.substr(0, good.size() - 3), 6},
        {"bad padding", good.substr(0, good.size() - 8), 6},
        {"UTF-8 body with a bad byte", kMarker + Encrypt("\xEF\xBB\xBF" "k=\xA9"s, "key", 3), 7},
        {"UTF-32 body of odd length", kMarker + Encrypt("\xFF\xFE\0\0" "ab"s, "key", 3), 7},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniProbe ini;
        ini.Set_Key("key", 3);
        ASSERT_EQ(ini.Load_EncryptedFile(Put("ok.ini", good)), 0);
        EXPECT_EQ(ini.Load_EncryptedFile(Put("bad.ini", c.bytes)), c.result);
        // The manager takes the new file name even when the load fails.
        EXPECT_EQ(ini.Get_FileName(), Name("bad.ini"));
        // Codes 5 and 6 must leave the document from ok.ini in place. For 7 the test checks
        // nothing about the content.
        if (c.result < 7) {
            EXPECT_EQ(ini.Read_Value(u"S", u"k"), u"1") << "previous document kept";
        }
    }
}

TEST_F(IniEncrypted, WrongKeyFailsOrLoadsNoise) {
    IniProbe writer;
    ASSERT_EQ(writer.Load_File(Put("p.ini", "[S]\r\nk=1\r\n")), 0);
    writer.Set_Key("right", 5);
    ASSERT_EQ(writer.Save_EncryptedFile(), 0);
    // Near misses of "right": same length, other case, one character short, one character long.
    for (const char* key : {"wrong", "Right", "righ", "rightt"}) {
        IniProbe reader;
        reader.Set_Key(key, static_cast<BYTE>(std::strlen(key)));
        const int r = reader.Load_EncryptedFile(Name("p.ini"));
        // Padding is the only check on decryption, and noise can end in valid padding by chance,
        // for example a last byte of 1. So any of the three results is accepted, and the real test
        // is that the value is not readable.
        EXPECT_TRUE(r == 6 || r == 7 || r == 0) << key << " gave " << r;
        EXPECT_NE(reader.Read_Value(u"S", u"k"), u"1") << key;
    }
}

TEST_F(IniEncrypted, MarkerAloneIsAnEmptyDocument) {
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("u.ini", "\xEF\xBB\xBF[S]\r\n")), 0);
    // An empty body is accepted without any padding block. It replaces the UTF-8 document loaded
    // before, so the encoding falls back to ANSI too.
    ASSERT_EQ(ini.Load_EncryptedFile(Put("m.ini", kMarker)), 0);
    EXPECT_TRUE(ini.Lines().empty());
    EXPECT_EQ(ini.Encoding(), INI_ENCODING_ANSI);
}

TEST_F(IniEncrypted, LengthRuleAndUntouchedFileOnEmptyDocument) {
    IniProbe ini;
    // 16 bytes of plaintext: "[ABCDEFGHIJKLM]" is 15 characters, plus CR LF.
    ASSERT_EQ(ini.Load_File(Put("x.ini", "[ABCDEFGHIJKL]\r\n")), 0);
    ASSERT_EQ(ReadBytes(File("x.ini")).size(), 16u);
    ASSERT_EQ(ini.Save_EncryptedFile(), 0);
    // Twelve letters, two brackets and CR LF make 16 bytes. Padding is added even to whole blocks,
    // so the body grows to 24 after the 38-byte marker.
    EXPECT_EQ(ReadBytes(File("x.ini")).size(), 38u + 24u);

    IniProbe empty;
    ASSERT_EQ(empty.Load_File(Put("empty.ini", "")), 0);
    Put("target.ini", "keep");
    // An empty document is refused before the target is opened for writing, so "keep" survives.
    // The code is 1 here but 2 from Save_EncryptedFile, where 1 stands for a manager that has
    // loaded no file.
    EXPECT_EQ(empty.Save_EncryptedFileAs(Name("target.ini")), 1);
    EXPECT_EQ(empty.Save_EncryptedFile(), 2);
    EXPECT_EQ(ReadBytes(File("target.ini")), "keep");
    IniProbe none;
    EXPECT_EQ(none.Save_EncryptedFile(), 1);
}

TEST_F(IniEncrypted, RoundTripKeepsLinesAndSections) {
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("r.ini", Fixture("sample_utf32be.ini"))), 0);
    ini.Set_Key("Velquin1", 8);
    ASSERT_EQ(ini.Save_EncryptedFile(), 0);
    EXPECT_EQ(ReadBytes(File("r.ini")).substr(0, 38), kMarker);
    // Encryption covers the file's bytes in their own encoding, here UTF-32BE, and not a converted
    // form.
    EXPECT_EQ(Decrypt(ReadBytes(File("r.ini")).substr(38), "Velquin1", 8), Fixture("sample_utf32be.ini"));

    IniProbe back;
    back.Set_Key("Velquin1", 8);
    ASSERT_EQ(back.Load_EncryptedFile(Name("r.ini")), 0);
    EXPECT_EQ(back.Lines(), ini.Lines());
    EXPECT_EQ(back.Encoding(), INI_ENCODING_UTF32BE);
    std::vector<std::u16string> a, b;
    ini.Get_SectionKeys(u"EQ_Setting", a);
    back.Get_SectionKeys(u"EQ_Setting", b);
    EXPECT_EQ(a, b);
}

TEST_F(IniEncrypted, AutoSaveFollowsTheKeySwitch) {
    // A key of length 0 leaves the switch off: the write saves plain.
    IniProbe plain;
    plain.Set_Key("Pomvex", 0);
    // Length 0 still means an encrypted body, so the load has to decrypt it although the switch is
    // off.
    ASSERT_EQ(plain.Load_EncryptedFile(Put("a.ini", kMarker + Encrypt("[S]\r\nk=1\r\n", nullptr, 0))), 0);
    // Write_Value saves at once under the loaded name, so the encrypted a.ini is replaced by plain
    // text.
    ASSERT_EQ(plain.Write_Value(u"S", u"k", u"2"), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), "[S]\r\nk=2\r\n");

    // With a key switched on, the write saves encrypted.
    IniProbe keyed;
    keyed.Set_Key("abc", 3);
    ASSERT_EQ(keyed.Load_EncryptedFile(Put("b.ini", kMarker + Encrypt("[S]\r\nk=1\r\n", "abc", 3))), 0);
    ASSERT_EQ(keyed.Write_Value(u"S", u"k", u"2"), 0);
    const std::string saved = ReadBytes(File("b.ini"));
    // Stops the test if the marker is missing, since substr(38) below throws on a shorter string.
    ASSERT_EQ(saved.substr(0, 38), kMarker);
    EXPECT_EQ(Decrypt(saved.substr(38), "abc", 3), "[S]\r\nk=2\r\n");

    // A plain load switches it off again; the document saves plain.
    ASSERT_EQ(keyed.Load_File(Put("c.ini", "[S]\r\nk=1\r\n")), 0);
    ASSERT_EQ(keyed.Write_Value(u"S", u"k", u"3"), 0);
    EXPECT_EQ(ReadBytes(File("c.ini")), "[S]\r\nk=3\r\n");
}

TEST_F(IniEncrypted, EmptyKeyFilesReadBackInAnotherManager) {
    IniProbe a;
    ASSERT_EQ(a.Load_File(Put("k.ini", "[S]\r\nk=1\r\n")), 0);
    a.Set_Key("Pomvex", 0);
    ASSERT_EQ(a.Save_EncryptedFile(), 0);
    IniProbe b;
    // A different text with length 0 must act as the same key as "Pomvex" with length 0.
    b.Set_Key("other", 0);
    ASSERT_EQ(b.Load_EncryptedFile(Name("k.ini")), 0);
    EXPECT_EQ(b.Read_Value(u"S", u"k"), u"1");
}

}  // namespace
