#include "app/core/main_forms.h"

namespace APP_MAIN_MGR {

namespace {
TForm* g_MainFormV2 = nullptr;
TForm* g_MainFormV1 = nullptr;
void (*g_FormRegionCut)() = nullptr;
}  // namespace

TForm* Get_MainForm_V2() { return g_MainFormV2; }
TForm* Get_MainForm_V1() { return g_MainFormV1; }
void Register_MainForm_V2(TForm* form) { g_MainFormV2 = form; }
void Register_MainForm_V1(TForm* form) { g_MainFormV1 = form; }

void Register_FormRegionCut(void (*cut)()) { g_FormRegionCut = cut; }
void Run_FormRegionCut() {
    if (g_FormRegionCut) g_FormRegionCut();
}

}  // namespace APP_MAIN_MGR
