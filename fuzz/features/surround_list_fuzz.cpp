// The surround's position lists from an AppConfig file: each speaker's
// region and its default and current places. The first byte picks the
// window layout (bit 0: type 1); the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/features/surround/surround_mgr.h"
#include "fuzz/features/feature_config.h"

using feature_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    feature_fuzz::Start();
    if (!feature_fuzz::LoadConfig(data + 1, size - 1)) return 0;
    SURROUND_MGR::CSurroundMgr mgr;
    mgr.Set_MainForm(nullptr, data[0] & 1 ? 1 : 2);
    const int result = feature_fuzz::ReadTwice(mgr, mgr.m_SurroundConfig);
    const auto& c = mgr.m_SurroundConfig;
    // These index the icons and divide the motion, whatever the file says.
    Check(c.Surround_DefaultSelectSpeaker >= 0 && c.Surround_DefaultSelectSpeaker < SURROUND_MGR::SPEAKER_COUNT,
          "default speaker");
    Check(c.Surround_Speed > 0, "speed");
    if (result == 0) {
        Check(mgr.m_CurrentSelectSpeaker >= 0 && mgr.m_CurrentSelectSpeaker < SURROUND_MGR::SPEAKER_COUNT,
              "selected speaker");
        // The outer radius divides the distance sent to the driver.
        for (const SURROUND_MGR::SurroundAngleT& a : c.Surround_Angle) Check(a.radiusMax > 0, "outer radius");
    }
    return 0;
}
