// Window handles and their messages: threads, message maps, registered and
// broadcast messages, hidden windows, regions, styles, the message loop.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/internal.h"
#include "platform/win/files.h"
#include "tests/platform/vcl/fixture.h"

// POSIX leaves it to the program to declare this variable. It is copied below to give a child
// process the same environment plus one entry.
extern char** environ;

namespace {

// A form with a message map and a WindowProc override, as the main windows
// of the system have.
class TMappedForm : public TForm {
public:
    explicit TMappedForm(TComponent* owner) : TForm(owner) {}
    std::vector<UINT> Seen;
    // Zero means that nothing is watched, since WndProc tests it before it compares.
    UINT Watched = 0;
    int WatchedCount = 0;
    // It starts at -1 so that a handler that never ran cannot be taken for an answer of 0 or 1.
    LRESULT QueryAnswer = -1;
    std::vector<LPARAM> WimBuffers;

protected:
    // It sees a message before the message map does, and passes each one on. This lets it count a
    // registered message, whose number is known only at run time and so cannot stand in the map.
    void WndProc(TMessage& m) override {
        if (Watched && m.Msg == Watched) ++WatchedCount;
        TForm::WndProc(m);
    }
    void On_QueryEndSession(TMessage& m) {
        Seen.push_back(m.Msg);
        // The inherited handling has to run first, because it is what fills in the Result read on
        // the next line.
        TForm::Dispatch(&m);
        QueryAnswer = m.Result;
    }
    void On_WimData(TMessage& m) {
        WimBuffers.push_back(m.LParam);
        TForm::Dispatch(&m);
    }
    // This handler does not call the inherited Dispatch, so the message ends here. The sum puts
    // both the number and the parameter into one entry of Seen.
    void On_SetupDone(TMessage& m) { Seen.push_back(m.Msg + UINT(m.WParam)); }

    BEGIN_MESSAGE_MAP
    VCL_MESSAGE_HANDLER(WM_QUERYENDSESSION, TMessage, On_QueryEndSession)
    VCL_MESSAGE_HANDLER(MM_WIM_DATA, TMessage, On_WimData)
    VCL_MESSAGE_HANDLER(WM_USER + 33, TMessage, On_SetupDone)
    END_MESSAGE_MAP(TForm)
};

TEST_F(VclTest, SendFromAWorkerRunsOnTheUiThreadAndReturnsItsResult) {
    std::thread::id ranOn;
    // The result comes from both parameters, 20 * 2 + 2 = 42, so the test notices if either is
    // lost on the way between the threads.
    HWND hwnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_USER + 5) {
            ranOn = std::this_thread::get_id();
            m.Result = LRESULT(m.WParam * 2 + m.LParam);
        }
    });
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendMessageW(hwnd, WM_USER + 5, 20, 2);
        done = true;
    });
    // The worker is blocked in its send until this thread handles the message. Joining it before
    // pumping would leave the two waiting for each other.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    DeallocateHWnd(hwnd);
}

TEST_F(VclTest, PostedMessagesArriveInOrderThroughTheLoop) {
    std::vector<WPARAM> got;
    HWND hwnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_USER + 1) got.push_back(m.WParam);
    });
    std::thread worker([&] {
        for (WPARAM i = 0; i < 5; ++i) PostMessageW(hwnd, WM_USER + 1, i, 0);
    });
    // A post does not wait for the receiver, so here the join may come before any pumping. That
    // leaves all five messages queued and none handled at the next check.
    worker.join();
    EXPECT_TRUE(got.empty()) << "posted, not sent";
    EXPECT_TRUE(PumpUntil([&] { return got.size() == 5; }));
    EXPECT_EQ(got, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
    DeallocateHWnd(hwnd);
    // After the window is freed its old handle must be refused: a post reports failure and a send
    // returns 0 without reaching the procedure, which refers to a local of this test.
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER + 1, 9, 0)) << "a freed window takes nothing";
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 9, 0), 0);
}

