/*
 * Loads a group of device IDs and tests devices against it. The registry and the settings files
 * both fill m_DeviceIdValueList with texts of the form "plain,encrypted", and ParseDeviceIdList
 * puts those that verify into m_DeviceIdMap. The map only views the texts, so the list must stay
 * unchanged while the map is in use. Pattern matching, the search for present devices and the
 * registry writer all work from the map, so a group has to be read before they can find or write
 * anything.
 */
#include "shared/device/device_id_mgr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win/hid.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "shared/device/device_id_key.h"
#include "shared/install/device_id_writer.h"
#include "shared/install/install_mgr.h"
#include "shared/settings/crypto.h"
#include "shared/settings/string_helpers.h"

namespace DEVICEID_MGR {

namespace {

constexpr DWORD kValueBufferBytes = INSTALL_MGR::kDeviceIdValueMaxBytes + 2;
constexpr int kDecryptBufferBytes = 4096;
constexpr DWORD kDosNameBufferChars = 262144;

// The four characters after a marker, fewer when the text ends sooner.
std::u16string FourAfter(const std::u16string& text, std::size_t marker) {
    // Both markers, "VID_" and "PID_", are four characters long. A marker that was found puts
    // marker + 4 at most at the end of the text, where substr returns an empty text and does not
    // throw.
    return text.substr(marker + 4, 4);
}

}  // namespace

CDeviceIdMgr::CDeviceIdMgr() = default;

CDeviceIdMgr::~CDeviceIdMgr() { Clear(); }

void CDeviceIdMgr::Clear() {
    m_DeviceIdValueList.clear();
    m_DeviceIdMap.clear();
    m_RefusedEntries.clear();
}

int CDeviceIdMgr::ReadDeviceIdGroupFromRegistry(std::u16string groupName) {
    std::u16string path = u"SOFTWARE\\";
    path.append(groupName);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS ||
        !key)
        return 1;
    // Done only once the key is open, so that a failed open leaves the earlier group in place.
    Clear();
    std::vector<BYTE> buffer(kValueBufferBytes);
    // Values are named 1, 2, 3 and so on without gaps: when 3 is missing, 4 is not read.
    for (int n = 1;; ++n) {
        const std::u16string name = win::Format(u"%d", n);
        std::fill(buffer.begin(), buffer.end(), BYTE(0));
        // Two bytes stay free for the terminator, and only a text value is a
        // device entry: anything else ends the list like a missing value.
        DWORD size = kValueBufferBytes - 2;
        DWORD type = REG_NONE;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS) break;
        if (type != REG_SZ && type != REG_EXPAND_SZ) break;
        std::u16string text;
        // The text ends at its first NUL or with the data.
        for (DWORD i = 0; i + 1 < size; i += 2) {
            // The low byte comes first: 0x56 0x00 gives 0x0056, "V". The loop condition leaves out
            // an odd last byte.
            const char16_t c = char16_t(buffer[i] | buffer[i + 1] << 8);
            if (c == 0) break;
            text.push_back(c);
        }
        m_DeviceIdValueList.push_back(std::move(text));
    }
    RegCloseKey(key);
    return ParseDeviceIdList(m_DeviceIdValueList, m_DeviceIdMap) ? 2 : 0;
}

