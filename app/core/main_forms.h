// The two main windows as plain forms. Each window registers itself first
// thing in its constructor (a window that waits to be made is made when
// asked for here); the layout bodies reach the controls by name
// through these, whichever window Set_MainForm was given. The core knows no
// window class: what it needs of a window beyond TForm comes in as a hook.
#pragma once

class TForm;

namespace APP_MAIN_MGR {

TForm* Get_MainForm_V2();
TForm* Get_MainForm_V1();
void Register_MainForm_V2(TForm* form);
void Register_MainForm_V1(TForm* form);
// A window that goes is no longer handed out.
void Unregister_MainForm(TForm* form);

// The layout-1 window's cut to its skin's region, which the tray's first
// restore runs; the program registers it. Running none does nothing.
void Register_FormRegionCut(void (*cut)());
void Run_FormRegionCut();

}  // namespace APP_MAIN_MGR
