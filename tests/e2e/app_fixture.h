// The fixture of the end-to-end tests: an Xvfb display, a fresh system root
// with the program installed in it and its device-ID list, and the programs
// that drive it from outside.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/shipped_files.h"
#include "tests/support/system_root.h"

namespace velquin::test::e2e {


namespace fs = std::filesystem;

inline const std::string kBin = VELQUIN_PROGRAM_DIR;
inline const std::string kReady = "##### Device ready (VID_E1E5&PID_5105) #####";
inline const std::string kRemoved = "##### Device removed (VID_E1E5&PID_5105) #####";

// The parent of a process, 0 when it is gone.
inline pid_t ParentOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return 0;
    return pid_t(std::atoi(stat.c_str() + close + 4));
}

// Whether the process is the X server or was started by it (its shell and
// xkbcomp inherit the root from the test's environment too).
inline bool OfXServer(pid_t pid, pid_t xServer) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = ParentOf(pid))
        if (pid == xServer) return true;
    return false;
}

// The processes other than this one and the X server's whose environment
// names the root (the programs the test started and what they started), as
// "pid name".
inline std::vector<std::string> ProcessesOfRoot(const std::string& root, pid_t xServer) {
    std::vector<std::string> found;
    const std::string needle = "VELQUIN_SYSTEM_ROOT=" + root;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == getpid() || OfXServer(pid, xServer)) continue;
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
inline double Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return double(differing) / (double(a.width()) * a.height());
}

