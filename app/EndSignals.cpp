#include "app/EndSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int Signals[] = {SIGTERM, SIGINT, SIGHUP};
int signalSocket[2] = {-1, -1};  // the handler writes into [0], the window reads [1]
// Set by the handler, on whichever thread the signal lands (lock-free, so signal-safe).
std::atomic<bool> signalled{false};
EndSignals* installed = nullptr;
int runningCommands = 0;
int finishingCommands = 0;
bool ending = false;

void OnEndSignal(int)
{
    const int saved = errno;
    signalled = true;
    const char byte = 1;
    (void)!write(signalSocket[0], &byte, 1);
    errno = saved;
}

void MakeNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

EndSignals::EndSignals(QWidget* window) : window_(window)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0)
        return;
    // A signal storm must never block the handler: extra bytes are simply dropped.
    MakeNonBlocking(signalSocket[0]);
    MakeNonBlocking(signalSocket[1]);
    notifier_ = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Close);
    installed = this;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals)
        sigaction(signal, &action, nullptr);
}

EndSignals::~EndSignals()
{
    for (const int signal : Signals)
        std::signal(signal, SIG_DFL);
    installed = nullptr;
    if (signalSocket[0] >= 0) {
        close(signalSocket[0]);
        close(signalSocket[1]);
        signalSocket[0] = signalSocket[1] = -1;
    }
}

void EndSignals::EndIfSignalled()
{
    if (!signalled || !installed)
        return;
    installed->Close();
    // A box or a dialog was about to wait; a finishing command goes on without it.
    if (finishingCommands == 0)
        EndNow();
}

void EndSignals::EndNow()
{
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

void EndSignals::Close()
{
    char bytes[64];
    while (read(signalSocket[1], bytes, sizeof bytes) > 0) {
    }
    if (ending)
        return;
    ending = true;
    if (finishingCommands > 0) {
        // The boxes and dialogs over the window close as if their close button had been
        // pressed; the command then finishes, and the program ends with it.
        for (int guard = 0; guard < 16; ++guard) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == window_)
                break;
            modal->close();
        }
        window_->close();
        return;
    }
    // The close handling writes the settings, and puts a message about them on stderr.
    window_->close();
    // A command waiting in a nested event loop (a box, a dialog, the browser, or the close
    // handling's own box) would go on once its loop returned: the program ends here.
    if (runningCommands > 0 || QThread::currentThread()->loopLevel() > 1)
        EndNow();
}

RunningCommand::RunningCommand()
{
    ++runningCommands;
}

RunningCommand::~RunningCommand()
{
    if (--runningCommands == 0 && ending)
        EndSignals::EndNow();
}

FinishingCommand::FinishingCommand()
{
    ++finishingCommands;
}

FinishingCommand::~FinishingCommand()
{
    --finishingCommands;
}

bool EndingBySignal()
{
    return ending || signalled;
}
