/*
 * Answers the Windows registry calls from a SQLite store of keys, values and refused rights. A
 * typical call checks its arguments, then hands Run a lambda in which Resolve turns the handle
 * into a key id, SplitPath and Walk follow the sub-key path, and a Query reads or changes rows.
 * Opening or creating a key by path ends with Grant and NewHandle, which record the key id and the
 * granted rights in a table shared through TheState. Later calls on that handle are checked
 * against the recorded rights, while the predefined roots bypass the table. The table has its own
 * lock, taken only for short lookups and changes.
 */
#include "platform/win/registry.h"
#include "platform/win/registry_detail.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/registry_store.h"
#include "platform/win/text.h"

// VariableValue scans this list itself, because getenv matches a name only in its exact case.
extern char** environ;

// The store's names, in this file alone: it is compiled apart from the
// folder's other files.
using namespace win::registry_store;

namespace {

// Splits the 64-bit time into the two halves of a FILETIME: 0x0000000100000002 gives low 2 and
// high 1. A null out is skipped, so callers can pass on an optional pointer unchecked.
void StoreFileTime(FILETIME* out, std::int64_t t) {
    if (!out) return;
    out->dwLowDateTime = DWORD(std::uint64_t(t) & 0xFFFFFFFFu);
    out->dwHighDateTime = DWORD(std::uint64_t(t) >> 32);
}

// KEY_WOW64_32KEY or KEY_WOW64_64KEY for a call's access mask.
LSTATUS ViewOf(REGSAM desired, REGSAM& view) {
    // Asking for both views at once matches none of the cases and is refused as an invalid
    // parameter. On failure view is left unset, so callers must return before using it.
    switch (desired & KEY_WOW64_RES) {
        case 0: view = win::kDefaultRegistryView; return ERROR_SUCCESS;
        case KEY_WOW64_32KEY: view = KEY_WOW64_32KEY; return ERROR_SUCCESS;
        case KEY_WOW64_64KEY: view = KEY_WOW64_64KEY; return ERROR_SUCCESS;
        default: return ERROR_INVALID_PARAMETER;
    }
}

// Generic and maximum rights as the key rights they stand for.
REGSAM Rights(REGSAM desired) {
    REGSAM r = desired & kAllRights;
    if (desired & 0x80000000u) r |= KEY_READ;   // GENERIC_READ
    if (desired & 0x40000000u) r |= KEY_WRITE;  // GENERIC_WRITE
    if (desired & 0x20000000u) r |= KEY_READ;   // GENERIC_EXECUTE
    // One test covers two bits: 0x10000000 is GENERIC_ALL and 0x02000000 is MAXIMUM_ALLOWED. Grant
    // looks at the second again to decide whether refused rights fail the call or are just left
    // out.
    if (desired & 0x12000000u) r |= kAllRights; // GENERIC_ALL, MAXIMUM_ALLOWED
    return r;
}

// Predefined roots are recognised by the numeric value of the handle, which is never followed as a
// pointer. Null means that the handle has to be looked up in the table.
const Root* RootOf(HKEY h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    for (const Root& r : kRoots)
        if (r.handle == v) return &r;
    return nullptr;
}

// The open key a handle names, alive; the lock is held.
LSTATUS Resolve(Connection& c, HKEY h, REGSAM needed, OpenKey& out) {
    if (const Root* r = RootOf(h)) {
        // A root gets all rights here, with no table lookup and no check that its key exists.
        out = OpenKey{r->id, kAllRights, 0};
        return ERROR_SUCCESS;
    }
    State& s = TheState();
    {
        // The entry is copied out under this lock, and the lock is released before the query
        // below. Another thread may close the handle meanwhile without disturbing the copy.
        std::lock_guard<std::mutex> handles(s.handlesLock);
        auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(h));
        // A handle made under another generation of the state is invalid even though its entry is
        // still in the table, since its id belongs to that generation.
        if (!h || it == s.handles.end() || it->second.generation != s.generation)
            return ERROR_INVALID_HANDLE;
        out = it->second;
    }
    // A handle can outlive its key, because deleting a key doesn't touch the handle table. This
    // test comes before the rights, so a deleted key is reported as such whatever the handle was
    // allowed to do.
    if (!KeyExists(c, out.id)) return ERROR_KEY_DELETED;
    // All the needed bits must be present. With needed 0 this passes, so such callers check only
    // the handle and its key.
    if ((out.access & needed) != needed) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// The handle is a number that indexes the table, not an address. The step of 4 and the insertion
// happen under one lock, so two threads can't be given the same value.
HKEY NewHandle(Id id, REGSAM access) {
    State& s = TheState();
    std::lock_guard<std::mutex> handles(s.handlesLock);
    std::uintptr_t v = s.next;
    s.next += 4;
    s.handles[v] = OpenKey{id, access, s.generation};
    return reinterpret_cast<HKEY>(v);
}

// The rights a handle to the key gets: what was asked, less what the key's
// access list refuses; asking for a refused right fails as a whole, while
// MAXIMUM_ALLOWED takes what is left.
LSTATUS Grant(Connection& c, Id id, REGSAM desired, REGSAM& granted) {
    // Set before the query so that a key without a row in denied gets everything asked for. With
    // KEY_SET_VALUE refused, KEY_READ still succeeds, KEY_WRITE fails because it includes that
    // right, and MAXIMUM_ALLOWED succeeds without it.
    granted = Rights(desired);
    Query q(c, "SELECT rights FROM denied WHERE key = ?1");
    q.Bind(1, id);
    if (!q.Step()) return ERROR_SUCCESS;
    const REGSAM refused = REGSAM(q.Int(0));
    if (desired & kMaximumAllowed) {
        granted &= ~refused;
        return ERROR_SUCCESS;
    }
    return (granted & refused) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// A handle made inside a call whose transaction then failed is dropped again.
LSTATUS KeepHandleOnSuccess(LSTATUS r, PHKEY result) {
    // Reads *result, so callers must have set it to null before the call could fail. Otherwise an
    // unrelated value would be closed here.
    if (r != ERROR_SUCCESS && *result) {
        RegCloseKey(*result);
        *result = nullptr;
    }
    return r;
}

// A stored value with its data as raw bytes, whatever the type. Text has to go through BytesToWide
// before it can be handled as characters.
struct Value {
    std::u16string name;
    DWORD type;
    std::string data;
};

// Matches on the folded form of the name, while the name returned is the spelling in the store. No
// value means that the key has none of that name, which callers report as ERROR_FILE_NOT_FOUND.
std::optional<Value> FindValue(Connection& c, Id key, std::u16string_view name) {
    Query q(c, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    q.Bind(1, key).Blob(2, Folded(name));
    if (!q.Step()) return std::nullopt;
    return Value{q.Wide(0), DWORD(q.Int(1)), q.Bytes(2)};
}

// A null name and an empty one become the same, so both address the key's unnamed default value.
std::u16string_view NameOf(const char16_t* name) {
    return name ? std::u16string_view(name) : std::u16string_view();
}

// Bytes to a caller's buffer: null data asks for the size only.
LSTATUS CopyData(const std::string& bytes, void* data, DWORD* size) {
    auto need = DWORD(bytes.size());
    // Without a size nothing is copied, even if data is given. Callers reject that pair of
    // arguments first.
    if (!size) return ERROR_SUCCESS;
    if (data) {
        // With 10 bytes stored and room for 4, size becomes 10, data stays untouched and the
        // result is ERROR_MORE_DATA, so the caller can allocate and ask again.
        if (*size < need) {
            *size = need;
            return ERROR_MORE_DATA;
        }
        if (need) std::memcpy(data, bytes.data(), need);
    }
    *size = need;
    return ERROR_SUCCESS;
}

// A name to a buffer of *length characters that must also hold the terminator.
LSTATUS CopyName(const std::u16string& name, char16_t* buffer, DWORD* length) {
    if (!buffer || !length) return ERROR_INVALID_PARAMETER;
    // Equality fails too, for want of room for the terminator: "abc" needs a length of at least 4,
    // and on success the length becomes 3. On failure the length is left alone, unlike in
    // CopyData.
    if (*length <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = 0;
    *length = DWORD(name.size());
    return ERROR_SUCCESS;
}

// Tries the exact name first, then the first entry that matches without regard to case. The result
// points into the environment itself, so it must be used before the environment changes.
const char* VariableValue(const std::string& name) {
    if (const char* v = std::getenv(name.c_str())) return v;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq && win::EqualsNoCase(win::FromUtf8(std::string_view(*e, std::size_t(eq - *e))),
                                    win::FromUtf8(name)))
            return eq + 1;
    }
    return nullptr;
}

// %NAME% replaced from the environment, names compared without case as
// Windows does; an unknown name stays as written.
std::u16string Expand(std::u16string_view text) {
    // With B set to x and A unknown, "%A%B%" first yields "%A" and resumes at the second percent
    // sign, which then opens B, giving "%Ax".
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find(u'%', i);
        if (open == text.npos) break;
        std::size_t close = text.find(u'%', open + 1);
        // A percent sign without a partner ends the search, and the append after the loop copies
        // the rest: "50%" comes out unchanged.
        if (close == text.npos) break;
        out.append(text.substr(i, open - i));
        std::u16string_view name = text.substr(open + 1, close - open - 1);
        // An empty name is never looked up, so "%%" stays as two percent signs instead of becoming
        // one.
        const char* v = name.empty() ? nullptr : VariableValue(win::ToUtf8(name));
        if (v) {
            out += win::FromUtf8(v);
            i = close + 1;
        } else {
            out += u'%';
            out.append(name);
            i = close;  // the closing % may open the next name
        }
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

// Makes sure string data ends in its terminator (two for a multi-string).
void Terminate(std::string& data, DWORD type) {
    // An odd byte is first padded to a whole UTF-16 unit, so that the tests below look at aligned
    // pairs.
    if (data.size() % 2) data.push_back('\0');
    // Counts in UTF-16 units from the end: 1 is the last unit, 2 the one before it. Data too short
    // to have that unit counts as not ending in NUL.
    auto endsWithNul = [&](std::size_t fromEnd) {
        return data.size() >= fromEnd * 2 && data[data.size() - fromEnd * 2] == 0 &&
               data[data.size() - fromEnd * 2 + 1] == 0;
    };
    if (!endsWithNul(1)) data.append(2, '\0');
    // A multi-string of the bytes 61 00 grows to 4 bytes above and to 6 here. An empty one stops
    // at 2 bytes, a single terminator, because of the size test.
    if (type == REG_MULTI_SZ && data.size() > 2 && !endsWithNul(2)) data.append(2, '\0');
}

// A type not listed gives 0, which no mask can match, so RegGetValueW rejects it even when any
// type is allowed.
DWORD RestrictionFlag(DWORD type) {
    switch (type) {
        case REG_NONE: return RRF_RT_REG_NONE;
        case REG_SZ: return RRF_RT_REG_SZ;
        case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
        case REG_BINARY: return RRF_RT_REG_BINARY;
        case REG_DWORD: return RRF_RT_REG_DWORD;
        case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
        case REG_QWORD: return RRF_RT_REG_QWORD;
        default: return 0;
    }
}

// Gathers the ids of top and everything below it, following the parent links in one recursive
// query.
void CollectTree(Connection& c, Id top, std::vector<Id>& ids) {
    Query q(c,
            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
            "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM tree");
    q.Bind(1, top);
    while (q.Step()) ids.push_back(q.Int(0));
}

// Deletes top's values and sub-keys, and top itself unless keepTop.
void DeleteTree(Connection& c, Id top, bool keepTop) {
    // The ids are gathered in full before the first delete, as removing rows while the recursive
    // query still walks them could change what it finds.
    std::vector<Id> ids;
    CollectTree(c, top, ids);
    for (Id id : ids) {
        {
            Query q(c, "DELETE FROM vals WHERE key = ?1");
            q.Bind(1, id).Run();
        }
        // The values of a kept top are already gone at this point; only its row in keys stays.
        if (keepTop && id == top) continue;
        Query q(c, "DELETE FROM keys WHERE id = ?1");
        q.Bind(1, id).Run();
    }
    if (keepTop) Touch(c, top);
}

bool HasSubKeys(Connection& c, Id id) {
    Query q(c, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    q.Bind(1, id);
    return q.Step();
}

bool IsRootId(Id id) {
    for (const Root& r : kRoots)
        if (r.id == id) return true;
    return false;
}

// The key at subKey below hKey in the given view, for calls that name a sub-key
// but need no handle to it.
LSTATUS ResolveSubKey(Connection& c, HKEY hKey, const char16_t* subKey, REGSAM view,
                      REGSAM needed, Id& out) {
    // The needed rights are tested on the handle hKey, not on the key that the path leads to. Walk
    // is told not to create, so a missing part comes back as its status, and out is set only on
    // success.
    OpenKey k;
    if (LSTATUS r = Resolve(c, hKey, needed, k)) return r;
    std::vector<std::u16string> parts;
    if (LSTATUS r = SplitPath(subKey, parts)) return r;
    Walked w = Walk(c, k.id, parts, view, false);
    if (w.status) return w.status;
    out = w.id;
    return ERROR_SUCCESS;
}

LSTATUS DeleteKey(HKEY hKey, const char16_t* subKey, REGSAM view) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        if (LSTATUS r = ResolveSubKey(c, hKey, subKey, view, 0, id)) return r;
        // Sub-keys make the call fail instead of being deleted along; RegDeleteTreeW and
        // SHDeleteKeyW are the calls that take a whole branch. An empty path can lead to a root,
        // which must stay.
        if (IsRootId(id) || HasSubKeys(c, id)) return ERROR_ACCESS_DENIED;
        DeleteTree(c, id, false);
        return ERROR_SUCCESS;
    });
}

// Climbs from the key to its root, putting each name in front: C below B below root R gives
// "R\B\C". A missing row ends the climb with what has been collected so far.
std::u16string FullPath(Connection& c, Id id) {
    std::u16string path;
    while (true) {
        Query q(c, "SELECT parent, name FROM keys WHERE id = ?1");
        q.Bind(1, id);
        if (!q.Step()) break;
        std::u16string name = q.Wide(1);
        path = path.empty() ? name : name + u"\\" + path;
        if (q.IsNull(0)) break;  // a root
        id = q.Int(0);
    }
    return path;
}

// The key and the keys below it, each before its sub-keys, as the dump
// lists them.
void CollectKey(Connection& c, Id id, const std::u16string& path, std::vector<win::StoredKey>& out) {
    out.push_back({path, {}});
    {
        // Values are attached to out.back(), so they must be read before the recursion below
        // appends further keys.
        Query q(c, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
        q.Bind(1, id);
        while (q.Step()) out.back().values.push_back({q.Wide(0), DWORD(q.Int(1)), q.Bytes(2)});
    }
    // The children are listed first so that the query is finished before the recursion starts;
    // otherwise one statement would stay open for each level of the tree.
    std::vector<std::pair<Id, std::u16string>> children;
    {
        Query q(c, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded");
        q.Bind(1, id);
        while (q.Step()) children.emplace_back(q.Int(0), q.Wide(1));
    }
    for (auto& [child, name] : children) CollectKey(c, child, path + u"\\" + name, out);
}

// The stored key root\path, without view redirection; the lock is held.
LSTATUS FindStoredKey(Connection& c, HKEY root, const std::u16string& path, Id& id) {
    OpenKey k;
    if (LSTATUS r = Resolve(c, root, 0, k)) return r;
    std::vector<std::u16string> parts;
    if (LSTATUS r = SplitPath(path.c_str(), parts)) return r;
    Walked w = Walk(c, k.id, parts, KEY_WOW64_64KEY, false);
    if (w.status) return w.status;
    id = w.id;
    return ERROR_SUCCESS;
}

}  // namespace

namespace win {

// Joins byte pairs, low byte first: 41 00 gives A. A single byte left at the end is dropped. The
// casts to uint8_t matter where char is signed, as a byte of 80 or more would otherwise fill the
// high half with ones.
std::u16string BytesToWide(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    return out;
}

// The status of Run is not passed on, so a path that doesn't exist gives an empty list. The paths
// in the result start at the root's name, not at the key asked for.
std::vector<StoredKey> StoredTree(HKEY root, std::u16string_view path) {
    std::vector<StoredKey> out;
    std::u16string p(path);
    Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        Id id = 0;
        if (LSTATUS r = FindStoredKey(c, root, p, id)) return r;
        CollectKey(c, id, FullPath(c, id), out);
        return ERROR_SUCCESS;
    });
    return out;
}

// Rights are compared with this list when a handle is made, so handles that are already open keep
// what they were granted.
LSTATUS SetRegistryKeyRefused(HKEY root, std::u16string_view path, REGSAM refused) {
    std::u16string p(path);
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id = 0;
        if (LSTATUS r = FindStoredKey(c, root, p, id)) return r;
        Query q(c, "INSERT OR REPLACE INTO denied(key, rights) VALUES(?1, ?2)");
        q.Bind(1, id).Bind(2, Id(refused & kAllRights)).Run();
        return ERROR_SUCCESS;
    });
}

}  // namespace win

