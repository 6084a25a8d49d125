// The device service's program, installed as JQXDeviceService.exe in the
// system folder. "/silent /install" registers it with the service manager
// (the service's program being this file), "/silent /uninstall" removes the
// service. Exit 0 done; 1 the service manager refused; 2 a bad command line.
// Every run leaves "JQXDeviceService <parameters> -> <exit>" in
// <root>/sim/device_service.log.
#include <string>

#include "outside/common/record.h"
#include "platform/cli/usage.h"
#include "platform/win/files.h"
#include "platform/win/services.h"
#include "platform/win/text.h"

namespace {

constexpr char16_t kName[] = u"JQXDeviceService";

int Install() {
    char16_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return 1;
    SC_HANDLE service = CreateServiceW(manager, kName, kName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, self, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    // Installed over an earlier copy: the registration is already there.
    const bool ok = service || GetLastError() == ERROR_SERVICE_EXISTS;
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return ok ? 0 : 1;
}

int Uninstall() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return 1;
    SC_HANDLE service = OpenServiceW(manager, kName, SERVICE_ALL_ACCESS);
    const bool ok = service && DeleteService(service);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return ok ? 0 : 1;
}

const char kUsage[] =
    "usage: velquin-device-service /silent /install|/silent /uninstall\n"
    "The device service's program (JQXDeviceService.exe in the system folder): registers\n"
    "itself with the simulated service manager, or removes the service. Exit 0 done,\n"
    "1 the service manager refused, 2 a bad command line; each run is logged in\n"
    "<root>/sim/device_service.log.\n";

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    const std::u16string parameters = outside::Parameters();
    int result = 2;
    if (parameters == u"/silent /install") result = Install();
    else if (parameters == u"/silent /uninstall") result = Uninstall();
    outside::Record("device_service.log", "JQXDeviceService",
                    win::ToUtf8(parameters) + " -> " + std::to_string(result));
    if (result == 0) return 0;
    return velquin::cli::Failed(
        kUsage, result,
        result == 2 ? "'" + win::ToUtf8(parameters) + "': the command line is /silent /install or /silent /uninstall"
                    : "the simulated service manager refused");
}
