/*
 * Hands debug text to the live captures and, when switched on, to stderr. Formatted lines pass
 * through OutputDebugStringW, whose call to Record appends a copy to the list of each live
 * capture. The lists sit in one process-wide store under one mutex; a DebugCapture holds just the
 * key of its own.
 */
#include "platform/win/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/text.h"

namespace win {
namespace {

struct Store {
    std::mutex lock;
    std::map<std::size_t, std::vector<std::u16string>> captures;
    std::size_t next = 0;
};

Store& TheStore() {
    static Store* s = new Store;  // never destroyed: threads may log during exit
    return *s;
}

// The environment is read once, at the first call; a later change of the variable has no effect.
bool ToStderr() {
    static const bool on = [] {
        const char* v = std::getenv("VELQUIN_DEBUG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

}  // namespace

void Record(const char16_t* text) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& [id, texts] : s.captures) texts.emplace_back(text);
}

DebugCapture::DebugCapture() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    // Keys are not reused, so captures may end in any order without one taking over another's
    // list.
    m_Index = s.next++;
    // Indexing creates the empty list, and from here on Record finds it.
    s.captures[m_Index];
}

DebugCapture::~DebugCapture() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    s.captures.erase(m_Index);
}

std::vector<std::u16string> DebugCapture::Texts() const {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    return s.captures[m_Index];
}

std::u16string DebugCapture::All() const {
    std::u16string all;
    for (const auto& t : Texts()) all += t;
    return all;
}

// Searches the joined text, so a fragment may also match across the border of two records.
bool DebugCapture::Contains(std::u16string_view fragment) const {
    return All().find(fragment) != std::u16string::npos;
}

void DebugCapture::Clear() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.lock);
    s.captures[m_Index].clear();
}

}  // namespace win

void OutputDebugStringW(const char16_t* text) {
    if (!text) return;
    win::Record(text);
    if (win::ToStderr()) {
        std::string line = win::ToUtf8(text);
        std::fwrite(line.data(), 1, line.size(), stderr);
        // Text that already ends in a newline does not get a second one.
        if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

namespace win {

void Log_LineV(const char16_t* format, va_list args) {
    char16_t line[256] = {};
    vswprintf_s(line, 256, format, args);
    OutputDebugStringW(line);
}

void Log_Line(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    Log_LineV(format, args);
    va_end(args);
}

}  // namespace win