LSTATUS RegOpenKeyExW(HKEY hKey, const char16_t* subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    REGSAM view;
    if (LSTATUS r = ViewOf(desired, view)) return r;
    LSTATUS status = Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        // No right is needed on hKey itself to open something below it; Grant judges only the key
        // that is reached.
        if (LSTATUS r = Resolve(c, hKey, 0, k)) return r;
        std::vector<std::u16string> parts;
        if (LSTATUS r = SplitPath(subKey, parts)) return r;
        Walked w = Walk(c, k.id, parts, view, false);
        if (w.status) return w.status;
        REGSAM granted = 0;
        if (LSTATUS r = Grant(c, w.id, desired, granted)) return r;
        *result = NewHandle(w.id, granted);
        return ERROR_SUCCESS;
    });
    return KeepHandleOnSuccess(status, result);
}

// Without a sub-key the result is hKey itself once it has been checked, not a second handle.
// Closing the result then closes the caller's original too, unless it is a root.
LSTATUS RegOpenKeyW(HKEY hKey, const char16_t* subKey, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!subKey || !*subKey) {
        LSTATUS r = Run(Mode::Read, [&](Connection& c) {
            OpenKey k;
            return Resolve(c, hKey, 0, k);
        });
        *result = r == ERROR_SUCCESS ? hKey : nullptr;
        return r;
    }
    return RegOpenKeyExW(hKey, subKey, 0, kMaximumAllowed, result);
}

