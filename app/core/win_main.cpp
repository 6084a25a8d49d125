/*
 * Turns SetupLayout.ini and the command line into the decisions of the start: hand over to the
 * service, start minimised, or end because another instance runs. The minimise texts are needed
 * before the command line is parsed, because -BOOT and -STARTUP choose the switch text from them,
 * and that text then travels in the request to the service. Functions ending in From, and those
 * given a list, do the work for their shorter namesakes. Meanwhile a worker thread can list the
 * pictures of the default skin.
 */
#include "app/core/win_main.h"

#include <cstring>
#include <utility>

#include "app/core/program_mgr.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/handles.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_client_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/skins/picture_cache.h"

using PROGRAM_MGR::Log_Line;

namespace {

// Held for the life of the process: it marks the running instance.
HANDLE g_hInstanceEvent = nullptr;

// The folder of the program, with its final backslash.
std::u16string FolderOf(const std::u16string& programPath) {
    const std::size_t cut = programPath.rfind(u'\\');
    // A path without a backslash gives an empty folder, which leaves the ini name relative.
    return cut == std::u16string::npos ? std::u16string() : programPath.substr(0, cut + 1);
}

std::u16string SetupLayoutBeside(const std::u16string& programPath) { return FolderOf(programPath) + u"SetupLayout.ini"; }

// Depends on g_IsIDE, which ParseArguments sets on -IDE, so the answer can differ before and after
// the command line is parsed.
std::u16string ProgramPath() { return g_IsIDE ? std::u16string(PROGRAM_MGR::IDE_APP_FILE_NAME) : Application->ExeName(); }

std::u16string ReadOr(REGINI_MGR::CIniMgr& ini, const char16_t* key, const char16_t* fallback) {
    std::u16string value = ini.Read_Value(u"Application", key);
    if (value.empty()) value = fallback;
    return value;
}

}  // namespace

void ReadStartMinimizeFlags(std::u16string& bootStartMinimize, std::u16string& startMenuMinimize) {
    ReadStartMinimizeFlagsFrom(SetupLayoutBeside(Application->ExeName()), bootStartMinimize, startMenuMinimize);
}

void ReadStartMinimizeFlagsFrom(const std::u16string& iniPath, std::u16string& bootStartMinimize,
                                std::u16string& startMenuMinimize) {
    REGINI_MGR::CIniMgr ini;
    // A layout that does not load leaves both texts as the caller set them; the fallbacks below
    // serve only a loaded file with an empty value.
    if (ini.Load_File(iniPath) != 0) return;
    bootStartMinimize = ReadOr(ini, u"BootStartMinimize", u"1");
    startMenuMinimize = ReadOr(ini, u"StartMenuMinimize", u"0");
    Log_Line(u"@@@@@ BootStartMinimize = %s @@@@@\n", bootStartMinimize.c_str());
    Log_Line(u"@@@@@ StartMenuMinimize = %s @@@@@\n", startMenuMinimize.c_str());
}

void LogCommandLine() {
    std::vector<std::u16string> arguments;
    for (int i = 0; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
    LogArguments(arguments);
}

void LogArguments(const std::vector<std::u16string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i)
        Log_Line(u"ParamStr(%d) = %s\n", int(i), arguments[i].c_str());
}

bool ParseCommandLine(const std::u16string& bootStartMinimize, const std::u16string& startMenuMinimize,
                      bool& handOver, std::u16string& switchText) {
    std::vector<std::u16string> arguments;
    // Starts at 1 to leave out the program's path, so a start without arguments gives an empty
    // list.
    for (int i = 1; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
    return ParseArguments(arguments, bootStartMinimize, startMenuMinimize, handOver, switchText);
}

// The first known switch decides and the rest are not looked at; empty and unknown arguments are
// passed over. handOver and switchText are written only in some branches, so the caller
// initialises both. For example "-x -boot" with bootStartMinimize "1" sets handOver and "
// -MINIMIZE" and returns false.
bool ParseArguments(const std::vector<std::u16string>& arguments, const std::u16string& bootStartMinimize,
                    const std::u16string& startMenuMinimize, bool& handOver, std::u16string& switchText) {
    if (arguments.empty()) {
        handOver = true;
        // The leading space separates the switch from the path it is appended to. An application
        // started with this text takes the -NOPARAM branch below, which does not ask for another
        // hand-over.
        switchText = u" -NoParam";
        return false;
    }
    for (const std::u16string& argument : arguments) {
        if (argument.empty()) continue;
        const std::u16string upper = win::ToUpperAscii(argument);
        if (upper == u"-IDE") {
            g_IsIDE = true;
            return false;
        }
        if (upper == u"-BOOT") {
            Log_Line(u"@@@@@ BootParam: BootStartMinimize = %s @@@@@\n", bootStartMinimize.c_str());
            handOver = true;
            if (bootStartMinimize == u"1") switchText = u" -MINIMIZE";
            return false;
        }
        if (upper == u"-STARTUP") {
            handOver = true;
            if (startMenuMinimize == u"1") switchText = u" -MINIMIZE";
            return false;
        }
        if (upper == u"-NOPARAM") return false;
        if (upper == u"-MINIMIZE") return true;
    }
    return false;
}

void Build_StartRequest(const std::u16string& programPath, const std::u16string& switchText,
                        BYTE (&record)[START_REQUEST_SIZE]) {
    // The zeros also serve as the terminator and the padding after the text.
    std::memset(record, 0, sizeof record);
    const DWORD command = IPC_CMD_START_APP;
    // The command is stored lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) record[i] = BYTE(command >> (8 * i));
    std::u16string commandLine = programPath;
    if (!switchText.empty()) commandLine.append(switchText);
    // With 2048 bytes the limit is (2048 - 4) / 2 - 1 = 1021 characters; they fill bytes 4 to 2045
    // and leave the last two zero.
    if (commandLine.size() > START_REQUEST_MAX_CHARS) commandLine.resize(START_REQUEST_MAX_CHARS);
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        record[4 + 2 * i] = BYTE(commandLine[i] & 0xFF);
        record[5 + 2 * i] = BYTE(commandLine[i] >> 8);
    }
}

