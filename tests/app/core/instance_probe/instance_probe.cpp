// A start of the application as far as the single instance goes: prints
// "instance=N" with the check's result; a first instance ("wait") then serves
// the restore message on its main window until it arrives and prints
// "restored".
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/core/program_mgr.h"
#include "app/core/win_main.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"

namespace {

class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* owner, PROGRAM_MGR::CProgramMgr* program) : TForm(owner), m_Program(program) {}
    void Dispatch(void* message) override {
        PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(m_Program, *static_cast<TMessage*>(message));
        TForm::Dispatch(message);
    }

private:
    PROGRAM_MGR::CProgramMgr* m_Program;
};

}  // namespace

int main(int argc, char** argv) {
    const bool wait = argc > 1 && std::strcmp(argv[1], "wait") == 0;
    Application->Initialize();
    win::DebugCapture log;
    const int result = CheckSingleInstance();
    std::printf("instance=%d\n", result);
    std::fflush(stdout);
    if (result != 0 || !wait) return 0;

    PROGRAM_MGR::CProgramMgr program;
    auto* form = new TProbeForm(Application, &program);
    form->Handle();
    program.m_RestoreMessageId = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
    std::printf("ready\n");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!log.Contains(u"##### Restore the APP #####\n")) {
        if (std::chrono::steady_clock::now() > end) return 3;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf("restored\n");
    std::fflush(stdout);
    delete form;
    return 0;
}
