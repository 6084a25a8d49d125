// The objects behind the handles the layer's calls give out (windows, icons,
// regions, device notifications), for any thread: each handle is a number of
// its own, so a stale or made-up one finds nothing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vcl::detail {

template <class Handle, class T>
class HandleTable {
public:
    // The first handle given out is first + 4, each next one 4 further.
    explicit HandleTable(std::uintptr_t first) : m_Next(first) {}

    Handle Add(T value) {
        std::lock_guard lock(m_Lock);
        m_Next += 4;
        m_Table[m_Next] = std::move(value);
        return reinterpret_cast<Handle>(m_Next);
    }
    // The object, or an empty T for a handle that is not in the table.
    T Find(const void* handle) const {
        std::lock_guard lock(m_Lock);
        auto it = m_Table.find(Key(handle));
        return it == m_Table.end() ? T() : it->second;
    }
    // The object taken out of the table; nothing for a handle not in it.
    std::optional<T> Take(const void* handle) {
        std::lock_guard lock(m_Lock);
        auto it = m_Table.find(Key(handle));
        if (it == m_Table.end()) return std::nullopt;
        std::optional<T> value(std::move(it->second));
        m_Table.erase(it);
        return value;
    }
    bool Erase(const void* handle) {
        std::lock_guard lock(m_Lock);
        return m_Table.erase(Key(handle)) != 0;
    }
    // The handles whose objects `keep` chooses, in the order they were given out.
    template <class F>
    std::vector<Handle> Select(F&& keep) const {
        std::lock_guard lock(m_Lock);
        std::vector<Handle> out;
        for (const auto& [key, value] : m_Table)
            if (keep(value)) out.push_back(reinterpret_cast<Handle>(key));
        return out;
    }

private:
    static std::uintptr_t Key(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

    mutable std::mutex m_Lock;
    std::map<std::uintptr_t, T> m_Table;
    std::uintptr_t m_Next;
};

}  // namespace vcl::detail
