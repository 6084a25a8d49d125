// The audio service's pipe: one record per connection, each checked, and the
// product's control application started for a good one. Every request leaves
// one line in $VELQUIN_SYSTEM_ROOT/sim/audio_service.log and on stderr.
#pragma once

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/win/types.h"

namespace audio_service {

enum class Outcome { Started, Refused, Failed };

class CAudioService {
public:
    // programFolder holds the control application that requests may name.
    explicit CAudioService(std::filesystem::path programFolder);

    // One received record: checked, the program started when it is good, the
    // line written.
    Outcome Handle(const BYTE* data, std::size_t size);

    // Serves the service pipe until `stop` is set, or after one connection
    // with `once`. 0 done (with `once`: the program was started); 1 with
    // `once`: the request was refused or the start failed; 2 the pipe could
    // not be served.
    int Serve(bool once, const volatile std::sig_atomic_t& stop);

    const std::filesystem::path& ProgramFile() const { return m_ProgramFile; }
    // Where the lines go, beside the simulated devices.
    static std::filesystem::path LogFile();

private:
    void Record(const std::string& line);

    std::filesystem::path m_ProgramFile;
};

}  // namespace audio_service
