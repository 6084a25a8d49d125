// The language store: loading Language.ini files by a folder map, the first
// entry winning, lookups and their missing values, the shipped languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "tests/support/system_root.h"

using namespace MULTI_LANGUAGE_MGR;
namespace fs = std::filesystem;

namespace {

// The sections a load reads unless a test passes its own list; the shipped files are loaded with
// it too.
const std::vector<std::u16string> kAppSections = {
    u"AppMain", u"Group_Caption", u"Surround",  u"Speaker",    u"Microphone", u"ENC",
    u"ENC_Noise", u"AGC",         u"Boost",     u"PlayGain",   u"Magician",   u"SoundField",
    u"EQ",      u"LED",           u"SettingDlg", u"ColorDlg",  u"InformationDlg", u"WarningDlg"};

std::u16string W(const fs::path& p) { return win::FromUtf8(p.string()); }

// Replaces the whole file. The folders are made first because an ofstream does not create them,
// and binary mode keeps line ends and byte-order marks exactly as given.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes the low byte first whatever the host's byte order: U+00DF becomes DF 00. Surrogate pairs
// need no special care, since each half is written as its own unit.
std::string Utf16LeWithMark(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The base class supplies Root(). GoogleTest builds a new fixture for each test, so every test
// starts with an empty m_Mgr.
class LanguageStoreTest : public velquin::test::SystemRootTest {
protected:
    // A language folder under Root()/Language, as the layout names it.
    fs::path LanguageFile(const std::string& name) { return Root() / "Language" / name / "Language.ini"; }
    // Passes the load's result straight on: 0 for a file that was read, 3 for one that is missing
    // or cannot be decoded.
    int Load(const std::u16string& name, const fs::path& file,
             const std::vector<std::u16string>& sections = kAppSections) {
        return m_Mgr.Load_Languages(name, W(file), sections, nullptr, 0);
    }
    CLanguageMgr m_Mgr;
};

TEST_F(LanguageStoreTest, FolderMapOfTwoLanguagesLoadsEachFromItsOwnFolder) {
    // This file has no byte-order mark and the German one is UTF-16, so the loop below covers two
    // encodings.
    WriteBytes(LanguageFile("English"),
               "[AppMain]\r\nMenuItem_Close=1,Close\r\n[Group_Caption]\r\nLabel_EQ_Caption=1,1,Equalizer\r\n"
               "[NotListed]\r\nLabel_X=1,1,Never\r\n");
    WriteBytes(LanguageFile("German"),
               Utf16LeWithMark(u"[AppMain]\r\nMenuItem_Close=1,Schlie\u00dfen\r\n"));

    // The caller's loop over the map: the key names the language and its folder.
    SECTION_PAIR_LIST map = {{u"English", u"English"}, {u"German", u"Deutsch"}};
    // The path mixes "/" and "\\" on purpose of the callers' string building: the root comes from
    // the host's file system, the rest is joined as on Windows, and the load must accept both.
    std::u16string root = W(Root()) + u"/" + u"Language";
    // The caption, such as "Deutsch", plays no part in the load; later lookups go by the key.
    for (const auto& [key, caption] : map)
        ASSERT_EQ(m_Mgr.Load_Languages(key, root + u"\\" + key + u"\\" + u"Language.ini",
                                       kAppSections, nullptr, 0), 0);

    // Languages stand in the order of their loads, which the index checks below rely on.
    ASSERT_EQ(m_Mgr.m_LanguageList.size(), 2u);
    EXPECT_EQ(m_Mgr.m_LanguageList[0]->m_Name, u"English");
    EXPECT_EQ(m_Mgr.m_LanguageList[1]->m_Name, u"German");
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"English", u"MenuItem_Close", u"AppMain"), u"Close");
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"German", u"MenuItem_Close", u"AppMain"), u"Schlie\u00dfen");
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"English", u"Label_EQ_Caption", u"Group_Caption"), u"Equalizer");
    // A section outside the list is not read.
    EXPECT_EQ(m_Mgr.Get_ComponentProperty(u"English", u"Label_X", u"NotListed"), nullptr);
    // Two of the three keys in the English file are stored, as [NotListed] adds nothing.
    EXPECT_EQ(m_Mgr.m_LanguageList[0]->m_ComponentPropertyList.size(), 2u);
}