TEST_F(VclTest, MessageMapAndWindowProcSeeTheFormsMessages) {
    auto* form = new TMappedForm(Application);
    form->Watched = RegisterWindowMessageW(u"WM_TEST_RESTORE");
    HWND h = form->Handle();
    EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), 1) << "the inherited answer stands";
    EXPECT_EQ(form->QueryAnswer, 1);
    // The same message is now vetoed by the form's own close query, so the inherited answer
    // changes from 1 to 0.
    form->OnCloseQuery = [](TObject*, bool& can) { can = false; };
    EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), 0);
    PostMessageW(h, MM_WIM_DATA, 0, 0x1234);
    PostMessageW(h, WM_USER + 33, 0xF0000000u + 4, 0);
    // The watched message is posted last. Once it has been counted, the two posted before it have
    // been handled as well, and their results can be checked without more waiting.
    PostMessageW(h, form->Watched, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return form->WatchedCount == 1; }));
    EXPECT_EQ(form->WimBuffers, std::vector<LPARAM>{0x1234});
    ASSERT_EQ(form->Seen.size(), 3u);
    // The first two entries are the two end-session queries. The third is 0x421 + 0xF0000004 =
    // 0xF0000425, which shows that a parameter with its high bits set arrives whole.
    EXPECT_EQ(form->Seen[2], WM_USER + 33 + 0xF0000000u + 4);
    delete form;
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(VclTest, WmCloseClosesTheFormWithItsAction) {
    auto* form = new TForm(Application);
    form->Show();
    std::vector<TCloseAction> actions;
    form->OnClose = [&](TObject*, TCloseAction& a) {
        actions.push_back(a);
        // The proposed action is recorded before it is changed, so both entries read caHide
        // although the first close was refused. The second close leaves the proposal alone and
        // hides the form.
        if (actions.size() == 1) a = caNone;
    };
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(form->Visible) << "caNone keeps it";
    form->Close();
    EXPECT_FALSE(form->Visible);
    EXPECT_EQ(actions, (std::vector<TCloseAction>{caHide, caHide}));
    delete form;
}

TEST_F(VclTest, RegisteredMessagesShareOneNumberPerName) {
    UINT a = RegisterWindowMessageW(u"WM_App_RESTORE");
    UINT b = RegisterWindowMessageW(u"wm_app_restore");
    UINT c = RegisterWindowMessageW(u"Another_Message");
    // Registered messages get numbers from 0xC000 up, away from the WM_USER range used by the
    // other tests. Names that differ only in case share a number, and an empty name gets 0, which
    // means failure.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

// The numbering file in the run folder is never opened through a link: a
// name cannot be registered then, and the file the link names stays whole.
TEST_F(VclTest, TheMessageTableIsNeverOpenedThroughALink) {
    const std::filesystem::path table = win::RuntimeFolder() / "window-messages";
    const std::filesystem::path aside = table.string() + ".aside";
    const std::filesystem::path elsewhere = win::SystemRoot() / "elsewhere.txt";
    std::error_code ec;
    // The error is ignored here and at the rename back, as the table may not exist yet when this
    // test runs first or alone.
    std::filesystem::rename(table, aside, ec);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // registration below could touch it.
    std::ofstream(elsewhere, std::ios::binary) << "precious\n";
    std::filesystem::create_symlink(elsewhere, table);
    const UINT linked = RegisterWindowMessageW(u"WM_Through_A_Link");
    std::ifstream in(elsewhere, std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    // This removes the link and not the file it names. The real table is put back before the
    // checks, so other tests find their numbers again.
    std::filesystem::remove(table);
    std::filesystem::rename(aside, table, ec);
    EXPECT_EQ(linked, 0u);
    EXPECT_EQ(kept, "precious\n");
}

// The program started again by the broadcast test: before any test runs and
// without Qt, it makes only the call of a second instance and exits.
const bool g_BroadcastChild = [] {
    // An ordinary run has no such variable, so the initializer returns here and the tests go on as
    // usual.
    if (!std::getenv("VELQUIN_BROADCAST_CHILD")) return false;
    UINT msg = RegisterWindowMessageW(u"WM_BROADCAST_TEST");
    DWORD_PTR r = 0;
    SendMessageTimeoutW(HWND_BROADCAST, msg, 0, 0, SMTO_NORMAL, 1000, &r);
    // Leaving through _exit skips static destructors and exit handlers, which is needed since the
    // start of the program has not finished at this point. The test framework never runs in the
    // child.
    _exit(0);
}();

using PumpUntilFn = bool (*)(const std::function<bool()>&, int);

// Starts the broadcasting child and waits for its message and its end.
void ExpectABroadcastFromAnotherProcess(PumpUntilFn pumpUntil) {
    // The child registers the same name on its own, and the test works only if both processes get
    // the same number for it.
    UINT msg = RegisterWindowMessageW(u"WM_BROADCAST_TEST");
    int got = 0;
    HWND hwnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == msg) ++got;
    });
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};
    // The strings are all collected before any pointer to them is taken. Growing this vector moves
    // them, which would leave earlier pointers in envp dangling. Both vectors must live until the
    // spawn has returned.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("VELQUIN_BROADCAST_CHILD=1");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    // The spawn finds the end of the environment by this null entry, as it does for argv.
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // A call through a function pointer has no default arguments, so the time limit is given here.
    // Starting a whole new process takes a while, hence a generous one.
    EXPECT_TRUE(pumpUntil([&] { return got == 1; }, 10000));
    int status = 0;
    // The child is waited for even if its message never came, so that it does not stay behind as a
    // zombie.
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    DeallocateHWnd(hwnd);
}