void HandOverToService(const std::u16string& switchText) {
    NAMEDPIPE_MGR::CNamedPipeClientMgr client;
    Log_Line(u"===== Service Control Execution =====\n");
    BYTE record[START_REQUEST_SIZE];
    Build_StartRequest(Application->ExeName(), switchText, record);
    // The result is only logged, so the caller does not learn whether the service took the
    // request.
    const int result = client.SendPipeCommand(NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME, record, START_REQUEST_SIZE, 10);
    Log_Line(u"ControlTheService ret = %d\n", result);
}

namespace {

// Takes over the event handle and closes it. The 1 it returns becomes CheckSingleInstance's answer
// that this process must end.
int RestoreTheRunningInstance(HANDLE event) {
    Log_Line(u"##### Send the restore message! #####\n");
    const UINT message = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
    DWORD_PTR answer = 0;
    // The message goes to every top-level window; the timeout keeps a window that does not answer
    // from blocking this start for good.
    SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_NORMAL, 1000, &answer);
    CloseHandle(event);
    return 1;
}

}  // namespace

int CheckSingleInstance() {
    if (HANDLE existing = OpenEventW(EVENT_ALL_ACCESS, FALSE, SINGLE_INSTANCE_EVENT_NAME))
        return RestoreTheRunningInstance(existing);
    Log_Line(u"##### Must Create Double Execution Event! #####\n");
    HANDLE created = CreateEventW(nullptr, FALSE, FALSE, SINGLE_INSTANCE_EVENT_NAME);
    // Without the event a later start could not find this one, so the process ends here too.
    if (!created) {
        MessageBoxW(nullptr, u"***** Create JQX event ERROR! *****", Application->Title().c_str(), MB_OK);
        return 1;
    }
    // Another start made it between the open and the create: that one runs.
    if (GetLastError() == ERROR_ALREADY_EXISTS) return RestoreTheRunningInstance(created);
    g_hInstanceEvent = created;
    return 0;
}

void ReadMainFormUiType(std::u16string& uiType) { ReadMainFormUiTypeFrom(SetupLayoutBeside(ProgramPath()), uiType); }

// The folder is worked out on the calling thread, before the worker starts.
DefaultSkinReader::DefaultSkinReader(std::vector<std::u16string> documents)
    : DefaultSkinReader(FolderOf(ProgramPath()), std::move(documents)) {}

DefaultSkinReader::DefaultSkinReader(std::u16string programFolder, std::vector<std::u16string> documents)
    : m_Thread([this, folder = std::move(programFolder), documents = std::move(documents)] {
          // An exception that left the thread's function would end the whole process.
          try {
              m_Pictures = DefaultSkinPictures(folder, documents);
          } catch (...) {
              // Nothing decoded ahead: the start decodes what it loads.
          }
      }) {}

DefaultSkinReader::~DefaultSkinReader() {
    // The worker writes to a member, and destroying a thread that is still joinable ends the
    // process. Joining first also means the worker can add no document after the drop below.
    if (m_Thread.joinable()) m_Thread.join();
    REGINI_MGR::Drop_PrefetchedDocuments();
}

std::size_t DefaultSkinReader::Prefetch() {
    // The worker fills m_Pictures without a lock, so the list is read only after the join.
    if (m_Thread.joinable()) m_Thread.join();
    SKIN_MGR::PictureCache().Prefetch(m_Pictures);
    // Empties the list while counting it, so a second call would hand on nothing and return 0.
    return std::exchange(m_Pictures, {}).size();
}

void ReadMainFormUiTypeFrom(const std::u16string& iniPath, std::u16string& uiType) {
    REGINI_MGR::CIniMgr ini;
    if (ini.Load_File(iniPath) != 0) return;
    uiType = ReadOr(ini, u"MainForm_UI_Type", u"0");
    Log_Line(u"@@@@@ MainForm_UI_Type = %s @@@@@\n", uiType.c_str());
}

void SetTaskbarFlags(bool& mainFormOnTaskBar, bool& showMainForm) {
    // showMainForm is written only for a minimised start; otherwise it keeps the caller's value.
    if (!g_IsMinimizeApp) {
        Log_Line(u"@@@@@ g_IsMinimizeApp == false, MainFormOnTaskBar = true @@@@@\n");
        mainFormOnTaskBar = true;
        return;
    }
    mainFormOnTaskBar = false;
    showMainForm = false;
    Log_Line(u"@@@@@ g_IsMinimizeApp == true, MainFormOnTaskBar = false, ShowMainForm = false @@@@@\n");
}