TEST_F(LanguageStoreTest, MissingOrUndecodableFileGivesThreeAndAnEmptyLanguage) {
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so the text is not
    // valid UTF-8. The one bad value makes the load reject the file as a whole.
    WriteBytes(LanguageFile("Broken"), "\xEF\xBB\xBF[AppMain]\r\nLabel_A=1,1,\xC3\x28\r\n");
    for (const char* name : {"Missing", "Broken"}) {
        std::u16string lang = win::FromUtf8(name);
        EXPECT_EQ(Load(lang, LanguageFile(name)), 3) << name;
        // The language is added even though the load failed, so callers find it by name and get
        // the missing values from it, not a null pointer.
        CLanguage* language = m_Mgr.Find_Language(lang);
        ASSERT_NE(language, nullptr) << name;
        EXPECT_TRUE(language->m_ComponentPropertyList.empty()) << name;
        EXPECT_EQ(m_Mgr.Get_ComponentVisible(lang, u"Label_A", u"AppMain"), -1);
        EXPECT_EQ(m_Mgr.Get_ComponentText(lang, u"Label_A", u"AppMain"), u"");
    }
    // A failed reload keeps what an earlier load gave.
    WriteBytes(LanguageFile("Good"), "[AppMain]\nLabel_A=1,1,Kept\n");
    ASSERT_EQ(Load(u"Good", LanguageFile("Good")), 0);
    // The result 3 says that this file gave nothing, not that the language is empty.
    EXPECT_EQ(Load(u"Good", LanguageFile("Missing")), 3);
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"Good", u"Label_A", u"AppMain"), u"Kept");
}

TEST_F(LanguageStoreTest, MalformedLinesLoadAsWhatTheyAre) {
    // Lines without "=", a key without a kind, values of nothing but commas.
    WriteBytes(LanguageFile("Odd"),
               "garbage line\n[AppMain\n[AppMain]\n=no key\nLabel_A\nLogo=1,0,x\nLabel_B=,,,,,,,,,,,,,,,,,,\n"
               "Label_C=%\n[Speaker]\nLabel_D=0\n");
    ASSERT_EQ(Load(u"Odd", LanguageFile("Odd")), 0);
    CComponentProperty* logo = m_Mgr.Get_ComponentProperty(u"Odd", u"Logo", u"AppMain");
    ASSERT_NE(logo, nullptr);
    // The entry is stored under its name even though no kind fits it; the loader does not filter
    // by kind.
    EXPECT_EQ(logo->Get_ComponentType(), -1);
    // An entry of no known kind answers its defaults, not -1.
    EXPECT_EQ(m_Mgr.Get_ComponentVisible(u"Odd", u"Logo", u"AppMain"), 1);
    // The line says 1,0,x, so a parsed entry would answer 0 here. The 1 is the default, because
    // tokens are not applied without a kind.
    EXPECT_EQ(m_Mgr.Get_ComponentTransparent(u"Odd", u"Logo", u"AppMain"), 1);
    // Empty tokens leave the defaults, and having more of them than the kind has fields does no
    // harm.
    EXPECT_EQ(m_Mgr.Get_ComponentVisible(u"Odd", u"Label_B", u"AppMain"), 1);
    // A lone "%" leaves no tokens, so the text is empty; the entry itself still exists.
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"Odd", u"Label_C", u"AppMain"), u"");
    // A single token is enough to hide a component. This also shows that the odd lines before it
    // do not stop the reading of later sections.
    EXPECT_EQ(m_Mgr.Get_ComponentVisible(u"Odd", u"Label_D", u"Speaker"), 0);
}

