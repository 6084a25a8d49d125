/*
 * Runs the loader of SetupLayout.ini, the writers that change single keys in it and the check of
 * its names, against files in a test system root. A load first derives paths from the program's
 * own path, then reads the INI beside the program into a record of texts, with defaults for a few
 * fields. The writers load, change and save the file, so their tests compare whole files as well
 * as results. The name check works on a loaded record and lists the fields it refuses. The last
 * test puts the product's own file through the same loader.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "tests/support/system_root.h"

namespace {

using Record = _APPLICATION_FOLDER_PATH;

// Each line gets its ending, the last one too, so the result can be compared byte for byte with a
// saved file.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

// Puts the little-endian byte order mark first and a zero byte after each character. That is right
// for ASCII only, where the UTF-16 unit has the same number as the byte.
std::string Utf16Le(const std::string& ascii) {
    std::string s = "\xFF\xFE";
    for (char c : ascii) {
        s.push_back(c);
        s.push_back('\0');
    }
    return s;
}

class SetupLayout : public velquin::test::SystemRootTest {
protected:
    // The program and the INI share a folder because the loader is given only the bare INI name
    // and looks for it beside the program.
    static constexpr const char16_t* kProgram = u"C:\\A\\B\\app.exe";
    static constexpr const char16_t* kIni = u"C:\\A\\B\\SetupLayout.ini";

    // The folder is made through the mapped host path, the file through its Windows name. A failed
    // assertion ends this helper but not the test that called it.
    void Write(const std::string& bytes, const char16_t* path = kIni) {
        std::filesystem::create_directories(win::MapPath(path).parent_path());
        ASSERT_EQ(win::ReplaceFileAtomically(path, bytes), ERROR_SUCCESS);
    }
    std::string Read(const char16_t* path = kIni) {
        std::string bytes;
        win::ReadWholeFile(path, bytes);
        return bytes;
    }
    // Each call starts from an empty record. Loading into a used one adds to its language list, as
    // a later test shows.
    Record Load(const char16_t* program = kProgram) {
        Record r;
        LoadSetupLayout(u"SetupLayout.ini", program, &r);
        return r;
    }
};

// The five keys that have defaults (LanguageEncrypt, RegionCut, SinkEncrypt, AppSkin,
// AppFormTransparentColor) hold other values here, so a default cannot pass for a value that was
// read.
const std::string kFull = Crlf({
    "[Language]", "LanguageEncrypt=1", "LanguageFolderName=Lang", "DefaultLanguage=English",
    "AppLanguage=German", "ExtraCopyFolder=Extra", "[MultiLanguageFolderMap]", "English=English",
    "German=Deutsch", "Empty=", "[Skin]", "RegionCut=2", "SinkEncrypt=1", "SkinFolderName=Skin",
    "DefaultSkin=Dark", "AppSkin=Light", "AppFormTransparentColor=1", "[Install]",
    "InstallAppTitle=Setup Title", "InstallIconFileName=setup.ico", "TargetFolderName=Velquin Audio",
    "ShortcutFolderName=Velquin", "AppShortcutName=Velquin App", "AppShortcutIconFileName=app.ico",
    "Install_CheckHardwareDevice=1", "CreateDesktopShortcut=1", "NoReboot_RunAPP=0",
    "Boot_StartAPP_OnOff=1", "[Uninstall]", "UninstallAppTitle=Remove", "UninstallIconFileName=un.ico",
    "UninstallShortcutName=Remove Velquin", "Publisher=Velquin", "UninstallDisplayName=Velquin Audio",
    "UninstallFileName=uninstall.exe", "Uninstall_CheckHardwareDevice=2", "Uninstall_DeleteFolder=1",
    "[Application]", "AppFileName=VelquinApp_x32", "AppTitle=Velquin Audio", "SurroundDemoFileName=demo.wav",
    "TrayIconHint=Velquin  hint ", "TrayIconRestoreType=2", "TrayIconPopupMenuType=1",
    "DeviceActiveIconFileName=on.ico", "DeviceUnactiveIconFileName=off.ico", "BootStartMinimize=0",
    "StartMenuMinimize=1", "ButtonCloseApp=1", "InitTimerTimes=7", "ComponentDialogHotKey=1",
    "FirstTimeInsertDevice=0", "MainForm_UI_Type=1"});

TEST_F(SetupLayout, FullFileFillsEveryFieldWithItsTextAndDerivesThePaths) {
    Write(kFull);
    // Must exist before the load, which logs the two program paths as it derives them.
    win::DebugCapture log;
    Record r = Load();
    EXPECT_EQ(log.All(), u"##### SourceAppFileName = app.exe\n##### SourceFolderFullPath = C:\\A\\B\\\n");
    EXPECT_EQ(r.SourceAppFileName, u"app.exe");
    EXPECT_EQ(r.SourceFolderFullPath, u"C:\\A\\B\\");
    EXPECT_EQ(r.AppFolderPath, u"C:\\A\\B\\");
    EXPECT_EQ(r.SetupLayoutFullPath, u"C:\\A\\B\\SetupLayout.ini");
    // The skin path is the program folder plus the name just as written, with no backslash added,
    // while the target folder below does get one at its end.
    EXPECT_EQ(r.SkinFolderFullPath, u"C:\\A\\B\\Skin");
    EXPECT_EQ(r.ProgramFilesFolderPath, u"C:\\Program Files (x86)\\");
    // The program counts as 32-bit: its system folder is SysWOW64 and its programs go to Program
    // Files (x86), and the native System32 is kept in a field of its own.
    EXPECT_EQ(r.SystemFolderPath, u"C:\\Windows\\SysWOW64\\");
    EXPECT_EQ(r.NativeSystemFolderPath, u"C:\\Windows\\System32\\");
    EXPECT_EQ(r.TargetFolderFullPath, u"C:\\Program Files (x86)\\Velquin Audio\\");
    // Values stay text exactly, defaulted keys included.
    EXPECT_EQ(r.LanguageEncrypt, u"1");
    EXPECT_EQ(r.RegionCut, u"2");
    EXPECT_EQ(r.SinkEncrypt, u"1");
    EXPECT_EQ(r.AppSkin, u"Light");
    EXPECT_EQ(r.AppFormTransparentColor, u"1");
    EXPECT_EQ(r.TrayIconHint, u"Velquin  hint");  // the INI line rule trims the value's ends
    EXPECT_EQ(r.LanguageFolderName, u"Lang");
    EXPECT_EQ(r.ExtraCopyFolder, u"Extra");
    EXPECT_EQ(r.Uninstall_CheckHardwareDevice, u"2");
    EXPECT_EQ(r.MainForm_UI_Type, u"1");
    EXPECT_EQ(r.InitTimerTimes, u"7");
    EXPECT_EQ(r.UninstallFileName, u"uninstall.exe");
    // The pairs keep the file's order, and a key with nothing after the equals sign is still a
    // pair.
    const SECTION_PAIR_LIST pairs = {{u"English", u"English"}, {u"German", u"Deutsch"}, {u"Empty", u""}};
    EXPECT_EQ(r.MultiLanguageFolderMap, pairs);
    EXPECT_TRUE(Check_LayoutNames(r).empty());
}

TEST_F(SetupLayout, OnlySkinSectionGivesTheDefaultsAndEmptyFields) {
    Write(Crlf({"[Skin]", "SkinFolderName=Skin\\", "AppSkin="}));
    Record r = Load();
    EXPECT_EQ(r.SkinFolderFullPath, u"C:\\A\\B\\Skin\\");  // no separator added or removed
    EXPECT_EQ(r.RegionCut, u"1");
    EXPECT_EQ(r.SinkEncrypt, u"0");
    EXPECT_EQ(r.AppSkin, u"JQX");  // empty value: the default, as for a missing key
    EXPECT_EQ(r.AppFormTransparentColor, u"0");
    EXPECT_EQ(r.LanguageEncrypt, u"0");
    // Fields without a default stay empty when their key is missing, so code that uses them has to
    // cope with empty text.
    for (const std::u16string* f : {&r.DefaultSkin, &r.LanguageFolderName, &r.AppFileName, &r.TargetFolderName,
                                    &r.BootStartMinimize, &r.MainForm_UI_Type})
        EXPECT_TRUE(f->empty());
    EXPECT_TRUE(r.MultiLanguageFolderMap.empty());
    // No target folder name: the install folder ends in two backslashes.
    EXPECT_EQ(r.TargetFolderFullPath, u"C:\\Program Files (x86)\\\\");
}

TEST_F(SetupLayout, MissingFileSetsOnlyTheProgramPaths) {
    win::DebugCapture log;
    Record r = Load();
    EXPECT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(r.SourceAppFileName, u"app.exe");
    EXPECT_EQ(r.SetupLayoutFullPath, u"C:\\A\\B\\SetupLayout.ini");
    // Even the defaults and the system folders are absent, since they are set only once the file
    // has loaded. An empty RegionCut therefore tells a missing file from a file without that key,
    // which gives 1.
    for (const std::u16string* f : {&r.RegionCut, &r.AppSkin, &r.SkinFolderFullPath, &r.TargetFolderFullPath,
                                    &r.SystemFolderPath, &r.ProgramFilesFolderPath})
        EXPECT_TRUE(f->empty());
}

TEST_F(SetupLayout, ProgramPathWithoutBackslashLoadsTheBareName) {
    // With no backslash there is no folder part, so the INI path is the bare name too.
    Record r = Load(u"app.exe");
    EXPECT_EQ(r.SourceAppFileName, u"app.exe");
    EXPECT_EQ(r.SourceFolderFullPath, u"");
    EXPECT_EQ(r.AppFolderPath, u"");
    EXPECT_EQ(r.SetupLayoutFullPath, u"SetupLayout.ini");
}

TEST_F(SetupLayout, Utf16FileLoadsAndLoadingTwiceDoublesThePairs) {
    Write(Utf16Le(Crlf({"[Language]", "AppLanguage=English", "[MultiLanguageFolderMap]", "English=English",
                        "[Application]", "AppTitle=Velquin"})));
    // Uses one record for both loads, which the Load helper would not do.
    Record r;
    LoadSetupLayout(u"SetupLayout.ini", kProgram, &r);
    EXPECT_EQ(r.AppLanguage, u"English");
    EXPECT_EQ(r.AppTitle, u"Velquin");
    LoadSetupLayout(u"SetupLayout.ini", kProgram, &r);
    // The file has one pair and each load adds it to the list: 1 + 1 = 2. Code that reloads a
    // record must empty the list first.
    EXPECT_EQ(r.MultiLanguageFolderMap.size(), 2u);
}

TEST_F(SetupLayout, SectionPairsKeepOrderDuplicatesAndAppend) {
    Write(Crlf({"[M]", "b=2", "a=1", "b=3", "c="}));
    REGINI_MGR::CIniMgr ini;
    ASSERT_EQ(ini.Load_File(kIni), 0);
    SECTION_PAIR_LIST pairs = {{u"x", u"y"}};
    ReadIniSectionPairs(&ini, u"M", &pairs);
    // The second b comes back with 2, although its line says 3: the keys are listed one by one,
    // but each value is what a lookup by name finds, and that is the first b. The pair already in
    // the list stays in front.
    const SECTION_PAIR_LIST want = {{u"x", u"y"}, {u"b", u"2"}, {u"a", u"1"}, {u"b", u"2"}, {u"c", u""}};
    EXPECT_EQ(pairs, want);
    ReadIniSectionPairs(&ini, u"Missing", &pairs);
    EXPECT_EQ(pairs.size(), want.size());
}

TEST_F(SetupLayout, LanguageWriterChangesOnlyGivenExistingKeysAndKeepsTheEncoding) {
    const std::string original =
        Utf16Le(Crlf({"[Language]", "DefaultLanguage=English", "AppLanguage=English", "[Other]", "k=v"}));
    Write(original);
    // The first text is for DefaultLanguage and the second for AppLanguage; an empty one means
    // that its key is left alone.
    EXPECT_EQ(SaveAppLanuageToIniFile(kIni, u"Language", u"", u"German"), SETUP_LAYOUT_WRITE_OK);
    EXPECT_EQ(Read(), Utf16Le(Crlf({"[Language]", "DefaultLanguage=English", "AppLanguage=German", "[Other]",
                                    "k=v"})));
    // Both empty: nothing written, the file saved again as it was.
    EXPECT_EQ(SaveAppLanuageToIniFile(kIni, u"Language", u"", u""), SETUP_LAYOUT_WRITE_OK);
    // The byte order mark must survive the save, or the file would have changed its encoding.
    EXPECT_EQ(Read().substr(0, 2), "\xFF\xFE");
}

// The language choice holds at the next start even where the file lacks its
// key or its section: the key is added there.
TEST_F(SetupLayout, LanguageWriterAddsTheKeysTheFileLacks) {
    // An added key goes after the last line of its section that is not blank, so the first case
    // puts AppLanguage before the empty line and not after it. If the section is missing, as in
    // the third case, its header and both keys go at the end of the file.
    struct Case {
        std::vector<std::string> before, after;
    } cases[] = {
        {{"[Language]", "DefaultLanguage=English", "", "[Application]", "AppTitle=V"},
         {"[Language]", "DefaultLanguage=German", "AppLanguage=German", "", "[Application]", "AppTitle=V"}},
        {{"[Language]", "AppLanguage=English"}, {"[Language]", "AppLanguage=German", "DefaultLanguage=German"}},
        {{"[Application]", "AppTitle=V"},
         {"[Application]", "AppTitle=V", "[Language]", "DefaultLanguage=German", "AppLanguage=German"}},
    };
    for (const Case& c : cases) {
        Write(Crlf(c.before));
        EXPECT_EQ(SaveAppLanuageToIniFile(kIni, u"Language", u"German", u"German"), SETUP_LAYOUT_WRITE_OK);
        EXPECT_EQ(Read(), Crlf(c.after)) << c.before[0];
        // A new manager reads the file again, so the answer comes from what was saved and not from
        // a document in memory.
        REGINI_MGR::CIniMgr ini;
        ASSERT_EQ(ini.Load_File(kIni), 0);
        EXPECT_EQ(ini.Read_Value(u"Language", u"AppLanguage"), u"German");
    }
}

TEST_F(SetupLayout, WritersReportWhatTheyCouldNotDo) {
    // A missing file: nothing created.
    EXPECT_EQ(SaveAppLanuageToIniFile(u"C:\\none.ini", u"Language", u"English", u"English"),
              SETUP_LAYOUT_LOAD_FAILED);
    EXPECT_EQ(WriteIniValue(u"C:\\none.ini", u"Application", u"FirstTimeInsertDevice", u"1"),
              SETUP_LAYOUT_LOAD_FAILED);
    // Neither writer may leave a new file behind after a failed load.
    EXPECT_FALSE(FileExists(u"C:\\none.ini"));

    // The one-key writer adds no key the file lacks, and reports it.
    const std::string lacking = Crlf({"[Language]", "DefaultLanguage=English", "[Application]", "AppTitle=V"});
    Write(lacking);
    // The section is there and only the key is missing. The language writer would add it; this one
    // reports failure and leaves the file as it was.
    EXPECT_EQ(WriteIniValue(kIni, u"Application", u"FirstTimeInsertDevice", u"1"), SETUP_LAYOUT_WRITE_FAILED);
    EXPECT_EQ(Read(), lacking);

    // An existing key is written; an empty value keeps it.
    Write(Crlf({"[Application]", "FirstTimeInsertDevice=0", "AppTitle=V"}));
    EXPECT_EQ(WriteIniValue(kIni, u"Application", u"FirstTimeInsertDevice", u"1"), SETUP_LAYOUT_WRITE_OK);
    EXPECT_EQ(Read(), Crlf({"[Application]", "FirstTimeInsertDevice=1", "AppTitle=V"}));
    // OK here does not mean that the key now holds the given text: an empty value is skipped and
    // the 1 stays. A key cannot be blanked through this call.
    EXPECT_EQ(WriteIniValue(kIni, u"Application", u"FirstTimeInsertDevice", u""), SETUP_LAYOUT_WRITE_OK);
    EXPECT_EQ(Read(), Crlf({"[Application]", "FirstTimeInsertDevice=1", "AppTitle=V"}));

    // A read-only file: the save fails and the file stays as it was.
    ::chmod(win::MapPath(kIni).c_str(), 0444);
    EXPECT_EQ(WriteIniValue(kIni, u"Application", u"FirstTimeInsertDevice", u"0"), SETUP_LAYOUT_WRITE_FAILED);
    // With both texts empty there is nothing to change, but the call still goes on to save, so the
    // read-only file is reported here as well.
    EXPECT_EQ(SaveAppLanuageToIniFile(kIni, u"Application", u"", u""), SETUP_LAYOUT_WRITE_FAILED);
    EXPECT_EQ(Read(), Crlf({"[Application]", "FirstTimeInsertDevice=1", "AppTitle=V"}));
}

TEST_F(SetupLayout, NamesThatWouldLeaveTheirFolderAreReported) {
    Write(kFull);
    const Record good = Load();
    // The starting record must pass, so that each report below can only come from the one field
    // that was changed.
    ASSERT_TRUE(Check_LayoutNames(good).empty());
    // An empty target folder name is refused because the path built from it is the programs folder
    // itself. A subfolder in an icon name is refused even without dots that climb, while the
    // single dot in a version number is fine.
    struct Case {
        std::u16string Record::*field;
        const char16_t* value;
        const char16_t* reported;  // null: accepted
    } cases[] = {
        {&Record::TargetFolderName, u"", u"TargetFolderName"},
        {&Record::TargetFolderName, u"..", u"TargetFolderName"},
        {&Record::TargetFolderName, u"a\\..\\..\\Windows", u"TargetFolderName"},
        {&Record::TargetFolderName, u"C:\\Windows", u"TargetFolderName"},
        {&Record::ShortcutFolderName, u"", u"ShortcutFolderName"},
        {&Record::AppFileName, u"/usr/bin/x", u"AppFileName"},
        {&Record::UninstallFileName, u"", u"UninstallFileName"},
        {&Record::SkinFolderName, u"Skin/..", u"SkinFolderName"},
        {&Record::SkinFolderName, u"", nullptr},  // optional names may stay empty
        {&Record::AppShortcutIconFileName, u"icons\\app.ico", u"AppShortcutIconFileName"},
        {&Record::TargetFolderName, u"Velquin Audio 2.0", nullptr},
    };
    for (const auto& c : cases) {
        Record r = good;
        // The member pointer picks the field to spoil, on a fresh copy for each row, so no bad
        // value carries over to the next.
        r.*c.field = c.value;
        auto bad = Check_LayoutNames(r);
        if (c.reported)
            EXPECT_EQ(bad, std::vector<std::u16string>{c.reported}) << win::ToUtf8(c.value);
        else
            EXPECT_TRUE(bad.empty()) << win::ToUtf8(c.value);
    }
    Record r = good;
    r.MultiLanguageFolderMap.emplace_back(u"..\\..", u"Evil");
    // The report is the list's name, a dot and the offending key, here two dots, a backslash and
    // two dots, which is why three dots stand in a row.
    EXPECT_EQ(Check_LayoutNames(r), std::vector<std::u16string>{u"MultiLanguageFolderMap...\\.."});
}

TEST_F(SetupLayout, ShippedFileGivesEveryValueTheProductMeans) {
    std::string shipped;
    // The source tree has a host path, while ReadWholeFile takes a Windows-shaped name, so the
    // path is converted first.
    ASSERT_EQ(win::ReadWholeFile(win::UnmapPath(std::string(VELQUIN_SOURCE_DIR) + "/data/SetupLayout.ini"), shipped),
              ERROR_SUCCESS);
    // The loader then works on a copy in the test root, at the place where the other tests keep
    // their file.
    Write(shipped);
    // Empty keys must read exactly as the file has them, not by a default.
    REGINI_MGR::CIniMgr ini;
    ASSERT_EQ(ini.Load_File(kIni), 0);
    // A misspelt section would not fail a load: its fields would just be empty or take defaults.
    // So each of these sections must be found with at least one key.
    for (const char16_t* section : {u"Language", u"Skin", u"Install", u"Uninstall", u"Application"}) {
        std::vector<std::u16string> keys;
        ini.Get_SectionKeys(section, keys);
        EXPECT_FALSE(keys.empty()) << win::ToUtf8(section);
    }
    const Record r = Load();
    EXPECT_TRUE(Check_LayoutNames(r).empty());
    EXPECT_EQ(r.MainForm_UI_Type, u"2");
    // The shipped file has to start with its own default skin and language selected.
    EXPECT_EQ(r.AppSkin, r.DefaultSkin);
    EXPECT_EQ(r.AppLanguage, r.DefaultLanguage);
    EXPECT_GE(r.MultiLanguageFolderMap.size(), 2u);
    // Only these are meant to be empty: no extra folder to copy and no demo file.
    const std::pair<const char16_t*, const std::u16string*> fields[] = {
        {u"LanguageFolderName", &r.LanguageFolderName}, {u"SkinFolderName", &r.SkinFolderName},
        {u"DefaultSkin", &r.DefaultSkin}, {u"AppLanguage", &r.AppLanguage}, {u"AppTitle", &r.AppTitle},
        {u"TargetFolderName", &r.TargetFolderName}, {u"InitTimerTimes", &r.InitTimerTimes},
        {u"TrayIconHint", &r.TrayIconHint}, {u"DeviceActiveIconFileName", &r.DeviceActiveIconFileName},
        {u"BootStartMinimize", &r.BootStartMinimize}, {u"ButtonCloseApp", &r.ButtonCloseApp},
        {u"FirstTimeInsertDevice", &r.FirstTimeInsertDevice}, {u"Publisher", &r.Publisher},
        {u"UninstallDisplayName", &r.UninstallDisplayName}, {u"InstallAppTitle", &r.InstallAppTitle}};
    // The name beside each field is there for the failure message, which would otherwise not say
    // which value was empty.
    for (const auto& [name, value] : fields) EXPECT_FALSE(value->empty()) << win::ToUtf8(name);
}

}  // namespace
