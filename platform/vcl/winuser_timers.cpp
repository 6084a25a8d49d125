// The timers of SetTimer: a QTimer each, on the user-interface thread.
#include "platform/vcl/winuser.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/vcl/internal.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/winuser_internal.h"

namespace vcl::detail {
namespace {

// Runs SetTimer's timers on QTimers and calls their procedure or window when they fire. The table,
// keyed by window and id, is what counts: a QTimer's timeout carries only the key, and
// FireThreadTimer looks the entry up again, so a timer removed meanwhile does nothing. Lock guards
// the table and is released before a procedure runs. QTimers are created on the user-interface
// thread, so an entry may have none yet.
struct ThreadTimer {
    HWND Window = nullptr;
    UINT_PTR Id = 0;
    TIMERPROC Proc = nullptr;
    QTimer* Timer = nullptr;
    UINT Elapse = 0;
};
struct Timers {
    std::mutex Lock;
    std::map<std::pair<HWND, UINT_PTR>, ThreadTimer> Table;
    UINT_PTR Next = 0x7FFF;
    bool Fail = false;    // tests: SetTimer answers 0, as when the system has no timers left
    bool Manual = false;  // tests: the timers run only when FireThreadTimers says so
};
Timers& TimerTable() {
    static auto* t = new Timers;
    return *t;
}

void FireThreadTimer(HWND hwnd, UINT_PTR id) {
    TIMERPROC proc = nullptr;
    {
        auto& t = TimerTable();
        std::lock_guard lock(t.Lock);
        auto it = t.Table.find({hwnd, id});
        if (it == t.Table.end()) return;
        // Copied out so the call below runs without Lock; the procedure may call SetTimer or
        // KillTimer, which take it.
        proc = it->second.Proc;
    }
    DWORD tick = DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    try {
        if (proc)
            proc(hwnd, WM_TIMER, id, tick);
        else if (hwnd)
            CallProc(hwnd, WM_TIMER, id, 0);
    } catch (...) {
        // An exception must not travel back into Qt's event loop, where the timeout came from.
        HandleException(nullptr);
    }
}

}  // namespace

// Stops the QTimers directly instead of posting as KillTimer can, so it belongs on the
// user-interface thread.
void KillWindowTimers(HWND hwnd) {
    auto& timers = TimerTable();
    std::lock_guard lock(timers.Lock);
    for (auto it = timers.Table.begin(); it != timers.Table.end();) {
        if (it->first.first == hwnd) {
            if (it->second.Timer) {
                it->second.Timer->stop();
                it->second.Timer->deleteLater();
            }
            it = timers.Table.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vcl::detail

using namespace vcl::detail;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    EnsureQt();
    auto& t = TimerTable();
    std::pair<HWND, UINT_PTR> key;
    {
        std::lock_guard lock(t.Lock);
        if (t.Fail) return 0;
        // A timer without a window ignores the id passed in and gets a new one; the first given
        // out is 0x8000.
        if (!hwnd || id == 0) id = ++t.Next;
        key = {hwnd, id};
        auto& entry = t.Table[key];
        entry.Window = hwnd;
        entry.Id = id;
        entry.Proc = proc;
        entry.Elapse = elapse;
        if (t.Manual) return id;
    }
    // The QTimer lives on the user-interface thread; a second SetTimer of
    // the same window and id restarts it with the new period.
    auto start = [key, elapse] {
        auto& tt = TimerTable();
        std::lock_guard lock(tt.Lock);
        // May run later through Post, after KillTimer took the entry away; then nothing is
        // started.
        auto it = tt.Table.find(key);
        if (it == tt.Table.end()) return;
        if (!it->second.Timer) {
            it->second.Timer = new QTimer;
            QObject::connect(it->second.Timer, &QTimer::timeout, [key] { FireThreadTimer(key.first, key.second); });
        }
        // A period of 0 would fire on each pass of the event loop; it is raised to 1 ms.
        it->second.Timer->start(int(std::max<UINT>(elapse, 1)));
    };
    if (IsUiThread())
        start();
    else
        Post(start);
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto& t = TimerTable();
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(t.Lock);
        auto it = t.Table.find({hwnd, id});
        if (it == t.Table.end()) return FALSE;
        timer = it->second.Timer;
        t.Table.erase(it);
    }
    if (timer) {
        // The procedure may kill its own timer while the timer signals.
        if (IsUiThread()) {
            timer->stop();
            timer->deleteLater();
        } else {
            // A QTimer has to be stopped on its own thread. A timeout before that finds no entry,
            // unless the same key was set again.
            Post([timer] {
                timer->stop();
                timer->deleteLater();
            });
        }
    }
    return TRUE;
}

namespace vcl::test {

void SetThreadTimerFailure(bool fail) {
    auto& t = TimerTable();
    std::lock_guard lock(t.Lock);
    t.Fail = fail;
}

void SetManualThreadTimers(bool manual) {
    auto& t = TimerTable();
    std::lock_guard lock(t.Lock);
    t.Manual = manual;
}

std::vector<ThreadTimerRecord> ThreadTimers() {
    std::vector<ThreadTimerRecord> records;
    auto& t = TimerTable();
    std::lock_guard lock(t.Lock);
    for (auto& [k, v] : t.Table) records.push_back({v.Window, v.Id, v.Elapse});
    return records;
}

int FireThreadTimers() {
    std::vector<std::pair<HWND, UINT_PTR>> keys;
    {
        auto& t = TimerTable();
        std::lock_guard lock(t.Lock);
        for (auto& [k, v] : t.Table) keys.push_back(k);
    }
    // A procedure may change the table, so the keys were copied first. One killed by an earlier
    // procedure does not run but still counts: of two timers, the first killing the second, the
    // result is 2.
    for (auto& k : keys) FireThreadTimer(k.first, k.second);
    return int(keys.size());
}

}  // namespace vcl::test
