// Write_Value, the saves and their failures.
#include <gtest/gtest.h>

#include "platform/win/files.h"
#include "settings_test_util.h"

namespace {

using settings_test::IniProbe;
using settings_test::ReadBytes;

class IniWrite : public settings_test::SettingsTest {
protected:
    void TearDown() override { win::SetReplaceFaultHook({}); }
    IniProbe ini;
    const std::string kFile =
        "[A]\r\n"
        "Speaker_LastVolume=40\r\n"
        "Speaker=7\r\n"
        "; Speaker=comment\r\n"
        "[B]\r\n"
        "b1=1\r\n"
        "[A]\r\n"
        "second=1\r\n";
};

TEST_F(IniWrite, ReplacesOnlyAnExistingKeyLine) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", kFile)), 0);
    struct Case {
        const char16_t *section, *key;
        int result;
    } cases[] = {
        {u"A", u"Speaker", 0},       // not the longer key above it
        {u"A", u"speaker", 1},       // case matters; B follows
        {u"A", u"second", 1},        // only under the second [A]
        {u"B", u"missing", 1},
        {u"B", u"b2", 1},
        {u"Z", u"x", 3},
        {u"a", u"Speaker", 3},
        {u"A", u"", 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(ini.Write_Value(c.section, c.key, u"9"), c.result)
            << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
    EXPECT_EQ(ReadBytes(File("w.ini")),
              "[A]\r\nSpeaker_LastVolume=40\r\nSpeaker=9\r\n; Speaker=comment\r\n[B]\r\nb1=1\r\n[A]\r\nsecond=1\r\n");
    EXPECT_EQ(ini.Read_Value(u"A", u"Speaker"), u"9");
    EXPECT_EQ(ini.Read_Value(u"A", u"Speaker_LastVolume"), u"40");
}

// The write that adds a missing key: every key, the added ones and those
// after them in the file, reads back what the file now says.
TEST_F(IniWrite, AnAddedKeyAndTheKeysAfterItReadBack) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", kFile)), 0);
    ASSERT_EQ(ini.Write_OrAddValue(u"A", u"Speaker", u"8"), 0);  // there: replaced
    ASSERT_EQ(ini.Write_OrAddValue(u"A", u"added", u"x"), 0);
    ASSERT_EQ(ini.Write_OrAddValue(u"C", u"new", u"y"), 0);
    EXPECT_EQ(ReadBytes(File("w.ini")),
              "[A]\r\nSpeaker_LastVolume=40\r\nSpeaker=8\r\n; Speaker=comment\r\nadded=x\r\n[B]\r\nb1=1\r\n"
              "[A]\r\nsecond=1\r\n[C]\r\nnew=y\r\n");
    const struct {
        const char16_t *section, *key, *value;
    } reads[] = {{u"A", u"Speaker", u"8"}, {u"A", u"added", u"x"}, {u"A", u"Speaker_LastVolume", u"40"},
                 {u"B", u"b1", u"1"},      {u"C", u"new", u"y"}};
    for (const auto& r : reads) EXPECT_EQ(ini.Read_Value(r.section, r.key), r.value);
    // A later write reaches the line the key is on now.
    ASSERT_EQ(ini.Write_Value(u"B", u"b1", u"2"), 0);
    EXPECT_EQ(ini.Read_Value(u"B", u"b1"), u"2");
    EXPECT_NE(ReadBytes(File("w.ini")).find("[B]\r\nb1=2\r\n"), std::string::npos);
}

TEST_F(IniWrite, KeyInTheLastSectionAndMissingKeysThere) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", "[S]\r\n  k = old \r\nx=1\r\n")), 0);
    EXPECT_EQ(ini.Write_Value(u"S", u"nokey", u"1"), 2);
    EXPECT_EQ(ini.Write_Value(u"S", u"k ", u"new"), 0);  // the key as the parse takes it
    EXPECT_EQ(ReadBytes(File("w.ini")), "[S]\r\nk =new\r\nx=1\r\n");
}