LSTATUS RegCreateKeyExW(HKEY hKey, const char16_t* subKey, DWORD, const char16_t* keyClass,
                        DWORD, REGSAM desired, const SECURITY_ATTRIBUTES*, PHKEY result,
                        DWORD* disposition) {
    if (!result || !subKey) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    REGSAM view;
    if (LSTATUS r = ViewOf(desired, view)) return r;
    LSTATUS status = Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, 0, k)) return r;
        std::vector<std::u16string> parts;
        if (LSTATUS r = SplitPath(subKey, parts)) return r;
        // Creates the missing parts of the path and notes in created whether it did, which decides
        // the disposition below. The class goes along for keys made here.
        Walked w = Walk(c, k.id, parts, view, true, NameOf(keyClass));
        if (w.status) return w.status;
        REGSAM granted = 0;
        if (LSTATUS r = Grant(c, w.id, desired, granted)) return r;
        *result = NewHandle(w.id, granted);
        if (disposition) *disposition = w.created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
    return KeepHandleOnSuccess(status, result);
}

LSTATUS RegCreateKeyW(HKEY hKey, const char16_t* subKey, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!subKey || !*subKey) return RegOpenKeyW(hKey, subKey, result);
    return RegCreateKeyExW(hKey, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kMaximumAllowed,
                           nullptr, result, nullptr);
}

