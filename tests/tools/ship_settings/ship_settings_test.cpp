// The build's step for the settings files the programs write beside
// themselves: a user's values stay, the keys a shipped file gained arrive,
// and what was kept is said.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/files.h"
#include "tests/support/system_root.h"
#include "tools/ship_settings/ship_settings.h"

namespace {

namespace fs = std::filesystem;
using velquin::test::ReadText;
using velquin::test::WriteText;

const std::string kShipped =
    "; the layout\r\n[Language]\r\nAppLanguage=English\r\n\r\n[MultiLanguageFolderMap]\r\nEnglish=English\r\n"
    "German=Deutsch\r\n\r\n[Skin]\r\nDefaultSkin=Default\r\n";
// The shipped file after a pull: a language, a new section and a new default.
const std::string kShippedLater =
    "; the layout\r\n[Language]\r\nAppLanguage=English\r\n\r\n[MultiLanguageFolderMap]\r\nEnglish=English\r\n"
    "German=Deutsch\r\nFrench=Francais\r\n\r\n[Skin]\r\nDefaultSkin=Compact\r\n\r\n[Tray]\r\nTrayIconHint=Velquin\r\n";
const std::string kUsers =
    "; the layout\r\n[Language]\r\nAppLanguage=German\r\n\r\n[MultiLanguageFolderMap]\r\nEnglish=English\r\n"
    "German=Deutsch\r\n\r\n[Skin]\r\nDefaultSkin=Default\r\n";

// The text in UTF-16LE with its mark, as a Windows editor saves it.
std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += {c, '\0'};
    return out;
}

// Each part is in the text.
void ExpectHolds(const std::string& text, std::initializer_list<std::string> parts) {
    for (const std::string& part : parts) EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
}

class ShipSettings : public velquin::test::SystemRootTest {
protected:
    fs::path Shipped() const { return Root() / "data" / "SetupLayout.ini"; }
    fs::path Target() const { return Root() / "bin" / "SetupLayout.ini"; }
    fs::path Record() const { return Root() / "records" / "SetupLayout.ini"; }
    std::string Ship() {
        std::string report;
        EXPECT_EQ(velquin::tools::ShipSettingsFile(Shipped(), Target(), Record(), report), 0) << report;
        return report;
    }
    // A build of kShipped, then the user's file, then the shipped one changed.
    void UsedThenPulled(const std::string& users, const std::string& later) {
        WriteText(Shipped(), kShipped);
        Ship();
        WriteText(Target(), users);
        WriteText(Shipped(), later);
    }
};

TEST_F(ShipSettings, TheBuildsOwnFileFollowsTheShippedOneSilently) {
    WriteText(Shipped(), kShipped);
    EXPECT_EQ(Ship(), "");
    EXPECT_EQ(ReadText(Target()), kShipped);
    WriteText(Shipped(), kShippedLater);
    EXPECT_EQ(Ship(), "");
    EXPECT_EQ(ReadText(Target()), kShippedLater);
    EXPECT_EQ(ReadText(Record()), kShippedLater);
}

TEST_F(ShipSettings, AUsersFileStaysAsItIsWhileTheShippedOneIsUnchanged) {
    WriteText(Shipped(), kShipped);
    Ship();
    WriteText(Target(), kUsers);
    EXPECT_EQ(Ship(), "");
    EXPECT_EQ(ReadText(Target()), kUsers);
}

