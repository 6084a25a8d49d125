#include "platform/win/sim_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "platform/win/files.h"

namespace win {

std::filesystem::path SimLogPath(std::string_view name) { return SystemRoot() / "sim" / std::string(name); }

void AppendSimLog(std::string_view name, std::string_view line) {
    const std::filesystem::path path = SimLogPath(name);
    // Through the root's own calls: a link anywhere in the path is refused,
    // and the folder is writable by its owner alone.
    if (!MakeFoldersInRoot(path.parent_path(), 0755)) return;
    const int fd = OpenInRoot(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    std::string text(line);
    text.push_back('\n');
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::vector<std::string> ReadSimLog(std::string_view name) {
    std::vector<std::string> lines;
    std::ifstream in(SimLogPath(name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace win
