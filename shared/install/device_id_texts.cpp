/*
 * Holds a group as pairs of text views in a vector, sorted by device ID, with a separate store for
 * the texts it owns. Additions go to the unsorted end, and Sort brings them into the ordered part.
 */
#include "shared/install/device_id_texts.h"

#include <algorithm>

namespace INSTALL_MGR {

DeviceIdTexts::DeviceIdTexts(std::initializer_list<value_type> entries) {
    for (const value_type& entry : entries) Add(entry.first, entry.second);
    Sort();
}

DeviceIdTexts::DeviceIdTexts(const DeviceIdTexts& other) { *this = other; }

DeviceIdTexts& DeviceIdTexts::operator=(const DeviceIdTexts& other) {
    if (&other == this) return *this;
    clear();
    m_Entries.reserve(other.m_Entries.size());
    // Going through Add gives the copy its own texts, even for entries that the other group only
    // views.
    for (const value_type& entry : other.m_Entries) Add(entry.first, entry.second);
    m_Sorted = other.m_Sorted;
    return *this;
}

void DeviceIdTexts::Add(std::u16string_view id, std::u16string_view encrypted) {
    const std::u16string& i = m_Own.emplace_back(id);
    const std::u16string& e = m_Own.emplace_back(encrypted);
    m_Entries.emplace_back(i, e);
}

void DeviceIdTexts::Add_Viewed(std::u16string_view id, std::u16string_view encrypted) {
    m_Entries.emplace_back(id, encrypted);
}

// With 3 of 5 entries in order, just the last 2 are sorted and then merged with the first 3.
void DeviceIdTexts::Sort() {
    // Stable: entries of one text stay in the order added, after those before.
    const auto byId = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    const auto middle = m_Entries.begin() + std::ptrdiff_t(m_Sorted);
    std::stable_sort(middle, m_Entries.end(), byId);
    std::inplace_merge(m_Entries.begin(), middle, m_Entries.end(), byId);
    m_Sorted = m_Entries.size();
}

void DeviceIdTexts::clear() {
    m_Entries.clear();
    m_Own.clear();
    m_Sorted = 0;
}

}  // namespace INSTALL_MGR