TEST_F(LanguageStoreTest, FirstEntryWins) {
    WriteBytes(LanguageFile("A"),
               "[AppMain]\nLabel_A=1,1,First\nLabel_A=1,1,Second\nLabel_B=1,1,AppMainB\n"
               "[Speaker]\nLabel_B=1,1,SpeakerB\n");
    // Label_A is in the language already and Label_C is not, so one load of this file tests both
    // keeping and adding.
    WriteBytes(LanguageFile("B"), "[AppMain]\nLabel_A=1,1,Other\nLabel_C=1,1,New\n");
    // A section listed twice adds nothing the second time.
    ASSERT_EQ(Load(u"A", LanguageFile("A"), {u"AppMain", u"Speaker", u"AppMain"}), 0);
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"A", u"Label_A", u"AppMain"), u"First");
    // The three are Label_A once, Label_B of AppMain and Label_B of Speaker. The second Label_A
    // line and the repeated section add nothing.
    EXPECT_EQ(m_Mgr.m_LanguageList[0]->m_ComponentPropertyList.size(), 3u);
    // One key in two sections is two entries.
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"A", u"Label_B", u"AppMain"), u"AppMainB");
    // An entry is identified by name and section together, so a lookup must pass the right
    // section.
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"A", u"Label_B", u"Speaker"), u"SpeakerB");

    // Loading the same name again adds only the pairs it lacks.
    ASSERT_EQ(Load(u"A", LanguageFile("B")), 0);
    // The second load went into the existing language and did not add another of the same name.
    EXPECT_EQ(m_Mgr.m_LanguageList.size(), 1u);
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"A", u"Label_A", u"AppMain"), u"First");
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"A", u"Label_C", u"AppMain"), u"New");

    CLanguage* language = m_Mgr.Find_Language(u"A");
    // Add_ComponentProperty answers 1 and changes nothing when the pair is present, and 0 when it
    // adds one.
    EXPECT_EQ(language->Add_ComponentProperty(u"Label_A", u"1,1,Third", u"AppMain"), 1);
    // Entry names are compared with their letter case, so label_a is a new entry beside Label_A.
    EXPECT_EQ(language->Add_ComponentProperty(u"label_a", u"1,1,Lower", u"AppMain"), 0);
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"A", u"label_a", u"AppMain"), u"Lower");
    // Section names are case-sensitive as well; a wrong case gives the missing value, an empty
    // text.
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"A", u"Label_A", u"appmain"), u"");
}

TEST_F(LanguageStoreTest, MissingSectionReadsNoKeysOfTheSectionBefore) {
    WriteBytes(LanguageFile("A"), "[AppMain]\nLabel_A=1,1,Main\n");
    // A listed section that the file lacks is no error: the load still answers 0.
    ASSERT_EQ(Load(u"A", LanguageFile("A"), {u"AppMain", u"Speaker"}), 0);
    // Were the keys of AppMain read again for Speaker, this lookup would find a copy and the count
    // below would be 2.
    EXPECT_EQ(m_Mgr.Get_ComponentProperty(u"A", u"Label_A", u"Speaker"), nullptr);
    EXPECT_EQ(m_Mgr.m_LanguageList[0]->m_ComponentPropertyList.size(), 1u);
}