TEST_F(VclTest, BroadcastReachesOtherProcesses) {
    HWND quiet = CreateWindowExW(0, nullptr, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    EXPECT_EQ(quiet, nullptr) << "no such class";
    ExpectABroadcastFromAnotherProcess(&PumpUntil);
}

// Any user may bind a name of the abstract socket namespace; a process that
// took the names a listener of ours might use, its own id among them, keeps
// no message away from it.
TEST_F(VclTest, NamesBoundFirstByAnotherProcessKeepNoBroadcastAway) {
    // The listener has to stop first, so that the names are taken before it starts again and would
    // have to pick one.
    vcl::detail::StopMessageDelivery();
    const std::string key = std::to_string(std::hash<std::string>{}(win::RuntimeFolder().string()));
    std::vector<int> taken;
    for (const std::string& name : {"velquin-wm-" + key + "-" + std::to_string(getpid()),
                                    "velquin-wm-" + std::to_string(getpid()), std::to_string(getpid())}) {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The first byte of the path stays zero, which on Linux marks an abstract name. The copy
        // therefore starts one byte further on.
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        // In an abstract name each byte within the length counts, so the length must end with the
        // name and leave out the zeros after it. A name of 5 bytes gives the offset of sun_path
        // plus 6.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), length), 0) << name;
        taken.push_back(fd);
    }
    vcl::detail::StartMessageDelivery();
    // The listener is a socket file in the runtime folder, named after the process id, so the
    // abstract names taken above do not stand in its way.
    EXPECT_TRUE(std::filesystem::is_socket(win::RuntimeFolder() / "windows" / std::to_string(getpid())));
    ExpectABroadcastFromAnotherProcess(&PumpUntil);
    // The names stay bound until here, so that the broadcast runs while they are taken.
    for (int fd : taken) close(fd);
}

// Where the socket cannot be made (here a link planted for the folder), the
// process says that its windows hear nothing from the others.
TEST_F(VclTest, AListenerThatCannotBindSaysSo) {
    // The listener is stopped before its folder is replaced, and started again only with the link
    // in place, so that it meets the link when it binds.
    vcl::detail::StopMessageDelivery();
    const std::filesystem::path folder = win::RuntimeFolder() / "windows";
    const std::filesystem::path elsewhere = win::RuntimeFolder() / "elsewhere";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    // The complaint is written while delivery starts, so the capture has to surround just that
    // call.
    testing::internal::CaptureStderr();
    vcl::detail::StartMessageDelivery();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("velquin: this program's windows get no messages from its other processes: " +
                        (folder / std::to_string(getpid())).string()),
              std::string::npos)
        << said;
    // The link must not be followed: the folder it points to has to stay empty.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // The rest puts things back for later tests. Remove takes away the link itself, and the new
    // start can then make a real folder and listen in it.
    vcl::detail::StopMessageDelivery();
    std::filesystem::remove(folder);
    vcl::detail::StartMessageDelivery();
}

