// Embedded resources: the blocks that velquin_embed_resources puts into the
// section "velquin_rsrc", read in place for the running program and from the
// file for version queries on any of our executables.
#include "platform/win/resources.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/modules.h"
#include "platform/win/text.h"

// The linker's bounds of the section; absent (null) in a program without resources.
extern "C" {
// The linker makes these two symbols itself because the section's name is a valid C identifier.
// Weak references let a program without the section still link.
extern const unsigned char __start_velquin_rsrc[] __attribute__((weak));
extern const unsigned char __stop_velquin_rsrc[] __attribute__((weak));
}

namespace {

constexpr char kMagic[8] = {'V', 'Q', 'R', 'S', 'R', 'C', '0', '1'};
// A block's header: the 8 bytes of magic, then its total length at 8 and its entry count at 12,
// both 32-bit little-endian.
constexpr std::size_t kHeader = 16;
// Six 32-bit fields: type id, type text offset, name id, name text offset, data offset, data size.
// The offsets count from the start of the block.
constexpr std::size_t kEntry = 24;
constexpr DWORD kVersionType = 16;

// One resource of the section. Its address inside the program's list serves as the HRSRC that
// FindResourceW hands out.
struct Entry {
    DWORD typeId = 0;
    std::u16string typeName;  // upper case; empty when typeId is used
    DWORD nameId = 0;
    std::u16string name;
    std::uint64_t offset = 0;  // from the start of the section
    DWORD size = 0;
    const unsigned char* data = nullptr;  // in the running program only
};

// Reads n bytes at pos of the section; false when that is out of its bounds.
using Reader = std::function<bool(std::uint64_t pos, void* out, std::size_t n)>;

// Built byte by byte, so neither the alignment of p nor the host's byte order matters. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would not fit an int.
DWORD Le32(const unsigned char* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// Reads a zero-ended text at offset within the block, each byte becoming one UTF-16 unit of the
// same value. It fails on an empty text, on one of more than 255 characters and on one still
// unended at the block's total length, so a name can't run on into the next block.
bool ReadName(const Reader& read, std::uint64_t block, DWORD total, DWORD offset, std::u16string& name) {
    name.clear();
    for (DWORD at = offset; at < total; ++at) {
        char c = 0;
        if (!read(block + at, &c, 1)) return false;
        if (c == '\0') return !name.empty();
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        if (name.size() > 255) return false;
    }
    return false;
}

// Walks the blocks of a section. A damaged block ends the walk; what was read
// before it stays usable.
std::vector<Entry> ParseSection(const Reader& read, std::uint64_t size) {
    std::vector<Entry> entries;
    std::uint64_t pos = 0;
    // pos stays a multiple of 16, and this test keeps size - pos below from wrapping.
    while (pos + kHeader <= size) {
        unsigned char head[kHeader];
        if (!read(pos, head, kHeader)) break;
        if (std::memcmp(head, kMagic, sizeof kMagic) != 0) {
            static const unsigned char zeros[kHeader] = {};
            if (std::memcmp(head, zeros, kHeader) != 0) break;
            pos += kHeader;  // alignment padding between blocks
            continue;
        }
        DWORD total = Le32(head + 8);
        DWORD count = Le32(head + 12);
        // The order matters: total is known to cover the header before the header is subtracted
        // from it. A total of 64 leaves 48 bytes, room for at most 2 entries of 24.
        if (total < kHeader || total > size - pos || count > (total - kHeader) / kEntry) break;
        for (DWORD i = 0; i < count; ++i) {
            unsigned char raw[kEntry];
            if (!read(pos + kHeader + i * kEntry, raw, kEntry)) break;
            Entry e;
            e.typeId = Le32(raw);
            DWORD typeOffset = Le32(raw + 4);
            e.nameId = Le32(raw + 8);
            DWORD nameOffset = Le32(raw + 12);
            DWORD dataOffset = Le32(raw + 16);
            e.size = Le32(raw + 20);
            // Compared by subtraction, since dataOffset + size could wrap in 32 bits. An entry
            // that fails here or at its names is dropped alone; the rest of the block is still
            // read.
            if (dataOffset > total || e.size > total - dataOffset) continue;
            // An offset of 0 means that there is no text and the id counts; the text then stays
            // empty, which Matches relies on.
            if (typeOffset && !ReadName(read, pos, total, typeOffset, e.typeName)) continue;
            if (nameOffset && !ReadName(read, pos, total, nameOffset, e.name)) continue;
            e.offset = pos + dataOffset;
            entries.push_back(std::move(e));
        }
        // Blocks start on 16-byte boundaries: a total of 100 moves pos by 112. The sum is made in
        // 64 bits so that a total near the 32-bit limit doesn't wrap.
        pos += (static_cast<std::uint64_t>(total) + 15) & ~std::uint64_t{15};
    }
    return entries;
}

// The list is built once, on the first call, and neither changed nor freed afterwards. Handles are
// pointers to its elements, so a later insertion or a destruction at exit would leave them
// dangling.
const std::vector<Entry>& ProgramEntries() {
    static const std::vector<Entry>* entries = [] {
        auto* list = new std::vector<Entry>;
        const unsigned char* begin = __start_velquin_rsrc;
        const unsigned char* end = __stop_velquin_rsrc;
        if (begin && end > begin) {
            auto size = static_cast<std::uint64_t>(end - begin);
            *list = ParseSection(
                [&](std::uint64_t pos, void* out, std::size_t n) {
                    if (pos > size || n > size - pos) return false;
                    std::memcpy(out, begin + pos, n);
                    return true;
                },
                size);
            // Done only once the list is complete; the parser knows offsets but not where the
            // section lies in memory.
            for (auto& e : *list) e.data = begin + e.offset;
        }
        return list;
    }();
    return *entries;
}

// A type or name as the caller gave it.
struct Key {
    bool isId = false;
    DWORD id = 0;
    std::u16string name;
};

Key KeyOf(const char16_t* p) {
    Key k;
    // Must come first: an id packed into a pointer is a small number, not an address that can be
    // read as text.
    if (IS_INTRESOURCE(p)) {
        k.isId = true;
        k.id = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p));
        return k;
    }
    std::u16string_view text(p);
    if (text.size() > 1 && text[0] == u'#') {
        // "#16" becomes the id 16. "#70000" is outside the 16-bit range of ids and stays a text,
        // as does whatever doesn't parse as a number.
        if (auto v = win::ParseInteger(text.substr(1)); v && *v >= 0 && *v <= 0xFFFF) {
            k.isId = true;
            k.id = static_cast<DWORD>(*v);
            return k;
        }
    }
    k.name = std::u16string(text);
    return k;
}

