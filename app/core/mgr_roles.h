// What the coordinator asks of a few managers beyond CBasicMgr. The core
// knows no feature: the managers implement these and the program's
// composition hands them to the coordinator by these types.
#pragma once

#include <string>
#include <vector>

namespace BASIC_MGR {

// The main window's manager: layout 1's device status, layout 2's groups.
class CAppMainRole {
public:
    virtual int Get_GroupType() = 0;
    virtual int Get_SelectGroup() = 0;
    virtual int Select_Group(int oldGroup, int newGroup) = 0;
    virtual int Set_DeviceStatus_UI(bool active) = 0;
    // The pictures that the bring-up's group selection will show and that the
    // first skin pass does not: decoded early, off the UI thread.
    virtual std::vector<std::u16string> Get_StartPictureFileNames() = 0;

protected:
    ~CAppMainRole() = default;
};

// The 500 ms polls of the system volumes: mute first, then volume.
class CSpeakerVolumeRole {
public:
    virtual int Refresh_MasterVolumeMute() = 0;
    virtual int Refresh_MasterVolume() = 0;

protected:
    ~CSpeakerVolumeRole() = default;
};

class CMicVolumeRole {
public:
    virtual int Refresh_MicMute() = 0;
    virtual int Refresh_MicVolume() = 0;

protected:
    ~CMicVolumeRole() = default;
};

// The circular motion, stopped when the device goes away.
class CSurroundMotionRole {
public:
    // Direction 0 stops the circular motion; -1 and 1 start it.
    virtual int Surround_Set_Motion(bool keepPositions, int direction) = 0;

protected:
    ~CSurroundMotionRole() = default;
};

}  // namespace BASIC_MGR
