/*
 * Turns a manager kind or a channel set into a fixed text, by table lookup or by the lowest set
 * bit, and keeps no state.
 */
#include "app/core/basic_mgr.h"

namespace BASIC_MGR {

const char16_t* Get_MgrKindName(int kind) {
    static const char16_t* const names[] = {u"NONE",     u"AppMain", u"Speaker",    u"MIC", u"ENC",
                                            u"AGC",      u"BOOST",   u"PlayGain",   u"Surround",
                                            u"Magician", u"SoundField", u"EQ",      u"LED", u"GPIO",
                                            u"StoreALL"};
    if (kind < MGR_KIND_NONE || kind > MGR_KIND_STOREALL) return u"UnKnown";
    // The table starts at kind -1, so kind -1 reads entry 0 and kind 13 reads entry 14, the last.
    return names[kind + 1];
}

const char16_t* Get_ChannelName(unsigned channels) {
    if (channels & CHANNEL_FILTER) return u"filter driver";
    if (channels & CHANNEL_MIC) return u"microphone endpoint";
    if (channels & CHANNEL_SPEAKER) return u"speaker endpoint";
    return u"";
}

}  // namespace BASIC_MGR
