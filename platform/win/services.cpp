/*
 * Simulates service control on top of the registry: a service exists while its key under
 * kServicesKey can be opened, and its run state is read from a second key under kStateKey. Handles
 * hold a name rather than state, so two handles to one service see the same changes, and a handle
 * can outlive the service it names. A caller opens a manager handle, gets a service handle from
 * it, then starts, controls or queries through that, and each of these steps checks anew that the
 * key is there. StartServiceW and ControlService look up a planted behaviour text to decide
 * whether to refuse, hang or succeed.
 */
#include "platform/win/services.h"

#include <memory>

#include "platform/win/registry.h"
#include "platform/win/sim_log.h"
#include "platform/win/text.h"

// One type serves both kinds of handle: manager tells them apart, and name stays empty in a
// manager handle.
struct SC_HANDLE__ {
    bool manager = false;
    std::u16string name;
    DWORD access = 0;
};

namespace {

constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr char16_t kStateKey[] = u"SYSTEM\\VelquinSim\\Services\\";
constexpr char kLog[] = "services.log";

std::u16string ServiceKey(std::u16string_view name) { return std::u16string(kServicesKey) + std::u16string(name); }
std::u16string StateKey(std::u16string_view name) { return std::u16string(kStateKey) + std::u16string(name); }

bool ServiceExists(std::u16string_view name) {
    // An empty name would address the services folder itself, and a backslash would reach a key
    // below some service, so neither counts as a service.
    if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The fallback covers every failed read: no state key yet, no such value, or a value that is not a
// REG_DWORD.
DWORD ReadDword(std::u16string_view name, const char16_t* value, DWORD fallback) {
    DWORD data = 0, size = sizeof(data), type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, StateKey(name).c_str(), value, RRF_RT_REG_DWORD, &type, &data, &size) !=
        ERROR_SUCCESS)
        return fallback;
    return data;
}

std::u16string ReadText(std::u16string_view name, const char16_t* value) {
    // The buffer holds 63 characters and the terminator. A longer text fails to read and comes
    // back empty, just like a missing value.
    char16_t data[64] = {};
    DWORD size = sizeof(data), type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, StateKey(name).c_str(), value, RRF_RT_REG_SZ, &type, data, &size) !=
        ERROR_SUCCESS)
        return {};
    return data;
}

