// The audio service's reading of a start request: any bytes as a whole
// record, and any bytes as the command line of a record of the right shape.
// An accepted request must name the installed program and carry one of the
// three switch forms, and the two parts must make up the whole line.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_folder.h"
#include "outside/audio_service/start_request.h"

namespace {

std::filesystem::path g_Program;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string root = MakeFuzzFolder().string();
    ::setenv("VELQUIN_SYSTEM_ROOT", root.c_str(), 1);
    const std::filesystem::path folder = std::filesystem::path(root) / "drive_c" / "Program Files" / "Velquin";
    std::filesystem::create_directories(folder);
    g_Program = folder / audio_service::kProgramName;
    std::ofstream(g_Program) << "program";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    audio_service::StartRequest raw;
    audio_service::ReadStartRequest(data, size, raw);

    std::vector<BYTE> record(NAMEDPIPE_MGR::START_REQUEST_SIZE, 0);
    record[0] = BYTE(NAMEDPIPE_MGR::IPC_CMD_START_APP);
    for (std::size_t i = 0; i < size && 4 + i < record.size(); ++i) record[4 + i] = data[i];
    audio_service::StartRequest request;
    if (!audio_service::ReadStartRequest(record.data(), record.size(), request).empty()) return 0;
    if (!audio_service::CheckStartRequest(request, g_Program).empty()) return 0;
    const std::u16string& s = request.switchText;
    if (!s.empty() && s != audio_service::kSwitchNoParam && s != audio_service::kSwitchMinimize) std::abort();
    if (request.programPath + s != request.commandLine) std::abort();
    if (!audio_service::NamesFile(request.programPath, g_Program)) std::abort();
    return 0;
}
