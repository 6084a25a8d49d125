// The two main windows as plain forms. Each window registers itself first
// thing in its constructor; the layout bodies reach the controls by name
// through these, whichever window Set_MainForm was given.
#pragma once

class TForm;

namespace APP_MAIN_MGR {

TForm* Get_MainForm_V2();
TForm* Get_MainForm_V1();
void Register_MainForm_V2(TForm* form);
void Register_MainForm_V1(TForm* form);

}  // namespace APP_MAIN_MGR
