// The installer's import of DeviceConfig.ini into the registry group, and the
// programs reading that group back: one format on both sides.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "platform/win/registry.h"
#include "shared/device/device_id_mgr.h"
#include "tests/shared/device/device_fixture.h"
#include "tests/support/desktop.h"
#include "tests/support/shipped_files.h"
#include "tools/device_ids/device_id_maker.h"

// Device lists are written as DeviceConfig.ini under the test's root, imported either in process
// through CDeviceIdMgr or by running the built tools, and checked in a registry dump or in a
// second CDeviceIdMgr that reads the group back. An entry is an ID, a comma and the ID's encrypted
// form. Every value of the section goes into the value list, but only those whose two sides agree
// go into the map, and the map is what gets written. The tools run as child processes on the same
// registry as the test, so what they write can be read here.
extern char** environ;

namespace {

using namespace velquin::test;
using DEVICEID_MGR::CDeviceIdMgr;
using velquin::device_ids::MakeEntry;

constexpr char16_t kGroup[] = u"JQX AUDIO DeviceId Group";
// Matched with its exact letter case; a file that has it in lower case reads as having no such
// section.
constexpr char16_t kSection[] = u"AUDIO_VID_PID";

class Import : public DeviceTest {
protected:
    // Each call overwrites the same DeviceConfig.ini, so a list must be read before the next one
    // is written. The importer runs are given the folder, Root(), instead of the path returned
    // here.
    std::u16string WriteIni(const std::string& text) {
        const auto path = Root() / "DeviceConfig.ini";
        std::ofstream(path, std::ios::binary) << text;
        return win::FromUtf8(path.string());
    }
    // Takes the entry as it is, so tests can also pass damaged ones, with the CRLF line end of a
    // Windows INI file.
    static std::string Line(const std::string& key, const std::u16string& entry) {
        return key + "=" + win::ToUtf8(entry) + "\r\n";
    }
    // What the installer window does: read, then write only after success.
    int GetDeviceIdFromIni(CDeviceIdMgr& group, const std::u16string& path) {
        // Every read error becomes 1 here and ends the import before the registry is opened for
        // writing; 2 means that the write failed.
        if (group.ReadDeviceIdGroupFromIni(path, kSection)) return 1;
        return group.WriteDeviceIdGroupToRegistry(kGroup) ? 2 : 0;
    }
    // Gives an empty string when the key does not exist and the bracketed key line alone when it
    // exists without values, which tells "never written" from "written empty".
    static std::string Dump() {
        return win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group");
    }
};

TEST_F(Import, KeysOfAnyNameInFileOrderWrittenInDeviceIdOrder) {
    const std::u16string a = u"USB\\VID_E1E5&PID_5104", b = u"USB\\VID_E1E5&PID_5105", c = u"USB\\VID_E1E5&PID_5108";
    // The entry under [Other] is a valid one, so its absence later shows that only the named
    // section is read.
    const std::string ini = "[Other]\r\nx=" + win::ToUtf8(MakeEntry(u"USB\\VID_0001&PID_0001")) + "\r\n" +
                            "[AUDIO_VID_PID]\r\n" + Line("zeta", MakeEntry(b)) + Line("alpha", MakeEntry(a)) +
                            Line("mid", u"  " + c + u" , " + MakeEntry(c).substr(c.size() + 1)) +
                            Line("again", MakeEntry(b)) + Line("nocomma", u"USB\\VID_1111&PID_2222");
    CDeviceIdMgr installer;
    ASSERT_EQ(GetDeviceIdFromIni(installer, WriteIni(ini)), 0);
    // Five values, one for each key of the section: the repeated ID and the line without a comma
    // are counted here and fall away later.
    EXPECT_EQ(installer.m_DeviceIdValueList.size(), 5u);
    // Sorting by ID puts alpha's 5104 first, then 5105 once although zeta and again both have it,
    // then 5108. The spaces around the ID and the comma of mid are trimmed, so it is written as
    // the plain entry.
    const std::string expected = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group]\n\"1\"=REG_SZ:\"" +
                                 win::ToUtf8(MakeEntry(a)) + "\"\n\"2\"=REG_SZ:\"" + win::ToUtf8(MakeEntry(b)) +
                                 "\"\n\"3\"=REG_SZ:\"" + win::ToUtf8(MakeEntry(c)) + "\"\n";
    EXPECT_EQ(Dump(), expected);

