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
    // Inside a FinishingCommand it only closes the window: the caller then shows nothing.
    static void EndIfSignalled();
    // Ends the program at once.
    [[noreturn]] static void EndNow();

private:
    void Close();

    QWidget* window_;
    QSocketNotifier* notifier_ = nullptr;
};

// Marks a command of the window while it runs (nested ones included). When a signal has
// let a FinishingCommand go on, the program ends as the outermost command ends.
class RunningCommand {
public:
    RunningCommand();
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
};

// Marks a command whose boxes only tell what it is doing and never cancel it (the results
// file's notices come before its record is written). A signal under such a box closes the
// box and the window, and lets the command finish; a dialog under it is cancelled.
class FinishingCommand {
public:
    FinishingCommand();
    ~FinishingCommand();
    FinishingCommand(const FinishingCommand&) = delete;
    FinishingCommand& operator=(const FinishingCommand&) = delete;
};

// True once one of the signals has come: a message then goes on stderr, never into a box.
bool EndingBySignal();
