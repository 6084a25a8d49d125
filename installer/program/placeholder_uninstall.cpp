// Carried as the uninstaller until the uninstaller is built: it removes
// nothing and says so.
#include <cstdio>

int main() {
    std::fprintf(stderr, "VelquinUninstall_x32: this build carries no uninstaller yet; nothing was removed\n");
    return 1;
}
