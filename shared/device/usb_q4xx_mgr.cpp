/*
 * Puts the audio, microphone, speaker and HID managers behind one object and serialises their use
 * through named mutexes. Audio and microphone calls share one mutex, speaker calls have another,
 * and HID calls go through AcquireLock and ReleaseLock, which application callbacks can take over.
 * Those two are static and find their object through g_Instance, so they serve the instance set up
 * last. A start reads the ID groups, obtains the mutexes and searches for a present device, either
 * in Init or on a worker whose results Finish_Init takes over. Device change messages then move or
 * clear the active vendor and product pair.
 */
#include "shared/device/usb_q4xx_mgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win/handles.h"
#include "platform/win/sync.h"

namespace USBQ4XX_MGR {

namespace {

// The instance that the plain callbacks reach: the one Init ran on last.
CUsbQ4xxMgr* g_Instance = nullptr;
// How often this thread holds the HID lock now.
thread_local int t_HidLockDepth = 0;
// Threads of this process on their way into the HID lock. Neither the
// process-local mutex nor flock serves its waiters in turn: a pause that
// takes the lock straight back could keep a late waiter out for good.
std::atomic<int> g_HidLockWaiters{0};
// How long a pause waits for the threads it let in to take the lock.
constexpr DWORD kHandOverLimitMs = 1000;

// Nulls each slot as well, so that OpenNamedMutexes can fill the array again and a later call
// doesn't close a handle twice.
void CloseAll(HANDLE (&handles)[3]) {
    for (HANDLE& h : handles) {
        if (h) CloseHandle(h);
        h = nullptr;
    }
}

// A missing group stays empty; a malformed entry keeps those before it.
void ReadDefaultGroups(DEVICEID_MGR::CDeviceIdMgr (&groups)[DEVICEID_GROUP_COUNT]) {
    for (int g = 0; g < DEVICEID_GROUP_COUNT; ++g)
        groups[g].ReadDeviceIdGroupFromRegistry(DEVICEID_GROUP_DEFAULT_SUBKEY[g]);
}

// Audio, HID and speaker mutex: 0; 1 when any could not be obtained (none is
// kept then).
int OpenNamedMutexes(HANDLE (&handles)[3]) {
    const char16_t* names[3] = {AUDIO_MUTEX_NAME, HID_MUTEX_NAME, SPEAKER_MUTEX_NAME};
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        handles[i] = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, names[i]);
        all = all && handles[i];
    }
    // Unless all three could be opened, those that were are dropped and all are asked for again.
    // CreateMutexW opens a name that exists and makes one that doesn't, so it also copes with a
    // partial set or with another process creating them in the meantime.
    if (!all) {
        CloseAll(handles);
        all = true;
        for (int i = 0; i < 3; ++i) {
            // Created without an owner, so the creating thread has to wait for the mutex like
            // everyone else.
            handles[i] = CreateMutexW(nullptr, FALSE, names[i]);
            all = all && handles[i];
        }
    }
    if (!all) {
        CloseAll(handles);
        return 1;
    }
    return 0;
}

}  // namespace

// What an overlapped start gathers; only its own thread touches it until the
// join.
struct CUsbQ4xxMgr::PendingStart {
    // Separate from the manager's own groups, so that the worker doesn't write to m_DeviceIdMgr
    // while the constructing thread carries on.
    DEVICEID_MGR::CDeviceIdMgr groups[DEVICEID_GROUP_COUNT];
    HANDLE mutexes[3] = {};
    int mutexResult = 1;
    int searchResult = 0;
    _PRESENT_DEVICE_LIST present{};
    std::thread worker;

    // Follows the order of Init: the groups come first because the search compares against them,
    // and the mutexes next because the search runs under one of them.
    void Run() {
        ReadDefaultGroups(groups);
        mutexResult = OpenNamedMutexes(mutexes);
        // searchResult is still 0 here, but Finish_Init looks at mutexResult first and returns 1.
        if (mutexResult) return;
        // The first search holds the HID lock as SearchDevice takes it while
        // no host callback is set: the HID mutex.
        WaitForSingleObject(mutexes[1], INFINITE);
        // ResetState makes the audio group the search group, so this search covers the same IDs as
        // SearchDevice would.
        searchResult = groups[DEVICEID_GROUP_AUDIO].SearchPresentDevice(present);
        ReleaseMutex(mutexes[1]);
    }
};

