// velquin_font_warmup_probe [measure]: starts as the control application does,
// with the fonts opened beside the start, and ends at once, while the fonts'
// thread may still be inside Qt. With "measure" it first prints the size of a
// label's text measured then, and of the same text measured once that thread
// is done.
#include <cstdio>
#include <cstring>

#include "platform/vcl/vcl.h"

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
    const bool measure = argc > 1 && std::strcmp(argv[1], "measure") == 0;
    {
        const vcl::FontsOpenedBeside fonts;
        Application->Initialize();
        if (measure) PrintMeasure("beside");
    }
    if (measure) PrintMeasure("after");
    return 0;
}