// A killed program never removed its marker in the runtime folder; the next
// one to listen removes it, and keeps its own.
TEST_F(VclTest, ListeningRemovesTheMarkersOfProcessesThatAreGone) {
    // The child exits at once and is then waited for, which gives a process id that no longer
    // belongs to a running program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::filesystem::path folder = win::RuntimeFolder() / "windows";
    const std::filesystem::path gone = folder / std::to_string(child);
    std::filesystem::create_directories(folder);
    // A plain file stands in for the marker, and its name is what ties it to the dead process.
    std::ofstream(gone) << child << "\n";
    ASSERT_TRUE(std::filesystem::exists(gone));
    // The clean-up happens when listening starts, so a running listener has to be stopped and
    // started again. The marker of this process must be there afterwards.
    vcl::detail::StopMessageDelivery();
    vcl::detail::StartMessageDelivery();
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(folder / std::to_string(getpid())));
}

// The window procedure is a plain function and can capture nothing, so it hands over what it saw
// through this global.
LRESULT g_LastClassMessage = 0;
LRESULT TestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DEVICECHANGE) g_LastClassMessage = LRESULT(w);
    // All messages go on to the default procedure, including the noted one. The TRUE that the test
    // gets for WM_QUERYENDSESSION comes from there.
    return DefWindowProcW(h, m, w, l);
}

TEST_F(VclTest, HiddenClassWindowsReceiveTheirMessages) {
    WNDCLASSEXW wc;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = u"VelquinTestClass";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    EXPECT_EQ(RegisterClassExW(&wc), 0) << "a class registers once";
    // The class was registered in mixed case and is found here in lower case.
    HWND h = CreateWindowExW(0, u"velquintestclass", u"title", DWORD(WS_OVERLAPPEDWINDOW), CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(h));
    PostMessageW(h, WM_DEVICECHANGE, 0x8000, 0);
    EXPECT_TRUE(PumpUntil([] { return g_LastClassMessage == 0x8000; }));
    EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
}

// Builds a 32-byte header followed by 16 bytes for each rectangle, so two rectangles give 64
// bytes. The last two parameters change only what the header claims and never the real layout,
// which is how the refused blocks are made.
std::vector<char> RegionBlock(std::vector<RECT> rects, DWORD headerSize = 32, DWORD type = 1) {
    std::vector<char> data(32 + 16 * rects.size());
    RGNDATAHEADER h;
    h.dwSize = headerSize;
    h.iType = type;
    h.nCount = DWORD(rects.size());
    h.nRgnSize = DWORD(16 * rects.size());
    h.rcBound = {0, 0, 100, 50};
    std::memcpy(data.data(), &h, 32);
    std::memcpy(data.data() + 32, rects.data(), 16 * rects.size());
    return data;
}

