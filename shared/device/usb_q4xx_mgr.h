// The one door to a Q4xx device: owns the transports (filter driver, HID
// registers, microphone and speaker endpoints) and the four device-ID groups,
// serialises each channel machine-wide with a global mutex, and keeps the
// active device that steers the device search and the device-change filter.
// Every device operation takes its channel's lock, runs the transport and
// hands back the transport's result unchanged.
#pragma once

#include <memory>
#include <string>

#include "platform/win/types.h"
#include "shared/device/device_id_mgr.h"
#include "shared/device/usb_audio_mgr.h"
#include "shared/device/usb_hid_mgr.h"
#include "shared/device/usb_mic_mgr.h"
#include "shared/device/usb_speaker_mgr.h"

namespace USBQ4XX_MGR {

inline constexpr char16_t AUDIO_MUTEX_NAME[] = u"Global\\JQX_AudioMutex_{530A7946-0737-4436-BFED-31FA01ECC06D}";
inline constexpr char16_t HID_MUTEX_NAME[] = u"Global\\JQX_HidMutex_{B898D90B-27AF-4216-AC79-240DF7ECD93E}";
inline constexpr char16_t SPEAKER_MUTEX_NAME[] = u"Global\\JQX_SpeakerMutex_{6D550721-D854-4478-B709-28B437105F3B}";

// The device-ID groups.
enum : int { DEVICEID_GROUP_USB = 0, DEVICEID_GROUP_HID = 1, DEVICEID_GROUP_AUDIO = 2, DEVICEID_GROUP_HIDSYM = 3 };
inline constexpr int DEVICEID_GROUP_COUNT = 4;
inline constexpr const char16_t* DEVICEID_GROUP_DEFAULT_SUBKEY[DEVICEID_GROUP_COUNT] = {
    u"JQX USB DeviceId Group", u"JQX HID DeviceId Group", u"JQX AUDIO DeviceId Group", u"JQX HIDSYM DeviceId Group"};

class CUsbQ4xxMgr {
public:
    // Builds the members and runs Init (its result is dropped).
    CUsbQ4xxMgr();
    // The same, but what Init reads and opens outside the process (the
    // device-ID groups, the mutexes, the first device search) runs on another
    // thread until Finish_Init takes it in; nothing else may reach the manager
    // before that. A program overlaps it with the making of its windowing.
    struct OverlappedStart {};
    explicit CUsbQ4xxMgr(OverlappedStart);
    ~CUsbQ4xxMgr();
    CUsbQ4xxMgr(const CUsbQ4xxMgr&) = delete;
    CUsbQ4xxMgr& operator=(const CUsbQ4xxMgr&) = delete;

    // 0; 1 the mutexes could not be obtained; 2 the first device search failed.
    int Init();
    // Waits for an overlapped start and takes its outcome in as Init would
    // have: Init's result. 0 at once when none is pending.
    int Finish_Init();
    // 0; 1 when any of the three could not be obtained (none is kept then).
    int OpenMutexes();
    // 0 whether or not a device was selected; -1 listing the present devices failed.
    int SearchDevice(WORD vendorId, WORD productId);
    int ClearActiveDevice();
    // The selected group's present devices; the active device is not touched.
    int SearchPresentDevice(_PRESENT_DEVICE_LIST* list);
    int SetOnDeviceChangeCallback(DEVICE_CHANGE_CALLBACK callback);
    // 0; 1 for a group outside 0-3 (nothing changed) or when the new search failed.
    int SetSearchDeviceIdMgr(int group);
    // 0; group + 1 when the group's key could not be read; 0 with no effect
    // outside 0-3. A malformed entry keeps the entries before it and gives 0.
    int SetDeviceIdSubKey(int group, std::u16string subKey);

    // The filter between the device-change window and the application: 1
    // accepted, 0 ignored.
    static int __OnDeviceChange(WORD vendorId, WORD productId, HWND window, UINT message, WPARAM event,
                                LPARAM data);
    // The HID lock: the host's lock callback when one is set, else the HID
    // mutex, waited for without time-out. Always 0.
    static int AcquireLock(WORD vendorId, WORD productId, DWORD_PTR context);
    static int ReleaseLock(WORD vendorId, WORD productId, DWORD_PTR context);
    // A pause inside one HID operation with the bus free: the lock goes for
    // its length when the operation's own hold is the only one of the thread
    // (a caller that holds it around a sequence keeps it).
    static void PauseOutsideLock(DWORD milliseconds);
    // While set, pauses end at once and a busy I2C master is not waited for:
    // a close cuts the lighting controller's long steps short.
    void Abort_LongWaits(bool abort);

    // ---- Filter driver (audio mutex) ----
    int Audio_Send_Raw(WORD vendorId, WORD productId, BYTE* block, DWORD* length);
    int Audio_Set_OnOff(WORD vendorId, WORD productId, BYTE feature, DWORD value);
    int Audio_Set_Command(WORD vendorId, WORD productId, BYTE feature, const void* data, DWORD length);
    int Audio_Set_Parameters(WORD vendorId, WORD productId, BYTE feature, const void* data, DWORD length);
    int Audio_Set_Scalar(WORD vendorId, WORD productId, BYTE type, const void* values);
    // Whether each channel of the device is there now; nothing is sent.
    bool Audio_Is_Present(WORD vendorId, WORD productId);

    // ---- Microphone endpoint (audio mutex) ----
    int Mic_Set_Mute(WORD vendorId, WORD productId, int mute);
    int Mic_Get_Mute(WORD vendorId, WORD productId, int* mute);
    int Mic_Set_Boost(WORD vendorId, WORD productId, int on);
    int Mic_Get_Boost(WORD vendorId, WORD productId, int* on);
    int Mic_Set_Volume(WORD vendorId, WORD productId, unsigned int volume);
    int Mic_Get_Volume(WORD vendorId, WORD productId, int* volume);
    bool Mic_Is_Present(WORD vendorId, WORD productId);