int CDeviceIdMgr::ParseDeviceIdList(const std::vector<std::u16string>& values, DeviceIdMap& map,
                                    std::vector<std::size_t>* refused) {
    const std::string key = DeviceIdListKey();
    map.Reserve(values.size());
    std::string bytes;
    std::vector<BYTE> decrypted(kDecryptBufferBytes, 0);
    int result = 0;
    for (std::size_t place = 0; place < values.size(); ++place) {
        const std::u16string& value = values[place];
        // A refused entry is skipped and does not change the result, unlike an entry with an empty
        // side, which ends the parsing.
        const auto refuse = [&] {
            if (refused) refused->push_back(place);
        };
        // The first comma splits the entry: "A,B,C" has the plain side "A" and the encrypted side
        // "B,C".
        const std::size_t comma = value.find(u',');
        if (comma == std::u16string::npos) {
            refuse();
            continue;
        }
        // The view is taken before substr, because substr on the string itself would return a
        // temporary and the map would then refer to freed text.
        const std::u16string_view plain = TrimView(std::u16string_view(value).substr(0, comma), u' ');
        const std::u16string_view encrypted = TrimView(std::u16string_view(value).substr(comma + 1), u' ');
        if (plain.empty() || encrypted.empty()) {
            // Leaves the loop without returning, so the entries accepted so far are still sorted
            // below.
            result = 1;
            break;
        }

        bytes.assign(encrypted.size(), '\0');
        for (std::size_t i = 0; i < encrypted.size(); ++i) bytes[i] = char(encrypted[i] & 0xFF);
        std::fill(decrypted.begin(), decrypted.end(), BYTE(0));
        // Passed by address and read again afterwards, so it starts each entry at the full buffer
        // size.
        int length = kDecryptBufferBytes;
        if (DecryptDeviceIdString(bytes.data(), int(bytes.size()), decrypted.data(), &length, key.data(),
                                  BYTE(key.size())) != 0) {
            refuse();
            continue;
        }
        // The decrypted text must be the plain ID, up to its first zero.
        std::size_t size = 0;
        while (size < std::size_t(std::max(length, 0)) && size < decrypted.size() && decrypted[size] != 0) ++size;
        bool same = size == plain.size();
        // Each byte is sign-extended before the comparison: 0x41 equals "A", but 0xE9 becomes
        // 0xFFE9 and does not equal U+00E9.
        for (std::size_t i = 0; i < size && same; ++i)
            same = char16_t(std::int16_t(std::int8_t(decrypted[i]))) == plain[i];
        if (!same) {
            refuse();
            continue;
        }
        map.Add_Viewed(plain, encrypted);
    }
    map.Sort();
    return result;
}

int CDeviceIdMgr::GetVidPidFromDeviceId(std::u16string deviceId, std::u16string& vendorText,
                                        std::u16string& productText) {
    const std::u16string upper = win::ToUpperAscii(deviceId);
    const std::size_t v = upper.find(u"VID_");
    if (v == std::u16string::npos) return 1;
    vendorText = FourAfter(upper, v);
    // Searched from the start of the text, so the two markers may come in either order. On result
    // 2 vendorText is already filled.
    const std::size_t p = upper.find(u"PID_");
    if (p == std::u16string::npos) return 2;
    productText = FourAfter(upper, p);
    return 0;
}

int CDeviceIdMgr::GetVidPidFromDevicePath(std::u16string path, WORD* vendorId, WORD* productId) {
    const std::u16string upper = win::ToUpperAscii(path);
    *vendorId = 0;
    *productId = 0;
    const std::size_t v = upper.find(u"VID_");
    if (v == std::u16string::npos) return 1;
    *vendorId = WORD(wcstol(FourAfter(upper, v).c_str(), nullptr, 16) & 0xFFFF);
    // The conversion stops at the first character that is not a hexadecimal digit: "12G4" gives
    // 0x12. On result 2 the vendor ID is set and the product ID stays 0.
    const std::size_t p = upper.find(u"PID_");
    if (p == std::u16string::npos) return 2;
    *productId = WORD(wcstol(FourAfter(upper, p).c_str(), nullptr, 16) & 0xFFFF);
    return 0;
}

bool CDeviceIdMgr::IsDeviceIdExist(WORD vendorId, WORD productId) {
    for (const auto& entry : m_DeviceIdMap) {
        std::u16string vendorText, productText;
        // The entry is upper-cased in this call, so a lower-case "x" works as a wildcard here too.
        if (GetVidPidFromDeviceId(std::u16string(entry.first), vendorText, productText) != 0) continue;
        // A text that ends early gives fewer than four characters, and the loop below indexes all
        // four.
        if (vendorText.size() < 4 || productText.size() < 4) continue;
        // Padded to four upper-case digits to line up with the entry's text: 0x5AC becomes "05AC".
        std::u16string vendor = win::Format(u"%.4X", vendorId);
        std::u16string product = win::Format(u"%.4X", productId);
        // The entry's wildcards are copied into the device's digits, so a plain comparison
        // decides: for the entry "12XX", 0x1234 becomes "12XX" and matches, while 0x1334 becomes
        // "13XX" and does not.
        for (int i = 0; i < 4; ++i) {
            if (vendorText[i] == u'X') vendor[i] = u'X';
            if (productText[i] == u'X') product[i] = u'X';
        }
        if (vendorText.compare(0, 4, vendor) == 0 && productText.compare(0, 4, product) == 0) return true;
    }
    return false;
}

int CDeviceIdMgr::IsInPresentList(const _PRESENT_DEVICE_LIST& list, WORD vendorId, WORD productId) {
    // The count comes from the caller's record, so it is capped at the capacity of the arrays
    // before they are indexed.
    const int count = std::min<int>(list.DeviceCount, PRESENT_DEVICE_CAPACITY);
    for (int i = 0; i < count; ++i)
        if (list.VID[i] == vendorId && list.PID[i] == productId) return 1;
    return 0;
}