// Roots have no entry, so closing one succeeds and changes nothing. The generation is not
// compared, so a handle that Resolve no longer accepts can still be closed. Closing the same
// handle twice gives ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY hKey) {
    if (RootOf(hKey)) return ERROR_SUCCESS;
    State& s = TheState();
    std::lock_guard<std::mutex> handles(s.handlesLock);
    auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(hKey));
    if (!hKey || it == s.handles.end()) return ERROR_INVALID_HANDLE;
    s.handles.erase(it);
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey) {
    // SQLite refuses a checkpoint while its own connection has a transaction open, so the mode
    // matters here.
    return Run(Mode::Plain, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, 0, k)) return r;
        // another process may be reading: a passive checkpoint never waits for it
        Exec(c.db, "PRAGMA wal_checkpoint(PASSIVE)");
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY hKey, const char16_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize) {
    if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
        auto v = FindValue(c, k.id, NameOf(valueName));
        if (!v) return ERROR_FILE_NOT_FOUND;
        // Set before the copy, so the caller learns the type even when the buffer is too small.
        // The data goes out as stored, without the expansion and the added terminators of
        // RegGetValueW.
        if (type) *type = v->type;
        return CopyData(v->data, data, dataSize);
    });
}

LSTATUS RegGetValueW(HKEY hKey, const char16_t* subKey, const char16_t* valueName, DWORD flags,
                     DWORD* type, void* data, DWORD* dataSize) {
    DWORD allowed = flags & RRF_RT_ANY;
    if (!allowed || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    // an unexpanded REG_EXPAND_SZ can only be asked for with RRF_NOEXPAND
    if ((allowed & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && allowed != RRF_RT_ANY)
        return ERROR_INVALID_PARAMETER;
    REGSAM view = win::kDefaultRegistryView;
    if (flags & RRF_SUBKEY_WOW6464KEY) view = KEY_WOW64_64KEY;
    // If both view flags are given, the 32-bit view wins because it is tested last.
    if (flags & RRF_SUBKEY_WOW6432KEY) view = KEY_WOW64_32KEY;
    // Kept because CopyData overwrites *dataSize with the size needed. If 10 bytes are needed and
    // the buffer has 4, clearing by the new size would write past its end.
    DWORD given = dataSize ? *dataSize : 0;
    LSTATUS result = Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        Id id;
        if (subKey && *subKey) {
            if (LSTATUS r = ResolveSubKey(c, hKey, subKey, view, 0, id)) return r;
        } else {
            OpenKey k;
            if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
            id = k.id;
        }
        auto v = FindValue(c, id, NameOf(valueName));
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (v->type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
            std::u16string text = win::BytesToWide(v->data);
            // Text after the first NUL is cut off before expansion. Without a NUL, find gives npos
            // and the smaller value, the full size, is used.
            text.resize(std::min(text.find(u'\0'), text.size()));
            v->data = WideBytes(Expand(text), true);
            // The type filter below therefore sees REG_SZ, which lets a caller that accepts only
            // REG_SZ read an expandable string in its expanded form.
            v->type = REG_SZ;
        }
        // Done before the copy, so that the size reported includes any terminator added here.
        if (v->type == REG_SZ || v->type == REG_EXPAND_SZ || v->type == REG_MULTI_SZ)
            Terminate(v->data, v->type);
        if (type) *type = v->type;
        if (!(allowed & RestrictionFlag(v->type))) return ERROR_UNSUPPORTED_TYPE;
        // RRF_RT_DWORD and RRF_RT_QWORD also admit REG_BINARY, so its size has to fit the number:
        // 4 bytes or 8. A wider mask skips this test.
        if (v->type == REG_BINARY && ((allowed == RRF_RT_DWORD && v->data.size() != 4) ||
                                      (allowed == RRF_RT_QWORD && v->data.size() != 8)))
            return ERROR_DATATYPE_MISMATCH;
        return CopyData(v->data, data, dataSize);
    });
    if (result != ERROR_SUCCESS && data && (flags & RRF_ZEROONFAILURE)) std::memset(data, 0, given);
    return result;
}

