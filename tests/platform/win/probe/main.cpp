// Prints its own resource WINDOWPATCH 117 and its path, one line each; exit 1
// with the error when the resource is missing.
#include <cstdio>
#include <string>

#include "platform/win/files.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"

int main() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(117), u"WindowPatch");
    if (!found) {
        std::printf("missing %u\n", static_cast<unsigned>(GetLastError()));
        return 1;
    }
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    std::string text(bytes, SizeofResource(nullptr, found));
    char16_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::printf("%s\n%s\n", text.c_str(), win::ToUtf8(path).c_str());
    return 0;
}