TEST_F(VclTest, WindowRegionFromARegionDataBlock) {
    auto* form = new TForm(Application);
    form->BorderStyle = bsNone;
    form->SetBounds(0, 0, 100, 50);
    // The shape is a full-width strip 10 high with a narrower part below it from x 10 to 90. So
    // 5,5 is in the strip, 5,20 falls left of the lower part, and 50,40 is inside it.
    auto data = RegionBlock({{0, 0, 100, 10}, {10, 10, 90, 50}});
    HRGN rgn = ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    ASSERT_NE(rgn, nullptr);
    // Once a window has taken a region the caller no longer owns it, so the test does not delete
    // the handle.
    EXPECT_EQ(SetWindowRgn(form->Handle(), rgn, TRUE), 1);
    QRegion r = vcl::test::WindowRegion(form->Handle());
    EXPECT_TRUE(r.contains(QPoint(5, 5)));
    EXPECT_FALSE(r.contains(QPoint(5, 20)));
    EXPECT_TRUE(r.contains(QPoint(50, 40)));
    EXPECT_EQ(form->Widget()->mask(), r);

    // The first two blocks have the right size, 32 + 16 = 48, so only the altered header field can
    // be the reason for the refusal. The third needs 64 bytes for its two rectangles and is passed
    // off as 50.
    struct Bad {
        std::vector<char> Block;
        DWORD Size;
    } bad[] = {
        {RegionBlock({{0, 0, 1, 1}}, 40), 48},   // wrong header size
        {RegionBlock({{0, 0, 1, 1}}, 32, 2), 48},  // not rectangles
        {RegionBlock({{0, 0, 1, 1}, {1, 1, 2, 2}}), 50},  // shorter than its count
    };
    for (auto& b : bad) EXPECT_EQ(ExtCreateRegion(nullptr, b.Size, reinterpret_cast<RGNDATA*>(b.Block.data())), nullptr);
    delete form;
}

TEST_F(VclTest, StyleCarriesTheMinimizeBox) {
    auto* form = new TForm(Application);
    form->BorderStyle = bsNone;
    form->BorderIcons = TBorderIcons{biSystemMenu};
    HWND h = form->Handle();
    LONG style = GetWindowLongW(h, GWL_STYLE);
    EXPECT_EQ(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_POPUP, 0);
    // The new bit is added to the style read before, since the call replaces the whole value and
    // would otherwise drop WS_POPUP and the rest.
    SetWindowLongW(h, GWL_STYLE, style | WS_MINIMIZEBOX);
    EXPECT_NE(GetWindowLongW(h, GWL_STYLE) & WS_MINIMIZEBOX, 0);
    EXPECT_TRUE(form->Widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form->Widget()->windowFlags() & Qt::FramelessWindowHint) << "the look stays";
    delete form;
}