LSTATUS RegSetValueExW(HKEY hKey, const char16_t* valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
    if (!data && dataSize) return ERROR_NOACCESS;
    // The empty case is kept apart because data may be null then, and a string must not be built
    // from a null pointer.
    std::string bytes = dataSize ? std::string(reinterpret_cast<const char*>(data), dataSize)
                                 : std::string();
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_SET_VALUE, k)) return r;
        SetValue(c, k.id, NameOf(valueName), type, bytes);
        return ERROR_SUCCESS;
    });
}

namespace {

LSTATUS DeleteValueAt(Connection& c, Id key, const char16_t* valueName) {
    Query q(c, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    q.Bind(1, key).Blob(2, Folded(NameOf(valueName))).Run();
    // The count belongs to the latest change on the connection, so it is read before Touch can run
    // a statement of its own. Zero means that no value had the name.
    if (sqlite3_changes(c.db) == 0) return ERROR_FILE_NOT_FOUND;
    Touch(c, key);
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegDeleteValueW(HKEY hKey, const char16_t* valueName) {
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_SET_VALUE, k)) return r;
        return DeleteValueAt(c, k.id, valueName);
    });
}

LSTATUS RegDeleteKeyValueW(HKEY hKey, const char16_t* subKey, const char16_t* valueName) {
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        if (subKey && *subKey) {
            if (LSTATUS r = ResolveSubKey(c, hKey, subKey, win::kDefaultRegistryView, 0, id))
                return r;
        } else {
            OpenKey k;
            // The right to set values is asked for only when the value is in hKey's own key; with
            // a sub-key the handle just has to be valid.
            if (LSTATUS r = Resolve(c, hKey, KEY_SET_VALUE, k)) return r;
            id = k.id;
        }
        return DeleteValueAt(c, id, valueName);
    });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved,
                      char16_t* keyClass, DWORD* classLength, FILETIME* lastWriteTime) {
    if (reserved || !name || !nameLength || (keyClass && !classLength))
        return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_ENUMERATE_SUB_KEYS, k)) return r;
        // The index is a position in the current folded order, so a deletion shifts what follows.
        // With A, B and C, deleting A and then asking for index 1 gives C and skips B. A caller
        // that deletes as it goes should stay at 0 or count down.
        Query q(c,
                "SELECT name, class, written FROM keys WHERE parent = ?1 ORDER BY folded "
                "LIMIT 1 OFFSET ?2");
        q.Bind(1, k.id).Bind(2, index);
        if (!q.Step()) return ERROR_NO_MORE_ITEMS;
        // The name is written before the class, so a class buffer that is too small fails the call
        // with the name already filled in.
        if (LSTATUS r = CopyName(q.Wide(0), name, nameLength)) return r;
        if (keyClass)
            if (LSTATUS r = CopyName(q.Wide(1), keyClass, classLength)) return r;
        StoreFileTime(lastWriteTime, q.Int(2));
        return ERROR_SUCCESS;
    });
}

