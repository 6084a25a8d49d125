// The real control application on a real X server (Xvfb) with the simulated
// device, driven from outside as a user and the other programs would: the
// simulator's command line plugs and unplugs, the close record comes over the
// control pipe, and the stand-in audio service starts the program.
#include <gtest/gtest.h>

#include <QImage>

#include <dirent.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using namespace velquin::test;

const std::string kBin = VELQUIN_PROGRAM_DIR;
const std::string kReady = "##### Device ready (VID_E1E5&PID_5105) #####";
const std::string kRemoved = "##### Device removed (VID_E1E5&PID_5105) #####";

// The processes other than this one and the X server whose environment names
// the root, as "pid name".
std::vector<std::string> ProcessesOfRoot(const std::string& root, pid_t xServer) {
    std::vector<std::string> found;
    const std::string needle = "VELQUIN_SYSTEM_ROOT=" + root;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == getpid() || pid == xServer) continue;
        const std::string env = ReadFile("/proc/" + std::string(e->d_name) + "/environ");
        std::size_t at = 0;
        while (at < env.size()) {
            const std::size_t end = env.find('\0', at);
            if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, needle) == 0) {
                std::string name = ReadFile("/proc/" + std::string(e->d_name) + "/comm");
                if (!name.empty() && name.back() == '\n') name.pop_back();
                found.push_back(std::to_string(pid) + " " + name);
                break;
            }
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    closedir(proc);
    return found;
}

// The share of pixels that differ between two pictures of one size.
double Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return double(differing) / (double(a.width()) * a.height());
}

class AppEndToEnd : public SystemRootTest {
protected:
    void SetUp() override {
        SystemRootTest::SetUp();
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_TRUE(m_X.Start());
        setenv("DISPLAY", m_X.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("VELQUIN_DEVICE", "sim", 1);
        setenv("VELQUIN_DEBUG", "1", 1);
        // The program and what ships beside it, as the installer lays it out.
        m_Folder = Root() / "Program" / "Velquin";
        fs::create_directories(m_Folder);
        for (const char* item : {"VelquinApp_x32", "SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini",
                                 "DeviceConfig.ini", "DeviceActive.ico", "DeviceUnactive.ico", "Skin", "Language"})
            if (fs::exists(fs::path(kBin) / item))
                fs::copy(fs::path(kBin) / item, m_Folder / item, fs::copy_options::recursive);
        ASSERT_EQ(RunToEnd({kBin + "/velquin-import-device-ids", m_Folder.string()}, "/dev/null"), 0);
    }
    void TearDown() override {
        for (const std::string& p : Leftovers()) kill(std::atoi(p.c_str()), SIGKILL);
        SystemRootTest::TearDown();
    }
    int Sim(std::vector<std::string> args) {
        args.insert(args.begin(), kBin + "/velquin-sim");
        return RunToEnd(std::move(args), "/dev/null");
    }
    QImage Screen(const std::string& name) {
        const std::string file = (Root() / (name + ".png")).string();
        EXPECT_EQ(RunToEnd({kBin + "/velquin-screenshot", file}, "/dev/null"), 0);
        return QImage(QString::fromStdString(file));
    }
    std::string App() const { return (m_Folder / "VelquinApp_x32").string(); }
    std::vector<std::string> Leftovers() { return ProcessesOfRoot(Root().string(), m_X.Pid()); }
    static std::string Join(const std::vector<std::string>& items) {
        std::string all;
        for (const auto& i : items) all += i + "; ";
        return all;
    }

    XServer m_X;
    fs::path m_Folder;
};

TEST_F(AppEndToEnd, StartsFollowsTheDeviceAndClosesOnTheCloseRecord) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(app.Start({App(), "-NoParam"}, (Root() / "app.err").string()));
    ASSERT_TRUE(app.WaitForCount(kReady, 1)) << app.Err();
    int code = 0;
    const std::string windows = Capture({"xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                         std::to_string(app.Pid())}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(windows.empty());
    // Let the window draw what the bring-up changed.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const QImage mainPage = Screen("main");

    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kRemoved, 1)) << app.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const QImage connectPage = Screen("connect");
    EXPECT_GT(Difference(mainPage, connectPage), 0.05) << "the connect page shows in place of the main page";

    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kReady, 2)) << app.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_LT(Difference(mainPage, Screen("again")), 0.01) << "the main page is back";

    ASSERT_EQ(RunToEnd({kBin + "/velquin-app-control", "close"}, "/dev/null"), 0);
    EXPECT_EQ(app.WaitExit(), 0) << app.Err();
    EXPECT_NE(app.Err().find("@@@@@ Application Close Message by NamedPipe @@@@@"), std::string::npos);
    EXPECT_TRUE(Leftovers().empty()) << Join(Leftovers());
}

TEST_F(AppEndToEnd, AStartWithoutArgumentsComesBackFromTheAudioService) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program service;
    ASSERT_TRUE(service.Start({kBin + "/velquin-audio-service", "--program-folder=" + m_Folder.string()},
                              (Root() / "service.err").string()));
    Program handOver;
    ASSERT_TRUE(handOver.Start({App()}, (Root() / "handover.err").string()));
    EXPECT_EQ(handOver.WaitExit(), 0) << handOver.Err();
    EXPECT_NE(handOver.Err().find("ControlTheService ret = 0"), std::string::npos) << handOver.Err();
    // The program the service started writes to the service's output.
    ASSERT_TRUE(service.WaitForCount(kReady, 1)) << service.Err();
    ASSERT_EQ(RunToEnd({kBin + "/velquin-app-control", "close"}, "/dev/null"), 0);
    EXPECT_TRUE(WaitFor([&] { return service.Count("@@@@@ Application Close Message by NamedPipe @@@@@") == 1; }));
    kill(service.Pid(), SIGTERM);
    EXPECT_EQ(service.WaitExit(), 0) << service.Err();
    EXPECT_TRUE(WaitFor([&] { return Leftovers().empty(); }, 10000)) << Join(Leftovers());
}

}  // namespace