    // ---- Speaker endpoint (speaker mutex) ----
    int Speaker_Get_MasterVolume(WORD vendorId, WORD productId, int* volume);
    int Speaker_Set_MasterVolume(WORD vendorId, WORD productId, unsigned int volume);
    int Speaker_Get_MasterVolumeMute(WORD vendorId, WORD productId, int* mute);
    int Speaker_Set_MasterVolumeMute(WORD vendorId, WORD productId, int mute);
    bool Speaker_Is_Present(WORD vendorId, WORD productId);

    // ---- HID registers (HID lock) ----
    int GetChipInformation(WORD vendorId, WORD productId, WORD* chipId, _REPORT_FORMAT* format);
    int HID_Send_EmptyReport(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    int GPIO_Set_Mode(WORD vendorId, WORD productId, BYTE pin, BYTE mode, const _REPORT_FORMAT* format);
    int GPIO_Set(WORD vendorId, WORD productId, BYTE pin, BYTE value, const _REPORT_FORMAT* format);
    int Config3D(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    int Set3D_OnOff(WORD vendorId, WORD productId, int on, const _REPORT_FORMAT* format);
    int EQ_Config(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    int EQ_Config_End(WORD vendorId, WORD productId, const _REPORT_FORMAT* format);
    int EQ_Set_OnOff(WORD vendorId, WORD productId, int on, const _REPORT_FORMAT* format);
    int EQ_Set_DB(WORD vendorId, WORD productId, int band, float dB, const _REPORT_FORMAT* format);
    int LED_Set_OnOff(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_Reg419(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Speed432(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Speed431(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_Reg410Bit3(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_Speed41C(WORD vendorId, WORD productId, WORD value, const _REPORT_FORMAT* format);
    int LED_Set_Speed41A(WORD vendorId, WORD productId, WORD value, const _REPORT_FORMAT* format);
    int LED_Set_Reg433Bit5(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_Reg433Mode(WORD vendorId, WORD productId, int value, const _REPORT_FORMAT* format);
    int LED_Set_ModeBits(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ModeOption(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ZoneSelect(WORD vendorId, WORD productId, BYTE value, const _REPORT_FORMAT* format);
    int LED_Set_ZoneColor(WORD vendorId, WORD productId, BYTE zone, BYTE red, BYTE green, BYTE blue,
                          const _REPORT_FORMAT* format);
    int LED_Send_MCU_Color(WORD vendorId, WORD productId, BYTE i2cAddress, BYTE modeCode, BYTE ledIndex, BYTE red,
                           BYTE green, BYTE blue, DWORD wait, DWORD sleep, const _REPORT_FORMAT* format);
    int LED_Send_MCU_Command(WORD vendorId, WORD productId, BYTE i2cAddress, BYTE commandCode, BYTE data,
                             DWORD wait, DWORD sleep, const _REPORT_FORMAT* format);
    int LED_Send_MCU_SaveCommand(WORD vendorId, WORD productId, BYTE i2cAddress, DWORD wait, DWORD sleep,
                                 const _REPORT_FORMAT* format);
    int PlayGain_Set_Config(WORD vendorId, WORD productId, int on, const _REPORT_FORMAT* format);
    int PlayGain_Set(WORD vendorId, WORD productId, BYTE value, BYTE channel, const _REPORT_FORMAT* format);

    // The state block.
    WORD m_ActiveVID = 0;
    WORD m_ActivePID = 0;
    int m_IsCheckDeviceId = 0;
    HID_LOCK_CALLBACK m_OnAppAcquireLock = nullptr;
    HID_LOCK_CALLBACK m_OnAppReleaseLock = nullptr;
    DWORD_PTR m_AppContext = 0;
    DEVICE_CHANGE_CALLBACK m_OnDeviceChangeCallback = nullptr;
    HANDLE m_hAudioMutex = nullptr;
    HANDLE m_hHidMutex = nullptr;
    HANDLE m_hSpeakerMutex = nullptr;
    DEVICEID_MGR::CDeviceIdMgr* m_pSearchDeviceIdMgr = nullptr;

    // The transports.
    USBAUDIO_MGR::CUsbAudioMgr m_UsbAudioMgr;
    USBHID_MGR::CUsbHidMgr m_UsbHidMgr;
    USBHID_SLAVE_MGR::CUsbHidSlaveMgr m_UsbHidSlaveMgr;
    USBMIC_MGR::CUsbMicMgr m_UsbMicMgr;
    USBSPEAKER_MGR::CUsbSpeakerMgr m_UsbSpeakerMgr;

    DEVICEID_MGR::CDeviceIdMgr m_DeviceIdMgr[DEVICEID_GROUP_COUNT];
    std::u16string m_DeviceIdSubKey[DEVICEID_GROUP_COUNT];

private:
    struct PendingStart;
    std::unique_ptr<PendingStart> m_PendingStart;

    template <class Body>
    int WithMutex(HANDLE mutex, Body&& body);
    template <class Body>
    int WithHidLock(WORD vendorId, WORD productId, Body&& body);
    void SetActivePair(WORD vendorId, WORD productId);
    // The active pair from a search's list: its first device for 0, 0, that
    // pair when it is present; false (nothing changed) otherwise.
    bool SelectPresent(const _PRESENT_DEVICE_LIST& list, WORD vendorId, WORD productId);
    void CloseMutexes();
    void ResetState();
    void ConnectLocks();
};

}  // namespace USBQ4XX_MGR