// Icon files that no reader takes, made from a whole one: what a user or a
// skin maker may leave beside a program.
struct DamagedIcon {
    const char* name;
    std::string bytes;
};
inline std::vector<DamagedIcon> DamagedIcons(const fs::path& whole) {
    const std::string bytes = ReadFile(whole.string());
    std::string pastTheEnd = bytes;
    pastTheEnd.at(6 + 14) = '\x7F';  // the first entry's offset
    std::string longDirectory = bytes;
    longDirectory.at(4) = longDirectory.at(5) = '\xFF';
    return {{"empty", ""},
            {"a directory with no entries", std::string("\0\0\1\0\0\0", 6)},
            {"an entry past the end", pastTheEnd},
            {"65,535 entries claimed", longDirectory}};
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
        LinkShippedPrograms(m_Folder, {"VelquinApp_x32"});
        CopyShipped(m_Folder, {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini",
                               "DeviceConfig.ini", "DeviceActive.ico", "DeviceUnactive.ico", "Skin", "Language"});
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
        const std::string file = ((m_Shots.empty() ? Root() : m_Shots) / (name + ".png")).string();
        EXPECT_EQ(RunToEnd({kBin + "/velquin-screenshot", file}, "/dev/null"), 0);
        return QImage(QString::fromStdString(file));
    }
    // A rectangle of the window's client area cut from a screenshot.
    QImage Area(const QImage& screen, int x, int y, int w, int h) const {
        return screen.copy(m_Origin.first + x, m_Origin.second + y, w, h);
    }
    // Whether the picture stands at the client point: every opaque pixel of
    // it is on the screen there (the see-through ones show what lies below).
    bool Shows(const QImage& screen, int x, int y, const QImage& picture) const {
        const QImage area = Area(screen, x, y, picture.width(), picture.height()).convertToFormat(QImage::Format_RGB32);
        const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int py = 0; py < drawn.height(); ++py)
            for (int px = 0; px < drawn.width(); ++px) {
                const QRgb want = drawn.pixel(px, py);
                if (qAlpha(want) != 255) continue;
                ++opaque;
                if ((area.pixel(px, py) ^ want) & 0xFFFFFF) return false;
            }
        return opaque > 0;
    }
    // Takes screenshots until done() holds for one; false after the time is up.
    bool WaitForScreen(const std::function<bool(const QImage&)>& done, int ms = 20000) {
        return WaitFor([&] { return done(Screen("wait")); }, ms);
    }
    // The screen once the program has drawn what it had to: the first of two
    // screenshots in a row that are the same (however long a loaded machine
    // takes to draw); a null picture when it never settles.
    QImage SettledScreen(const std::string& name, int ms = 20000) {
        QImage last = Screen(name);
        QImage settled;
        WaitFor([&] {
            const QImage now = Screen(name);
            if (!now.isNull() && now == last) return (settled = now), true;
            last = now;
            return false;
        }, ms);
        return settled;
    }
    std::string App() const { return (m_Folder / "VelquinApp_x32").string(); }

    // Starts the program with the service's switch and waits until the
    // plugged device is up and its window shows; false when it did not.
    bool StartApp(Program& app, int readyCount = 1) {
        if (!app.Start({App(), "-NoParam"}, (Root() / "app.err").string())) return false;
        if (!app.WaitForCount(kReady, readyCount)) return false;
        m_Window = FindWindow(app.Pid());
        m_Origin = Origin();
        // The window has drawn what the bring-up changed.
        return !m_Window.empty() && !SettledScreen("started").isNull();
    }
    // Waits for the program's shown window.
    static std::string FindWindow(pid_t pid) {
        std::string id = Capture({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)});
        return id.substr(0, id.find('\n'));
    }
    // Two values of the window's geometry as xdotool reports it; -1 when missing.
    std::pair<int, int> Geometry(const std::string& first, const std::string& second) const {
        const std::string shell = Capture({"xdotool", "getwindowgeometry", "--shell", m_Window});
        auto value = [&](const std::string& key) {
            const std::size_t at = shell.find("\n" + key + "=");
            return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 2);
        };
        return {value(first), value(second)};
    }
    // The window's client origin on the screen (no window manager: no frame).
    std::pair<int, int> Origin() const { return Geometry("X", "Y"); }
    std::pair<int, int> Size() const { return Geometry("WIDTH", "HEIGHT"); }
    // The program's windows that are shown now.
    static std::vector<std::string> VisibleWindows(pid_t pid) {
        std::vector<std::string> ids;
        std::string all = Capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = all.find('\n', at);
            if (end > at) ids.push_back(all.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return ids;
    }
    // The program's window other than the main window once it shows; empty
    // when none does.
    std::string WaitForDialog(pid_t pid, int ms = 20000) {
        std::string found;
        WaitFor([&] {
            for (const std::string& id : VisibleWindows(pid))
                if (id != m_Window) return (found = id), true;
            return false;
        }, ms);
        return found;
    }
    // A left click at a point of the window's client area.
    void Click(int x, int y) const {
        const auto [ox, oy] = Origin();
        RunToEnd({"xdotool", "mousemove", std::to_string(ox + x), std::to_string(oy + y), "click", "1"}, "/dev/null");
    }
    // A left-button drag between two client points, in steps as a hand would.
    void Drag(int x1, int y1, int x2, int y2) const {
        const auto [ox, oy] = Origin();
        std::vector<std::string> args = {"xdotool", "mousemove", std::to_string(ox + x1), std::to_string(oy + y1),
                                         "mousedown", "1"};
        for (int i = 1; i <= 4; ++i) {
            args.insert(args.end(), {"mousemove", std::to_string(ox + x1 + (x2 - x1) * i / 4),
                                     std::to_string(oy + y1 + (y2 - y1) * i / 4), "sleep", "0.05"});
        }
        args.insert(args.end(), {"mouseup", "1"});
        RunToEnd(args, "/dev/null");
    }
    // One key=value line of an installed INI file set (the key must exist).
    void SetIni(const std::string& file, const std::string& key, const std::string& value) {
        const fs::path path = m_Folder / file;
        std::string text = ReadFile(path.string());
        const std::size_t at = text.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t end = text.find_first_of("\r\n", at + 1);
        text.replace(at + 1, end - at - 1, key + "=" + value);
        std::ofstream(path, std::ios::binary) << text;
    }
    // The value of a key of an installed INI file, empty when it is missing.
    std::string IniValue(const std::string& file, const std::string& key) const {
        const std::string text = ReadFile((m_Folder / file).string());
        const std::size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return {};
        const std::size_t start = at + key.size() + 2;
        return text.substr(start, text.find_first_of("\r\n", start) - start);
    }
    // One register of the simulated chip of E1E5:5105; -1 when not read.
    int Reg(int address) const {
        std::ostringstream a;
        a << "0x" << std::hex << address;
        const std::string out = Capture({kBin + "/velquin-sim", "reg", "E1E5", "5105", a.str(), "1"});
        const std::size_t at = out.find(' ');
        return at == std::string::npos ? -1 : int(std::strtol(out.c_str() + at + 1, nullptr, 16));
    }
    // One value of the simulated device's endpoints ("speaker-volume"...).
    int Endpoint(const std::string& name) const {
        const std::string all = Capture({kBin + "/velquin-sim", "endpoint", "E1E5", "5105"});
        const std::size_t at = all.find(name + " ");
        return at == std::string::npos ? -1 : std::atoi(all.c_str() + at + name.size() + 1);
    }
    int SetEndpoint(const std::string& name, int value) {
        return Sim({"endpoint", "E1E5", "5105", "set", name, std::to_string(value)});
    }
    // The last block the simulated filter driver took for a feature code,
    // byte by byte; empty when none came.
    std::vector<int> DriverBlock(int code) const {
        std::istringstream out(Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", std::to_string(code)}));
        std::vector<int> bytes;
        std::string line;
        std::getline(out, line);  // "block CODE count=N"
        if (line.rfind("block ", 0) != 0) return bytes;
        while (std::getline(out, line)) {
            std::istringstream row(line.substr(line.find(':') + 1));
            for (std::string hex; row >> hex;) bytes.push_back(std::stoi(hex, nullptr, 16));
        }
        return bytes;
    }
    // Closes the program over its control pipe; it must end with 0.
    void CloseApp(Program& app) {
        EXPECT_EQ(RunToEnd({kBin + "/velquin-app-control", "close"}, "/dev/null"), 0);
        EXPECT_EQ(app.WaitExit(), 0) << app.Err();
    }
    std::vector<std::string> Leftovers() { return ProcessesOfRoot(Root().string(), m_X.Pid()); }
    static std::string Join(const std::vector<std::string>& items) {
        std::string all;
        for (const auto& i : items) all += i + "; ";
        return all;
    }

    XServer m_X;
    fs::path m_Folder;
    std::string m_Window;
    std::pair<int, int> m_Origin;  // of the window StartApp found
    // Where the screenshots go, when not into the root (a full one, say).
    std::filesystem::path m_Shots;
};

}  // namespace velquin::test::e2e