TEST_F(VclTest, ShowWindowAndForegroundActOnTheForm) {
    auto* form = new TForm(Application);
    // ShowWindow returns whether the window was visible before the call, not whether it worked.
    // That is why it is false here and true for the hiding further down.
    EXPECT_FALSE(ShowWindow(form->Handle(), SW_SHOWNORMAL));
    EXPECT_TRUE(form->Visible);
    EXPECT_TRUE(SetForegroundWindow(form->Handle()));
    EXPECT_EQ(GetForegroundWindow(), form->Handle());
    EXPECT_EQ(Screen->ActiveForm, form);
    // The two flags make the call ignore the zeros given as position and size, so only the
    // stacking order changes.
    EXPECT_TRUE(SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(form->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    SetWindowPos(form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(form->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a widget when its window flags are set anew, so a form that goes in and out of the
    // topmost state has to be shown again to pass this.
    EXPECT_TRUE(form->Visible);
    EXPECT_TRUE(ShowWindow(form->Handle(), SW_HIDE));
    EXPECT_FALSE(form->Visible);
    delete form;
}

TEST_F(VclTest, QuitMessageEndsRunAndMainFormIsTheFirstCreated) {
    TForm* first = nullptr;
    TForm* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), first);
    int shows = 0;
    first->OnShow = [&](TObject*) {
        ++shows;
        // The quit message is posted while Run shows the main form, so it waits in the queue for
        // the loop. Without it Run would not return and the test would hang.
        PostMessageW(first->Handle(), WM_QUIT, 0, 0);
    };
    Application->Run();
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(first->Visible);
    EXPECT_FALSE(second->Visible) << "only the main form is shown";
    EXPECT_TRUE(Application->Terminated());
}

// Once the loop has returned nothing runs a send from another thread: one
// that was waiting and one that comes later both return 0 at once instead of
// waiting for ever, and neither runs afterwards.
TEST_F(VclTest, ASendToALoopThatHasEndedReturnsAtOnce) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    std::atomic<int> handled{0};
    HWND hwnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_USER + 7) {
            ++handled;
            m.Result = 7;
        }
    });
    std::atomic<bool> waitingDone{false}, laterDone{false};
    // The results start at -1, so the 0 expected later can only come from a send that returned. A
    // send that was handled would give 7.
    std::atomic<LRESULT> waitingResult{-1}, laterResult{-1};
    std::thread waiting;
    main->OnShow = [&](TObject*) {
        // The thread starts while Run is showing the form and termination is asked for right after
        // it, so that its send meets a loop on its way out.
        waiting = std::thread([&] {
            waitingResult = SendMessageW(hwnd, WM_USER + 7, 0, 0);
            waitingDone = true;
        });
        Application->Terminate();
    };
    Application->Run();
    std::thread later([&] {
        laterResult = SendMessageW(hwnd, WM_USER + 7, 0, 0);
        laterDone = true;
    });
    // No event is handled here: only the loop's end can release the senders.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeping instead of pumping is the point here, because a pump could run the sends and hide a
    // loop that leaves them waiting. The deadline turns a hang into a failed check.
    while ((!waitingDone || !laterDone) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(waitingDone) << "a send waiting when the loop ended";
    EXPECT_TRUE(laterDone) << "a send after the loop ended";
    // Release a sender that still waits, so that the threads can be joined.
    PumpUntil([&] { return waitingDone && laterDone; });
    waiting.join();
    later.join();
    EXPECT_EQ(waitingResult, 0);
    EXPECT_EQ(laterResult, 0);
    // A send that was given up but left in the queue would be run by this pump and raise the
    // count.
    Pump();
    EXPECT_EQ(handled, 0) << "a send given up is not run later";
    DeallocateHWnd(hwnd);
    delete main;
}