TEST_F(IniWrite, FailedWriteChangesNoFile) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", kFile)), 0);
    const auto before = std::filesystem::last_write_time(File("w.ini"));
    ASSERT_EQ(ini.Write_Value(u"B", u"nokey", u"1"), 1);
    EXPECT_EQ(ReadBytes(File("w.ini")), kFile);
    EXPECT_EQ(std::filesystem::last_write_time(File("w.ini")), before);
}

TEST_F(IniWrite, FirstOfTwoEqualKeysIsWrittenAndLinesBeforeAnyHeaderAreNot) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", "x=0\r\n[S]\r\nk=1\r\nk=2\r\n")), 0);
    EXPECT_EQ(ini.Write_Value(u"S", u"k", u"9"), 0);
    EXPECT_EQ(ini.Write_Value(u"S", u"x", u"1"), 2);
    EXPECT_EQ(ReadBytes(File("w.ini")), "x=0\r\n[S]\r\nk=9\r\nk=2\r\n");
    EXPECT_EQ(ini.Read_Value(u"S", u"k"), u"9");
}

TEST_F(IniWrite, AutoSaveRewritesEvenAnUnchangedValue) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", "[S]\nk=1\n")), 0);
    ASSERT_EQ(ini.Write_Value(u"S", u"k", u"1"), 0);
    EXPECT_EQ(ReadBytes(File("w.ini")), "[S]\r\nk=1\r\n");
}

TEST_F(IniWrite, SaveResults) {
    IniProbe fresh;
    EXPECT_EQ(fresh.Save_File(), 1);
    fresh.Set_FileName(Name("named.ini"));
    EXPECT_EQ(fresh.Save_File(), 2) << "no lines";
    EXPECT_FALSE(std::filesystem::exists(File("named.ini")));
    EXPECT_EQ(fresh.Get_FileName(), Name("named.ini"));

    // An empty file loads as an empty document and is never cut or touched.
    ASSERT_EQ(ini.Load_File(Put("empty.ini", "")), 0);
    EXPECT_EQ(ini.Save_File(), 2);
    EXPECT_EQ(ini.Save_FileAs(Name("other.ini")), 1);
    EXPECT_FALSE(std::filesystem::exists(File("other.ini")));

    ASSERT_EQ(ini.Load_File(Put("w.ini", "a=1")), 0);
    EXPECT_EQ(ini.Save_FileAs(Name("missing-folder/x.ini")), 2);
    EXPECT_EQ(ini.Save_FileAs(u""), 2);
    EXPECT_EQ(ini.Save_FileAs(Name("copy.ini")), 0);
    EXPECT_EQ(ReadBytes(File("copy.ini")), "a=1\r\n");
    EXPECT_EQ(ini.Get_FileName(), Name("copy.ini"));
}

TEST_F(IniWrite, MissingFileKeepsThePreviousDocumentUnderTheNewName) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", "[S]\r\nk=1\r\n")), 0);
    EXPECT_EQ(ini.Load_File(Name("gone.ini")), 1);
    EXPECT_EQ(ini.Get_FileName(), Name("gone.ini"));
    EXPECT_EQ(ini.Read_Value(u"S", u"k"), u"1");
    EXPECT_EQ(ini.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("gone.ini")), "[S]\r\nk=1\r\n");
    EXPECT_EQ(ini.Load_File(Root().u16string()), 1) << "a folder does not open";
}

// A crash or a full disk in the middle of a save must not cost the settings.
TEST_F(IniWrite, FailedSaveIsReportedAndLeavesTheOldFileWhole) {
    ASSERT_EQ(ini.Load_File(Put("w.ini", kFile)), 0);
    // A save of what the file already holds writes nothing: each save here
    // has a line more to write.
    ini.MutableLines().push_back(u"; unsaved");
    for (const char* failing : {"write", "rename"}) {
        SCOPED_TRACE(failing);
        win::SetReplaceFaultHook([&](const char* stage) -> DWORD {
            return std::string(stage) == failing ? ERROR_DISK_FULL : ERROR_SUCCESS;
        });
        EXPECT_EQ(ini.Save_File(), 2);
        EXPECT_EQ(ini.Save_FileAs(Name("w.ini")), 2);
        EXPECT_EQ(ini.Save_EncryptedFile(), 2);
        EXPECT_EQ(ini.Save_EncryptedFileAs(Name("w.ini")), 6);
        // The write itself still counts as done; its save is not reported.
        EXPECT_EQ(ini.Write_Value(u"A", u"Speaker", u"1"), 0);
        EXPECT_EQ(ReadBytes(File("w.ini")), kFile);
        std::size_t entries = 0;
        for (auto& e : std::filesystem::directory_iterator(Root())) entries += e.is_regular_file();
        EXPECT_EQ(entries, 1u) << "no temporary file left behind";
    }
    win::SetReplaceFaultHook({});
    EXPECT_EQ(ini.Save_File(), 0);
    EXPECT_NE(ReadBytes(File("w.ini")), kFile);
}