CUsbQ4xxMgr::CUsbQ4xxMgr() { Init(); }

// Returns while the start is still running. Until Finish_Init has run, the mutex handles are null
// and the manager's ID groups are empty, so call it before using the object.
CUsbQ4xxMgr::CUsbQ4xxMgr(OverlappedStart) : m_PendingStart(std::make_unique<PendingStart>()) {
    ResetState();
    PendingStart& pending = *m_PendingStart;
    try {
        // The reference outlives the move in Finish_Init: only the unique_ptr moves, the object
        // stays where it is on the heap until after the join.
        pending.worker = std::thread([&pending] { pending.Run(); });
    } catch (const std::system_error&) {
        pending.Run();  // no thread to be had: the start runs here
    }
}

CUsbQ4xxMgr::~CUsbQ4xxMgr() {
    // Joins a worker that is still running, since destroying a joinable std::thread ends the
    // process, and takes over its mutex handles so that the next line closes them.
    Finish_Init();
    CloseMutexes();
    // Another instance may have been set up since; its registration has to stay.
    if (g_Instance == this) g_Instance = nullptr;
}

void CUsbQ4xxMgr::CloseMutexes() {
    for (HANDLE* h : {&m_hAudioMutex, &m_hHidMutex, &m_hSpeakerMutex}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

// Runs body while holding the mutex and returns body's result. With a null handle body runs
// without a lock. The release is reached only when body returns normally, so body must not throw.
template <class Body>
int CUsbQ4xxMgr::WithMutex(HANDLE mutex, Body&& body) {
    // An abandoned mutex is owned by the wait that reports it.
    if (mutex) WaitForSingleObject(mutex, INFINITE);
    const int result = body();
    if (mutex) ReleaseMutex(mutex);
    return result;
}

// Goes through AcquireLock rather than WithMutex, so that the application's lock callbacks are
// honoured and t_HidLockDepth is counted; PauseOutsideLock depends on that count.
template <class Body>
int CUsbQ4xxMgr::WithHidLock(WORD vendorId, WORD productId, Body&& body) {
    AcquireLock(vendorId, productId, m_AppContext);
    const int result = body();
    ReleaseLock(vendorId, productId, m_AppContext);
    return result;
}

void CUsbQ4xxMgr::ResetState() {
    m_ActiveVID = m_ActivePID = 0;
    // While this is nonzero, __OnDeviceChange ignores devices whose IDs are not in the search
    // group.
    m_IsCheckDeviceId = 1;
    m_OnAppAcquireLock = m_OnAppReleaseLock = nullptr;
    m_AppContext = 0;
    m_OnDeviceChangeCallback = nullptr;
    CloseMutexes();  // a second Init must not leak the first one's handles
    m_pSearchDeviceIdMgr = &m_DeviceIdMgr[DEVICEID_GROUP_AUDIO];
    // From here on the static callbacks act on this object, even if an earlier instance is still
    // alive.
    g_Instance = this;
    for (int g = 0; g < DEVICEID_GROUP_COUNT; ++g) m_DeviceIdSubKey[g] = DEVICEID_GROUP_DEFAULT_SUBKEY[g];
}

void CUsbQ4xxMgr::ConnectLocks() {
    m_UsbHidMgr.Set_LockCallbacks(&CUsbQ4xxMgr::AcquireLock, &CUsbQ4xxMgr::ReleaseLock, 0);
    m_UsbHidMgr.Set_LockCallbacks2(&CUsbQ4xxMgr::AcquireLock, &CUsbQ4xxMgr::ReleaseLock, 0);
    // Lets the HID manager's delays give the lock to other threads instead of sleeping while
    // holding it.
    m_UsbHidMgr.m_OnPauseOutsideLock = &CUsbQ4xxMgr::PauseOutsideLock;
}

// Returns 1 when the mutexes can't be obtained and 2 when the search fails. Finding no device is
// still 0, with the active pair left at zero.
int CUsbQ4xxMgr::Init() {
    Finish_Init();  // a start still running ends before this one
    ResetState();
    ReadDefaultGroups(m_DeviceIdMgr);
    m_UsbHidMgr.Set_DeviceChangeCallback(&CUsbQ4xxMgr::__OnDeviceChange);
    if (OpenMutexes()) return 1;
    ConnectLocks();
    return SearchDevice(0, 0) ? 2 : 0;
}

// Gives the result Init would have given: 1 for the mutexes, 2 for the search, otherwise 0. With
// nothing pending it returns 0, so a repeated call doesn't report an earlier failure again.
int CUsbQ4xxMgr::Finish_Init() {
    if (!m_PendingStart) return 0;
    // Moving the pointer out leaves m_PendingStart null, which makes a second call return at once.
    const std::unique_ptr<PendingStart> pending = std::move(m_PendingStart);
    // There is nothing to join when the constructor had to call Run itself. Otherwise the join
    // makes the worker's writes visible here, so nothing in pending may be read before it.
    if (pending->worker.joinable()) pending->worker.join();
    // The groups were empty: what was read is what Init would have left.
    for (int g = 0; g < DEVICEID_GROUP_COUNT; ++g) {
        std::swap(m_DeviceIdMgr[g].m_DeviceIdValueList, pending->groups[g].m_DeviceIdValueList);
        std::swap(m_DeviceIdMgr[g].m_DeviceIdMap, pending->groups[g].m_DeviceIdMap);
    }
    m_UsbHidMgr.Set_DeviceChangeCallback(&CUsbQ4xxMgr::__OnDeviceChange);
    if (pending->mutexResult) return 1;
    // The members own the handles from here on; CloseMutexes closes them. After a failure there is
    // nothing to take, because OpenNamedMutexes has already closed what it got.
    m_hAudioMutex = pending->mutexes[0];
    m_hHidMutex = pending->mutexes[1];
    m_hSpeakerMutex = pending->mutexes[2];
    ConnectLocks();
    if (pending->searchResult != 0) return 2;
    // As SearchDevice(0, 0) would have chosen from the worker's search.
    SelectPresent(pending->present, 0, 0);
    return 0;
}

// The members are written only after all three mutexes were obtained, so a failure leaves them as
// they were.
int CUsbQ4xxMgr::OpenMutexes() {
    HANDLE handles[3] = {};
    if (OpenNamedMutexes(handles)) return 1;
    m_hAudioMutex = handles[0];
    m_hHidMutex = handles[1];
    m_hSpeakerMutex = handles[2];
    return 0;
}

int CUsbQ4xxMgr::AcquireLock(WORD vendorId, WORD productId, DWORD_PTR context) {
    CUsbQ4xxMgr* self = g_Instance;
    if (!self) return 0;
    // A nested acquire comes from a thread that already has the lock, so only the outermost one
    // counts as waiting.
    const bool first = t_HidLockDepth == 0;
    if (first) ++g_HidLockWaiters;
    // The application's callback replaces the mutex; the two are not taken together.
    if (self->m_OnAppAcquireLock) self->m_OnAppAcquireLock(vendorId, productId, context);
    else if (self->m_hHidMutex) WaitForSingleObject(self->m_hHidMutex, INFINITE);
    if (first) --g_HidLockWaiters;
    ++t_HidLockDepth;
    return 0;
}

// The way out is chosen by the release callback set at this moment, so the callbacks must not
// change while the lock is held: a lock taken as the mutex has to be released as the mutex.
int CUsbQ4xxMgr::ReleaseLock(WORD vendorId, WORD productId, DWORD_PTR context) {
    CUsbQ4xxMgr* self = g_Instance;
    if (!self) return 0;
    --t_HidLockDepth;
    if (self->m_OnAppReleaseLock) self->m_OnAppReleaseLock(vendorId, productId, context);
    else if (self->m_hHidMutex) ReleaseMutex(self->m_hHidMutex);
    return 0;
}

void CUsbQ4xxMgr::PauseOutsideLock(DWORD milliseconds) {
    CUsbQ4xxMgr* self = g_Instance;
    // Only at depth 1 does a single release free the lock. At 2 an outer caller still relies on
    // holding it, and at 0 there is nothing to let go; in both cases this is a plain sleep.
    const bool letGo = self && t_HidLockDepth == 1;
    // Copied before the lock is let go, since another thread may change the active pair during the
    // pause. Release and acquire thus get the same IDs.
    const WORD v = self ? self->m_ActiveVID : 0, p = self ? self->m_ActivePID : 0;
    const DWORD_PTR context = self ? self->m_AppContext : 0;
    if (letGo) ReleaseLock(v, p, context);
    // In short slices, so that an abort ends the pause at once; the lock is
    // taken back only once the threads that waited for it have had it.
    const DWORD start = GetTickCount();
    for (;;) {
        if (self && self->m_UsbHidMgr.m_AbortWaits) break;
        // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and
        // a present count of 0x10 give 32.
        const DWORD spent = GetTickCount() - start;
        // A pause of 20 ms runs on past 20 while a thread is still waiting for the lock, until the
        // waiter count falls to 0 or 1000 ms have passed since the start.
        const bool waited = letGo && g_HidLockWaiters.load() > 0 && spent < kHandOverLimitMs;
        if (spent >= milliseconds && !waited) break;
        // Within the pause a slice is at most 5 ms, so 12 ms is asked for as 5, 5 and 2 if the
        // sleeps are exact. Past it, 1 ms naps watch the waiter count.
        Sleep(spent < milliseconds ? std::min<DWORD>(milliseconds - spent, 5) : 1);
    }
    // The caller goes on at depth 1 as before, but other threads may have used the device in the
    // meantime.
    if (letGo) AcquireLock(v, p, context);
}

// The flag stays set until this is called with false; as long as it is set, later pauses end at
// once too.
void CUsbQ4xxMgr::Abort_LongWaits(bool abort) { m_UsbHidMgr.m_AbortWaits = abort; }

// Both IDs change under the HID lock, so that a reader holding it sees a matching pair. The
// application's acquire callback gets the old IDs and its release callback the new ones.
void CUsbQ4xxMgr::SetActivePair(WORD vendorId, WORD productId) {
    AcquireLock(m_ActiveVID, m_ActivePID, m_AppContext);
    m_ActiveVID = vendorId;
    m_ActivePID = productId;
    ReleaseLock(m_ActiveVID, m_ActivePID, m_AppContext);
}

// Returns -1 only when the search itself fails. A search that finds no match returns 0 and leaves
// the active pair as it was, so the result alone doesn't tell whether a device was selected.
int CUsbQ4xxMgr::SearchDevice(WORD vendorId, WORD productId) {
    AcquireLock(vendorId, productId, m_AppContext);
    _PRESENT_DEVICE_LIST list;
    std::memset(&list, 0, sizeof list);
    if (m_pSearchDeviceIdMgr->SearchPresentDevice(list) != 0) {
        ReleaseLock(vendorId, productId, m_AppContext);
        return -1;
    }
    if (!SelectPresent(list, vendorId, productId)) {
        ReleaseLock(vendorId, productId, m_AppContext);
        return 0;
    }
    // After a selection the release callback gets the selected pair; for a search with 0, 0 that
    // differs from what the acquire callback got.
    ReleaseLock(m_ActiveVID, m_ActivePID, m_AppContext);
    return 0;
}

bool CUsbQ4xxMgr::SelectPresent(const _PRESENT_DEVICE_LIST& list, WORD vendorId, WORD productId) {
    if (list.DeviceCount == 0) return false;
    // A zero in either ID means the first device listed, so a vendor ID given with product ID 0 is
    // not compared at all.
    if (vendorId == 0 || productId == 0) {
        m_ActiveVID = list.VID[0];
        m_ActivePID = list.PID[0];
        return true;
    }
    for (int i = 0; i < list.DeviceCount; ++i) {
        if (list.VID[i] == vendorId && list.PID[i] == productId) {
            m_ActiveVID = vendorId;
            m_ActivePID = productId;
            return true;
        }
    }
    return false;
}

int CUsbQ4xxMgr::ClearActiveDevice() {
    SetActivePair(0, 0);
    return 0;
}

int CUsbQ4xxMgr::SearchPresentDevice(_PRESENT_DEVICE_LIST* list) {
    // list must not be null. The active pair isn't touched, unlike in SearchDevice.
    std::memset(list, 0, sizeof *list);
    return m_pSearchDeviceIdMgr->SearchPresentDevice(*list);
}

int CUsbQ4xxMgr::SetOnDeviceChangeCallback(DEVICE_CHANGE_CALLBACK callback) {
    AcquireLock(m_ActiveVID, m_ActivePID, m_AppContext);
    m_OnDeviceChangeCallback = callback;
    ReleaseLock(m_ActiveVID, m_ActivePID, m_AppContext);
    return 0;
}

// Returns 1 both for a group out of range, which changes nothing, and for a failed search in the
// new group, which stays selected.
int CUsbQ4xxMgr::SetSearchDeviceIdMgr(int group) {
    AcquireLock(m_ActiveVID, m_ActivePID, m_AppContext);
    if (group < 0 || group >= DEVICEID_GROUP_COUNT) {
        ReleaseLock(m_ActiveVID, m_ActivePID, m_AppContext);
        return 1;
    }
    m_pSearchDeviceIdMgr = &m_DeviceIdMgr[group];
    ReleaseLock(m_ActiveVID, m_ActivePID, m_AppContext);
    // The active device may not belong to the new group, and SearchDevice leaves the pair alone
    // when it finds nothing. Without the clearing, the old device would stay active.
    ClearActiveDevice();
    return SearchDevice(0, 0) ? 1 : 0;
}

int CUsbQ4xxMgr::SetDeviceIdSubKey(int group, std::u16string subKey) {
    // Success is reported as the group number plus one, so that group 0 gives 1 and 0 is free for
    // failure.
    if (group < 0 || group >= DEVICEID_GROUP_COUNT) return 0;
    m_DeviceIdSubKey[group] = subKey;
    // Emptied before the read, so that IDs from the previous key don't remain among the new ones.
    m_DeviceIdMgr[group].Clear();
    // A malformed entry keeps the entries before it usable: only a group that
    // could not be read fails.
    return m_DeviceIdMgr[group].ReadDeviceIdGroupFromRegistry(subKey) == 1 ? group + 1 : 0;
}

// Returns 1 when the application's callback accepts the change, or when the active device is
// removed and no callback is set; otherwise 0. Messages other than arrival and completed removal
// are ignored.
int CUsbQ4xxMgr::__OnDeviceChange(WORD vendorId, WORD productId, HWND window, UINT message, WPARAM event,
                                  LPARAM data) {
    CUsbQ4xxMgr* self = g_Instance;
    if (!self) return 0;
    if (self->m_IsCheckDeviceId && !self->m_pSearchDeviceIdMgr->IsDeviceIdExist(vendorId, productId)) return 0;
    // Kept because both the search and the clearing below change the active pair, and a change the
    // application declines has to be undone.
    const WORD previousVID = self->m_ActiveVID, previousPID = self->m_ActivePID;
    // The application is called outside every lock.
    DEVICE_CHANGE_CALLBACK callback = self->m_OnDeviceChangeCallback;

    if (event == DBT_DEVICEARRIVAL) {
        // Selects the arriving device before the callback runs, so that the application finds it
        // active when it is called.
        if (self->SearchDevice(vendorId, productId) == -1) {
            self->SetActivePair(previousVID, previousPID);
            return 0;
        }
        if (callback && callback(vendorId, productId, window, message, event, data)) return 1;
        // A device arriving while another is active takes its place only if the callback returns
        // nonzero; with no device active before, it stays selected without that.
        if (previousVID == 0 || previousPID == 0) return 0;  // the found device stays active
        self->SetActivePair(previousVID, previousPID);
        return 0;
    }
    if (event == DBT_DEVICEREMOVECOMPLETE) {
        if (callback) {
            // Cleared before the call, so that the application may select the
            // device it takes next; a refusal puts the pair back.
            self->ClearActiveDevice();
            if (callback(vendorId, productId, window, message, event, data)) return 1;
            self->SetActivePair(previousVID, previousPID);
            return 0;
        }
        // With no callback set, only the loss of the active device matters; removing another one
        // leaves the pair alone.
        if (vendorId == self->m_ActiveVID && productId == self->m_ActivePID) {
            self->ClearActiveDevice();
            return 1;
        }
        return 0;
    }
    return 0;
}

// ---- Filter driver and microphone: the audio mutex ----

int CUsbQ4xxMgr::Audio_Send_Raw(WORD v, WORD p, BYTE* block, DWORD* length) {
    // The lambda captures by reference, which is enough because WithMutex runs it before
    // returning.
    return WithMutex(m_hAudioMutex, [&] { return m_UsbAudioMgr.SendBlock(v, p, block, length); });
}
int CUsbQ4xxMgr::Audio_Set_OnOff(WORD v, WORD p, BYTE feature, DWORD value) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbAudioMgr.SetOnOff(v, p, feature, value); });
}
int CUsbQ4xxMgr::Audio_Set_Command(WORD v, WORD p, BYTE feature, const void* data, DWORD length) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbAudioMgr.SetCommand(v, p, feature, data, length); });
}
int CUsbQ4xxMgr::Audio_Set_Parameters(WORD v, WORD p, BYTE feature, const void* data, DWORD length) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbAudioMgr.SetParameters(v, p, feature, data, length); });
}
int CUsbQ4xxMgr::Audio_Set_Scalar(WORD v, WORD p, BYTE type, const void* values) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbAudioMgr.SetScalar(v, p, type, values); });
}

