// A system library opened at its first use instead of at the program's start:
// the sound and device libraries cost more to load than a start that never
// calls them (the simulated device) spends anywhere else in their place.
#pragma once

#include <mutex>

// A table of a library's calls, each a pointer named as its function:
//
//   #define SOUND_CALLS(X) X(snd_card_next) X(snd_mixer_open)
//   VELQUIN_LAZY_TABLE(SoundCalls, "libasound.so.2", SOUND_CALLS)
//
// declares struct SoundCalls and LoadSoundCalls(), which opens the library at
// its first call and gives the table filled once, or null when the library or
// one of the calls is missing: a caller never runs on half a library.
#define VELQUIN_LAZY_POINTER(name) decltype(&::name) name = nullptr;
#define VELQUIN_LAZY_FILL(name) \
    all = all && (table->name = reinterpret_cast<decltype(table->name)>(library.Symbol(#name))) != nullptr;
#define VELQUIN_LAZY_TABLE(Table, soname, CALLS)                \
    struct Table {                                              \
        CALLS(VELQUIN_LAZY_POINTER)                             \
    };                                                          \
    inline const Table* Load##Table() {                         \
        static const Table* const loaded = []() -> const Table* { \
            static win::LazyLibrary library(soname);            \
            auto* table = new Table;                            \
            bool all = true;                                    \
            CALLS(VELQUIN_LAZY_FILL)                            \
            if (all) return table;                              \
            delete table;                                       \
            return nullptr;                                     \
        }();                                                    \
        return loaded;                                          \
    }

namespace win {

class LazyLibrary {
public:
    explicit constexpr LazyLibrary(const char* soname) : m_Soname(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The library's function of that name, or null when the library or the
    // name is missing. The library stays loaded for the rest of the process.
    void* Symbol(const char* name);

private:
    const char* m_Soname;
    std::once_flag m_Once;
    void* m_Handle = nullptr;
};

}  // namespace win
