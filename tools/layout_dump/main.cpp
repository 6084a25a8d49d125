// velquin-layout-dump 1|2: prints the designed places of a main window's
// feature controls, from the tables the window is made from, for scripts
// that click them (the soak): a rename or a reformat of the code leaves them
// as they are.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app/main_window/designed_layout.h"
#include "platform/cli/usage.h"
#include "platform/win/text.h"

namespace {

const char kUsage[] =
    "usage: velquin-layout-dump 1|2\n"
    "Prints the designed places of the feature controls of the type-1 or the type-2 main window, one per line:\n"
    "  notebook LEFT TOP WIDTH HEIGHT          the notebook on the window\n"
    "  window NAME LEFT TOP WIDTH HEIGHT EVENTS  a control on the window\n"
    "  page INDEX NAME                         a feature page and its index among the notebook's pages\n"
    "  control PAGE NAME LEFT TOP WIDTH HEIGHT EVENTS  a control on that page, placed on the page\n"
    "EVENTS: the mouse events the control sends to its feature, D (down), M (move), U (up), K (double\n"
    "click) joined by |, or 0. The skin in use may move a control; its SkinSetting.ini entry says where.\n";

// Tests the flags in the order of the list, so the letters come out in the same order whatever the
// row holds: the flags for D and U give "D|U". No flag gives "0" rather than an empty string,
// which keeps the number of columns fixed for the scripts.
std::string Events(unsigned events) {
    using namespace DESIGNED_CONTROLS;
    std::string out;
    // Only the first entry spells out std::pair; the list takes its element type from it and the
    // bare braces follow.
    for (const auto& [bit, letter] : {std::pair{D, 'D'}, {M, 'M'}, {U, 'U'}, {K, 'K'}, {C, 'C'}}) {
        if (!(events & bit)) continue;
        if (!out.empty()) out += '|';
        out += letter;
    }
    return out.empty() ? "0" : out;
}

// parent is printed right against the name, so a caller that passes one must end it with a space.
void Row(const char* kind, const std::string& parent, const DESIGNED_CONTROLS::DesignedControl& row) {
    std::printf("%s %s%s %d %d %d %d %s\n", kind, parent.c_str(), win::ToUtf8(row.Name).c_str(), row.Left, row.Top,
                row.Width, row.Height, Events(row.Events).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) return velquin::cli::BadUsage(kUsage, argc < 2 ? "no layout; it is 1 or 2" : "one layout only");
    // The whole argument is compared, so "12" is refused here; the choice below can then go by the
    // first character alone.
    if (std::strcmp(argv[1], "1") != 0 && std::strcmp(argv[1], "2") != 0)
        return velquin::cli::BadUsage(kUsage, std::string(argv[1]) + ": no such layout; it is 1 or 2");
    const MAIN_FORM::DesignedLayout layout = argv[1][0] == '1' ? MAIN_FORM::Designed_Layout_V1()
                                                               : MAIN_FORM::Designed_Layout_V2();
    std::printf("notebook %d %d %d %d\n", layout.NotebookLeft, layout.NotebookTop, layout.NotebookWidth,
                layout.NotebookHeight);
    for (const auto& row : layout.WindowRows) Row("window", "", row);
    // Pages are numbered from the layout's own first index in the order of Pages: with a first
    // index of 3 the second page prints as 4.
    int index = layout.FirstPageIndex;
    for (const MAIN_FORM::DesignedPage& page : layout.Pages) {
        const std::string name = win::ToUtf8(page.Name);
        std::printf("page %d %s\n", index++, name.c_str());
        for (const auto& row : page.Rows) Row("control", name + " ", row);
    }
    return 0;
}