bool CUsbQ4xxMgr::Audio_Is_Present(WORD v, WORD p) {
    // WithMutex carries an int, so the bool travels as 1 or 0 and is turned back here.
    return WithMutex(m_hAudioMutex, [&] { return m_UsbAudioMgr.IsPresent(v, p) ? 1 : 0; }) != 0;
}

int CUsbQ4xxMgr::Mic_Set_Mute(WORD v, WORD p, int mute) {
    // The result codes of the microphone manager are passed on unchanged, here and in the calls
    // below.
    return WithMutex(m_hAudioMutex, [&] { return m_UsbMicMgr.Mic_Set_Mute(v, p, mute); });
}
int CUsbQ4xxMgr::Mic_Get_Mute(WORD v, WORD p, int* mute) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbMicMgr.Mic_Get_Mute(v, p, mute); });
}
int CUsbQ4xxMgr::Mic_Set_Boost(WORD v, WORD p, int on) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbMicMgr.Mic_Set_Boost(v, p, on); });
}
int CUsbQ4xxMgr::Mic_Get_Boost(WORD v, WORD p, int* on) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbMicMgr.Mic_Get_Boost(v, p, on); });
}
int CUsbQ4xxMgr::Mic_Set_Volume(WORD v, WORD p, unsigned int volume) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbMicMgr.Mic_Set_Volume(v, p, volume); });
}
int CUsbQ4xxMgr::Mic_Get_Volume(WORD v, WORD p, int* volume) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbMicMgr.Mic_Get_Volume(v, p, volume); });
}