DWORD WriteValue(std::u16string_view name, const char16_t* value, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    // Creating opens the key when it is already there, so the first write for a service needs no
    // preparation and later writes keep the key's other values.
    LSTATUS r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, StateKey(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return DWORD(r);
    r = RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return DWORD(r);
}

void SetState(std::u16string_view name, DWORD state) { WriteValue(name, u"State", REG_DWORD, &state, 4); }

void Log(const char* what, std::u16string_view name, std::u16string_view rest = {}) {
    std::string line = std::string(what) + " " + win::ToUtf8(name);
    if (!rest.empty()) line += " " + win::ToUtf8(rest);
    win::AppendSimLog(kLog, line);
}

// Sets the last error itself, so callers just return FALSE on null. A manager handle is refused
// here because it names no service.
SC_HANDLE__* Service(SC_HANDLE handle) {
    if (!handle || handle->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return handle;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

SC_HANDLE OpenSCManagerW(const char16_t* machineName, const char16_t* databaseName, DWORD access) {
    // A null or empty machine name means the local machine. A null database name means the
    // default, but an empty one is refused.
    if ((machineName && *machineName) || (databaseName && std::u16string_view(databaseName) != u"ServicesActive")) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    auto* h = new SC_HANDLE__;
    h->manager = true;
    h->access = access;
    return h;
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, const char16_t* serviceName, DWORD access) {
    if (!manager || !manager->manager || !serviceName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!ServiceExists(serviceName)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    auto* h = new SC_HANDLE__;
    h->name = serviceName;
    h->access = access;
    return h;
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* serviceName, const char16_t* displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const char16_t* binaryPathName,
                         const char16_t*, DWORD*, const char16_t*, const char16_t*, const char16_t*) {
    if (!manager || !manager->manager || !serviceName || !*serviceName || !binaryPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string name(serviceName);
    if (name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    HKEY key = nullptr;
    // This also succeeds on an existing key, so success alone does not mean that the service is
    // new; the Type value decides that below.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    DWORD existing = 0, size = 4;
    // A key without Type, such as a bare folder made earlier, is filled in and becomes this
    // service. With Type present, nothing has been written yet and the existing service stays as
    // it was.
    if (RegQueryValueExW(key, u"Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&existing), &size) ==
        ERROR_SUCCESS) {
        RegCloseKey(key);
        SetLastError(ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    auto setDword = [&](const char16_t* value, DWORD data) {
        RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4);
    };
    auto setText = [&](const char16_t* value, DWORD type, const std::u16string& text) {
        // The size is in bytes and includes the terminator: "LocalSystem" has 11 characters, so
        // (11 + 1) * 2 = 24.
        RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD((text.size() + 1) * 2));
    };
    setDword(u"Type", serviceType);
    setDword(u"Start", startType);
    setDword(u"ErrorControl", errorControl);
    setText(u"ImagePath", REG_EXPAND_SZ, binaryPathName);
    setText(u"DisplayName", REG_SZ, displayName ? displayName : serviceName);
    setText(u"ObjectName", REG_SZ, u"LocalSystem");
    RegCloseKey(key);
    // Only State is overwritten, so a behaviour planted before the service was created still
    // applies to it.
    SetState(name, SERVICE_STOPPED);
    Log("create", name, binaryPathName);
    auto* h = new SC_HANDLE__;
    h->name = name;
    h->access = access;
    return h;
}

BOOL DeleteService(SC_HANDLE service) {
    SC_HANDLE__* h = Service(service);
    if (!h) return FALSE;
    if (!ServiceExists(h->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, ServiceKey(h->name).c_str());
    // The state goes too; otherwise a service created later under this name would inherit the old
    // behaviour and query count.
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, StateKey(h->name).c_str());
    Log("delete", h->name);
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (!handle) return Fail(ERROR_INVALID_HANDLE);
    // Frees the handle alone: the service and its state stay in the registry. The pointer must not
    // be used afterwards.
    delete handle;
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    SC_HANDLE__* h = Service(service);
    if (!h) return FALSE;
    if (!status) return Fail(ERROR_INVALID_PARAMETER);
    if (!ServiceExists(h->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    // The query counts itself: with no value stored yet, the first call writes 1. Calls that
    // failed the checks above are not counted.
    const DWORD queries = ReadDword(h->name, u"Queries", 0) + 1;
    WriteValue(h->name, u"Queries", REG_DWORD, &queries, 4);
    *status = SERVICE_STATUS{};
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status->dwCurrentState = ReadDword(h->name, u"State", SERVICE_STOPPED);
    if (status->dwCurrentState == SERVICE_RUNNING) status->dwControlsAccepted = 1;
    return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD, const char16_t**) {
    SC_HANDLE__* h = Service(service);
    if (!h) return FALSE;
    if (!ServiceExists(h->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    const DWORD state = ReadDword(h->name, u"State", SERVICE_STOPPED);
    // A service left in SERVICE_START_PENDING by "hang-start" also counts as running here, while
    // one in SERVICE_STOP_PENDING can be started.
    if (state == SERVICE_RUNNING || state == SERVICE_START_PENDING) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    const std::u16string behaviour = ReadText(h->name, u"Behaviour");
    // Logged before the behaviour is applied, so a refused start leaves a line too.
    Log("start", h->name);
    if (behaviour == u"refuse-start") return Fail(ERROR_SERVICE_DISABLED);
    SetState(h->name, behaviour == u"hang-start" ? SERVICE_START_PENDING : SERVICE_RUNNING);
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    SC_HANDLE__* h = Service(service);
    if (!h) return FALSE;
    if (!ServiceExists(h->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    // Codes are checked before the state: 127 is invalid even for a running service, while 128
    // gets through to the state check.
    if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE && (control < 128 || control > 255))
        return Fail(ERROR_INVALID_SERVICE_CONTROL);
    const DWORD state = ReadDword(h->name, u"State", SERVICE_STOPPED);
    Log("control", h->name, win::ToWide(control));
    // Only SERVICE_RUNNING passes, so after "hang-stop" has left the service in
    // SERVICE_STOP_PENDING, a second stop fails here.
    if (state != SERVICE_RUNNING) return Fail(ERROR_SERVICE_NOT_ACTIVE);
    if (control == SERVICE_CONTROL_STOP) {
        const std::u16string behaviour = ReadText(h->name, u"Behaviour");
        if (behaviour == u"refuse-stop") return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        SetState(h->name, behaviour == u"hang-stop" ? SERVICE_STOP_PENDING : SERVICE_STOPPED);
    }
    if (status) {
        *status = SERVICE_STATUS{};
        status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        // Read again after the change, so a successful stop reports the new state instead of the
        // one found on entry.
        status->dwCurrentState = ReadDword(h->name, u"State", SERVICE_STOPPED);
    }
    return TRUE;
}

namespace win {

DWORD SetServiceBehaviour(std::u16string_view name, std::u16string_view behaviour) {
    const std::u16string text(behaviour);
    // An empty text is stored as a lone terminator of 2 bytes and matches none of the special
    // behaviours, which restores normal answers.
    return WriteValue(name, u"Behaviour", REG_SZ, text.c_str(), DWORD((text.size() + 1) * 2));
}

DWORD ServiceState(std::u16string_view name) {
    // Without this check a missing service would read as SERVICE_STOPPED through the fallback.
    if (!ServiceExists(name)) return 0;
    return ReadDword(name, u"State", SERVICE_STOPPED);
}

DWORD ServiceQueryCount(std::u16string_view name) { return ReadDword(name, u"Queries", 0); }

}  // namespace win
