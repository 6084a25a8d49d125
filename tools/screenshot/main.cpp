// velquin-screenshot FILE.png: saves what the X display shows, for the run
// script on machines without a screen of their own.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <optional>

#include "platform/cli/usage.h"
#include "platform/vcl/display/no_display.h"

namespace {

const char kUsage[] =
    "usage: velquin-screenshot FILE.png\n"
    "Saves what the X display ($DISPLAY) shows as a PNG picture and prints its name.\n";

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) return velquin::cli::BadUsage(kUsage);
    // Held in an optional so that the application can be made inside the block below and still
    // live until main returns; the screen and the grab need it.
    std::optional<QGuiApplication> app;
    {
        // Must exist before the application is constructed, and goes away as soon as that is done.
        const vcl::NoDisplayAnswer noDisplay("velquin-screenshot");
        app.emplace(argc, argv);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "velquin-screenshot: no screen\n");
        return 1;
    }
    // Window 0 stands for the whole screen. "PNG" sets the format whatever the file's extension
    // is.
    if (!screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "velquin-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
