// SIGTERM (the desktop logging out), SIGINT and SIGHUP end the program as the close button
// does, so that the settings are written, whatever is on the screen. The handler only writes
// a byte into a socket; the window's event loop reads it and ends the program.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

class EndSignals : public QObject {
public:
    // Closes `window` when one of the signals arrives, which writes the settings once.
    // When a command of the window is waiting in a box, a dialog or the browser (see
    // RunningCommand), the program ends right there: the command does not go on.
    explicit EndSignals(QWidget* window);
    ~EndSignals() override;

    // Ends the program now if a signal has come that the event loop has not handled yet:
    // called before a box or a dialog is shown, so that none waits for a person who has gone.
    static void EndIfSignalled();

private:
    void Close();
    [[noreturn]] static void EndNow();

    QWidget* window_;
    QSocketNotifier* notifier_ = nullptr;
};

// Marks a command of the window while it runs (nested ones included).
class RunningCommand {
public:
    RunningCommand();
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
};

// True once one of the signals has come: a message then goes on stderr, never into a box.
bool EndingBySignal();