TEST_F(LanguageStoreTest, FindFoldsAsciiLetterCaseAddDoesNot) {
    WriteBytes(LanguageFile("English"), "[AppMain]\nLabel_A=1,1,Upper\n");
    WriteBytes(LanguageFile("english"), "[AppMain]\nLabel_A=1,1,Lower\n");
    ASSERT_EQ(Load(u"English", LanguageFile("English")), 0);
    // Comparing pointers shows that it is the same language object, not one with equal content.
    EXPECT_EQ(m_Mgr.Find_Language(u"ENGLISH"), m_Mgr.m_LanguageList[0]);
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"eNgLiSh", u"Label_A", u"AppMain"), u"Upper");

    // Add_Language compares names exactly, so "english" becomes a second language although
    // Find_Language would have matched the first.
    CLanguage* second = m_Mgr.Add_Language(u"english");
    ASSERT_NE(second, m_Mgr.m_LanguageList[0]);
    EXPECT_EQ(m_Mgr.m_LanguageList.size(), 2u);
    // The entry goes in through the returned pointer, since a lookup by name would reach the other
    // language.
    second->Add_ComponentProperty(u"Label_A", u"1,1,Lower", u"AppMain");
    // Lookups still find the language added first.
    EXPECT_EQ(m_Mgr.Get_ComponentText(u"english", u"Label_A", u"AppMain"), u"Upper");
    // With the exact name, Add_Language hands back the language it has and adds nothing.
    EXPECT_EQ(m_Mgr.Add_Language(u"English"), m_Mgr.m_LanguageList[0]);

    // Only a to z fold.
    m_Mgr.Add_Language(u"\u00c9tude");
    EXPECT_EQ(m_Mgr.Find_Language(u"\u00e9tude"), nullptr);
    // The accented capital matches itself, and the ASCII letters after it still fold.
    EXPECT_NE(m_Mgr.Find_Language(u"\u00c9TUDE"), nullptr);
}

