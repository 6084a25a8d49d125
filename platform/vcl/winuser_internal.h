// What the sections of the window-system calls share among themselves.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/vcl/winuser.h"

namespace vcl::detail {

// Runs the window's procedure on the calling thread; 0 for a window that is
// gone or has none.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// Runs fn on the user-interface thread; what is posted before its loop
// exists waits for it.
void Post(std::function<void()> fn);
// Runs call on the user-interface thread and waits for its result, at most
// timeout when there is one (then timedOut says whether it ran out); 0 once
// the loop has ended, since nothing would run it.
LRESULT SendFromOtherThread(std::function<LRESULT()> call, std::optional<std::chrono::milliseconds> timeout,
                            bool& timedOut);

// The broadcasts between the processes of one system root.
void StartListening();
void StopListening();
void BroadcastToOthers(UINT msg, WPARAM w, LPARAM l);
// To every top-level window of this process, on the calling thread.
void BroadcastLocal(UINT msg, WPARAM w, LPARAM l);

// A window's SetTimer timers end with it.
void KillWindowTimers(HWND hwnd);

}  // namespace vcl::detail
