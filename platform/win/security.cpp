/*
 * Turns a security descriptor text in SDDL form into a small tagged block, and the block back into
 * a policy. The conversion call parses the access entries into a SecurityPolicy and stores it
 * behind a magic value in memory from LocalAlloc. PolicyOf checks that magic before it copies the
 * policy out. Text that the parser doesn't know makes the conversion fail rather than being
 * ignored.
 */
#include "platform/win/security.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace win {
namespace {

constexpr char kMagic[8] = {'V', 'Q', 'S', 'D', 'E', 'S', 'C', '1'};

struct DescriptorBlock {
    char magic[8];
    SecurityPolicy policy;
};

// Reads either a hex number or a run of two-letter codes, whose bits add up: "GRGW" gives
// 0xC0000000. An empty text or one of odd length fails, and so does "0x" alone, which is looked up
// as a code.
bool ParseRights(std::u16string_view text, DWORD& mask) {
    mask = 0;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        for (char16_t c : text.substr(2)) {
            int digit = c >= u'0' && c <= u'9' ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                  : -1;
            // Tested before the multiplication, which would push the top digit out of 32 bits:
            // after "0x12345678" a ninth digit is refused.
            if (digit < 0 || mask > 0x0FFFFFFFu) return false;
            mask = mask * 16 + static_cast<DWORD>(digit);
        }
        return true;
    }
    if (text.empty() || text.size() % 2) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::u16string_view code = text.substr(i, 2);
        if (code == u"GA") mask |= 0x10000000u;
        else if (code == u"GR") mask |= 0x80000000u;
        else if (code == u"GW") mask |= 0x40000000u;
        else if (code == u"GX") mask |= 0x20000000u;
        else if (code == u"FA") mask |= 0x001F01FFu;
        else if (code == u"FR") mask |= 0x00120089u;
        else if (code == u"FW") mask |= 0x00120116u;
        else return false;
    }
    return true;
}

// Splits "A;;GA;;;WD" into type, flags, rights, two object ids and account. Flags and object ids
// must be empty, as the policy can't express them.
bool ParseEntry(std::u16string_view entry, SecurityPolicy& policy) {
    std::u16string_view fields[6];
    std::size_t n = 0;
    while (n < 6) {
        std::size_t semi = entry.find(u';');
        fields[n++] = entry.substr(0, semi);
        if (semi == std::u16string_view::npos) break;
        entry.remove_prefix(semi + 1);
    }
    if (n != 6 || entry.find(u';') != std::u16string_view::npos) return false;
    bool allow = fields[0] == u"A";
    if (!allow && fields[0] != u"D") return false;
    if (!fields[1].empty() || !fields[3].empty() || !fields[4].empty()) return false;
    DWORD mask = 0;
    if (!ParseRights(fields[2], mask)) return false;
    std::u16string_view who = fields[5];
    bool* flag = nullptr;
    if (who == u"OW" || who == u"CO") flag = &policy.owner;
    else if (who == u"WD" || who == u"AU" || who == u"BU") flag = &policy.anyone;
    else if (who != u"BA" && who != u"SY") return false;
    // Administrators and the system account are root here, whom Linux admits anyway.
    if (flag && mask) *flag = allow;
    return true;
}

bool Parse(std::u16string_view text, SecurityPolicy& policy) {
    if (text.substr(0, 2) != u"D:") return false;
    text.remove_prefix(2);
    // The control flags before the first entry are accepted but have no effect on the policy.
    while (!text.empty() && text[0] != u'(') {
        if (text.substr(0, 2) == u"AI" || text.substr(0, 2) == u"AR") text.remove_prefix(2);
        else if (text[0] == u'P') text.remove_prefix(1);
        else return false;
    }
    // Entries must follow each other directly. With none at all, the policy keeps the values it
    // came with.
    while (!text.empty()) {
        if (text[0] != u'(') return false;
        std::size_t close = text.find(u')');
        if (close == std::u16string_view::npos) return false;
        if (!ParseEntry(text.substr(1, close - 1), policy)) return false;
        text.remove_prefix(close + 1);
    }
    return true;
}

}  // namespace

// False, with policy untouched, for null or a block without the magic. The descriptor must point
// to at least 8 readable bytes.
bool PolicyOf(PSECURITY_DESCRIPTOR descriptor, SecurityPolicy& policy) {
    if (!descriptor) return false;
    auto* block = static_cast<const DescriptorBlock*>(descriptor);
    if (std::memcmp(block->magic, kMagic, sizeof kMagic) != 0) return false;
    policy = block->policy;
    return true;
}

}  // namespace win

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(const char16_t* text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size) {
    if (!text || !descriptor || revision != SDDL_REVISION_1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    win::SecurityPolicy policy;
    if (!win::Parse(text, policy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller owns the block and releases it with LocalFree.
    auto* block = static_cast<win::DescriptorBlock*>(LocalAlloc(LMEM_ZEROINIT, sizeof(win::DescriptorBlock)));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memcpy(block->magic, win::kMagic, sizeof win::kMagic);
    block->policy = policy;
    *descriptor = block;
    if (size) *size = sizeof(win::DescriptorBlock);
    return TRUE;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // Zero bytes are raised to one, because malloc(0) may return null, which would look like a
    // failure.
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    // Null reports success; freeing null is allowed.
    return nullptr;
}
