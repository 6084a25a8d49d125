// Each feature's configuration from an AppConfig file: the value map of
// every feature and the lighting's colour map. The first byte picks the
// feature and the window layout (bit 7: type 1); the rest is the file.
#include <cstddef>
#include <cstdint>

#include "app/features/equaliser/eq_mgr.h"
#include "app/features/equaliser/gpio_mgr.h"
#include "app/features/gain/agc_mgr.h"
#include "app/features/gain/boost_mgr.h"
#include "app/features/lighting/led_mgr.h"
#include "app/features/microphone/mic_mgr.h"
#include "app/features/noise/enc_mgr.h"
#include "app/features/sound_field/sound_field_mgr.h"
#include "app/features/speaker/play_gain_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "app/features/surround/surround_mgr.h"
#include "app/features/voice/magician_mgr.h"
#include "fuzz/features/feature_config.h"

namespace {

using feature_fuzz::Check;
using feature_fuzz::ReadTwice;

// The pointer to member lets the compiler deduce both the manager's type and its configuration's
// type, so a call names only the field. Any reading result is accepted here, as long as the second
// reading agrees with the first.
template <class Mgr, class Config>
void Read(int uiType, Config Mgr::*config) {
    Mgr mgr;
    mgr.Set_MainForm(nullptr, uiType);
    // The configuration is bound by reference, so the entry counts before and after the second
    // reading come from the same live object.
    ReadTwice(mgr, mgr.*config);
}

// Lighting has its own function because its checks need the reading's result and the fields of its
// configuration.
void ReadLighting(int uiType) {
    LED_MGR::CLedMgr mgr;
    mgr.Set_MainForm(nullptr, uiType);
    const int result = ReadTwice(mgr, mgr.m_Config);
    const auto& c = mgr.m_Config;
    // Every colour of the palette has its entry, or the reading failed.
    if (result == 0 && c.m_UseColorMap == 1 && c.m_Palette_Color_Number > 0)
        Check(c.m_ColorMapList.size() == static_cast<std::size_t>(c.m_Palette_Color_Number), "colour map count");
    // Runs even after a failed reading: a partly filled list must not hold null pointers either.
    for (const LED_MGR::_LED_COLOR_MAP* e : c.m_ColorMapList) Check(e != nullptr, "an empty colour map entry");
    // These index the mode tables.
    Check(c.m_DefaultMode >= 0 && c.m_DefaultMode < LED_MGR::LED_MODE_COUNT, "default mode");
    // A count may equal its maximum, while the mode above, being an index, must stay below
    // LED_MODE_COUNT.
    Check(c.m_Number >= 0 && c.m_Number <= LED_MGR::LED_MAX_NUMBER, "LED number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Must come before the managers, which bind to the shared objects as they are constructed.
    feature_fuzz::Start();
    if (!feature_fuzz::LoadConfig(data + 1, size - 1)) return 0;
    const int uiType = data[0] & 0x80 ? 1 : 2;
    // For example, 0x8B has bit 7 set, so type 1, and 0x0B % 12 = 11 picks the lighting; 0x7F
    // gives type 2 and 127 % 12 = 7, the equaliser.
    switch ((data[0] & 0x7F) % 12) {
        case 0: Read(uiType, &SPEAKER_MGR::CSpeakerMgr::m_Config); break;
        case 1: Read(uiType, &PLAYGAIN_MGR::CPlayGainMgr::m_Config); break;
        case 2: Read(uiType, &MAGICIAN_MGR::CMagicianMgr::m_Config); break;
        case 3: Read(uiType, &SOUNDFIELD_MGR::CSoundFieldMgr::m_Config); break;
        case 4: Read(uiType, &ENC_MGR::CEncMgr::m_EncConfig); break;
        case 5: Read(uiType, &AGC_MGR::CAgcMgr::m_AgcConfig); break;
        case 6: Read(uiType, &BOOST_MGR::CBoostMgr::m_BoostConfig); break;
        case 7: Read(uiType, &EQ_MGR::CEqMgr::m_Config); break;
        case 8: Read(uiType, &GPIO_MGR::CGpioMgr::m_Config); break;
        case 9: Read(uiType, &MIC_MGR::CMicMgr::m_Config); break;
        case 10: Read(uiType, &SURROUND_MGR::CSurroundMgr::m_SurroundConfig); break;
        // Only remainder 11 gets here. A new feature needs a larger modulus as well as a case, and
        // that changes which feature existing inputs select.
        default: ReadLighting(uiType); break;
    }
    return 0;
}
