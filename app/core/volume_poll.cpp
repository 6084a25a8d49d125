// The polls that let the sliders and switches follow volume and mute changes
// made elsewhere in the system.
#include "app/core/data_module_app.h"
#include "app/core/program_mgr.h"
#include "platform/win/handles.h"
#include "platform/win/sync.h"

namespace PROGRAM_MGR {

void CProgramMgr::__Lock_SpeakerVolume() { WaitForSingleObject(g_SpeakerVolumeSemaphore, INFINITE); }
void CProgramMgr::__Unlock_SpeakerVolume() { ReleaseSemaphore(g_SpeakerVolumeSemaphore, 1, nullptr); }
void CProgramMgr::__Lock_MicVolume() { WaitForSingleObject(g_MicVolumeSemaphore, INFINITE); }
void CProgramMgr::__Unlock_MicVolume() { ReleaseSemaphore(g_MicVolumeSemaphore, 1, nullptr); }

void CProgramMgr::On_Timer_Speaker_Volume() {
    if (!m_IsDeviceActive || m_IsStartingUp) return;
    __Lock_SpeakerVolume();
    // Off while the device is read, so the next tick comes a full interval
    // after this poll and never nests in it.
    DataModule_App->Timer_Speaker_Volume->Enabled = false;
    m_SpeakerMgr->Refresh_MasterVolumeMute();
    m_SpeakerMgr->Refresh_MasterVolume();
    DataModule_App->Timer_Speaker_Volume->Enabled = true;
    __Unlock_SpeakerVolume();
}

void CProgramMgr::On_Timer_MIC_Volume() {
    if (!m_IsDeviceActive || m_IsStartingUp) return;
    __Lock_MicVolume();
    DataModule_App->Timer_MIC_Volume->Enabled = false;
    m_MicMgr->Refresh_MicMute();
    m_MicMgr->Refresh_MicVolume();
    DataModule_App->Timer_MIC_Volume->Enabled = true;
    __Unlock_MicVolume();
}

}  // namespace PROGRAM_MGR