// A language read ahead on another thread hands its entries, once offered,
// to the load of the very document and sections into a language without
// entries; the mark on an entry built ahead shows which load took them.
TEST_F(LanguageStoreTest, EntriesBuiltAheadGoOnlyToTheLoadOfTheirDocumentAndSections) {
    const std::vector<std::u16string> sections = {u"AppMain", u"Group_Caption"};
    // One row: what the load asks for, what changes between the offer and the load, and the text
    // of MenuItem_Close that tells where the entries came from.
    struct Case {
        const char* what;
        std::vector<std::u16string> loaded;
        const char* rewrite;  // the file between the offer and the load, when not null
        bool languageHeld;
        const char16_t* close;
    } cases[] = {
        {"the same document and sections", sections, nullptr, false, u"built ahead"},
        {"other sections", {u"AppMain"}, nullptr, false, u"Close"},
        {"the file changed", sections, "[AppMain]\r\nMenuItem_Close=1,Shut\r\n", false, u"Shut"},
        {"a language that holds entries already", sections, nullptr, true, u"Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row uses the same path and language name, so the file is written afresh and
        // leftovers are dropped at the end of the pass.
        const fs::path file = LanguageFile("English");
        WriteBytes(file, "[AppMain]\r\nMenuItem_Close=1,Close\r\n[Group_Caption]\r\nLabel_EQ=1,1,EQ\r\n");
        // The reading manager lives and dies on this thread, so what reaches the load must have
        // been handed over by the offer. Joining at once makes sure that the offer is complete
        // before the file is rewritten or loaded, and keeps the locals captured by reference
        // alive.
        std::thread([&] {
            CLanguageMgr ahead;
            ASSERT_EQ(ahead.Prefetch_Language(u"English", W(file), sections), 0);
            // This text is changed in memory alone and is in no file, so finding it after the load
            // proves that the prepared entries were used and the file's text was not parsed again.
            ahead.m_LanguageList.at(0)->Find_ComponentProperty(u"MenuItem_Close", u"AppMain")->m_Text = u"built ahead";
            ahead.Offer_PrefetchedLanguages();
            // The offer gives the languages away; the manager that read them keeps none.
            EXPECT_TRUE(ahead.m_LanguageList.empty());
        }).join();
        // The rewrite comes after the offer, so the prepared entries are out of date. The load
        // must notice this and answer "Shut".
        if (c.rewrite) WriteBytes(file, c.rewrite);
        CLanguageMgr start;
        // A language with an entry of its own must not have its list replaced: the load then adds
        // from the file, giving "Close", and Label_Z stays.
        if (c.languageHeld) start.Add_Language(u"English")->Add_ComponentProperty(u"Label_Z", u"1,1,Z", u"AppMain");
        ASSERT_EQ(start.Load_Languages(u"English", W(file), c.loaded, nullptr, 0), 0);
        EXPECT_EQ(start.Get_ComponentText(u"English", u"MenuItem_Close", u"AppMain"), c.close);
        // Label_EQ is expected when Group_Caption was asked for and the file still has it; the
        // rewritten file has no such section.
        const bool caption = c.loaded.size() == 2 && !c.rewrite;
        EXPECT_EQ(start.Get_ComponentText(u"English", u"Label_EQ", u"Group_Caption"), caption ? u"EQ" : u"");
        EXPECT_EQ(start.Get_ComponentText(u"English", u"Label_Z", u"AppMain"), c.languageHeld ? u"Z" : u"");
        // What was read ahead is shared beyond one manager, so it is dropped here before the next
        // row writes the same path.
        REGINI_MGR::Drop_PrefetchedDocuments();
    }
}

TEST_F(LanguageStoreTest, GettersAnswerTheMissingValues) {
    // Label_A fills every field of a LABEL, Text_T leaves its font empty and its position half
    // given, and MenuItem_M brings the menu colours.
    WriteBytes(LanguageFile("A"),
               "[AppMain]\nLabel_A=0,0,Text,1,2,3,4,Arial,9,3,10,20,30,40\nText_T=1,1,T,,,,,5,-1\n"
               "MenuItem_M=1,M,Font,7,2,112233,445566,778899\n");
    ASSERT_EQ(Load(u"A", LanguageFile("A")), 0);
    // Two ways to miss: a known language without the component, and an unknown language asked for
    // a component that exists in the other. Both must give the same answers.
    for (const std::u16string& lang : {std::u16string(u"A"), std::u16string(u"Nope")}) {
        const std::u16string component = lang == u"A" ? u"Label_None" : u"Label_A";
        EXPECT_EQ(m_Mgr.Get_ComponentProperty(lang, component, u"AppMain"), nullptr);
        EXPECT_EQ(m_Mgr.Get_ComponentVisible(lang, component, u"AppMain"), -1);
        EXPECT_EQ(m_Mgr.Get_ComponentTransparent(lang, component, u"AppMain"), -1);
        EXPECT_EQ(m_Mgr.Get_ComponentText(lang, component, u"AppMain"), u"");
        _POSITION_DATA p = m_Mgr.Get_ComponentPosition(lang, component, u"AppMain");
        EXPECT_EQ((std::vector<int>{p.m_Left, p.m_Top, p.m_Width, p.m_Height}), std::vector<int>(4, -1));
        _FONT_DATA f = m_Mgr.Get_ComponentFont(lang, component, u"AppMain");
        EXPECT_TRUE(f.m_Name.empty());
        EXPECT_EQ((std::vector<int>{f.m_Size, f.m_Style, f.m_Color, f.m_TextColor1, f.m_TextColor2,
                                    f.m_TextColor3, f.m_TextColor4, f.m_MenuColor1, f.m_MenuColor2}),
                  std::vector<int>(9, -1));
    }
    // A hidden component answers 0, so callers must tell 0 from the -1 of a missing one and not
    // treat both as false.
    EXPECT_EQ(m_Mgr.Get_ComponentVisible(u"A", u"Label_A", u"AppMain"), 0);
    EXPECT_EQ(m_Mgr.Get_ComponentTransparent(u"A", u"Label_A", u"AppMain"), 0);
    _POSITION_DATA p = m_Mgr.Get_ComponentPosition(u"A", u"Label_A", u"AppMain");
    EXPECT_EQ((std::vector<int>{p.m_Left, p.m_Top, p.m_Width, p.m_Height}), (std::vector<int>{10, 20, 30, 40}));
    // After the text come four empty tokens for the font and its colour, then left 5 and top -1.
    // Width and height are not in the line and keep -1.
    p = m_Mgr.Get_ComponentPosition(u"A", u"Text_T", u"AppMain");
    EXPECT_EQ((std::vector<int>{p.m_Left, p.m_Top, p.m_Width, p.m_Height}), (std::vector<int>{5, -1, -1, -1}));

    // A LABEL gives its four state colours as m_TextColor1 to m_TextColor4. It has no single font
    // colour and no menu colours, so those stay -1.
    _FONT_DATA label = m_Mgr.Get_ComponentFont(u"A", u"Label_A", u"AppMain");
    EXPECT_EQ(label.m_Name, u"Arial");
    EXPECT_EQ((std::vector<int>{label.m_Size, label.m_Style, label.m_Color, label.m_TextColor1,
                                label.m_TextColor2, label.m_TextColor3, label.m_TextColor4,
                                label.m_MenuColor1, label.m_MenuColor2}),
              (std::vector<int>{9, 3, -1, 1, 2, 3, 4, -1, -1}));
    // Here m_Color is the font colour, and the two menu colours are the selected font colour and
    // the selected background, read as hex.
    _FONT_DATA menu = m_Mgr.Get_ComponentFont(u"A", u"MenuItem_M", u"AppMain");
    EXPECT_EQ(menu.m_Name, u"Font");
    EXPECT_EQ((std::vector<int>{menu.m_Size, menu.m_Style, menu.m_Color, menu.m_MenuColor1, menu.m_MenuColor2}),
              (std::vector<int>{7, 2, 0x112233, 0x445566, 0x778899}));
}

// The languages that ship: one file in UTF-16 LE, one in UTF-8, both with a
// byte-order mark; both complete over the same keys.
TEST(ShippedLanguages, BothEncodingsLoadWithTheSameKeys) {
    // Sets up the system root for this test, which has no fixture to do it.
    velquin::test::ScopedSystemRoot root;
    const fs::path program = fs::path(VELQUIN_SOURCE_DIR) / "data";
    _APPLICATION_FOLDER_PATH layout;
    // Opened just to fail early with a clear cause if the file is not there, before the layout is
    // read from it.
    std::ifstream in(program / "SetupLayout.ini");
    ASSERT_TRUE(in.good());
    // The program's path in the Windows shape the programs see.
    std::u16string programPath = u"Z:" + W(program / "VelquinApp_x32");
    // The path comes from the host with "/", so the separators are turned to match the drive
    // prefix put in front.
    for (char16_t& c : programPath)
        if (c == u'/') c = u'\\';
    // The name is given without a folder and the program's path separately. The layout filled in
    // here supplies the folders, language map and default language used below.
    LoadSetupLayout(u"SetupLayout.ini", programPath, &layout);
    ASSERT_EQ(layout.MultiLanguageFolderMap.size(), 2u);

    std::string english;
    {
        std::ifstream f(program / "Language" / "English" / "Language.ini", std::ios::binary);
        english.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_GE(english.size(), 2u);
    // The bytes are checked on the raw file, since the decoded texts would look the same in either
    // encoding.
    EXPECT_EQ(english.substr(0, 2), "\xFF\xFE");
    std::string german;
    {
        std::ifstream f(program / "Language" / "German" / "Language.ini", std::ios::binary);
        german.assign(std::istreambuf_iterator<char>(f), {});
    }
    EXPECT_EQ(german.substr(0, 3), "\xEF\xBB\xBF");

    CLanguageMgr mgr;
    // Builds the paths from the layout's parts in the way a program would, so the layout and the
    // shipped folders are tested together.
    for (const auto& [key, caption] : layout.MultiLanguageFolderMap) {
        std::u16string path = layout.AppFolderPath + layout.LanguageFolderName + u"\\" + key + u"\\" + u"Language.ini";
        ASSERT_EQ(mgr.Load_Languages(key, path, kAppSections, nullptr, 0), 0) << win::ToUtf8(path);
    }
    ASSERT_EQ(mgr.m_LanguageList.size(), 2u);
    // Looking up the default language also checks that the layout names one that was loaded.
    CLanguage* en = mgr.Find_Language(layout.DefaultLanguage);
    CLanguage* de = mgr.Find_Language(u"German");
    ASSERT_NE(en, nullptr);
    ASSERT_NE(de, nullptr);
    ASSERT_FALSE(en->m_ComponentPropertyList.empty());
    // Name and section pairs are unique within a language. Equal counts, with every English pair
    // found in the German list below, therefore mean that the two sets are the same.
    ASSERT_EQ(en->m_ComponentPropertyList.size(), de->m_ComponentPropertyList.size());
    for (CComponentProperty* entry : en->m_ComponentPropertyList) {
        CComponentProperty* other = de->Find_ComponentProperty(entry->m_ComponentName, entry->m_SectionName);
        ASSERT_NE(other, nullptr) << win::ToUtf8(entry->m_ComponentName);
        // An unknown kind would have its value ignored without an error, so a misspelt prefix in
        // the shipped files shows up here.
        EXPECT_NE(entry->Get_ComponentType(), -1) << win::ToUtf8(entry->m_ComponentName);
        EXPECT_EQ(entry->Get_ComponentType(), other->Get_ComponentType());
        // The equaliser's scale and the bands both windows show differ between
        // them: their entries give the looks only, in both languages alike.
        const std::string name = win::ToUtf8(entry->m_ComponentName);
        // The second form is a name like Label_EQ_Band3_Freq: 13 characters, one digit from 1 to
        // 5, then the 5 of "_Freq", 19 in all. Testing the length first keeps name[13] and
        // substr(14) in range.
        const bool looksOnly = name.rfind("Label_EQ_dB", 0) == 0 ||
                               (name.size() == 19 && name.rfind("Label_EQ_Band", 0) == 0 && name[13] >= '1' &&
                                name[13] <= '5' && name.substr(14) == "_Freq");
        // Works both ways: a looks-only entry must have no text, and any other entry must have
        // one.
        EXPECT_EQ(entry->m_Text.empty(), looksOnly) << name;
        EXPECT_EQ(other->m_Text.empty(), looksOnly) << name;
        // A German text reads as the English one only where German says it so.
        const std::u16string& text = entry->m_Text;
        // The last form is a number followed by "k": in "16k" the first character that is no digit
        // stands at 2, which is size() - 1. The check for an empty text must come first, because
        // back() on an empty string is undefined.
        const bool shared = text == u"OK" || text == u"EQ" || text == u"Ring" || text == u"Monster" || text == u"CW" ||
                            text == u"CCW" || text == u"Velquin Audio" ||
                            (!text.empty() && text.back() == u'k' &&
                             text.find_first_not_of(u"0123456789") == text.size() - 1);
        // Looks-only entries are empty in both languages and would count as untranslated, so they
        // are left out.
        if (!shared && !text.empty()) {
            EXPECT_NE(other->m_Text, text) << name << " stays English in German";
        }
    }
    // Spot checks on known texts: the comparisons above would still pass if the two languages were
    // swapped.
    EXPECT_EQ(mgr.Get_ComponentText(u"English", u"MenuItem_Close", u"AppMain"), u"Close");
    EXPECT_EQ(mgr.Get_ComponentText(u"German", u"MenuItem_Close", u"AppMain"), u"Schlie\u00dfen");
    EXPECT_EQ(mgr.Get_ComponentText(u"German", u"Label_Enc_Caption", u"Group_Caption"),
              u"Rauschunterdr\u00fcckung");
    EXPECT_EQ(mgr.Get_ComponentText(u"English", u"Text_Device_Active", u"AppMain"), u"Device connected");
}

}  // namespace

namespace {

// The build puts the language folders beside the programs, byte for byte.
TEST(ShippedLanguages, BuildCopiesTheFoldersBesideThePrograms) {
    for (const char* name : {"English", "German"}) {
        // A file that cannot be opened reads as an empty string, with no error of its own.
        auto read = [](const fs::path& p) {
            std::ifstream f(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(f), {});
        };
        const fs::path relative = fs::path("Language") / name / "Language.ini";
        const std::string source = read(fs::path(VELQUIN_SOURCE_DIR) / "data" / relative);
        // Without this, two unreadable files would both be empty and compare as equal.
        ASSERT_FALSE(source.empty()) << name;
        EXPECT_EQ(read(fs::path(VELQUIN_BINARY_DIR) / "bin" / relative), source) << name;
    }
}

}  // namespace
