// What the registry's dump reads of the store; not for the system's code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/registry.h"

namespace win {

struct StoredValue {
    std::u16string name;
    DWORD type;
    std::string data;
};
struct StoredKey {
    std::u16string path;  // from its root's name
    std::vector<StoredValue> values;
};

// The stored key root\path (no view redirection) and every key below it,
// each key before its sub-keys, sub-keys in enumeration order and values in
// the order they were first written; empty when the key does not exist.
std::vector<StoredKey> StoredTree(HKEY root, std::u16string_view path);

// The UTF-16 code units of stored text, an odd last byte left out.
std::u16string BytesToWide(const std::string& bytes);

}  // namespace win