TEST_F(IniWrite, SetKeyStates) {
    ini.Set_Key("abcdef", 6);
    EXPECT_EQ(ini.KeyEnable(), 1);
    EXPECT_EQ(ini.KeyLength(), 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ini.Key()), 6), "abcdef");
    ini.Set_Key("Pomvex", 0);
    EXPECT_EQ(ini.KeyEnable(), 0);
    EXPECT_EQ(ini.KeyLength(), 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ini.Key()[i], 0);
    ini.Set_Key("xy", 2);
    ASSERT_EQ(ini.Load_File(Put("w.ini", "a=1")), 0);
    EXPECT_EQ(ini.KeyEnable(), 0) << "a plain load switches the key off";
    EXPECT_EQ(ini.KeyLength(), 2);
}

}  // namespace

namespace {

TEST_F(IniWrite, WindowsShapedNamesReachTheSameFileInAnyCase) {
    const auto real = Root() / "drive_c/Program Files/Velquin/AppConfig-V2.ini";
    std::filesystem::create_directories(real.parent_path());
    settings_test::WriteBytes(real, "[S]\r\nk=1\r\n");
    ASSERT_EQ(ini.Load_File(u"C:\\Program Files\\velquin\\appconfig-v2.INI"), 0);
    ASSERT_EQ(ini.Write_Value(u"S", u"k", u"2"), 0);
    EXPECT_EQ(ReadBytes(real), "[S]\r\nk=2\r\n");
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(real.parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "saved over the file, not beside it";
}

// A document kept aside and put back answers reads and writes as before,
// each manager keeping its own file name; a swap through a section list long
// enough to be indexed checks that the index follows the lines.
TEST_F(IniWrite, ASwappedDocumentReadsAndWritesAsItsOwn) {
    std::string many;
    for (int k = 0; k < 10; ++k) many += "[S" + std::to_string(k) + "]\r\nk=" + std::to_string(k) + "\r\n";
    ASSERT_EQ(ini.Load_File(Put("w.ini", kFile)), 0);
    IniProbe other;
    ASSERT_EQ(other.Load_File(Put("many.ini", many)), 0);
    ini.Swap_Document(other);
    EXPECT_EQ(ini.Get_FileName(), Name("w.ini"));
    EXPECT_EQ(ini.Read_Value(u"S7", u"k"), u"7");
    EXPECT_EQ(ini.Read_Value(u"A", u"Speaker"), u"");
    EXPECT_EQ(other.Read_Value(u"A", u"Speaker"), u"7");
    other.Swap_Document(ini);
    EXPECT_EQ(ini.Read_Value(u"A", u"Speaker"), u"7");
    ASSERT_EQ(ini.Write_Value(u"A", u"Speaker", u"5"), 0);
    EXPECT_EQ(ini.Read_Value(u"A", u"Speaker"), u"5");
    EXPECT_EQ(ReadBytes(File("w.ini")), "[A]\r\nSpeaker_LastVolume=40\r\nSpeaker=5\r\n; Speaker=comment\r\n[B]\r\nb1=1\r\n"
                                        "[A]\r\nsecond=1\r\n");
    EXPECT_EQ(other.Read_Value(u"S9", u"k"), u"9");
    EXPECT_EQ(ReadBytes(File("many.ini")), many);
}

}  // namespace
