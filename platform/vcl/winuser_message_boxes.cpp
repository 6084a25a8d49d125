// Message boxes: answered by a test's answerer, by the first button
// offscreen, else shown by Qt on the user-interface thread.
#include "platform/vcl/winuser.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/vcl/internal.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/winuser_internal.h"
#include "platform/win/files.h"

namespace vcl::detail {
namespace {

// Shows message boxes, or answers them without showing, and keeps records of the answered ones for
// tests. MessageBoxW first copies the test's answerer; with none, a call from another thread is
// handed to the user-interface thread, where the box is answered by its first button offscreen or
// run by Qt. Lock guards both the answerer and the records, and is not held while a box is being
// answered. ShowSystemFolderRefusals is separate: it installs a notice that uses Qt directly and
// leaves no record.
struct Answers {
    std::mutex Lock;
    std::function<int(const MessageBoxRecord&)> MessageBox;
    std::vector<MessageBoxRecord> Boxes;
};
Answers& Ans() {
    static auto* a = new Answers;
    return *a;
}

}  // namespace
}  // namespace vcl::detail

using namespace vcl::detail;

void vcl::ShowSystemFolderRefusals() {
    win::SetSystemFolderRefusalNotice([](const std::string& text) {
        // Qt alone: the application object of this layer would work in the
        // root that is refused. Without a display Qt could not start, and
        // offscreen nobody would answer; stderr has said it.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0)) return;
        std::unique_ptr<QApplication> own;
        if (!QCoreApplication::instance()) {
            if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !(platform && *platform)) return;
            // QApplication keeps references to argc and argv, so they must outlive it; hence
            // static.
            static int argc = 1;
            static char name[] = "velquin";
            static char* argv[] = {name, nullptr};
            own = std::make_unique<QApplication>(argc, argv);
        } else if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            // Widgets may only be used on the application's thread, and this notice does not hand
            // the box over, so it is dropped here.
            return;
        }
        QMessageBox::critical(nullptr, QStringLiteral("Velquin"), QString::fromStdString(text));
    });
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    MessageBoxRecord rec{text ? text : u"", caption ? caption : u"Error", type, 0};
    std::function<int(const MessageBoxRecord&)> answer;
    {
        auto& a = Ans();
        std::lock_guard lock(a.Lock);
        // Copied so that the answerer runs without the Lock: it may itself open a box or set
        // another answer, which would deadlock otherwise.
        answer = a.MessageBox;
    }
    UINT buttons = type & 0xF;
    auto firstButton = [&] {
        switch (buttons) {
            case MB_OKCANCEL: return IDOK;
            case MB_ABORTRETRYIGNORE: return IDABORT;
            case MB_YESNOCANCEL:
            case MB_YESNO: return IDYES;
            case MB_RETRYCANCEL: return IDRETRY;
            default: return IDOK;
        }
    };
    if (!answer && QCoreApplication::instance() && !IsUiThread()) {
        // A box of another thread shows on the user-interface thread.
        bool timedOut = false;
        std::u16string text16 = rec.Text, caption16 = rec.Caption;
        // The nested call records the box, so this one returns without adding a second record. The
        // strings are captured by value, and no timeout is given, since a person may take any time
        // to answer.
        return int(SendFromOtherThread(
            [=] { return LRESULT(MessageBoxW(nullptr, text16.c_str(), caption16.c_str(), type)); }, std::nullopt,
            timedOut));
    }
    if (answer) {
        rec.Result = answer(rec);
    } else {
        EnsureQt();
        if (IsOffscreen()) {
            rec.Result = firstButton();
        } else {
            QMessageBox box;
            box.setWindowTitle(QString::fromStdU16String(rec.Caption));
            box.setText(QString::fromStdU16String(rec.Text));
            switch (type & 0xF0) {
                case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
                case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
                case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
                case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
                default: break;
            }
            struct B {
                QMessageBox::StandardButton Qt;
                int Id;
            };
            std::vector<B> list;
            switch (buttons) {
                case MB_OKCANCEL: list = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
                case MB_ABORTRETRYIGNORE:
                    list = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
                    break;
                case MB_YESNOCANCEL:
                    list = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
                    break;
                case MB_YESNO: list = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
                case MB_RETRYCANCEL: list = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
                default: list = {{QMessageBox::Ok, IDOK}}; break;
            }
            QMessageBox::StandardButtons all;
            for (auto& b : list) all |= b.Qt;
            box.setStandardButtons(all);
            // Index of the default button in list order: a type with 0x100 set gives 1, which is
            // No for MB_YESNO. An index past the list leaves the choice to Qt.
            std::size_t def = (type >> 8) & 0xF;
            if (def < list.size()) box.setDefaultButton(list[def].Qt);
            int r = box.exec();
            // Starts from the last button, so a box closed with a result that matches no button
            // still has an answer: Cancel where the set has one, No for MB_YESNO.
            rec.Result = list.back().Id;
            for (auto& b : list)
                if (b.Qt == r) rec.Result = b.Id;
        }
    }
    // Recorded only once answered, so a box still open is not yet in MessageBoxes().
    std::lock_guard lock(Ans().Lock);
    Ans().Boxes.push_back(rec);
    return rec.Result;
}

namespace vcl::test {

// An empty function brings back the usual route of first button or Qt.
void SetMessageBoxAnswer(std::function<int(const vcl::detail::MessageBoxRecord&)> answer) {
    std::lock_guard lock(Ans().Lock);
    Ans().MessageBox = std::move(answer);
}

std::vector<vcl::detail::MessageBoxRecord> MessageBoxes() {
    std::lock_guard lock(Ans().Lock);
    return Ans().Boxes;
}

void ClearMessageBoxes() {
    std::lock_guard lock(Ans().Lock);
    Ans().Boxes.clear();
}

}  // namespace vcl::test