// An id matches only an entry without a text, and a text only an entry that has one, so the unused
// id field of a named entry can't match by chance.
bool Matches(const Key& k, DWORD id, const std::u16string& name) {
    if (k.isId) return name.empty() && id == k.id;
    return !name.empty() && win::EqualsNoCase(k.name, name);
}

// Turns a handle back into its entry. Null and pointers outside the program's list give null,
// which the callers report as ERROR_INVALID_HANDLE.
const Entry* EntryOf(HRSRC resource) {
    const auto& list = ProgramEntries();
    auto* e = reinterpret_cast<const Entry*>(resource);
    if (list.empty() || e < list.data() || e >= list.data() + list.size()) return nullptr;
    return e;
}

bool OwnModule(HMODULE module) { return !module || module == win::ProgramModule(); }

// Closes the descriptor on every way out of a function; a negative one, from a failed open, is
// left alone. It can't be copied, as two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_Fd; }

private:
    int m_Fd;
};

// Reads exactly n bytes or fails. pread may deliver fewer, so the loop goes on from where it
// stopped, retries after a signal and takes the end of the file as a failure.
bool ReadAt(int fd, std::uint64_t pos, void* out, std::size_t n) {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(pos));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        pos += static_cast<std::uint64_t>(r);
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Finds the resource section in an ELF file: its offset and size.
template <class Ehdr, class Shdr>
bool FindSection(int fd, std::uint64_t& offset, std::uint64_t& size) {
    Ehdr eh;
    if (!ReadAt(fd, 0, &eh, sizeof eh)) return false;
    // The table is indexed in steps of sizeof(Shdr), so the file's own entry size must agree. The
    // limit of 4096 bounds the loop below, and the name table's index must lie inside the section
    // table.
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shnum > 4096 || eh.e_shstrndx >= eh.e_shnum)
        return false;
    Shdr names;
    if (!ReadAt(fd, eh.e_shoff + std::uint64_t{eh.e_shstrndx} * sizeof(Shdr), &names, sizeof names)) return false;
    static const char wanted[] = "velquin_rsrc";
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        if (!ReadAt(fd, eh.e_shoff + std::uint64_t{i} * sizeof(Shdr), &sh, sizeof sh)) return false;
        if (sh.sh_type != SHT_PROGBITS || sh.sh_name >= names.sh_size) continue;
        // The 13 bytes include the ending zero, so "velquin_rsrc2" doesn't match. Near the end of
        // the name table fewer bytes are read, and the rest of the buffer stays zero.
        char name[sizeof wanted] = {};
        if (!ReadAt(fd, names.sh_offset + sh.sh_name, name, std::min<std::uint64_t>(sizeof name, names.sh_size - sh.sh_name)))
            continue;
        if (std::memcmp(name, wanted, sizeof wanted) == 0) {
            offset = sh.sh_offset;
            size = sh.sh_size;
            return true;
        }
    }
    return false;
}

