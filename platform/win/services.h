// The service control manager of the simulated machine.
//
// A service is its key HKLM\SYSTEM\CurrentControlSet\Services\<name>, as on
// Windows: CreateServiceW writes Type, Start, ErrorControl, ImagePath and
// DisplayName there, and any key of that folder (a driver's written by hand
// included) can be opened as a service. No process runs behind a service: its
// state is kept beside it (HKLM\SYSTEM\VelquinSim\Services\<name>), starting
// makes it running and stopping makes it stopped at once, unless the machine
// was told otherwise with win::SetServiceBehaviour. Every start, stop, control,
// creation and deletion leaves one line in <root>/sim/services.log.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD DELETE = 0x00010000;

inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr DWORD ERROR_INVALID_HANDLE_STATE = 1609;

struct SERVICE_STATUS {
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = 0;
    DWORD dwControlsAccepted = 0;
    DWORD dwWin32ExitCode = 0;
    DWORD dwServiceSpecificExitCode = 0;
    DWORD dwCheckPoint = 0;
    DWORD dwWaitHint = 0;
};

// Only the local machine and its default database: a named machine or
// database fails with ERROR_INVALID_NAME.
SC_HANDLE OpenSCManagerW(const char16_t* machineName, const char16_t* databaseName, DWORD access);
// ERROR_SERVICE_DOES_NOT_EXIST when the service has no key.
SC_HANDLE OpenServiceW(SC_HANDLE manager, const char16_t* serviceName, DWORD access);
// ERROR_SERVICE_EXISTS when a service of that name has its Type already.
SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* serviceName, const char16_t* displayName,
                         DWORD access, DWORD serviceType, DWORD startType, DWORD errorControl,
                         const char16_t* binaryPathName, const char16_t* loadOrderGroup, DWORD* tagId,
                         const char16_t* dependencies, const char16_t* serviceStartName,
                         const char16_t* password);
// Removes the service's key and its state; a running service is stopped first.
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// ERROR_SERVICE_ALREADY_RUNNING when it runs.
BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, const char16_t** arguments);
// Stop (1) and the service's own controls (128 to 255) need a running service
// (else ERROR_SERVICE_NOT_ACTIVE); other codes give ERROR_INVALID_SERVICE_CONTROL.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);

namespace win {

// How a service of the simulated machine answers, for scenarios: "" as a
// healthy service; "refuse-start" / "refuse-stop" refuse the request;
// "hang-start" / "hang-stop" accept it and stay pending for ever.
DWORD SetServiceBehaviour(std::u16string_view name, std::u16string_view behaviour);
// The current state (SERVICE_STOPPED when never started); 0 when the service
// does not exist.
DWORD ServiceState(std::u16string_view name);
// How many status queries the service has answered.
DWORD ServiceQueryCount(std::u16string_view name);

}  // namespace win
