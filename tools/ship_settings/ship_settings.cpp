#include "tools/ship_settings/ship_settings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"

namespace velquin::tools {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// The settings manager reads every encoding a program may have saved the
// file in, and writes it back in that encoding.
int Load(REGINI_MGR::CIniMgr& ini, const fs::path& file) {
    ini.Set_AutoSave(0);
    return ini.Load_File(win::FromUtf8(file.string()));
}

std::string Entry(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    return "[" + win::ToUtf8(section) + "] " + win::ToUtf8(key) + "=" + win::ToUtf8(value);
}

}  // namespace

int ShipSettingsFile(const fs::path& shipped, const fs::path& target, const fs::path& record, std::string& report) {
    report.clear();
    const std::optional<std::string> now = Bytes(shipped);
    if (!now) {
        report = shipped.string() + ": cannot be read\n";
        return 1;
    }
    const std::optional<std::string> there = Bytes(target);
    const std::optional<std::string> last = Bytes(record);
    // The build's own file, or one that is the shipped one already, takes
    // the shipped one as it is.
    if (!there || there == last || there == now) {
        if ((there != now && !Copy(shipped, target)) || (last != now && !Copy(shipped, record))) {
            report = target.string() + ": cannot be written\n";
            return 1;
        }
        return 0;
    }
    // A user's file, and the shipped one is what the build merged last time:
    // the merge is made again all the same, silently unless it adds a key, for
    // a program that was running then has written its own copy since, without
    // the keys the build added.
    const bool merged = last == now;

    const std::string take = "  To take the shipped file whole (your settings in it are lost), delete " +
                             target.string() + " and build again.\n";
    REGINI_MGR::CIniMgr user, ship, before;
    // A damaged file is left for its user to look at, never written over.
    if (const int r = Load(user, target); r != 0 || user.Get_SectionNames().empty()) {
        if (merged) return 0;  // said at the build that merged
        report = target.string() + " is not what the build put there, so the build kept it; it cannot be read as "
                 "settings (ret = " + std::to_string(r) + "), so the keys " + shipped.string() +
                 " gained were not added.\n" + take;
        return 0;
    }
    if (Load(ship, shipped) != 0) {
        report = shipped.string() + ": cannot be read\n";
        return 1;
    }
    const bool known = last && Load(before, record) == 0;

    std::vector<std::string> added, kept, removed;
    std::vector<std::u16string> gone;  // languages taken out of the list
    for (const std::u16string& section : ship.Get_SectionNames()) {
        std::vector<std::u16string> keys, theirs;
        ship.Get_SectionKeys(section, keys);
        user.Get_SectionKeys(section, theirs);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::u16string& key = keys[i];
            if (key.empty() || std::find(keys.begin(), keys.begin() + i, key) != keys.begin() + i) continue;
            const std::u16string value = ship.Read_Value(section, key);
            if (std::find(theirs.begin(), theirs.end(), key) == theirs.end()) {
                if (user.Write_OrAddValue(section, key, value) != 0) {
                    report = target.string() + ": cannot be written\n";
                    return 1;
                }
                added.push_back(Entry(section, key, value));
                continue;
            }
            // A value the shipped file changed, or one a build without a
            // record cannot tell apart from the user's.
            const std::u16string mine = user.Read_Value(section, key);
            if (mine != value && (!known || before.Read_Value(section, key) != value))
                kept.push_back(Entry(section, key, mine) + " (the shipped file now has " +
                               win::ToUtf8(value) + ")");
        }
    }
    // Keys the shipped file had at the last build and has no longer (a
    // language taken out of the list): they go where the user's value is still
    // the one the build put there, and stay, said, where the user changed it.
    if (known && !merged) {
        for (const std::u16string& section : before.Get_SectionNames()) {
            std::vector<std::u16string> keys;
            before.Get_SectionKeys(section, keys);
            for (const std::u16string& key : keys) {
                std::vector<std::u16string> shipping, theirs;
                ship.Get_SectionKeys(section, shipping);
                user.Get_SectionKeys(section, theirs);
                if (std::find(shipping.begin(), shipping.end(), key) != shipping.end() ||
                    std::find(theirs.begin(), theirs.end(), key) == theirs.end())
                    continue;
                const std::u16string mine = user.Read_Value(section, key);
                if (mine != before.Read_Value(section, key)) {
                    kept.push_back(Entry(section, key, mine) + " (the shipped file no longer has it)");
                    continue;
                }
                if (user.Delete_Value(section, key) != 0) {
                    report = target.string() + ": cannot be written\n";
                    return 1;
                }
                removed.push_back(Entry(section, key, mine));
                if (section == u"MultiLanguageFolderMap") gone.push_back(key);
            }
        }
    }
    // A language that left the list is no language to start in: the choice
    // that names it takes the shipped one.
    for (const char16_t* choice : {u"AppLanguage", u"DefaultLanguage"}) {
        const std::u16string mine = user.Read_Value(u"Language", choice);
        if (std::find(gone.begin(), gone.end(), mine) == gone.end()) continue;
        const std::u16string value = ship.Read_Value(u"Language", choice);
        if (user.Write_Value(u"Language", choice, value) != 0) {
            report = target.string() + ": cannot be written\n";
            return 1;
        }
        removed.push_back(Entry(u"Language", choice, mine) + ", which left the list; it is now " + win::ToUtf8(value));
    }
    if (merged && added.empty()) return 0;
    if ((!added.empty() || !removed.empty()) && user.Save_File() != 0) {
        report = target.string() + ": cannot be written\n";
        return 1;
    }
    if (!Copy(shipped, record)) {
        report = record.string() + ": cannot be written\n";
        return 1;
    }
    report = target.string() + " holds settings a program wrote, so the build kept it, though " +
             (merged ? "it lacked keys of " + shipped.string() +
                           " that an earlier build added (a program wrote its own copy since):\n"
                     : shipped.string() + " changed:\n");
    for (const std::string& line : added) report += "  added " + line + "\n";
    for (const std::string& line : removed) report += "  removed " + line + "\n";
    for (const std::string& line : kept) report += "  kept yours: " + line + "\n";
    if (added.empty() && removed.empty() && kept.empty()) report += "  no key to add, no value of yours differs\n";
    report += take;
    return 0;
}

}  // namespace velquin::tools
