/*
 * Cuts the program's name off the process's command line and writes one-line run records; the
 * device service puts the text from Parameters into the detail it gives to Record.
 */
#include "outside/common/record.h"

#include <cstdio>

#include "platform/win/process.h"
#include "platform/win/sim_log.h"

namespace outside {

std::u16string Parameters() {
    const std::u16string line = GetCommandLineW();
    // The program token: quoted text, or up to the first blank.
    std::size_t at = 0;
    if (!line.empty() && line[0] == u'"') {
        const std::size_t close = line.find(u'"', 1);
        // Without a closing quote the whole line counts as the program's name, and the result is
        // empty.
        at = close == std::u16string::npos ? line.size() : close + 1;
    } else {
        at = line.find_first_of(u" \t");
        if (at == std::u16string::npos) at = line.size();
    }
    while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) ++at;
    return line.substr(at);
}

void Record(std::string_view log, std::string_view what, std::string_view detail) {
    std::string line(what);
    if (!detail.empty()) {
        line.push_back(' ');
        line.append(detail);
    }
    win::AppendSimLog(log, line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace outside
