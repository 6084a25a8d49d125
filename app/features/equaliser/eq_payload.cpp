/*
 * Turns a row of band gains into a one-decimal dB text and into two binary blocks for the audio
 * driver. Both block builders take their gains through Bands, which limits the count, and append
 * field after field, so the order of the Put calls is the byte layout.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "app/features/equaliser/eq_mgr.h"
#include "shared/device/payload_writer.h"
#include "shared/device/usb_audio_mgr.h"

namespace EQ_MGR {

namespace {

constexpr std::size_t kParameterSlots = 35;
constexpr std::size_t kProfileSlots = 32;
constexpr std::uint8_t kParametersOperation = 5;

std::span<const float> Bands(const float* values, int count) {
    // The clamp comes before the cast: a count of -1 would otherwise turn into a huge unsigned
    // size.
    return {values, std::size_t(std::clamp(count, 0, EQ_MAX_BANDS))};
}

}  // namespace

std::u16string Format_Profile_dB(const float* values, int count) {
    std::u16string text;
    for (int i = 0; i < std::min(count, EQ_MAX_BANDS); ++i) {
        // The largest float needs 39 digits, a sign, the point and one decimal, 42 characters, so
        // to_chars cannot run out of room.
        char buffer[64];
        // to_chars keeps the decimal point whatever the locale says.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, double(values[i]), std::chars_format::fixed, 1);
        if (i) text += u", ";
        text.append(buffer, r.ptr);
    }
    return text;
}

std::vector<std::uint8_t> Build_EQ_ParameterBlock(const float* bands, int count, float scalar) {
    PAYLOAD::_PAYLOAD block = {EQ_FEATURE_CODE, kParametersOperation};
    // The two code bytes stay in front and zeros fill up to byte 134, where the first Put call
    // appends.
    block.resize(134, 0);
    PAYLOAD::Put_U32(block, kParameterSlots);
    PAYLOAD::Put_U32(block, std::uint32_t(std::max(count, 0)));
    PAYLOAD::Put_F32s(block, Bands(bands, count), kParameterSlots);
    PAYLOAD::Put_F32(block, scalar);
    return block;
}

std::vector<std::uint8_t> Build_EQ_ProfilePayload(const float* values, int count) {
    PAYLOAD::_PAYLOAD payload;
    PAYLOAD::Put_U32(payload, 0);
    // The driver takes any float as a gain: one that is no number goes as 0 dB.
    float finite[EQ_MAX_BANDS] = {};
    const std::span<const float> bands = Bands(values, count);
    std::transform(bands.begin(), bands.end(), finite, [](float v) { return std::isfinite(v) ? v : 0.0f; });
    PAYLOAD::Put_F32s(payload, std::span<const float>(finite, bands.size()), kProfileSlots);
    return payload;
}

}  // namespace EQ_MGR