TEST_F(VclTest, HookMainWindowSeesTheApplicationsSystemCommands) {
    std::vector<WPARAM> seen;
    int minimized = 0;
    Application->OnMinimize = [&](TObject*) { ++minimized; };
    TWindowHook hook{&seen, [&](TMessage& m) {
                         if (m.Msg == WM_SYSCOMMAND) seen.push_back(m.WParam);
                         return false;
                     }};
    Application->HookMainWindow(hook);
    SendMessageW(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // The restore is sent after the hook is gone, so it must not show up in the list, while the
    // application still acts on it.
    Application->UnhookMainWindow(hook);
    SendMessageW(Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(seen, std::vector<WPARAM>{SC_MINIMIZE});
    EXPECT_EQ(minimized, 1) << "a hook that returns false leaves the command to the application";
    EXPECT_FALSE(Application->IsMinimized());
    // The handler refers to a local counter, and the application object is not deleted here, so
    // the handler is cleared before the counter goes out of scope.
    Application->OnMinimize = nullptr;
}

TEST_F(VclTest, MessageBoxesAndModalFormsAreAnsweredByTheTest) {
    // The answer depends on the buttons of the box: one with yes and no gets IDNO, and the plain
    // one of ShowMessage gets IDOK.
    vcl::test::SetMessageBoxAnswer([](const vcl::detail::MessageBoxRecord& r) { return r.Type & MB_YESNO ? IDNO : IDOK; });
    EXPECT_EQ(MessageBoxW(nullptr, u"Reboot?", u"Setup", MB_YESNO | MB_ICONQUESTION), IDNO);
    Application->Title = u"Some Title";
    ShowMessage(u"Done");
    auto boxes = vcl::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Caption, u"Some Title");
    EXPECT_EQ(boxes[1].Text, u"Done");

    auto* dialog = new TForm(Application);
    auto* ok = new TButton(dialog);
    ok->Parent = dialog;
    ok->ModalResult = mrOk;
    int closes = 0;
    dialog->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    // The handler runs inside ShowModal while the dialog is visible. The click sets the dialog's
    // result from the button, and this ends the modal state and makes ShowModal return mrOk.
    vcl::test::SetModalHandler([&](TForm* f) {
        EXPECT_EQ(f, dialog);
        EXPECT_TRUE(f->Visible);
        vcl::test::Click(ok);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_FALSE(dialog->Visible);
    EXPECT_EQ(closes, 1);
    // Besides testing the unanswered case, this drops a handler that refers to locals of this
    // test.
    vcl::test::SetModalHandler(nullptr);
    EXPECT_EQ(dialog->ShowModal(), mrCancel) << "unanswered offscreen, it ends at once";
    delete dialog;
}

TEST_F(VclTest, TimersFireOnlyAsTheyWouldTick) {
    TTimer timer(nullptr);
    int ticks = 0;
    timer.Interval = 2000;
    EXPECT_FALSE(vcl::test::FireTimer(&timer)) << "no handler";
    timer.OnTimer = [&](TObject*) { ++ticks; };
    timer.Enabled = false;
    EXPECT_FALSE(vcl::test::FireTimer(&timer));
    EXPECT_FALSE(timer.Running());
    timer.Enabled = true;
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(vcl::test::FireTimer(&timer));
    EXPECT_EQ(ticks, 1);

    // The procedure given to SetTimer is a plain function pointer, so the lambda cannot capture.
    // It can use this counter because a static needs no capture.
    static int procTicks = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND, UINT msg, UINT_PTR, DWORD) {
        if (msg == WM_TIMER) ++procTicks;
    });
    EXPECT_NE(id, 0u);
    // The timers are fired by hand and the number fired is returned, so the test does not depend
    // on the 20 milliseconds passing.
    EXPECT_EQ(vcl::test::FireThreadTimers(), 1);
    EXPECT_EQ(procTicks, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
    EXPECT_EQ(vcl::test::FireThreadTimers(), 0);
}

TEST_F(VclTest, NotificationIconFollowsTheShellsRules) {
    NOTIFYICONDATAW d;
    d.cbSize = 956;
    d.hWnd = AllocateHWnd(nullptr);
    d.uID = 7;
    d.uFlags = NIF_MESSAGE | NIF_ICON;
    d.uCallbackMessage = WM_USER + 1;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d)) << "offscreen there is no notification area";

    vcl::test::SetTrayAvailable(true);
    std::vector<std::pair<WPARAM, LPARAM>> callbacks;
    // The first window had no handler, so it is replaced by one that records the callbacks. The
    // icon is added only after that, with the new handle.
    DeallocateHWnd(d.hWnd);
    d.hWnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_USER + 1) callbacks.emplace_back(m.WParam, m.LParam);
    });
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d)) << "nothing to modify yet";
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
    // Window and id together identify an icon, and both are unchanged, so a second add is refused.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d)) << "the same icon twice";
    std::u16string tip = u"Tray tip";
    std::copy(tip.begin(), tip.end(), d.szTip);
    // The flag says that the tip field is to be read. Without it the modification would leave the
    // tip as it was.
    d.uFlags |= NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
    auto icons = vcl::test::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].Tip, u"Tray tip");
    EXPECT_TRUE(vcl::test::TrayMouse(d.hWnd, 7, WM_RBUTTONUP));
    EXPECT_TRUE(PumpUntil([&] { return !callbacks.empty(); }));
    // The callback carries the icon's id as the first parameter and the mouse message as the
    // second, under the number given in uCallbackMessage.
    EXPECT_EQ(callbacks[0], (std::pair<WPARAM, LPARAM>{7, WM_RBUTTONUP}));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
    DeallocateHWnd(d.hWnd);
}

}  // namespace

