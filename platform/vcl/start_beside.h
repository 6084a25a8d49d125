// The start's second thread: what the application object and the first text
// measure would load on the window's thread (Xlib's locale tables, the font
// configuration, the fonts), loaded beside it.
#pragma once

#include <QFont>

#include <future>
#include <optional>
#include <thread>

#include <sys/types.h>

namespace vcl::detail {

class StartBeside {
public:
    // Call on the window's thread right before the application object is
    // made, with no other thread using Xlib yet.
    void Start();
    // On return the font configuration is read.
    void WaitForConfiguration();
    // The thread goes on to open an engine of the font (none: it ends).
    void OpenFont(std::optional<QFont> font);
    // A thread never let go ends without touching Qt. A forked child has no
    // such thread to wait for.
    void Finish();

private:
    pid_t m_Parent = 0;
    bool m_Released = false;
    std::promise<void> m_ConfigRead;
    std::promise<std::optional<QFont>> m_Font;
    std::thread m_Thread;
};

}  // namespace vcl::detail
