// A device-ID group's texts with their encrypted forms, ordered by the texts'
// UTF-16 code units; a text listed more than once keeps every entry, in the
// order added. Compact: an entry is two views, of texts the group holds itself
// or, for a big list, of the values it was parsed from.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace INSTALL_MGR {

class DeviceIdTexts {
public:
    using value_type = std::pair<std::u16string_view, std::u16string_view>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DeviceIdTexts::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        struct Arrow {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };
        using pointer = Arrow;

        const_iterator() = default;
        explicit const_iterator(const value_type* at) : m_At(at) {}
        reference operator*() const { return *m_At; }
        pointer operator->() const { return {*m_At}; }
        const_iterator& operator++() {
            ++m_At;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_At;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const value_type* m_At = nullptr;
    };
    using iterator = const_iterator;

    DeviceIdTexts() = default;
    DeviceIdTexts(std::initializer_list<value_type> entries);
    // A copy holds its own texts.
    DeviceIdTexts(const DeviceIdTexts& other);
    DeviceIdTexts& operator=(const DeviceIdTexts& other);
    DeviceIdTexts(DeviceIdTexts&&) noexcept = default;
    DeviceIdTexts& operator=(DeviceIdTexts&&) noexcept = default;

    // Both add after the entries of the same text; Add copies the texts,
    // Add_Viewed refers to them, which must then outlive the group unchanged.
    // A run of additions is put in order by Sort, before any read.
    void Add(std::u16string_view id, std::u16string_view encrypted);
    void Add_Viewed(std::u16string_view id, std::u16string_view encrypted);
    void Reserve(std::size_t entries) { m_Entries.reserve(m_Entries.size() + entries); }
    void Sort();

    std::size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear();
    const_iterator begin() const { return const_iterator(m_Entries.data()); }
    const_iterator end() const { return const_iterator(m_Entries.data() + m_Entries.size()); }
    bool operator==(const DeviceIdTexts& other) const { return m_Entries == other.m_Entries; }

private:
    std::vector<value_type> m_Entries;
    std::size_t m_Sorted = 0;          // entries [0, m_Sorted) are in order
    std::deque<std::u16string> m_Own;  // a deque: the views of its texts stay
};

}  // namespace INSTALL_MGR