// nameLength is a copy, so the length found is not handed back; the caller relies on the
// terminator.
LSTATUS RegEnumKeyW(HKEY hKey, DWORD index, char16_t* name, DWORD nameLength) {
    return RegEnumKeyExW(hKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD index, char16_t* valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (reserved || !valueName || !valueNameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
        Query q(c,
                "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid "
                "LIMIT 1 OFFSET ?2");
        q.Bind(1, k.id).Bind(2, index);
        if (!q.Step()) return ERROR_NO_MORE_ITEMS;
        // On success the length holds the name without its terminator, so a loop must set it back
        // to the buffer's size before each call. A name that doesn't fit returns before type and
        // data are touched.
        if (LSTATUS r = CopyName(q.Wide(0), valueName, valueNameLength)) return r;
        if (type) *type = DWORD(q.Int(1));
        return CopyData(q.Bytes(2), data, dataSize);
    });
}

// Name and class lengths count UTF-16 units without the terminator, so a buffer sized from them
// needs one more. The longest value is in bytes.
LSTATUS RegQueryInfoKeyW(HKEY hKey, char16_t* keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptorSize, FILETIME* lastWriteTime) {
    if (reserved || (keyClass && !classLength)) return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
        std::u16string ownClass;
        std::int64_t written = 0;
        {
            Query q(c, "SELECT class, written FROM keys WHERE id = ?1");
            q.Bind(1, k.id);
            if (q.Step()) {
                ownClass = q.Wide(0);
                written = q.Int(1);
            }
        }
        DWORD keyCount = 0, keyMax = 0, classMax = 0;
        {
            Query q(c, "SELECT name, class FROM keys WHERE parent = ?1");
            q.Bind(1, k.id);
            while (q.Step()) {
                ++keyCount;
                keyMax = std::max(keyMax, DWORD(q.Wide(0).size()));
                classMax = std::max(classMax, DWORD(q.Wide(1).size()));
            }
        }
        DWORD valueCount = 0, nameMax = 0, dataMax = 0;
        {
            // For a blob, length() counts bytes, so the sizes are found without fetching the data
            // itself.
            Query q(c, "SELECT name, length(data) FROM vals WHERE key = ?1");
            q.Bind(1, k.id);
            while (q.Step()) {
                ++valueCount;
                nameMax = std::max(nameMax, DWORD(q.Wide(0).size()));
                dataMax = std::max(dataMax, DWORD(q.Int(1)));
            }
        }
        if (keyClass) {
            // CopyName leaves the length alone on failure, so it is set here: a class of 5
            // characters in a buffer of 5 fails and reports 5, and a retry needs 6. The counts
            // below are not written in that case.
            if (LSTATUS r = CopyName(ownClass, keyClass, classLength)) {
                *classLength = DWORD(ownClass.size());
                return r;
            }
        } else if (classLength) {
            *classLength = DWORD(ownClass.size());
        }
        if (subKeys) *subKeys = keyCount;
        if (maxSubKeyLength) *maxSubKeyLength = keyMax;
        if (maxClassLength) *maxClassLength = classMax;
        if (values) *values = valueCount;
        if (maxValueNameLength) *maxValueNameLength = nameMax;
        if (maxValueLength) *maxValueLength = dataMax;
        if (securityDescriptorSize) *securityDescriptorSize = 0;
        StoreFileTime(lastWriteTime, written);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyW(HKEY hKey, const char16_t* subKey) {
    return DeleteKey(hKey, subKey, win::kDefaultRegistryView);
}

LSTATUS RegDeleteKeyExW(HKEY hKey, const char16_t* subKey, REGSAM desired, DWORD) {
    REGSAM view;
    if (LSTATUS r = ViewOf(desired, view)) return r;
    return DeleteKey(hKey, subKey, view);
}

LSTATUS RegDeleteTreeW(HKEY hKey, const char16_t* subKey) {
    // Without a sub-key the handle's own key is emptied but stays, so the handle remains usable. A
    // named sub-key is removed together with its contents.
    bool own = !subKey || !*subKey;
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        // Emptying the handle's own key asks for the rights to read values and list sub-keys; with
        // a named sub-key no right is required of hKey.
        REGSAM needed = own ? KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS : 0;
        if (LSTATUS r = ResolveSubKey(c, hKey, subKey, win::kDefaultRegistryView, needed, id))
            return r;
        // A root reached through a path is emptied like the handle's own key, never removed.
        DeleteTree(c, id, own || IsRootId(id));
        return ERROR_SUCCESS;
    });
}

LSTATUS SHDeleteKeyW(HKEY hKey, const char16_t* subKey) {
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        if (LSTATUS r = ResolveSubKey(c, hKey, subKey, win::kDefaultRegistryView, 0, id))
            return r;
        // Unlike RegDeleteTreeW, this call removes the key itself even when the path is empty, so
        // a root has to be refused outright instead of being emptied.
        if (IsRootId(id)) return ERROR_ACCESS_DENIED;
        DeleteTree(c, id, false);
        return ERROR_SUCCESS;
    });
}
