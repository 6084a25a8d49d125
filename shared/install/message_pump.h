// Keeps the calling thread's window messages flowing for a while, for the
// waits that must not freeze a window of the calling thread.
#pragma once

namespace INSTALL_MGR {

void PumpMessagesFor(int milliseconds);

}  // namespace INSTALL_MGR