// The version block of a file, or an error.
DWORD ReadVersionBlock(const char16_t* fileName, std::string& block) {
    if (!fileName || !*fileName) return ERROR_FILE_NOT_FOUND;
    const std::filesystem::path path = win::MapPath(fileName);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | win::NoFollowInRoot(path)));
    if (fd.get() < 0) return win::ErrnoToWin32(errno);
    unsigned char ident[EI_NIDENT] = {};
    std::uint64_t offset = 0, size = 0;
    // ELF headers are read straight into structs, so only little-endian files are taken. A file
    // that is too short or isn't ELF counts as one without version information.
    if (!ReadAt(fd.get(), 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB)
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    bool found = ident[EI_CLASS] == ELFCLASS64   ? FindSection<Elf64_Ehdr, Elf64_Shdr>(fd.get(), offset, size)
                 : ident[EI_CLASS] == ELFCLASS32 ? FindSection<Elf32_Ehdr, Elf32_Shdr>(fd.get(), offset, size)
                                                 : false;
    if (!found) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    // The same bounds as for the section in memory, but shifted by the section's place in the
    // file. ParseSection therefore works with section positions in both cases.
    Reader read = [&](std::uint64_t pos, void* out, std::size_t n) {
        return pos <= size && n <= size - pos && ReadAt(fd.get(), offset + pos, out, n);
    };
    for (const Entry& e : ParseSection(read, size)) {
        // The first entry of the version type wins, whatever its name. One of more than 64 KiB is
        // passed over.
        if (e.typeId != kVersionType || !e.typeName.empty() || e.size > 65536) continue;
        block.assign(e.size, '\0');
        if (!read(e.offset, block.data(), e.size)) return ERROR_READ_FAULT;
        return ERROR_SUCCESS;
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

// One node of a version block: a header (total length, value length, type:
// 1 for a text, whose value length counts UTF-16 characters, 0 for bytes),
// its zero-ended key, its value and its children, each from the next 32-bit
// boundary. Lengths are checked against the node's parent.
struct VersionNode {
    // Points into the caller's block and owns nothing; the block must outlive the node. valueAt
    // and childrenAt are offsets from here, and total covers header, key, value and children.
    const unsigned char* at = nullptr;
    std::size_t total = 0;
    std::u16string key;
    std::size_t valueAt = 0;
    WORD valueLength = 0;
    std::size_t childrenAt = 0;
};

// Rounds up to a multiple of 4: 38 gives 40, and 40 stays 40.
constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Reads the node at `at`, which may use at most room bytes. For the root, the key of 15 characters
// starts at 6 and its zero ends at 38, so the value starts at 40; with 52 bytes of fixed
// information the children start at 92.
bool ReadVersionNode(const unsigned char* at, std::size_t room, VersionNode& node) {
    if (room < 6) return false;
    WORD total = 0, valueLength = 0, type = 0;
    std::memcpy(&total, at, 2);
    std::memcpy(&valueLength, at + 2, 2);
    std::memcpy(&type, at + 4, 2);
    if (total < 6 || total > room) return false;
    // A fresh node each time: FindVersionChild reuses one object for all siblings, and the key is
    // appended to below.
    node = VersionNode{at, total, {}, 0, valueLength, 0};
    std::size_t pos = 6;
    for (;; pos += 2) {
        if (pos + 2 > total) return false;
        char16_t c = 0;
        std::memcpy(&c, at + pos, 2);
        if (c == 0) break;
        node.key.push_back(c);
    }
    node.valueAt = Align4(pos + 2);
    const std::size_t valueBytes = type == 1 ? std::size_t{valueLength} * 2 : valueLength;
    if (node.valueAt + valueBytes > total) {
        // A node without a value may end right after its key.
        if (valueBytes != 0) return false;
        // Keeps the value's position inside or just at the end of the node. The children's offset
        // then lies at or past total, so a search finds none.
        node.valueAt = total;
    }
    node.childrenAt = Align4(node.valueAt + valueBytes);
    return true;
}

// The child of a node by its key, compared without regard to letter case.
bool FindVersionChild(const VersionNode& parent, std::u16string_view key, VersionNode& child) {
    // Each node has a total of at least 6, so pos moves on every round. A sibling that can't be
    // read ends the search, since the next one's position depends on its length. child is
    // meaningful only when true is returned.
    for (std::size_t pos = parent.childrenAt; pos + 6 <= parent.total;) {
        if (!ReadVersionNode(parent.at + pos, parent.total - pos, child)) return false;
        if (win::EqualsNoCase(child.key, key)) return true;
        pos = Align4(pos + child.total);
    }
    return false;
}

}  // namespace

HRSRC FindResourceW(HMODULE module, const char16_t* name, const char16_t* type) {
    const auto& list = ProgramEntries();
    if (!OwnModule(module) || list.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (!name || !type) {
        // With both missing, the type's error is given.
        SetLastError(!type ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Key typeKey = KeyOf(type);
    Key nameKey = KeyOf(name);
    bool typeFound = false;
    for (const Entry& e : list) {
        if (!Matches(typeKey, e.typeId, e.typeName)) continue;
        // Remembered so that the error after the loop can tell a missing name from a missing type.
        typeFound = true;
        if (Matches(nameKey, e.nameId, e.name)) return reinterpret_cast<HRSRC>(const_cast<Entry*>(&e));
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    const Entry* e = OwnModule(module) ? EntryOf(resource) : nullptr;
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return e->size;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    const Entry* e = OwnModule(module) ? EntryOf(resource) : nullptr;
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A pointer to the section's own bytes; nothing is allocated, so there is nothing for
    // FreeResource to release.
    return const_cast<unsigned char*>(e->data);
}

void* LockResource(HGLOBAL data) { return data; }

BOOL FreeResource(HGLOBAL) { return FALSE; }

DWORD GetFileVersionInfoSizeW(const char16_t* fileName, DWORD* handle) {
    // Cleared even when the call fails; GetFileVersionInfoW ignores the handle and opens the file
    // by name again.
    if (handle) *handle = 0;
    std::string block;
    if (DWORD error = ReadVersionBlock(fileName, block)) {
        SetLastError(error);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(const char16_t* fileName, DWORD, DWORD length, void* data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string block;
    if (DWORD error = ReadVersionBlock(fileName, block)) {
        SetLastError(error);
        return FALSE;
    }
    // A longer buffer keeps its bytes past the block as they were.
    std::memcpy(data, block.data(), std::min<std::size_t>(length, block.size()));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The block's length isn't passed, so the caller's memory must hold as many bytes as its first
// word says. The results point into that block and last as long as it does; on FALSE neither is
// set.
BOOL VerQueryValueW(const void* block, const char16_t* subBlock, void** buffer, UINT* length) {
    if (!block || !subBlock || !buffer || !length) return FALSE;
    const auto* p = static_cast<const unsigned char*>(block);
    WORD total = 0;
    std::memcpy(&total, p, 2);
    VersionNode node;
    if (!ReadVersionNode(p, total, node) || node.key != u"VS_VERSION_INFO") return FALSE;
    // The path's parts, between backslashes; "\" alone is the root's value.
    std::u16string_view path(subBlock);
    // Each part descends one level from node. For "\VarFileInfo\Translation" the empty part before
    // the first backslash is skipped, then two children are looked up. An empty path gives the
    // root's value, like "\".
    while (!path.empty()) {
        const std::size_t slash = path.find(u'\\');
        const std::u16string_view part = path.substr(0, slash);
        path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
        if (part.empty()) continue;
        VersionNode child;
        if (!FindVersionChild(node, part, child)) return FALSE;
        node = child;
    }
    *buffer = const_cast<unsigned char*>(node.at + node.valueAt);
    *length = node.valueLength;
    return TRUE;
}
