// Export and import of whole AppConfig files from the type-1 window. The
// store keeps saving to the program's own file throughout.
#pragma once

#include "platform/vcl/vcl.h"

namespace PROGRAM_MGR {
class CProgramMgr;
}
namespace REGINI_MGR {
class CIniMgr;
}

// Writes the store's content as held now under a name the user chooses.
void Save_AppConfig(PROGRAM_MGR::CProgramMgr* programMgr, REGINI_MGR::CIniMgr* store, TSaveTextFileDialog* dialog);

// Takes a file the user chooses as the current settings and sends them to the
// device. A file that does not load leaves the store as it was.
void Load_AppConfig(PROGRAM_MGR::CProgramMgr* programMgr, REGINI_MGR::CIniMgr* store, TOpenTextFileDialog* dialog);
