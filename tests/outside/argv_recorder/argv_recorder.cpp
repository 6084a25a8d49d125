// Stands in for the control application in the service tests: writes its
// arguments, each followed by a zero byte, to
// $VELQUIN_SYSTEM_ROOT/recorded/<pid>.args and exits.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* root = std::getenv("VELQUIN_SYSTEM_ROOT");
    if (!root) return 1;
    const std::filesystem::path folder = std::filesystem::path(root) / "recorded";
    std::filesystem::create_directories(folder);
    const std::string name = std::to_string(::getpid()) + ".args";
    // Renamed into place, so that a reader never sees half a file.
    const std::filesystem::path partial = folder / (name + ".part");
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = 0; i < argc; ++i) out << argv[i] << '\0';
        if (!out) return 1;
    }
    std::filesystem::rename(partial, folder / name);
    return 0;
}
