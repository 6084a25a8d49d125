// Finds the entry of a (component, section) pair in a store's list without
// walking the list. The list stays the store's record of order; the index only
// answers which entry holds a pair, and a list changed behind its back (its
// size differs) makes the caller walk the list as before.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace SKIN_MGR {

template <class Entry>
class CEntryIndex {
public:
    // The first entry of list whose m_ComponentName and m_SectionName equal
    // the names exactly, or null.
    Entry* Find(const std::vector<Entry*>& list, std::u16string_view component, std::u16string_view section) const {
        if (m_Index.size() != list.size()) {
            for (Entry* entry : list)
                if (entry->m_ComponentName == component && entry->m_SectionName == section) return entry;
            return nullptr;
        }
        const auto range = m_Index.equal_range(Hash(component, section));
        Entry* first = nullptr;
        std::size_t firstAt = 0;
        for (auto it = range.first; it != range.second; ++it) {
            const Entry* entry = it->second.Item;
            if (entry->m_ComponentName == component && entry->m_SectionName == section &&
                (!first || it->second.At < firstAt)) {
                first = it->second.Item;
                firstAt = it->second.At;
            }
        }
        return first;
    }

    // After entry was appended to list.
    void Added(const std::vector<Entry*>& list, Entry* entry) {
        if (m_Index.size() + 1 != list.size()) Rebuild(list);
        else m_Index.emplace(Hash(entry->m_ComponentName, entry->m_SectionName), Slot{entry, list.size() - 1});
    }

private:
    struct Slot {
        Entry* Item;
        std::size_t At;
    };

    void Rebuild(const std::vector<Entry*>& list) {
        m_Index.clear();
        for (std::size_t i = 0; i < list.size(); ++i)
            m_Index.emplace(Hash(list[i]->m_ComponentName, list[i]->m_SectionName), Slot{list[i], i});
    }

    static std::size_t Hash(std::u16string_view component, std::u16string_view section) {
        const std::hash<std::u16string_view> hash;
        return hash(component) * 31 + hash(section);
    }

    std::unordered_multimap<std::size_t, Slot> m_Index;
};

}  // namespace SKIN_MGR
