/*
 * Replaces Qt's message handler for as long as one object lives. A fatal message ends the process
 * with an explanation on stderr, and other messages are stored and replayed to the earlier handler
 * by the destructor. The handler is a plain function, so the object passes it the program name and
 * the store through file-level variables, which serve one object at a time.
 */
#include "platform/vcl/display/no_display.h"

#include <QtGlobal>
#include <QMessageLogContext>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace vcl {
namespace {

// Holds copies, because the pointers in a message context are good only during the handler call.
struct Held {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString message;
};

std::mutex g_Lock;
std::vector<Held> g_Held;
std::string g_Program;
QtMessageHandler g_Previous = nullptr;

void Answer(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        // Qt's only fatal message while it makes the application object: no
        // window system it could connect to.
        const char* display = std::getenv("DISPLAY");
        std::string why = display && *display ? std::string("the X server of DISPLAY=") + display + " cannot be reached"
                                              : std::string("DISPLAY is not set");
        std::fprintf(stderr,
                     "%s: no display found (%s); scripts/run.sh runs the program under Xvfb where there is none\n",
                     g_Program.c_str(), why.c_str());
        std::fflush(stderr);
        // Runs no exit handlers or static destructors, as the application object is still half
        // made.
        std::_Exit(1);
    }
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                      context.category ? context.category : "", context.line, message});
}

}  // namespace

NoDisplayAnswer::NoDisplayAnswer(const char* program) {
    g_Program = program;
    g_Previous = qInstallMessageHandler(Answer);
}

NoDisplayAnswer::~NoDisplayAnswer() {
    // Put back before the store is emptied, so that new messages bypass it.
    qInstallMessageHandler(g_Previous);
    std::vector<Held> held;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        held.swap(g_Held);
    }
    for (const Held& h : held) {
        // Empty strings become null again, as Qt passed them.
        const QMessageLogContext context(h.file.empty() ? nullptr : h.file.c_str(), h.line,
                                         h.function.empty() ? nullptr : h.function.c_str(),
                                         h.category.empty() ? nullptr : h.category.c_str());
        if (g_Previous) g_Previous(h.type, context, h.message);
    }
}

}  // namespace vcl