TEST_F(ShipSettings, KeysTheShippedFileGainedArriveAndTheUsersValuesStay) {
    UsedThenPulled(kUsers, kShippedLater);
    const std::string report = Ship();
    const std::string text = ReadText(Target());
    EXPECT_NE(text.find("AppLanguage=German\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("German=Deutsch\r\nFrench=Francais\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DefaultSkin=Default\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("DefaultSkin=Compact"), std::string::npos) << text;
    EXPECT_NE(text.find("[Tray]\r\nTrayIconHint=Velquin\r\n"), std::string::npos) << text;
    // It names the file, what it did, and how to take the shipped one.
    EXPECT_NE(report.find(Target().string() + " holds settings a program wrote, so the build kept it"),
              std::string::npos) << report;
    EXPECT_NE(report.find("  added [MultiLanguageFolderMap] French=Francais\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  added [Tray] TrayIconHint=Velquin\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  kept yours: [Skin] DefaultSkin=Default (the shipped file now has Compact)\n"),
              std::string::npos) << report;
    EXPECT_EQ(report.find("AppLanguage"), std::string::npos) << "a value the shipped file kept is not news: " << report;
    EXPECT_NE(report.find("delete " + Target().string() + " and build again"), std::string::npos) << report;
    // Said once: the next build has nothing new to say.
    EXPECT_EQ(Ship(), "");
    EXPECT_EQ(ReadText(Target()), text);
}

// A user's file keeps the encoding a program or an editor saved it in.
TEST_F(ShipSettings, TheAddedKeysAreWrittenInTheUsersEncoding) {
    const struct {
        const char* name;
        std::string users;
        std::string expected;
    } cases[] = {
        {"UTF-16LE", Utf16Le(kUsers), Utf16Le(kUsers.substr(0, kUsers.find("German=Deutsch\r\n") + 16) +
                                              "French=Francais\r\n" + kUsers.substr(kUsers.find("\r\n[Skin]")) +
                                              "[Tray]\r\nTrayIconHint=Velquin\r\n")},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + kUsers,
         "\xEF\xBB\xBF" + kUsers.substr(0, kUsers.find("German=Deutsch\r\n") + 16) + "French=Francais\r\n" +
             kUsers.substr(kUsers.find("\r\n[Skin]")) + "[Tray]\r\nTrayIconHint=Velquin\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Root() / "records");
        UsedThenPulled(c.users, kShippedLater);
        Ship();
        EXPECT_EQ(ReadText(Target()), c.expected);
    }
}

// A program that was running while the build added keys writes its own copy
// when it saves, without them: the next build adds them again, and says so.
TEST_F(ShipSettings, KeysAProgramWroteAwayArriveAgainAtTheNextBuild) {
    UsedThenPulled(kUsers, kShippedLater);
    Ship();
    WriteText(Target(), kUsers);  // the running program's save
    const std::string report = Ship();
    const std::string text = ReadText(Target());
    ExpectHolds(text, {"German=Deutsch\r\nFrench=Francais\r\n", "[Tray]\r\nTrayIconHint=Velquin\r\n",
                       "AppLanguage=German\r\n"});
    ExpectHolds(report, {"  added [Tray] TrayIconHint=Velquin\n"});
    EXPECT_EQ(report.find("kept yours"), std::string::npos) << "said at the build that merged: " << report;
    EXPECT_EQ(Ship(), "");
}

// A key the shipped file dropped (a language taken out of the list) leaves the
// user's file where it still holds what the build put there; one the user
// changed stays, and is named.
TEST_F(ShipSettings, KeysTheShippedFileDroppedLeaveUnlessTheUserChangedThem) {
    WriteText(Shipped(), kShippedLater);
    Ship();
    std::string users = kShippedLater;
    users.replace(users.find("AppLanguage=English"), 19, "AppLanguage=French");
    users.replace(users.find("TrayIconHint=Velquin"), 20, "TrayIconHint=Mine");
    WriteText(Target(), users);
    WriteText(Shipped(), kShipped);
    const std::string report = Ship();
    const std::string text = ReadText(Target());
    EXPECT_EQ(text.find("French=Francais"), std::string::npos) << text;
    // The language the user had chosen went with it: the shipped one is chosen.
    ExpectHolds(text, {"German=Deutsch\r\n", "TrayIconHint=Mine\r\n", "AppLanguage=English\r\n"});
    ExpectHolds(report, {"  removed [Language] AppLanguage=French, which left the list; it is now English\n",
                         "  removed [MultiLanguageFolderMap] French=Francais\n",
                         "  kept yours: [Tray] TrayIconHint=Mine (the shipped file no longer has it)\n"});
    EXPECT_EQ(Ship(), "");
    EXPECT_EQ(ReadText(Target()), text);
}

TEST_F(ShipSettings, AUsersFileThatCannotBeReadIsKeptAndSaysSo) {
    UsedThenPulled(std::string("\xFF\xFE\x00", 3), kShippedLater);
    const std::string report = Ship();
    EXPECT_EQ(ReadText(Target()), std::string("\xFF\xFE\x00", 3));
    EXPECT_NE(report.find("cannot be read"), std::string::npos) << report;
    EXPECT_NE(report.find("delete " + Target().string()), std::string::npos) << report;
}

}  // namespace
