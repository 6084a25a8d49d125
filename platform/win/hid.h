// HID class, SetupAPI device-interface enumeration, device I/O control and the
// MS-DOS device-name list: the calls that find the device, read its identity and
// capabilities and carry its reports and control blocks. Our own declarations of
// the Win32 names; the devices behind them come from the device backend
// (hid_backend.h): hidraw on Linux, or the simulator when VELQUIN_DEVICE=sim.
#pragma once

#include "platform/win/types.h"

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
};
bool operator==(const GUID& a, const GUID& b);

// ---- HID class driver ----

void HidD_GetHidGuid(GUID* hidGuid);

struct HIDD_ATTRIBUTES {
    ULONG Size = 0;
    USHORT VendorID = 0;
    USHORT ProductID = 0;
    USHORT VersionNumber = 0;
};

struct HidPreparsedData;
using PHIDP_PREPARSED_DATA = HidPreparsedData*;

BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes);
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData);
// The buffer's byte 0 is the report ID (0 for a collection without IDs); the
// length must be the collection's report length, ID byte included.
BOOLEAN HidD_SetOutputReport(HANDLE device, void* reportBuffer, ULONG reportBufferLength);
BOOLEAN HidD_GetInputReport(HANDLE device, void* reportBuffer, ULONG reportBufferLength);

// ---- HID parser ----

using NTSTATUS = LONG;
using USAGE = USHORT;

inline constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
inline constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001u);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_TYPE = static_cast<NTSTATUS>(0xC0110002u);
inline constexpr NTSTATUS HIDP_STATUS_USAGE_NOT_FOUND = static_cast<NTSTATUS>(0xC0110004u);

enum HIDP_REPORT_TYPE { HidP_Input = 0, HidP_Output = 1, HidP_Feature = 2 };

struct HIDP_CAPS {
    USAGE Usage = 0;
    USAGE UsagePage = 0;
    USHORT InputReportByteLength = 0;
    USHORT OutputReportByteLength = 0;
    USHORT FeatureReportByteLength = 0;
    USHORT Reserved[17] = {};
    USHORT NumberLinkCollectionNodes = 0;
    USHORT NumberInputButtonCaps = 0;
    USHORT NumberInputValueCaps = 0;
    USHORT NumberInputDataIndices = 0;
    USHORT NumberOutputButtonCaps = 0;
    USHORT NumberOutputValueCaps = 0;
    USHORT NumberOutputDataIndices = 0;
    USHORT NumberFeatureButtonCaps = 0;
    USHORT NumberFeatureValueCaps = 0;
    USHORT NumberFeatureDataIndices = 0;
};

struct HIDP_VALUE_CAPS {
    USAGE UsagePage = 0;
    UCHAR ReportID = 0;
    BOOLEAN IsAlias = 0;
    USHORT BitField = 0;
    USHORT LinkCollection = 0;
    USAGE LinkUsage = 0;
    USAGE LinkUsagePage = 0;
    BOOLEAN IsRange = 0;
    BOOLEAN IsStringRange = 0;
    BOOLEAN IsDesignatorRange = 0;
    BOOLEAN IsAbsolute = 0;
    BOOLEAN HasNull = 0;
    UCHAR Reserved = 0;
    USHORT BitSize = 0;
    USHORT ReportCount = 0;
    USHORT Reserved2[5] = {};
    ULONG UnitsExp = 0;
    ULONG Units = 0;
    LONG LogicalMin = 0;
    LONG LogicalMax = 0;
    LONG PhysicalMin = 0;
    LONG PhysicalMax = 0;
    struct {
        USAGE UsageMin = 0;
        USAGE UsageMax = 0;
        USHORT StringMin = 0, StringMax = 0;
        USHORT DesignatorMin = 0, DesignatorMax = 0;
        USHORT DataIndexMin = 0, DataIndexMax = 0;
    } Range;
    struct {
        USAGE Usage = 0;
        USAGE Reserved1 = 0;
        USHORT StringIndex = 0, Reserved2 = 0;
        USHORT DesignatorIndex = 0, Reserved3 = 0;
        USHORT DataIndex = 0, Reserved4 = 0;
    } NotRange;
};

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, HIDP_CAPS* capabilities);
// UsagePage, LinkCollection and Usage 0 match any. *ValueCapsLength: room in,
// entries written out.
NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage,
                                   USHORT linkCollection, USAGE usage, HIDP_VALUE_CAPS* valueCaps,
                                   USHORT* valueCapsLength, PHIDP_PREPARSED_DATA preparsedData);

// ---- SetupAPI device interfaces ----

using HDEVINFO = void*;

inline constexpr DWORD DIGCF_DEFAULT = 0x01;
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_ALLCLASSES = 0x04;
inline constexpr DWORD DIGCF_PROFILE = 0x08;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

inline constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

struct SP_DEVINFO_DATA {
    DWORD cbSize = 0;
    GUID ClassGuid;
    DWORD DevInst = 0;
    ULONG_PTR Reserved = 0;
};

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize = 0;
    GUID InterfaceClassGuid;
    DWORD Flags = 0;
    ULONG_PTR Reserved = 0;
};

// Variable-length: DevicePath runs past the declared element. cbSize is the
// fixed part's size (sizeof here; 6, the packed 32-bit size, is accepted too).
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const char16_t* enumerator, HWND parent,
                              DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* deviceInfoData,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 SP_DEVICE_INTERFACE_DATA* deviceInterfaceData);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO deviceInfoSet,
                                      SP_DEVICE_INTERFACE_DATA* deviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfoData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet);

// ---- Device I/O control ----

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize,
                     void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned,
                     struct OVERLAPPED* overlapped);

// ---- MS-DOS device names ----

// deviceName null: every name, each zero-terminated, the list ended by an extra
// zero. Returns the characters stored, or 0 (ERROR_INSUFFICIENT_BUFFER when the
// list does not fit). A given name returns its target the same way.
DWORD QueryDosDeviceW(const char16_t* deviceName, char16_t* targetPath, DWORD maxChars);