bool CUsbQ4xxMgr::Mic_Is_Present(WORD v, WORD p) {
    return WithMutex(m_hAudioMutex, [&] { return m_UsbMicMgr.Mic_Is_Present(v, p) ? 1 : 0; }) != 0;
}

// ---- Speaker: the speaker mutex ----

int CUsbQ4xxMgr::Speaker_Get_MasterVolume(WORD v, WORD p, int* volume) {
    // With a mutex of its own, a speaker call doesn't wait for an audio or microphone call in
    // progress.
    return WithMutex(m_hSpeakerMutex, [&] { return m_UsbSpeakerMgr.Speaker_Get_MasterVolume(v, p, volume); });
}
int CUsbQ4xxMgr::Speaker_Set_MasterVolume(WORD v, WORD p, unsigned int volume) {
    return WithMutex(m_hSpeakerMutex, [&] { return m_UsbSpeakerMgr.Speaker_Set_MasterVolume(v, p, volume); });
}
int CUsbQ4xxMgr::Speaker_Get_MasterVolumeMute(WORD v, WORD p, int* mute) {
    return WithMutex(m_hSpeakerMutex, [&] { return m_UsbSpeakerMgr.Speaker_Get_MasterVolumeMute(v, p, mute); });
}
int CUsbQ4xxMgr::Speaker_Set_MasterVolumeMute(WORD v, WORD p, int mute) {
    return WithMutex(m_hSpeakerMutex, [&] { return m_UsbSpeakerMgr.Speaker_Set_MasterVolumeMute(v, p, mute); });
}

