// SIGTERM (the desktop logging out), SIGINT and SIGHUP end the program as the close button
// does, so that the settings are written. The handler only writes a byte into a socket;
// the window's event loop reads it and closes the window.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

class EndSignals : public QObject {
public:
    // Closes `window` (after any modal dialog over it) when one of the signals arrives.
    explicit EndSignals(QWidget* window);
    ~EndSignals() override;

private:
    void Close();

    QWidget* window_;
    QSocketNotifier* notifier_ = nullptr;
};
