// Debugger output. Each call is one line of the system's log; with
// VELQUIN_DEBUG=1 it goes to stderr, and a DebugCapture collects it for tests.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/win/types.h"

void OutputDebugStringW(const char16_t* text);

namespace win {

// The system's one diagnostic-line writer: formats printf-style into a
// zero-filled buffer of 256 characters, cutting a longer line, and writes it
// with one OutputDebugStringW.
void Log_Line(const char16_t* format, ...);
void Log_LineV(const char16_t* format, va_list args);

// While alive, records every OutputDebugStringW text of every thread, in order.
// Captures nest: each sees the texts written during its own life.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::u16string> Texts() const;
    // All texts joined, as a debugger would show them.
    std::u16string All() const;
    bool Contains(std::u16string_view fragment) const;
    void Clear();

private:
    friend void Record(const char16_t*);
    std::size_t m_Index;
};

}  // namespace win
