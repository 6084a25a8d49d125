/*
 * Turns device IDs into the text of a device list. MakeDeviceConfig calls MakeEntry for each ID,
 * which encrypts it with DES under the list key and appends the Base64 of the result after a
 * comma. ListedDeviceId stands apart from that path: callers run it first, since the others take
 * an ID exactly as given, neither checking its form nor changing its case.
 */
#include "tools/device_ids/device_id_maker.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/win/text.h"
#include "shared/device/device_id_key.h"
#include "shared/install/product_names.h"
#include "shared/settings/crypto.h"

namespace velquin::device_ids {

std::string Base64Encode(const BYTE* data, std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four characters; a short last group counts its absent bytes as 0 and
    // marks them with "=". The single byte 0x4D gives indexes 19 and 16, so "TQ==".
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t n = std::min<std::size_t>(3, length - i);
        const unsigned b0 = data[i], b1 = n > 1 ? data[i + 1] : 0, b2 = n > 2 ? data[i + 2] : 0;
        out.push_back(kAlphabet[b0 >> 2]);
        out.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        out.push_back(n > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=');
        out.push_back(n > 2 ? kAlphabet[b2 & 0x3F] : '=');
    }
    return out;
}

std::u16string EncryptDeviceId(const std::u16string& deviceId, const std::string& key) {
    std::vector<BYTE> plain;
    for (char16_t c : deviceId) {
        if (c > 0x7F) return {};
        plain.push_back(BYTE(c));
    }
    // Rounds up to whole 8-byte blocks and adds a full one when the length is already a multiple
    // of 8: 21 characters need 24 bytes, 24 need 32.
    std::vector<BYTE> cipher((plain.size() / 8 + 1) * 8);
    int length = int(cipher.size());
    if (DesEncrypt(plain.data(), int(plain.size()), cipher.data(), &length, key.data(),
                   BYTE(std::min<std::size_t>(key.size(), 8))) != 0)
        return {};
    return win::FromUtf8(Base64Encode(cipher.data(), std::size_t(length)));
}

std::u16string MakeEntry(const std::u16string& deviceId) {
    std::u16string entry = deviceId;
    entry.push_back(u',');
    entry.append(EncryptDeviceId(deviceId, DEVICEID_MGR::DeviceIdListKey()));
    return entry;
}

std::u16string ListedDeviceId(const std::string& id) {
    // h: a hexadecimal digit; x: one or X. Upper case, as the setup programs
    // compare a device's upper-cased ID with the entry as listed, X its
    // wildcard.
    static constexpr std::string_view kShort = "USB\\VID_hhhh&PID_hhhh";
    static constexpr std::string_view kWhole = "USB\\VID_hhhh&PID_hhhh&REV_xxxx&MI_xx";
    static_assert(kWhole.size() == INSTALL_MGR::kHardwareIdLength);
    std::string upper = id;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Lower-case h and x in a form are placeholders, which cannot clash with its fixed text
    // because that is all upper case. The length test comes first and keeps upper[i] in range.
    auto fits = [&upper](std::string_view form) {
        if (upper.size() != form.size()) return false;
        for (std::size_t i = 0; i < form.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(upper[i]);
            const bool ok = form[i] == 'h'   ? std::isxdigit(c) != 0
                            : form[i] == 'x' ? std::isxdigit(c) != 0 || c == 'X'
                                             : c == static_cast<unsigned char>(form[i]);
            if (!ok) return false;
        }
        return true;
    };
    if (!fits(kShort) && !fits(kWhole)) return {};
    return win::FromUtf8(upper);
}

std::string MakeDeviceConfig(const std::vector<std::u16string>& deviceIds) {
    std::string text =
        "; The devices the installer registers. Made by velquin-make-device-ids: each entry is the\r\n"
        "; device ID and its encrypted form under the device-list key.\r\n"
        "[AUDIO_VID_PID]\r\n";
    // Keys count from Device1 in the order given; a repeated ID gets a key of its own.
    int n = 1;
    for (const std::u16string& id : deviceIds)
        text += "Device" + std::to_string(n++) + "=" + win::ToUtf8(MakeEntry(id)) + "\r\n";
    return text;
}

}  // namespace velquin::device_ids
