// velquin-empty-window [--stay] [--stderr]: the start-time baseline. Opens an
// empty 1000x700 window, prints "velquin-empty-window: exposed" when the
// window system first exposes it and exits; --stay keeps it open until it is
// closed or gets SIGTERM, --stderr prints the line on stderr. Other arguments
// are taken and ignored, so it can stand in where a program gets a switch.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int g_SignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_SignalPipe[1], &byte, 1);
}

class ExposeWatch : public QObject {
public:
    ExposeWatch(bool stay, std::FILE* out) : m_Stay(stay), m_Out(out) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !m_Seen && static_cast<QWindow*>(watched)->isExposed()) {
            m_Seen = true;
            std::fputs("velquin-empty-window: exposed\n", m_Out);
            std::fflush(m_Out);
            if (!m_Stay) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_Stay;
    std::FILE* m_Out;
    bool m_Seen = false;
};

}  // namespace

int main(int argc, char** argv) {
    bool stay = false;
    std::FILE* out = stdout;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stay") == 0) stay = true;
        if (std::strcmp(argv[i], "--stderr") == 0) out = stderr;
    }
    QApplication app(argc, argv);
    // SIGTERM closes the window through the event loop, as a close would.
    if (::pipe(g_SignalPipe) == 0) {
        std::signal(SIGTERM, OnSignal);
        auto* notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    QWidget window;
    window.resize(1000, 700);
    window.setWindowTitle("velquin-empty-window");
    ExposeWatch watch(stay, out);
    window.winId();
    window.windowHandle()->installEventFilter(&watch);
    window.show();
    return app.exec();
}
