// velquin_font_warmup_probe [measure | title]: starts as the control
// application does, with the fonts opened beside the start, and ends at once,
// while the start's second thread may still be inside Qt. With "measure" it
// first prints the size of a label's text measured then, and of the same text
// measured once that thread is done. With "title" (under an X server) it first
// prints a window's title as another client reads it back through Xlib.
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vcl/vcl.h"

// The window's WM_NAME, the property Qt writes through Xlib's locale tables,
// as another client reads it back (title_read.cpp: Xlib's names clash with
// the class library's).
std::string TitleAsReadBack(unsigned long window);

namespace {

void PrintMeasure(const char* when) {
    TLabel label(nullptr);
    label.Font->Name = u"Tahoma";
    label.Font->Height = -13;
    label.Caption = u"Velquin mode";
    std::printf("%s %d %d\n", when, int(label.Width), int(label.Height));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    {
        const vcl::FontsOpenedBeside fonts;
        Application->Initialize();
        if (mode == "measure") PrintMeasure("beside");
        if (mode == "title") {
            QWidget window;
            window.setWindowTitle(QString::fromUtf8("Velquin \xe2\x80\x94 \xc3\x84"));
            std::printf("title %s\n", TitleAsReadBack(window.winId()).c_str());
        }
    }
    if (mode == "measure") PrintMeasure("after");
    return 0;
}
