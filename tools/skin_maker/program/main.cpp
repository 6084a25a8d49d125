// velquin-skin-maker: draws a skin folder from its description.
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cli/usage.h"
#include "tools/skin_maker/maker.h"

namespace sm = velquin::skin_maker;

namespace {

// Qt's own warnings (a missing XDG_RUNTIME_DIR of the off-screen platform, say)
// would only clutter the build log; the maker reports its failures itself.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug, info and warning messages are dropped; critical and fatal ones still reach stderr,
    // since Qt aborts on a fatal message and its text would otherwise be lost.
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

const char kUsage[] =
    "usage: velquin-skin-maker [--description NAME] [--manifest FILE] [--contact-sheet FILE]\n"
    "                          SOURCE-FOLDER OUTPUT-FOLDER\n"
    "Draws the pictures that SOURCE-FOLDER/NAME (default skin.txt) describes into\n"
    "OUTPUT-FOLDER and copies the folder's other files beside them.\n";

int Usage(const std::string& what) { return velquin::cli::BadUsage(kUsage, what); }

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    sm::MakeOptions options;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it
        // again as an option or a folder. Whatever stands there is taken, even text with a leading
        // dash. At the end of the line it returns false and leaves out as it was.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        const std::string missing = arg + ": its value is missing";
        if (arg == "--description") {
            if (!value(options.description)) return Usage(missing);
        } else if (arg == "--manifest") {
            if (!value(v)) return Usage(missing);
            options.manifest = v;
        } else if (arg == "--contact-sheet") {
            if (!value(v)) return Usage(missing);
            options.contactSheet = v;
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" ends here as well; an empty argument has no first character to test and
            // goes on to the folders.
            return Usage(arg + ": no such option (--description, --manifest, --contact-sheet)");
        } else if (count < 2) {
            // The test on count keeps the index within the two slots; a third folder is refused
            // below.
            positional[count++] = arg;
        } else {
            return Usage(arg + ": one SOURCE-FOLDER and one OUTPUT-FOLDER only");
        }
    }
    if (count != 2)
        return Usage(count == 0 ? "SOURCE-FOLDER and OUTPUT-FOLDER are missing" : "OUTPUT-FOLDER is missing");
    options.source = positional[0];
    options.output = positional[1];

    qInstallMessageHandler(QuietQt);
    sm::MakeReport report;
    std::vector<sm::Diagnostic> errors;
    const bool ok = sm::MakeSkin(options, report, errors);
    // Errors and removed files are printed whatever MakeSkin returned; the exit status follows ok
    // alone.
    for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.Text().c_str());
    for (const auto& r : report.removed) std::fprintf(stderr, "velquin-skin-maker: removed stale %s\n", r.c_str());
    return ok ? 0 : 1;
}