namespace {

TEST_F(VclTest, TransparentColourCutsTheFormToWhatItShows) {
    auto* form = new TForm(Application);
    form->BorderStyle = bsNone;
    form->SetBounds(0, 0, 100, 100);
    form->Color = clFuchsia;
    auto* panel = new TPanel(form);
    panel->Parent = form;
    panel->BevelOuter = bvNone;
    panel->Color = clWhite;
    panel->SetBounds(20, 20, 50, 50);
    form->TransparentColorValue = clFuchsia;
    form->TransparentColor = true;
    form->Show();
    QRegion mask = form->Widget()->mask();
    // The panel covers 20 to 70 both ways, so 30,30 shows white and stays. At 5,5 only the form's
    // own transparent colour shows, and that part is cut away.
    EXPECT_TRUE(mask.contains(QPoint(30, 30)));
    EXPECT_FALSE(mask.contains(QPoint(5, 5)));
    // A control that moves changes the shape once the events are done.
    panel->Left = 0;
    panel->Top = 0;
    EXPECT_TRUE(PumpUntil([&] { return form->Widget()->mask().contains(QPoint(5, 5)); }));
    // The panel now covers 0 to 50, so 60,60, which it covered before, has to be out of the shape
    // as well.
    EXPECT_FALSE(form->Widget()->mask().contains(QPoint(60, 60)));
    form->TransparentColor = false;
    // An empty mask means in Qt that the window is not cut at all, not that nothing of it shows.
    EXPECT_TRUE(form->Widget()->mask().isEmpty());
    delete form;
}

TEST_F(VclTest, TheMainFormsMinimiseGoesThroughTheApplicationsHooks) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    std::vector<WPARAM> hooked;
    TWindowHook hook{main, [&](TMessage& m) {
                         if (m.Msg == WM_SYSCOMMAND) hooked.push_back(m.WParam);
                         return false;
                     }};
    Application->HookMainWindow(hook);
    // The window system minimises it, as the user's click on the taskbar does.
    main->Widget()->showMinimized();
    Pump();
    EXPECT_EQ(main->WindowState, wsMinimized);
    // Minimising through the window system must still be turned into the system command that hooks
    // see, though nobody sent one.
    EXPECT_EQ(hooked, std::vector<WPARAM>{SC_MINIMIZE});
    EXPECT_TRUE(Application->IsMinimized());
    // The restore goes to the main form's handle and not to the application's, and the
    // application's minimised state has to follow all the same.
    PostMessageW(main->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(PumpUntil([&] { return main->WindowState == wsNormal; }));
    EXPECT_FALSE(Application->IsMinimized());
    // The hook refers to a local list, so it must be gone before the test returns.
    Application->UnhookMainWindow(hook);
}

}  // namespace

namespace {

TEST_F(VclTest, AMessageBoxOfAWorkerShowsOnTheUiThread) {
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = MessageBoxW(nullptr, u"Install failed", u"Setup", MB_YESNO); });
    // The worker is blocked until this thread has shown the box, so pumping must come before the
    // join. Zero can stand for no answer yet because the button ids are not zero.
    EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer, IDYES) << "offscreen the first button answers";
    auto boxes = vcl::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, u"Install failed");
}

}  // namespace

namespace {

// Timer procedures cannot capture, so the id and the tick count are kept at namespace scope.
UINT_PTR g_SelfKilling = 0;
int g_SelfKillingTicks = 0;

TEST_F(VclTest, ATimerProcedureMayKillItsOwnTimer) {
    g_SelfKilling = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        ++g_SelfKillingTicks;
        // The timer is killed by the id passed in, while its own tick is still being handled, and
        // the caller has to cope with its entry vanishing.
        KillTimer(nullptr, id);
    });
    EXPECT_TRUE(PumpUntil([] { return g_SelfKillingTicks > 0; }));
    // With an interval of 1 millisecond a timer that survived could tick again in this pump, and
    // the count would pass 1.
    Pump();
    EXPECT_EQ(g_SelfKillingTicks, 1);

    auto* timer = new TTimer(nullptr);
    timer->Interval = 1;
    bool freed = false;
    timer->OnTimer = [&](TObject* sender) {
        delete static_cast<TTimer*>(sender);
        freed = true;
    };
    EXPECT_TRUE(PumpUntil([&] { return freed; }));
}

}  // namespace
