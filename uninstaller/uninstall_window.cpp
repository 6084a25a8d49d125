/*
 * Decides whether an uninstall may start, keeps the run's flags under one critical section, and
 * judges which folders a removal may touch. CheckStart weighs the devices found against the
 * layout's condition; MarkStarted then resets the state that the removal steps fill, and IsBusy
 * and ClearBusy follow the worker. The folder checks build on TargetFolderUsable, so a bad name or
 * a link on the way refuses everything below it.
 */
#include "uninstaller/uninstall_window.h"

#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/install/safe_names.h"

namespace UNINSTALLER {

// The lock comes first: every later path, a stopped construction included,
// may take or drop it.
CUninstallWindow::CUninstallWindow() { InitializeCriticalSection(&m_CriticalSection); }

// No thread may still hold or wait for the lock here, so the worker has to be finished before the
// window is destroyed.
CUninstallWindow::~CUninstallWindow() { DeleteCriticalSection(&m_CriticalSection); }

void CUninstallWindow::Pause(DWORD milliseconds) { Sleep(milliseconds); }

StartCheck CUninstallWindow::CheckStart() {
    m_PresentDeviceList = _PRESENT_DEVICE_LIST{};
    if (m_DeviceIdMgr.SearchPresentDevice(m_PresentDeviceList) != 0) return StartCheck::SearchFailed;
    const std::u16string& condition = m_ApplicationFolderPath.Uninstall_CheckHardwareDevice;
    // The count is capped because the loop below uses it to index the VID and PID arrays.
    const int count = m_PresentDeviceList.DeviceCount > DEVICEID_MGR::PRESENT_DEVICE_CAPACITY
                          ? DEVICEID_MGR::PRESENT_DEVICE_CAPACITY
                          : m_PresentDeviceList.DeviceCount;
    // Without the device-ID group an earlier run got past its device check
    // and ended before its close: this run knows no device of the product,
    // and finishes that run's removal instead of asking for one.
    if (condition == u"1" && count == 0) {
        if (!m_IsDeviceIdGroupGone) return StartCheck::InsertNotice;
        OutputDebugStringW(u"@@@@@ No device-ID group: an earlier uninstall is finished without the device check "
                           u"@@@@@\n");
    }
    // Condition 1 wants at least one device and condition 2 wants none; with another value the
    // count does not matter and the run starts.
    if (condition == u"2" && count > 0) {
        for (int i = 0; i < count; ++i)
            win::Log_Line(u"Present VID = 0x%.4X, PID = 0x%.4X\n", unsigned(m_PresentDeviceList.VID[i]),
                          unsigned(m_PresentDeviceList.PID[i]));
        return StartCheck::RemoveNotice;
    }
    return StartCheck::Start;
}

void CUninstallWindow::MarkStarted() {
    EnterCriticalSection(&m_CriticalSection);
    m_IsDeviceDisabled = false;
    m_IsBusy = true;
    m_IsSkipFinalRemoval = false;
    // NotRemovedResult fails a step while this list holds a path, so leftovers of an earlier run
    // would fail a retry that removed everything.
    m_NotRemoved.clear();
    m_IsTargetBehindLink = false;
    LeaveCriticalSection(&m_CriticalSection);
}

bool CUninstallWindow::IsBusy() {
    EnterCriticalSection(&m_CriticalSection);
    const bool busy = m_IsBusy;
    LeaveCriticalSection(&m_CriticalSection);
    return busy;
}

void CUninstallWindow::ClearBusy() {
    EnterCriticalSection(&m_CriticalSection);
    m_IsBusy = false;
    LeaveCriticalSection(&m_CriticalSection);
}

// For "My App (x86)\a-b" both blanks become no-break spaces, a narrow space parts the bracket from
// the backslash, a break is allowed after the backslash, and a word joiner follows the hyphen.
std::u16string BreakableAtSeparators(const std::u16string& path) {
    constexpr char16_t kNoBreakSpace = u'\u00A0', kWordJoiner = u'\u2060', kBreakHere = u'\u200B',
                       kNarrowNoBreakSpace = u'\u202F';
    std::u16string shown;
    // Only an estimate: a separator after a bracket takes three units, and the string then grows
    // by itself.
    shown.reserve(path.size() * 2);
    char16_t previous = 0;
    for (char16_t c : path) {
        const bool separator = c == u'\\' || c == u'/';
        if (c == u' ') {
            shown += kNoBreakSpace;
        } else {
            // A closing bracket drawn small is a slanted stroke: against a
            // backslash the two read as a doubled one.
            if (separator && (previous == u')' || previous == u']' || previous == u'}'))
                shown += kNarrowNoBreakSpace;
            shown += c;
            if (separator) shown += kBreakHere;
            else if (c == u'-') shown += kWordJoiner;
        }
        // Keeps the source character, not the invisible one just added, so the bracket test sees
        // the real neighbour.
        previous = c;
    }
    return shown;
}

bool CUninstallWindow::TargetFolderUsable() const {
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    return !layout.ProgramFilesFolderPath.empty() && INSTALL_MGR::IsFolderPathName(layout.TargetFolderName) &&
           INSTALL_MGR::IsLinkFreeBelow(layout.ProgramFilesFolderPath, layout.TargetFolderName);
}

// Not the plain opposite of TargetFolderUsable: with an empty Program Files path or a bad name
// both return false.
bool CUninstallWindow::TargetFolderBehindLink() const {
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    return !layout.ProgramFilesFolderPath.empty() && INSTALL_MGR::IsFolderPathName(layout.TargetFolderName) &&
           !INSTALL_MGR::IsLinkFreeBelow(layout.ProgramFilesFolderPath, layout.TargetFolderName);
}

std::u16string CUninstallWindow::TopFolderName() const {
    return TargetFolderUsable() ? INSTALL_MGR::FirstFolderLevel(m_ApplicationFolderPath.TargetFolderName)
                                : std::u16string();
}

// With target "Top\App\Bin", "Top\Extra" passes both comparisons, while "Top" fails the first and
// "Top\App" the second, since it holds the install folder. The backslash in each prefix keeps
// "Topper\X" from passing as part of "Top".
bool CUninstallWindow::ExtraDeleteFolderUsable() const {
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    const std::u16string& folder = layout.Uninstall_DeleteFolder;
    if (!TargetFolderUsable() || !INSTALL_MGR::IsFolderPathName(folder)) return false;
    const std::u16string wanted = win::ToUpperAscii(folder);
    const std::u16string target = win::ToUpperAscii(layout.TargetFolderName);
    const std::u16string top = win::ToUpperAscii(TopFolderName());
    // Strictly inside the product's top folder...
    if (wanted.size() <= top.size() + 1 || wanted.compare(0, top.size() + 1, top + u"\\") != 0) return false;
    // ...and never the install folder or one that holds it.
    if (target == wanted || target.compare(0, wanted.size() + 1, wanted + u"\\") == 0) return false;
    return INSTALL_MGR::IsLinkFreeBelow(layout.ProgramFilesFolderPath, folder);
}

}  // namespace UNINSTALLER
