#include "app/EndSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int Signals[] = {SIGTERM, SIGINT, SIGHUP};
int signalSocket[2] = {-1, -1};  // the handler writes into [0], the window reads [1]

void OnEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!write(signalSocket[0], &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QWidget* window) : window_(window)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0)
        return;
    // A signal storm must never block the handler: extra bytes are simply dropped.
    fcntl(signalSocket[0], F_SETFL, fcntl(signalSocket[0], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Close);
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
    if (signalSocket[0] >= 0) {
        close(signalSocket[0]);
        close(signalSocket[1]);
        signalSocket[0] = signalSocket[1] = -1;
    }
}

void EndSignals::Close()
{
    char bytes[64];
    (void)!read(signalSocket[1], bytes, sizeof bytes);
    // A message box or dialog open over the window is closed first, as if its close button
    // had been pressed, so that the command under it ends.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == window_)
            break;
        modal->close();
    }
    window_->close();
}