int CDeviceIdMgr::SearchPresentDevice(_PRESENT_DEVICE_LIST& list) {
    // calloc: fresh zero pages from the system, not half a megabyte written.
    std::unique_ptr<char16_t, decltype(&std::free)> buffer(
        static_cast<char16_t*>(std::calloc(kDosNameBufferChars, sizeof(char16_t))), &std::free);
    if (!buffer) return 1;
    char16_t* names = buffer.get();
    if (QueryDosDeviceW(nullptr, names, kDosNameBufferChars) == 0) return 1;
    // The last character stays zero, so every name below ends inside the buffer.
    names[kDosNameBufferChars - 1] = 0;
    std::vector<std::u16string> usb;
    // The names lie one after another, each ended by a zero, and an empty name ends the list. With
    // "AB", "USB#x" and the empty name, i goes 0, 3, 9 and stops there.
    for (std::size_t i = 0; i < kDosNameBufferChars && names[i] != 0;) {
        const std::u16string name(&names[i]);
        // The length test leaves out a bare "USB#" with nothing after it.
        if (name.size() > 4 && win::StartsWithNoCase(name, u"USB#")) usb.push_back(name);
        i += name.size() + 1;
    }
    for (const std::u16string& name : usb) {
        WORD vendorId = 0, productId = 0;
        if (GetVidPidFromDevicePath(name, &vendorId, &productId) != 0) continue;
        if (!IsDeviceIdExist(vendorId, productId)) continue;
        // Tested before the capacity, so a pair that is already listed does not end the search
        // when the record is full.
        if (IsInPresentList(list, vendorId, productId)) continue;
        // A full record takes no more: nothing is written past its 128 pairs.
        if (list.DeviceCount >= PRESENT_DEVICE_CAPACITY) break;
        list.VID[list.DeviceCount] = vendorId;
        list.PID[list.DeviceCount] = productId;
        ++list.DeviceCount;
    }
    return 0;
}

int CDeviceIdMgr::ReadSectionValues(const std::u16string& section) {
    if (!m_IniMgr.Is_SectionExist(section)) return 2;
    // The list is done with the document: a big one is not held twice.
    if (m_IniMgr.Take_SectionValues(section, m_DeviceIdValueList) == 0) return 3;
    // The parser only appends places, so those of an earlier list have to go first.
    m_RefusedEntries.clear();
    return ParseDeviceIdList(m_DeviceIdValueList, m_DeviceIdMap, &m_RefusedEntries) ? 4 : 0;
}

int CDeviceIdMgr::ReadDeviceIdGroupFromIni(std::u16string path, std::u16string section) {
    // m_IniMgr lives on between reads, so a key given for an encrypted file is replaced by none
    // before a plain file is loaded.
    m_IniMgr.Set_Key(nullptr, 0);
    if (m_IniMgr.Load_File(path) != 0) return 1;
    // Comes after the load, so a file that fails to load leaves the earlier group in place.
    Clear();
    return ReadSectionValues(section);
}

int CDeviceIdMgr::ReadDeviceIdGroupFromEncryptedIni(std::u16string path, std::u16string section, const char* key,
                                                    BYTE keyLength) {
    m_IniMgr.Set_Key(key, keyLength);
    if (m_IniMgr.Load_EncryptedFile(path) != 0) return 1;
    return ReadSectionValues(section);
}

bool CDeviceIdMgr::MatchHardwareIdPattern(std::u16string hardwareId) {
    return INSTALL_MGR::MatchHardwareIdPattern(m_DeviceIdMap, std::move(hardwareId));
}

int CDeviceIdMgr::WriteDeviceIdGroupToRegistry(std::u16string groupName, INSTALL_MGR::DeviceIdWriteReport* report) {
    // The writer gets the map and not the value list, so refused entries do not reach the
    // registry.
    return INSTALL_MGR::WriteDeviceIdGroupToRegistry(groupName, m_DeviceIdMap, report);
}

bool IsDeviceIdGroupMissing(const std::u16string& groupName) {
    HKEY key = nullptr;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + groupName).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key);
    // The open only tests whether the key is there, so its handle is closed at once.
    if (opened == ERROR_SUCCESS && key) RegCloseKey(key);
    return opened == ERROR_FILE_NOT_FOUND;
}

void DeleteRegistryTree(std::u16string groupName) {
    // An empty name would take all of SOFTWARE with it.
    if (groupName.empty()) return;
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + groupName).c_str());
}

}  // namespace DEVICEID_MGR