    // The programs read back exactly what passed.
    CDeviceIdMgr app;
    ASSERT_EQ(app.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_EQ(app.m_DeviceIdMap.size(), 3u);
    EXPECT_TRUE(app.IsDeviceIdExist(0xE1E5, 0x5108));
    EXPECT_FALSE(app.IsDeviceIdExist(0x0001, 0x0001));
}

TEST_F(Import, TheSectionNameIsExactAndAnEmptySideRejectsTheList) {
    CDeviceIdMgr group;
    // The read tells its failures apart: 1 for a file that cannot be read, 2 for a missing
    // section, 3 for a section without keys and 4 for an entry with an empty side.
    EXPECT_EQ(group.ReadDeviceIdGroupFromIni(WriteIni("[audio_vid_pid]\r\n" + Line("a", MakeEntry(u"VID_0001&PID_0001"))),
                                             kSection),
              2);
    EXPECT_EQ(group.ReadDeviceIdGroupFromIni(WriteIni("[AUDIO_VID_PID]\r\n"), kSection), 3);
    EXPECT_EQ(group.ReadDeviceIdGroupFromIni(u"/nonexistent/DeviceConfig.ini", kSection), 1);
    const std::u16string path =
        WriteIni("[AUDIO_VID_PID]\r\n" + Line("a", MakeEntry(u"VID_0001&PID_0001")) + "b=VID_0002&PID_0002,   \r\n");
    EXPECT_EQ(GetDeviceIdFromIni(group, path), 1);
    EXPECT_EQ(group.ReadDeviceIdGroupFromIni(path, kSection), 4);
    // One and not two after two reads of the same file: each read starts with an empty map. The
    // valid line before the bad one stays in the map, so a caller must go by the return code and
    // not by the map.
    EXPECT_EQ(group.m_DeviceIdMap.size(), 1u);  // accepted before the rejection
    EXPECT_EQ(Dump(), "");                      // the registry is not touched
}

TEST_F(Import, ATabIsNotTrimmedAndAllDroppedStillCreatesTheKey) {
    const std::u16string id = u"VID_0001&PID_0001";
    // Only spaces are trimmed, so the tab stays part of the ID, which then no longer agrees with
    // its encrypted form.
    const std::u16string tabbed = id + u"\t," + MakeEntry(id).substr(id.size() + 1);
    CDeviceIdMgr group;
    // An entry that does not agree with its encrypted form is dropped without an error, unlike one
    // with an empty side, so the read answers 0 and the write goes ahead with nothing in it.
    ASSERT_EQ(GetDeviceIdFromIni(group, WriteIni("[AUDIO_VID_PID]\r\n" + Line("a", tabbed))), 0);
    EXPECT_TRUE(group.m_DeviceIdMap.empty());
    EXPECT_EQ(Dump(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group]\n");
}

TEST_F(Import, TheShippedListHoldsTheSimulatedDevicesUnderTheDefaultKey) {
    CDeviceIdMgr group;
    ASSERT_EQ(group.ReadDeviceIdGroupFromIni(win::FromUtf8(VELQUIN_SOURCE_DIR "/data/DeviceConfig.ini"), kSection), 0);
    const std::size_t listed = ShippedDeviceEntries().size();
    EXPECT_EQ(group.m_DeviceIdValueList.size(), listed);
    // The map being as large as the value list means that every shipped entry was accepted under
    // the default key.
    EXPECT_EQ(group.m_DeviceIdMap.size(), listed);
    // The simulated devices stay listed whatever a contributor adds.
    for (WORD pid : {sim::kProductId4, sim::kProductId5, sim::kProductId8})
        EXPECT_TRUE(group.IsDeviceIdExist(sim::kVendorId, pid)) << pid;
}

TEST_F(Import, TheImporterWritesTheGroupFromItsFolder) {
    const std::string tool = std::string(VELQUIN_BINARY_DIR) + "/bin/velquin-import-device-ids";
    // Run without an argument, the importer takes the list from its own folder; the second run
    // names a folder that has none and must fail.
    ASSERT_EQ(std::system((tool + " > /dev/null").c_str()), 0);
    CDeviceIdMgr app;
    ASSERT_EQ(app.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_EQ(app.m_DeviceIdMap.size(), ShippedDeviceEntries().size());
    EXPECT_TRUE(app.IsDeviceIdExist(sim::kVendorId, sim::kProductId5));
    EXPECT_NE(std::system((tool + " " + Root().string() + " 2> /dev/null").c_str()), 0);  // no DeviceConfig.ini there
}

// The importer writes as the installer's start does: behind another
// program's write for as long as a start waits, not a window's brief wait.
TEST_F(Import, TheImporterWaitsForAnotherProgramsWriteAsAStartDoes) {
    // Any write will do here: it makes sure the registry's database file exists, since the open
    // below does not ask SQLite to create it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Held", &key), LONG(ERROR_SUCCESS));
    RegCloseKey(key);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(win::RegistryPath().string().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything, so the
    // importer can write only after the rollback.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string tool = std::string(VELQUIN_BINARY_DIR) + "/bin/velquin-import-device-ids";
    char* argv[] = {tool.data(), nullptr};
    pid_t pid = 0;
    // Started without waiting, because the lock has to be released from here while the importer is
    // still running; std::system would return only after it had ended.
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ), 0);
    // Many times a window's wait, a tenth of a start's.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Must come before waitpid, or the test would wait for a program that is itself waiting for
    // this lock.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    CDeviceIdMgr app;
    ASSERT_EQ(app.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_EQ(app.m_DeviceIdMap.size(), ShippedDeviceEntries().size());
}

// An entry longer than the programs read would end the group there for them:
// the importer leaves it out, says so, and the devices after it still match.
TEST_F(Import, AnEntryLongerThanTheReaderTakesIsLeftOutWithALine) {
    // The digit sets the vendor, which keeps the two long entries apart as 0001 and 0002; the
    // padding behind the product lengthens the ID without changing the pair it is found by.
    auto padded = [](char16_t vendorDigit, std::size_t pad) {
        return MakeEntry(u"USB\\VID_000" + std::u16string(1, vendorDigit) + u"&PID_0001&" + std::u16string(pad, u'A'));
    };
    // The size as the registry stores it: two bytes for each UTF-16 unit, the ending null
    // included.
    auto bytes = [](const std::u16string& entry) { return (entry.size() + 1) * 2; };
    // 2046 bytes are 1023 units, so an entry may have 1022 characters and its null. The loop
    // measures made entries, since a longer ID changes the length of the encrypted form as well.
    std::size_t fits = 0;
    while (bytes(padded(u'1', fits + 1)) <= 2046) ++fits;
    std::size_t over = fits + 1;
    while (bytes(padded(u'2', over)) <= 2046) ++over;
    const std::u16string longest = padded(u'1', fits), tooLong = padded(u'2', over);
    ASSERT_LE(bytes(longest), 2046u);
    ASSERT_GT(bytes(tooLong), 2046u);
    const std::u16string real = MakeEntry(u"USB\\VID_E1E5&PID_5105");
    // In ID order the group would be 0001, 0002, E1E5, so the entry that is too long would stand
    // before the real device, and a reader that stopped there would never reach it.
    WriteIni("[AUDIO_VID_PID]\r\n" + Line("1", real) + Line("2", tooLong) + Line("3", longest));

    const std::string tool = std::string(VELQUIN_BINARY_DIR) + "/bin/velquin-import-device-ids";
    const std::string out = (Root() / "out.txt").string(), err = (Root() / "err.txt").string();
    // An entry left out for its length does not change the exit code, unlike one whose encrypted
    // form is wrong, which makes it 3.
    ASSERT_EQ(std::system((tool + " " + Root().string() + " > " + out + " 2> " + err).c_str()), 0);
    auto slurp = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(slurp(out), "2 device IDs in HKLM\\SOFTWARE\\JQX AUDIO DeviceId Group\n");
    const std::string said = slurp(err);
    // Stops after four of the padding characters, so the test does not depend on how much of the
    // long ID is shown.
    const std::string expected = "entry of " + std::to_string(bytes(tooLong)) +
                                 " bytes is longer than the 2046 a reader takes, not written: USB\\VID_0002&PID_0001&AAAA";
    EXPECT_NE(said.find(expected), std::string::npos) << said;

    CDeviceIdMgr app;
    ASSERT_EQ(app.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_EQ(app.m_DeviceIdValueList.size(), 2u);
    EXPECT_TRUE(app.IsDeviceIdExist(0x0001, 0x0001)) << "the longest entry that is read";
    EXPECT_FALSE(app.IsDeviceIdExist(0x0002, 0x0001));
    EXPECT_TRUE(app.IsDeviceIdExist(sim::kVendorId, sim::kProductId5));
}

// Every entry the importer leaves out is named by its key and ID, and the
// exit says that some were; a key of the wrong length is refused before the
// list is read, without showing it.
TEST_F(Import, TheImporterNamesEachEntryItLeavesOutAndRefusesAKeyOfTheWrongLength) {
    const std::string tool = std::string(VELQUIN_BINARY_DIR) + "/bin/velquin-import-device-ids";
    const std::string maker = std::string(VELQUIN_BINARY_DIR) + "/bin/velquin-make-device-ids";
    const std::string out = (Root() / "out.txt").string(), err = (Root() / "err.txt").string();
    // Gives the exit code, or -1 if the shell did not exit normally. Each run overwrites both
    // output files, so they must be read before the next one.
    auto run = [&](const std::string& command) {
        const int status = std::system((command + " > " + out + " 2> " + err).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto slurp = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::u16string good = u"USB\\VID_E1E5&PID_5105", damaged = u"USB\\VID_E1E5&PID_5104",
                         otherKey = u"USB\\VID_E1E5&PID_5108";
    std::u16string damagedEntry = MakeEntry(damaged);
    // The comma stands at damaged.size(), so this is the first character of the encrypted form.
    // Swapping between A and B makes sure that it changes and that the length stays the same.
    damagedEntry[damaged.size() + 1] = damagedEntry[damaged.size() + 1] == u'A' ? u'B' : u'A';
    // One good entry and one for each way to fail: a damaged form, a form made under another key
    // of the right length, and no form at all.
    WriteIni("[AUDIO_VID_PID]\r\n" + Line("Device1", MakeEntry(good)) + Line("Device2", damagedEntry) +
             Line("Device3", otherKey + u"," + velquin::device_ids::EncryptDeviceId(otherKey, "Otherkey")) +
             Line("Device4", u"USB\\VID_1111&PID_2222"));

    // One character too short and one too long. Both begin alike, so a single search below shows
    // that neither was printed.
    for (const char* key : {"Sekret9", "Sekret900"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(run(std::string("VELQUIN_DEVICE_ID_KEY=") + key + " " + tool + " " + Root().string()), 4);
        const std::string said = slurp(err);
        EXPECT_NE(said.find("VELQUIN_DEVICE_ID_KEY holds " + std::to_string(std::strlen(key)) +
                            " characters; the device-list key is 8, nothing imported"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("Sekret"), std::string::npos) << "the key is not shown";
        // Nothing has been imported yet in this test, so an empty dump shows that the refusal came
        // before the key was created.
        EXPECT_EQ(Dump(), "");
        EXPECT_EQ(run(std::string("VELQUIN_DEVICE_ID_KEY=") + key + " " + maker + " 'USB\\VID_1234&PID_5678'"), 2);
        EXPECT_EQ(slurp(out), "");
    }

    // 3 means that some entries were left out, not that the import failed: the good one is written
    // and counted.
    EXPECT_EQ(run(tool + " " + Root().string()), 3);
    EXPECT_EQ(slurp(out), "1 device IDs in HKLM\\SOFTWARE\\JQX AUDIO DeviceId Group\n");
    const std::string said = slurp(err);
    const std::string file = win::ToUtf8(win::FromUtf8((Root() / "DeviceConfig.ini").string()));
    for (const auto& [key, id, why] :
         {std::tuple{"Device2", damaged, "its encrypted form is not this ID's under the device-list key"},
          std::tuple{"Device3", otherKey, "its encrypted form is not this ID's under the device-list key"},
          std::tuple{"Device4", std::u16string(u"USB\\VID_1111&PID_2222"), "no encrypted form"}}) {
        const std::string line = "velquin-import-device-ids: " + file + ": [AUDIO_VID_PID] " + key + ": " +
                                 win::ToUtf8(id) + ": " + why + ", not imported\n";
        EXPECT_NE(said.find(line), std::string::npos) << line << said;
    }
    // The accepted entry is not mentioned, so the error output lists just what needs attention.
    EXPECT_EQ(said.find("Device1"), std::string::npos) << said;
    CDeviceIdMgr app;
    ASSERT_EQ(app.ReadDeviceIdGroupFromRegistry(kGroup), 0);
    EXPECT_EQ(app.m_DeviceIdMap.size(), 1u);

    // A list made under another key: nothing imported, and each entry named.
    WriteIni("[AUDIO_VID_PID]\r\n" + Line("a", good + u"," + velquin::device_ids::EncryptDeviceId(good, "Otherkey")) +
             Line("b", otherKey + u"," + velquin::device_ids::EncryptDeviceId(otherKey, "Otherkey")));
    // With every entry refused the code is the same 3, and only the count of 0 shows that nothing
    // came through.
    EXPECT_EQ(run(tool + " " + Root().string()), 3);
    EXPECT_EQ(slurp(out), "0 device IDs in HKLM\\SOFTWARE\\JQX AUDIO DeviceId Group\n");
    EXPECT_NE(slurp(err).find("] a: " + win::ToUtf8(good) + ": "), std::string::npos) << slurp(err);
    EXPECT_NE(slurp(err).find("] b: " + win::ToUtf8(otherKey) + ": "), std::string::npos) << slurp(err);
}

// The group written is the one a multimap of the accepted (ID, encrypted form)
// pairs gives: ordered by UTF-16 code units, each ID once with its first form,
// whatever the file's order, letter case or repeated keys and IDs.
TEST_F(Import, TheGroupIsWrittenInCodeUnitOrderEachIdOnceWithItsFirstForm) {
    auto entry = [](const char16_t* id) { return MakeEntry(id); };
    // The same ID under another form that decrypts alike: only the low byte
    // of each encrypted character is read.
    auto otherForm = [](std::u16string made) {
        // Adding 0x100 leaves the low byte alone: a last character of 0x0041 would become 0x0141.
        // The form still decrypts to the same ID but differs as text, so the dump shows which of
        // the two was kept.
        made.back() = char16_t(made.back() + 0x100);
        return made;
    };
    // The accepted flag is what the test expects of the line, not something it works out. Device5
    // carries the encrypted form of another ID: that ID has 21 characters and the comma is at 21,
    // so substr(22) starts at the form.
    const struct {
        std::string key;
        std::u16string value;
        bool accepted;
    } lines[] = {
        {"Device1", entry(u"USB\\VID_E1E5&PID_5108"), true},
        {"Device2", entry(u"usb\\vid_e1e5&pid_5104"), true},
        {"Device3", otherForm(entry(u"USB\\VID_E1E5&PID_5104")), true},
        {"Device4", entry(u"USB\\VID_E1E5&PID_5104"), true},  // a repeated ID: its first form stays
        {"Device1", entry(u"USB\\VID_0001&PID_0001"), true},  // a repeated key: Device1's first value
        {"Device5", u"USB\\VID_0002&PID_0002," + entry(u"USB\\VID_0003&PID_0003").substr(22), false},
        {"Device6", entry(u"USB\\VID_E1E5&PID_51XX"), true},
        {"Device7", entry(u"USB\\VID_0001&PID_0001"), true},
        {"Device8", entry(u"USB\\Vid_E1E5&PID_5105"), true},
        {"Device9", entry(u"USB\\VID_E1E5&PID_5108"), true},
    };
    std::string ini = "[AUDIO_VID_PID]\r\n";
    std::map<std::string, std::u16string> firstValue;
    std::multimap<std::u16string, std::u16string> model;
    for (const auto& line : lines) {
        ini += Line(line.key, line.value);
        // emplace leaves an existing key as it is and returns its element, so the second Device1
        // line counts as 5108 again and its own 0001 is never seen. That ID reaches the group only
        // through Device7.
        const std::u16string value = firstValue.emplace(line.key, line.value).first->second;
        const std::size_t comma = value.find(u',');
        // A multimap keeps equal IDs in the order they were added, so the first form in the file
        // is also the first in its run.
        if (line.accepted) model.emplace(value.substr(0, comma), value.substr(comma + 1));
    }
    std::string expected = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group]\n";
    int n = 0;
    const std::u16string* previous = nullptr;
    for (const auto& [id, encrypted] : model) {
        // Equal IDs stand next to each other, so a look at the previous one is enough to write
        // each once and to number without gaps.
        if (previous && *previous == id) continue;
        previous = &id;
        expected += "\"" + std::to_string(++n) + "\"=REG_SZ:\"" + win::ToUtf8(id + u"," + encrypted) + "\"\n";
    }
    // Nine accepted values give six IDs: 0001, 5104, 5108, 51XX, the one with "Vid" and the
    // lower-case one, in that order, because capitals come before small letters in code units.
    ASSERT_EQ(n, 6);

    CDeviceIdMgr installer;
    ASSERT_EQ(GetDeviceIdFromIni(installer, WriteIni(ini)), 0);
    // The list has all ten lines, the repeated Device1 included, and the map still holds the
    // repeated IDs; they are reduced to one each only in what is written.
    EXPECT_EQ(installer.m_DeviceIdValueList.size(), std::size(lines));
    EXPECT_EQ(installer.m_DeviceIdMap.size(), model.size());
    EXPECT_EQ(Dump(), expected);
}

// The list maker as CONTRIBUTING.md has a contributor run it: the shipped
// list's own IDs come out as its entries, and a real device's ID, in either
// case, is found by the control application and by the setup programs'
// hardware-ID match, which takes the revision and interface too.
TEST_F(Import, TheListMakerWritesWhatTheProgramsFind) {
    const std::string tool = VELQUIN_BINARY_DIR "/bin/velquin-make-device-ids";
    const std::vector<std::string> entries = ShippedDeviceEntries();
    std::vector<std::string> args = {tool};
    for (const std::string& id : ShippedDeviceIds()) args.push_back(id);
    int code = -1;
    const std::string made = Capture(args, &code);
    ASSERT_EQ(code, 0);
    // The search includes the equals sign and the line end, so an entry must be the whole value of
    // a key, whatever that key is called.
    for (const std::string& entry : entries) EXPECT_NE(made.find("=" + entry + "\r\n"), std::string::npos) << entry;

    // The first pattern leaves the revision and interface open, so its miss has to differ in the
    // vendor, 1A2C. The second fixes revision 0100, and its miss differs only there, with 0200.
    struct Case {
        std::string given;
        std::u16string device, otherRevision;  // first hardware IDs
    } const cases[] = {
        {"USB\\VID_1A2B&PID_3C4D&REV_XXXX&MI_XX", u"USB\\VID_1A2B&PID_3C4D&REV_0100&MI_00",
         u"USB\\VID_1A2C&PID_3C4D&REV_0100&MI_00"},
        {"usb\\vid_1a2b&pid_3c4d&rev_0100&mi_0x", u"USB\\VID_1A2B&PID_3C4D&REV_0100&MI_02",
         u"USB\\VID_1A2B&PID_3C4D&REV_0200&MI_02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string list = Capture({tool, c.given}, &code);
        ASSERT_EQ(code, 0);
        CDeviceIdMgr group;
        // What the tool prints is read as it is, so it must bring its own section line along with
        // the entries.
        ASSERT_EQ(group.ReadDeviceIdGroupFromIni(WriteIni(list), kSection), 0);
        // This lookup goes by vendor and product alone, so it finds the entry whatever revision
        // and interface it names; the pattern match below takes those into account.
        EXPECT_TRUE(group.IsDeviceIdExist(0x1A2B, 0x3C4D));
        EXPECT_TRUE(group.MatchHardwareIdPattern(c.device));
        EXPECT_FALSE(group.MatchHardwareIdPattern(c.otherRevision));
    }
}

}  // namespace
