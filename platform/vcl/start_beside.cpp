#include "platform/vcl/start_beside.h"

#include <QFontMetrics>

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

// Last: its macros (Bool, Status, None...) would rename Qt's words.
#include <X11/Xlib.h>

namespace vcl::detail {

namespace {

// Whether the application object will talk to an X server: what Qt picks
// when nothing names another window system.
bool ForX11() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return std::strncmp(platform, "xcb", 3) == 0;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return !session || std::strcmp(session, "wayland") != 0;
}

// On the window's thread before the other starts; false: the other thread
// must not touch Xlib. Xlib must know of threads before its first call. Qt's
// first act in the application object is to take the locale from the
// environment: taken here too, it is the one that the other thread loads
// Xlib's tables for, and Qt taking it again changes nothing.
bool ReadyXlibForThreads() {
    if (!ForX11() || XInitThreads() == 0) return false;
    std::setlocale(LC_ALL, "");
    return true;
}

// Xlib's tables for the locale: the first window title's text property needs
// them while the application object is made. Loaded here first, under Xlib's
// own lock, the window's thread finds them instead of loading them itself.
// Qt's X11 plugin's libraries are left to the window's thread: it needs them
// at once, and would only wait on the loader's lock while this thread loaded
// them.
void LoadXlibLocale() { (void)XSupportsLocale(); }

}  // namespace

// Reading the desktop's font configuration is a long step of a start, with no
// window work in it, so this thread does it beside, after Xlib's tables.
// Where the program asks for it (vcl::FontsOpenedBeside), the thread then goes
// on to what the first text that a window measures needs: Qt's list of the
// machine's fonts, the fallbacks of the default family and an engine of it,
// while the window's thread makes its forms. Qt keeps that list under its own
// lock: a measure on the window's thread meanwhile waits for the list instead
// of building it a second time. It is this thread and not a new one: a thread
// started then would hold the window's thread up on the heap's lock, where
// the program runs with few heap arenas. Only a program whose exit waits for
// the thread asks for it: Qt's objects made after the application object go
// before any handler that the application object leaves for the exit.
void StartBeside::Start() {
    Finish();
    m_ConfigRead = {};
    m_Font = {};
    m_Released = false;
    m_Parent = ::getpid();
    const bool xlib = ReadyXlibForThreads();
    m_Thread = std::thread([this, xlib] {
        if (xlib) LoadXlibLocale();
        FcInit();
        m_ConfigRead.set_value();
        const std::optional<QFont> font = m_Font.get_future().get();
        if (font) (void)QFontMetrics(*font).height();
    });
}

void StartBeside::WaitForConfiguration() {
    if (m_Thread.joinable()) m_ConfigRead.get_future().wait();
}

void StartBeside::OpenFont(std::optional<QFont> font) {
    if (!m_Thread.joinable() || m_Released) return;
    m_Released = true;
    m_Font.set_value(std::move(font));
}

void StartBeside::Finish() {
    if (!m_Thread.joinable()) return;
    if (::getpid() != m_Parent) {
        m_Thread.detach();
        return;
    }
    OpenFont(std::nullopt);
    m_Thread.join();
}

}  // namespace vcl::detail