bool CUsbQ4xxMgr::Speaker_Is_Present(WORD v, WORD p) {
    return WithMutex(m_hSpeakerMutex, [&] { return m_UsbSpeakerMgr.Speaker_Is_Present(v, p) ? 1 : 0; }) != 0;
}

// ---- HID registers: the HID lock ----

#define VQ_HID_OPERATION(name, params, args)                                                  \
    int CUsbQ4xxMgr::name(WORD v, WORD p VQ_UNPAREN params) {                                 \
        return WithHidLock(v, p, [&] { return m_UsbHidMgr.name(v, p VQ_UNPAREN args); });     \
    }
// Strips the parentheses that keep a list's commas from splitting the macro arguments. Each list
// starts with a comma to follow v, p: for EQ_Set_OnOff the parameters become WORD v, WORD p, int
// on, const _REPORT_FORMAT* f. Defining it after its use above works because a macro body is
// expanded only where it is invoked.
#define VQ_UNPAREN(...) __VA_ARGS__

// Each entry defines a member that forwards to the HID manager's method of the same name under the
// HID lock. The second list has to repeat the first one's names in the order the manager's method
// expects.
VQ_HID_OPERATION(GetChipInformation, (, WORD* chipId, _REPORT_FORMAT* f), (, chipId, f))
VQ_HID_OPERATION(HID_Send_EmptyReport, (, const _REPORT_FORMAT* f), (, f))
VQ_HID_OPERATION(GPIO_Set_Mode, (, BYTE pin, BYTE mode, const _REPORT_FORMAT* f), (, pin, mode, f))
VQ_HID_OPERATION(GPIO_Set, (, BYTE pin, BYTE value, const _REPORT_FORMAT* f), (, pin, value, f))
VQ_HID_OPERATION(Config3D, (, const _REPORT_FORMAT* f), (, f))
VQ_HID_OPERATION(Set3D_OnOff, (, int on, const _REPORT_FORMAT* f), (, on, f))
VQ_HID_OPERATION(EQ_Config, (, const _REPORT_FORMAT* f), (, f))
VQ_HID_OPERATION(EQ_Config_End, (, const _REPORT_FORMAT* f), (, f))
VQ_HID_OPERATION(EQ_Set_OnOff, (, int on, const _REPORT_FORMAT* f), (, on, f))
// The band is taken as unsigned: a negative band is refused like one above 5.
VQ_HID_OPERATION(EQ_Set_DB, (, int band, float dB, const _REPORT_FORMAT* f), (, unsigned(band), dB, f))
VQ_HID_OPERATION(LED_Set_OnOff, (, int value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Reg419, (, BYTE value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Speed432, (, BYTE value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Speed431, (, BYTE value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Reg410Bit3, (, int value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Speed41C, (, WORD value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Speed41A, (, WORD value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Reg433Bit5, (, int value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_Reg433Mode, (, int value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_ModeBits, (, BYTE value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_ModeOption, (, BYTE value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_ZoneSelect, (, BYTE value, const _REPORT_FORMAT* f), (, value, f))
VQ_HID_OPERATION(LED_Set_ZoneColor, (, BYTE zone, BYTE red, BYTE green, BYTE blue, const _REPORT_FORMAT* f),
                 (, zone, red, green, blue, f))
VQ_HID_OPERATION(LED_Send_MCU_Color,
                 (, BYTE address, BYTE code, BYTE index, BYTE red, BYTE green, BYTE blue, DWORD wait, DWORD sleep,
                  const _REPORT_FORMAT* f),
                 (, address, code, index, red, green, blue, wait, sleep, f))
VQ_HID_OPERATION(LED_Send_MCU_Command, (, BYTE address, BYTE code, BYTE data, DWORD wait, DWORD sleep,
                                        const _REPORT_FORMAT* f),
                 (, address, code, data, wait, sleep, f))
VQ_HID_OPERATION(LED_Send_MCU_SaveCommand, (, BYTE address, DWORD wait, DWORD sleep, const _REPORT_FORMAT* f),
                 (, address, wait, sleep, f))
VQ_HID_OPERATION(PlayGain_Set_Config, (, int on, const _REPORT_FORMAT* f), (, on, f))
VQ_HID_OPERATION(PlayGain_Set, (, BYTE value, BYTE channel, const _REPORT_FORMAT* f), (, value, channel, f))

}  // namespace USBQ4XX_MGR
