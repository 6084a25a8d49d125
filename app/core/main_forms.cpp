/*
 * Keeps one pointer for each main window and one hook; windows add and remove themselves, and
 * asking for an absent window first has it made.
 */
#include "app/core/main_forms.h"

#include "shared/forms/deferred_forms.h"

namespace APP_MAIN_MGR {

namespace {
TForm* g_MainFormV2 = nullptr;
TForm* g_MainFormV1 = nullptr;
void (*g_FormRegionCut)() = nullptr;
}  // namespace

// The window of the other layout may still wait to be made.
TForm* Get_MainForm_V2() {
    // The new window registers itself in its constructor, which fills the pointer before it is
    // read again below.
    if (!g_MainFormV2) SHARED_FORMS::Need_Form(u"MainForm_V2");
    return g_MainFormV2;
}
TForm* Get_MainForm_V1() {
    if (!g_MainFormV1) SHARED_FORMS::Need_Form(u"MainForm_V1");
    return g_MainFormV1;
}
void Register_MainForm_V2(TForm* form) { g_MainFormV2 = form; }
void Register_MainForm_V1(TForm* form) { g_MainFormV1 = form; }
void Unregister_MainForm(TForm* form) {
    // Both pointers are compared, so a form that was never registered changes nothing.
    if (g_MainFormV2 == form) g_MainFormV2 = nullptr;
    if (g_MainFormV1 == form) g_MainFormV1 = nullptr;
}

void Register_FormRegionCut(void (*cut)()) { g_FormRegionCut = cut; }
void Run_FormRegionCut() {
    if (g_FormRegionCut) g_FormRegionCut();
}

}  // namespace APP_MAIN_MGR
