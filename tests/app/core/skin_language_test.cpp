// Skin and language loading of the coordinator, on small trees made for each
// test and on the data that ships beside the program.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core/win_main.h"
#include "app_fixture.h"
#include "platform/win/files.h"
#include "shared/languages/language_mgr.h"
#include "shared/settings/ini_detail.h"
#include "shared/settings/ini_mgr.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/shipped_files.h"

namespace velquin::test {
namespace {

namespace fs = std::filesystem;

// Every section a loader might read, and two it must not.
const std::vector<std::u16string> kSkinSections = {
    u"AppMain", u"Group_Background", u"Surround", u"Speaker", u"Microphone", u"ENC",
    u"ENC_Noise", u"AGC", u"Boost", u"PlayGain", u"Magician", u"SoundField", u"EQ", u"LED",
    u"SettingDlg", u"ColorDlg", u"InformationDlg", u"WarningDlg"};

// One "Label_Probe" line in every named section.
void WriteIni(const fs::path& file, const std::vector<std::string>& sections) {
    // An ofstream does not make missing folders, so they have to exist before the file is opened.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    // The text carries the section's own name, as in "Label_Probe=1,1,Probe AppMain", so a value
    // read back also shows which section it was taken from.
    for (const std::string& s : sections) out << "[" << s << "]\r\nLabel_Probe=1,1,Probe " << s << "\r\n\r\n";
}

// The two loaders accept different lists: the skin loader takes Group_Background and passes over
// Group_Caption, the language loader does the reverse, and neither takes Other. One file with all
// 20 sections therefore serves the tests of both.
std::vector<std::string> AllSectionsAndOthers() {
    std::vector<std::string> all;
    for (const auto& s : kSkinSections) all.push_back(win::ToUtf8(s));
    all.push_back("Group_Caption");
    all.push_back("Other");
    return all;
}

// The loaders under test take no arguments. They read g_ApplicationFolderPath and fill g_SkinMgr,
// g_LanguageMgr and the name globals, so a test writes its tree, sets the layout and then calls
// the loader.
class SkinLanguageTest : public AppTest {
protected:
    fs::path Tree() { return fs::path(Root()) / "app"; }
    // The program folder as the setup layout holds it: Windows-shaped, with "\".
    std::u16string AppFolder() { return win::UnmapPath(Tree()) + u"\\"; }
    // SourceFolderFullPath ends with a backslash and SkinFolderFullPath does not. The tests expect
    // g_SkinFolderPath in that second form, such as AppFolder() + u"Skin".
    void SetSkinLayout(const std::string& skinFolder, const std::u16string& defaultSkin) {
        g_ApplicationFolderPath.SourceFolderFullPath = AppFolder();
        g_ApplicationFolderPath.SkinFolderName = win::FromUtf8(skinFolder);
        g_ApplicationFolderPath.SkinFolderFullPath = AppFolder() + win::FromUtf8(skinFolder);
        g_ApplicationFolderPath.DefaultSkin = defaultSkin;
    }
    // The keys of the map name the subfolders of Language, and the loader goes through the entries
    // in the order given here.
    void SetLanguageLayout(const SECTION_PAIR_LIST& map, const std::u16string& appLanguage) {
        g_ApplicationFolderPath.AppFolderPath = AppFolder();
        g_ApplicationFolderPath.LanguageFolderName = u"Language";
        g_ApplicationFolderPath.MultiLanguageFolderMap = map;
        g_ApplicationFolderPath.AppLanguage = appLanguage;
    }
    // The names come in the order the skins were loaded; a test that does not want to depend on
    // that order sorts them first.
    static std::vector<std::u16string> SkinNames() {
        std::vector<std::u16string> names;
        for (auto* skin : g_SkinMgr.m_SkinList) names.push_back(skin->m_SkinName);
        return names;
    }
    static std::vector<std::u16string> LanguageNames() {
        std::vector<std::u16string> names;
        for (auto* language : g_LanguageMgr.m_LanguageList) names.push_back(language->m_Name);
        return names;
    }
};

TEST_F(SkinLanguageTest, SkinsLoadEveryFolderWithTheListedSectionsOnly) {
    WriteIni(Tree() / "Skin" / "Default" / "SkinSetting.ini", AllSectionsAndOthers());
    WriteIni(Tree() / "Skin" / "Blue" / "SkinSetting.ini", {"AppMain"});
    SetSkinLayout("Skin", u"Default");
    win::DebugCapture log;
    EXPECT_EQ(g_ProgramMgr.Get_Skin_FromINI(), 0);
    EXPECT_EQ(g_SkinName, u"Default");
    EXPECT_EQ(g_SkinFolderPath, AppFolder() + u"Skin");
    std::vector<std::u16string> names = SkinNames();
    // Sorted, so that this test does not rest on the order in which the folders are enumerated.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Blue", u"Default"}));
    for (const auto& section : kSkinSections)
        EXPECT_NE(g_SkinMgr.Get_ComponentSkin(u"Default", u"Label_Probe", section), nullptr) << win::ToUtf8(section);
    EXPECT_EQ(g_SkinMgr.Get_ComponentSkin(u"Default", u"Label_Probe", u"Group_Caption"), nullptr);
    EXPECT_EQ(g_SkinMgr.Get_ComponentSkin(u"Default", u"Label_Probe", u"Other"), nullptr);
    EXPECT_FALSE(log.Contains(u"ERROR"));
}

// Both failures give the same result, 1; the loader's own code, 1 or 4, shows up in the log line
// alone. The default skin's name and the folder path are set even though the load failed.
TEST_F(SkinLanguageTest, SkinFailuresReturnOneWithTheLoaderCodeAndKeepTheNames) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int code;
    };
    // In the second case the byte order mark announces UTF-8, and the bytes FF FE after it can't
    // occur in UTF-8. The sound skin in Default does not save the load: one file that does not
    // decode fails the whole of it.
    const std::vector<Case> cases = {
        {"missing root", [](const fs::path&) {}, 1},
        {"skin file that does not decode",
         [](const fs::path& root) {
             WriteIni(root / "Default" / "SkinSetting.ini", {"AppMain"});
             fs::create_directories(root / "Spare");
             std::ofstream(root / "Spare" / "SkinSetting.ini", std::ios::binary) << "\xEF\xBB\xBF[AppMain]\n\xFF\xFE\n";
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table gives each case a root of its own, Skin_0 and Skin_1. Skin_0
        // is never created, which is what makes it the missing root.
        const std::string folder = std::string("Skin_") + std::to_string(&c - cases.data());
        c.make(Tree() / folder);
        SetSkinLayout(folder, u"Default");
        win::DebugCapture log;
        EXPECT_EQ(g_ProgramMgr.Get_Skin_FromINI(), 1);
        EXPECT_EQ(log.All(), win::Format(u"***** Open skin INI file ERROR! (ret = %d) *****\n", c.code));
        EXPECT_EQ(g_SkinName, u"Default");
        EXPECT_EQ(g_SkinFolderPath, AppFolder() + win::FromUtf8(folder));
    }
}

// A stray folder under the skin root (a cache, a backup) that sorts before
// the skins is no skin: it is logged and passed over, and the start goes on.
TEST_F(SkinLanguageTest, AFolderWithoutASkinFileDoesNotStopTheStart) {
    fs::create_directories(Tree() / "Skin" / ".cache");
    fs::create_directories(Tree() / "Skin" / "Backup");
    WriteIni(Tree() / "Skin" / "Default" / "SkinSetting.ini", {"AppMain"});
    SetSkinLayout("Skin", u"Default");
    win::DebugCapture log;
    EXPECT_EQ(g_ProgramMgr.Get_Skin_FromINI(), 0);
    EXPECT_EQ(SkinNames(), std::vector<std::u16string>{u"Default"});
    EXPECT_NE(g_SkinMgr.Get_ComponentSkin(u"Default", u"Label_Probe", u"AppMain"), nullptr);
    // The expected text has no line break between the two messages, and .cache comes before Backup
    // because '.' sorts before 'B'.
    EXPECT_EQ(log.All(), u"***** Skin folder skipped, it holds no SkinSetting.ini: " + AppFolder() + u"Skin\\.cache" +
                             u"***** Skin folder skipped, it holds no SkinSetting.ini: " + AppFolder() + u"Skin\\Backup");
}

TEST_F(SkinLanguageTest, SkinRootWithoutFoldersAndAnUnknownDefaultAreNoError) {
    fs::create_directories(Tree() / "Skin");
    // The default skin's name is taken over from the layout without being looked up among the
    // loaded skins, so a name that matches none still gives 0.
    SetSkinLayout("Skin", u"Nowhere");
    EXPECT_EQ(g_ProgramMgr.Get_Skin_FromINI(), 0);
    EXPECT_TRUE(g_SkinMgr.m_SkinList.empty());
    EXPECT_EQ(g_SkinName, u"Nowhere");
}

TEST_F(SkinLanguageTest, LanguagesLoadEveryMapEntryWithTheListedSectionsOnly) {
    WriteIni(Tree() / "Language" / "English" / "Language.ini", AllSectionsAndOthers());
    WriteIni(Tree() / "Language" / "German" / "Language.ini", {"AppMain"});
    // The value of an entry plays no part: the key names the folder.
    SetLanguageLayout({{u"English", u"English"}, {u"German", u"Deutsch"}}, u"German");
    win::DebugCapture log;
    EXPECT_EQ(g_ProgramMgr.Get_Language_FromINI(), 0);
    EXPECT_EQ(LanguageNames(), (std::vector<std::u16string>{u"English", u"German"}));
    EXPECT_EQ(g_LanguageName, u"German");
    std::vector<std::u16string> sections = kSkinSections;
    // Index 1 is Group_Background in kSkinSections, so this turns the copy into the language
    // loader's list. It depends on the order of that table: moving an entry there means changing
    // the index here.
    sections[1] = u"Group_Caption";
    for (const auto& section : sections)
        EXPECT_EQ(g_LanguageMgr.Get_ComponentText(u"English", u"Label_Probe", section),
                  u"Probe " + section)
            << win::ToUtf8(section);
    EXPECT_EQ(g_LanguageMgr.Get_ComponentProperty(u"English", u"Label_Probe", u"Group_Background"), nullptr);
    EXPECT_EQ(g_LanguageMgr.Get_ComponentProperty(u"English", u"Label_Probe", u"Other"), nullptr);
    EXPECT_EQ(g_LanguageMgr.Get_ComponentText(u"German", u"Label_Probe", u"AppMain"), u"Probe AppMain");
    EXPECT_FALSE(log.Contains(u"ERROR"));
}

TEST_F(SkinLanguageTest, EmptyLanguageMapStillSetsTheLanguage) {
    SetLanguageLayout({}, u"English");
    EXPECT_EQ(g_ProgramMgr.Get_Language_FromINI(), 0);
    EXPECT_TRUE(g_LanguageMgr.m_LanguageList.empty());
    EXPECT_EQ(g_LanguageName, u"English");
}

// The entries load in map order and the first failure ends the load: English stays loaded, German
// fails, and French is not reached although its file is there. The language name is set after the
// entries have loaded, so here it remains empty.
TEST_F(SkinLanguageTest, LanguageWithoutItsFileStopsTheLoadAndLeavesTheNameUnset) {
    WriteIni(Tree() / "Language" / "English" / "Language.ini", {"AppMain"});
    WriteIni(Tree() / "Language" / "French" / "Language.ini", {"AppMain"});
    fs::create_directories(Tree() / "Language" / "German");
    SetLanguageLayout({{u"English", u"English"}, {u"German", u"Deutsch"}, {u"French", u"Francais"}}, u"English");
    win::DebugCapture log;
    // 2 is the result of the whole step; the 3 in the log line below is the code of the file
    // loader.
    EXPECT_EQ(g_ProgramMgr.Get_Language_FromINI(), 2);
    // No line break at the end of this line.
    EXPECT_EQ(log.All(), u"***** Open language INI file ERROR, ret = 3 *****");
    EXPECT_EQ(g_LanguageMgr.Find_Language(u"French"), nullptr);
    EXPECT_EQ(g_LanguageMgr.Get_ComponentText(u"English", u"Label_Probe", u"AppMain"), u"Probe AppMain");
    EXPECT_EQ(g_LanguageName, u"");
}

TEST_F(SkinLanguageTest, ShippedSkinsAndLanguagesLoad) {
    const fs::path program = Root() / "Shipped";
    velquin::test::CopyShipped(program, {"SetupLayout.ini", "Skin", "Language"});
    ASSERT_TRUE(fs::exists(program / "SetupLayout.ini"));
    // Here the layout comes from the shipped file and not from the two setters, so the folder
    // names, the language map and the defaults are under test as well. The path of the program
    // gives the folder they are resolved against.
    LoadSetupLayout(u"SetupLayout.ini", win::UnmapPath(program / "VelquinApp_x32.exe"), &g_ApplicationFolderPath);
    win::DebugCapture log;
    EXPECT_EQ(g_ProgramMgr.Get_Skin_FromINI(), 0);
    EXPECT_EQ(g_ProgramMgr.Get_Language_FromINI(), 0);
    EXPECT_FALSE(log.Contains(u"ERROR"));
    EXPECT_EQ(g_SkinName, u"Default");
    // Both shipped skins load: the default one of the type-2 window and the
    // compact one of the type-1 window.
    EXPECT_EQ(SkinNames(), (std::vector<std::u16string>{u"Compact", u"Default"}));
    EXPECT_EQ(LanguageNames(), (std::vector<std::u16string>{u"English", u"German"}));
    EXPECT_EQ(g_LanguageName, u"English");
    EXPECT_EQ(g_LanguageMgr.Get_ComponentText(u"English", u"Text_Device_Active", u"AppMain"), u"Device connected");
    // For German it is enough that a text exists, so a reworded translation does not break the
    // test.
    EXPECT_FALSE(g_LanguageMgr.Get_ComponentText(u"German", u"Text_Device_Active", u"AppMain").empty());
}

// The start hands the pictures the default skin shows first to the decoders
// before any window is made, reading the layout itself and saying nothing.
TEST_F(SkinLanguageTest, TheDefaultSkinIsPrefetchedFromTheLayoutBesideTheProgram) {
    auto layout = [&](const std::string& skinLines) {
        std::ofstream(Tree() / "SetupLayout.ini", std::ios::binary) << "[Application]\r\nAppTitle=T\r\n[Skin]\r\n"
                                                                     << skinLines;
    };
    auto skin = [&](const std::string& name, const std::string& entries) {
        fs::create_directories(Tree() / "Skin" / name);
        std::ofstream(Tree() / "Skin" / name / "SkinSetting.ini", std::ios::binary) << entries;
    };
    // Two pictures are expected from this text: a.png, counted once although two sections name it,
    // and r0.png of ImageLinker_P0. The further pictures of an entry (b.png, c.png, d.png), the
    // later link r1.png, the unlisted section's e.png and the dialog's s.png are left out.
    const std::string entries =
        "[AppMain]\r\nImage_A=1, 1, a.png, b.png, , , 0, 0, 10, 10\r\n"
        "[Speaker]\r\nImage_B=1, 1, a.png, c.png, , d.png, 0, 0, 10, 10\r\n"
        "[Other]\r\nImage_C=1, 1, e.png, , , , 0, 0, 10, 10\r\n"
        "[SoundField]\r\nImageLinker_P0=1, r0.png, -1, -1, -1, -1\r\nImageLinker_P10=1, r1.png, -1, -1, -1, -1\r\n"
        "[SettingDlg]\r\nImage_Setting_Background=1, 1, s.png, , , , 0, 0, 10, 10\r\n";
    fs::create_directories(Tree());
    // The name ..\Skin\Default leads back to a skin that does exist, so its count of 0 comes from
    // the form of the name and not from a missing file.
    struct Case {
        const char* name;
        std::string layout;
        bool withSkin;
        std::size_t pictures;
    } cases[] = {
        {"what the main window shows first, each once: the first picture link, no dialog, no unlisted section",
         "SkinFolderName=Skin\r\nDefaultSkin=Default\r\n", true, 2},
        {"the skin named in another letter case", "SkinFolderName=Skin\r\nDefaultSkin=default\r\n", true, 2},
        {"a name that leaves the skin folder", "SkinFolderName=Skin\r\nDefaultSkin=..\\Skin\\Default\r\n", true, 0},
        {"another skin of the folder", "SkinFolderName=Skin\r\nDefaultSkin=Blue\r\n", true, 1},
        {"no default skin", "SkinFolderName=Skin\r\nDefaultSkin=\r\n", true, 0},
        {"a skin that is not there", "SkinFolderName=Skin\r\nDefaultSkin=Gone\r\n", true, 0},
        {"no skin file", "SkinFolderName=Skin\r\nDefaultSkin=Default\r\n", false, 0},
        {"no layout", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The skins and the layout of the case before are removed, or "no skin file" and "no
        // layout" would still find them.
        fs::remove_all(Tree() / "Skin");
        fs::remove(Tree() / "SetupLayout.ini");
        if (!c.layout.empty()) layout(c.layout);
        if (c.withSkin) {
            skin("Default", entries);
            // Blue is there beside Default so that the count tells them apart: 1 for Blue, 2 for
            // Default.
            skin("Blue", "[AppMain]\r\nImage_A=1, 1, blue.png, , , , 0, 0, 10, 10\r\n");
        }
        win::DebugCapture log;
        // None of the named pictures exists on disk. The count is of pictures handed over, not of
        // pictures decoded, and the empty log shows that the missing files are not reported
        // either.
        EXPECT_EQ(DefaultSkinReader(AppFolder()).Prefetch(), c.pictures);
        EXPECT_EQ(log.All(), u"");
        // The cache outlives the reader, so it is emptied here to let the next case start without
        // these pictures.
        SKIN_MGR::PictureCache().Clear();
    }
}

// The program reads that skin on another thread while the application
// object is made, and hands the pictures over once.
TEST_F(SkinLanguageTest, TheProgramsReaderHandsItsDefaultSkinOverOnce) {
    // Set before the reader is made, because the reader is given no folder and has to find one
    // itself. With the flag set, it is the build folder below that it reads.
    g_IsIDE = true;
    const fs::path folder = win::MapPath(u"C:\\Velquin\\Build\\Win32\\Debug");
    fs::create_directories(folder / "Skin" / "Default");
    std::ofstream(folder / "SetupLayout.ini", std::ios::binary)
        << "[Skin]\r\nSkinFolderName=Skin\r\nDefaultSkin=Default\r\n";
    std::ofstream(folder / "Skin" / "Default" / "SkinSetting.ini", std::ios::binary)
        << "[AppMain]\r\nImage_A=1, 1, a.png, b.png, , , 0, 0, 10, 10\r\n";
    win::DebugCapture log;
    {
        DefaultSkinReader reader;
        // The entry names a.png and b.png, but just the first counts, which gives 1. The second
        // call gives 0 because the pictures have already been handed over.
        EXPECT_EQ(reader.Prefetch(), 1u);
        EXPECT_EQ(reader.Prefetch(), 0u);
    }
    {
        DefaultSkinReader unasked;  // ends with its thread, handing nothing over
    }
    EXPECT_EQ(log.All(), u"");
    SKIN_MGR::PictureCache().Clear();
}

// The reader also parses what the start loads after the application object
// is made; each step still reads its file, and takes the parse only when the
// file is as it was then.
TEST_F(SkinLanguageTest, TheStartTakesTheDocumentsParsedAheadOnlyWhileTheyHold) {
    struct Case {
        const char* What;
        std::function<void(const fs::path& tree)> After;  // between the prefetch and the steps
        int LanguageResult;
        // The steps load five documents: two skins, two languages and the settings. 0 means that
        // all those they reached were taken from the reader, and 1 that the changed one was
        // decoded again. With the English file gone it is still 0, since the language step stops
        // before it decodes anything.
        std::uint64_t Decodes;  // by the steps on this thread
        // Null marks the case whose language step fails; the checks at the end then expect the
        // error line instead of a text.
        const char16_t* German;
        const char16_t* Setting;
    } cases[] = {
        {"untouched", [](const fs::path&) {}, 0, 0, u"Probe AppMain", u"1"},
        {"the second language changed",
         [](const fs::path& tree) {
             std::ofstream(tree / "Language" / "German" / "Language.ini", std::ios::binary)
                 << "[AppMain]\r\nLabel_Probe=1,1,Neu\r\n";
         },
         0, 1, u"Neu", u"1"},
        {"the settings changed",
         [](const fs::path& tree) { std::ofstream(tree / "AppConfig-V2.ini", std::ios::binary) << "[AppMain]\r\nk=2\r\n"; },
         0, 1, u"Probe AppMain", u"2"},
        {"the first language gone", [](const fs::path& tree) { fs::remove(tree / "Language" / "English" / "Language.ini"); },
         2, 0, nullptr, u"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The cases rewrite or delete files, so the whole tree is built anew for each.
        fs::remove_all(Tree());
        fs::create_directories(Tree());
        std::ofstream(Tree() / "SetupLayout.ini", std::ios::binary)
            << "[Language]\r\nLanguageFolderName=Language\r\n"
               "[MultiLanguageFolderMap]\r\nEnglish=English\r\nGerman=Deutsch\r\n"
               "[Skin]\r\nSkinFolderName=Skin\r\nDefaultSkin=Default\r\n";
        // The case that changes the settings writes k=2 over k=1, a file of the same length, so a
        // comparison of sizes alone would miss the change.
        std::ofstream(Tree() / "AppConfig-V2.ini", std::ios::binary) << "[AppMain]\r\nk=1\r\n";
        WriteIni(Tree() / "Skin" / "Default" / "SkinSetting.ini", {"AppMain"});
        WriteIni(Tree() / "Skin" / "Blue" / "SkinSetting.ini", {"AppMain"});
        WriteIni(Tree() / "Language" / "English" / "Language.ini", {"AppMain"});
        WriteIni(Tree() / "Language" / "German" / "Language.ini", {"AppMain"});
        {
            // The second argument names a further file in the folder to be parsed ahead, beside
            // the skins and languages that the layout leads to.
            DefaultSkinReader reader(AppFolder(), {u"AppConfig-V2.ini"});
            reader.Prefetch();
            c.After(Tree());
            // What the case before loaded.
            for (auto* skin : std::exchange(g_SkinMgr.m_SkinList, {})) delete skin;
            // The exchange empties the manager's list first and the loop runs over the old
            // pointers, so the manager is not left holding deleted objects.
            for (auto* language : std::exchange(g_LanguageMgr.m_LanguageList, {})) delete language;
            SetSkinLayout("Skin", u"Default");
            SetLanguageLayout({{u"English", u"English"}, {u"German", u"Deutsch"}}, u"English");
            win::DebugCapture log;
            // The counter keeps running from case to case, so the check takes the difference. It
            // is read after the prefetch and just before the steps to count their decoding alone.
            const std::uint64_t before = REGINI_MGR::detail::DocumentsDecoded();
            EXPECT_EQ(g_ProgramMgr.Get_Skin_FromINI(), 0);
            EXPECT_EQ(g_ProgramMgr.Get_Language_FromINI(), c.LanguageResult);
            REGINI_MGR::CIniMgr settings;
            // This load belongs to the counted steps too, so it has to stay ahead of the
            // comparison with Decodes.
            ASSERT_EQ(settings.Load_File(AppFolder() + u"AppConfig-V2.ini"), 0);
            EXPECT_EQ(REGINI_MGR::detail::DocumentsDecoded() - before, c.Decodes);
            EXPECT_EQ(SkinNames(), (std::vector<std::u16string>{u"Blue", u"Default"}));
            EXPECT_EQ(settings.Read_Value(u"AppMain", u"k"), c.Setting);
            if (c.German) {
                EXPECT_EQ(log.All(), u"");
                EXPECT_EQ(g_LanguageMgr.Get_ComponentText(u"German", u"Label_Probe", u"AppMain"), c.German);
            } else {
                EXPECT_EQ(log.All(), u"***** Open language INI file ERROR, ret = 3 *****");
            }
        }
        SKIN_MGR::PictureCache().Clear();
    }
}

}  // namespace
}  // namespace velquin::test
