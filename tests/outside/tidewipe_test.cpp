// The final-removal relay as a real process: started by a parent that ends
// at once (as the uninstaller does after it), it removes the empty folders
// of the tree it is given and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/win/files.h"
#include "platform/win/sim_log.h"
#include "tests/support/desktop.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using velquin::test::SystemRootTest;

// Checks the relay by its log line and by what is left on disk. Each test lays out a tree with
// Make, hands a Windows path to Run, compares the returned line, whose last number is the relay's
// result, and then looks at the mapped folders. Since log lines add up over a test, Run tells a
// new one by the count it took before the start.
class Relay : public SystemRootTest {
protected:
    // Runs the relay from a shell that ends before it; its log line.
    std::string Run(const std::string& parameter) {
        const std::size_t lines = win::ReadSimLog("tidewipe.log").size();
        // The shell puts the relay in the background and exits, so waitpid below reaps the shell
        // alone and the log has to show when the relay is done. The quoted $1 keeps a path with
        // blanks as one argument.
        const pid_t shell = velquin::test::Spawn({"/bin/sh", "-c", "\"$0\" \"$1\" &", TIDEWIPE, parameter});
        int status = 0;
        waitpid(shell, &status, 0);
        EXPECT_TRUE(velquin::test::WaitFor([&] { return win::ReadSimLog("tidewipe.log").size() > lines; }));
        const auto all = win::ReadSimLog("tidewipe.log");
        // With no new line this gives an empty string, not the line of an earlier run.
        return all.size() > lines ? all.back() : std::string();
    }
    static fs::path Make(const std::u16string& path, bool file) {
        const fs::path p = win::MapPath(path);
        fs::create_directories(file ? p.parent_path() : p);
        // The temporary stream closes at the end of this statement, so the byte is on disk before
        // the relay starts.
        if (file) std::ofstream(p) << "x";
        return p;
    }
};

TEST_F(Relay, OnlyEmptyFoldersGoNeverAFileAndNeverThroughALink) {
    Make(u"C:\\Program Files\\Velquin Audio\\Skin\\Default", false);
    Make(u"C:\\Program Files\\Velquin Audio\\Language", false);
    Make(u"C:\\Program Files\\Velquin Audio\\Kept\\notes.txt", true);
    Make(u"C:\\Elsewhere\\Empty", false);
    // Following this link would reach Elsewhere\Empty, an empty folder outside the given tree.
    fs::create_directory_symlink(win::MapPath(u"C:\\Elsewhere"), win::MapPath(u"C:\\Program Files\\Velquin Audio\\L"));
    EXPECT_EQ(Run("C:\\Program Files\\Velquin Audio"), "Tidewipe \"C:\\Program Files\\Velquin Audio\" -> 0");
    std::set<std::string> left;
    // The iterator doesn't descend into directory links by default, so L counts as one entry.
    for (const auto& e : fs::recursive_directory_iterator(win::MapPath(u"C:\\Program Files")))
        left.insert(e.path().lexically_relative(win::MapPath(u"C:\\Program Files")).string());
    EXPECT_EQ(left, (std::set<std::string>{"Velquin Audio", "Velquin Audio/Kept", "Velquin Audio/Kept/notes.txt",
                                           "Velquin Audio/L"}));
    EXPECT_TRUE(fs::exists(win::MapPath(u"C:\\Elsewhere\\Empty")));

    // With the file and the link gone, Kept is empty too, so the second run can take the product
    // folder itself, but not its parent.
    fs::remove(win::MapPath(u"C:\\Program Files\\Velquin Audio\\Kept\\notes.txt"));
    fs::remove(win::MapPath(u"C:\\Program Files\\Velquin Audio\\L"));
    EXPECT_EQ(Run("C:\\Program Files\\Velquin Audio"), "Tidewipe \"C:\\Program Files\\Velquin Audio\" -> 0");
    EXPECT_FALSE(fs::exists(win::MapPath(u"C:\\Program Files\\Velquin Audio")));
    EXPECT_TRUE(fs::exists(win::MapPath(u"C:\\Program Files")));
}

TEST_F(Relay, ACommandLineItDoesNotKnowOrAFolderOfNoProductChangesNothing) {
    Make(u"C:\\Program Files\\Empty Folder", false);
    EXPECT_EQ(Run("C:\\Program Files"), "Tidewipe \"C:\\Program Files\" -> 2");
    EXPECT_EQ(Run("relative folder"), "Tidewipe \"relative folder\" -> 2");
    EXPECT_EQ(Run("C:\\Program Files\\No Such Product"), "Tidewipe \"C:\\Program Files\\No Such Product\" -> 4");
    // A run that accepted Program Files as its tree would have removed this empty folder.
    EXPECT_TRUE(fs::exists(win::MapPath(u"C:\\Program Files\\Empty Folder")));
}

}  // namespace
