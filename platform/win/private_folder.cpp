#include "platform/win/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win/files.h"
#include "platform/win/text.h"

namespace win {

std::u16string CreatePrivateFolder(std::u16string_view parent, std::u16string_view prefix) {
    std::u16string name = std::u16string(parent) + std::u16string(prefix) + u"-XXXXXX";
    std::string linux = MapPath(name).string();
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(linux.data())) {
        SetLastError(ErrnoToWin32(errno));
        return {};
    }
    name.replace(name.size() - 6, 6, FromUtf8(linux.substr(linux.size() - 6)));
    name.push_back(u'\\');
    return name;
}

}  // namespace win
