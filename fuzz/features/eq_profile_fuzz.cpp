// The equaliser's profile rows from an AppConfig file: the default and the
// current dB lists and the keys that size and select them. The first byte
// picks the window layout (bit 0: type 1); the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/features/equaliser/eq_mgr.h"
#include "fuzz/features/feature_config.h"

using feature_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    feature_fuzz::Start();
    if (!feature_fuzz::LoadConfig(data + 1, size - 1)) return 0;
    const int uiType = data[0] & 1 ? 1 : 2;
    EQ_MGR::CEqMgr mgr;
    mgr.Set_MainForm(nullptr, uiType);
    const int result = feature_fuzz::ReadTwice(mgr, mgr.m_Config);
    const auto& c = mgr.m_Config;
    const int profiles = uiType == 1 ? 4 : EQ_MGR::EQ_MAX_PROFILES;
    Check(c.Min_dB < c.Max_dB, "dB scale");
    if (result == 1) return 0;
    // The selected profile picks a row and a button.
    Check(c.DefaultSelectProfile >= 1 && c.DefaultSelectProfile <= profiles, "default profile");
    if (result != 0) return 0;
    const auto& s = mgr.m_Setting;
    Check(s.LastSelectProfile >= 1 && s.LastSelectProfile <= profiles, "selected profile");
    // A row holds whole tenths of a dB.
    for (int p = 0; p < profiles; ++p)
        for (int b = 0; b < EQ_MGR::EQ_MAX_BANDS; ++b) {
            Check(std::isfinite(c.DefaultProfile[p][b]) && std::isfinite(s.CurrentProfile[p][b]), "finite dB");
        }
    return 0;
}
