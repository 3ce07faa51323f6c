#include "browser/WindowCentring.h"

#include <QEvent>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

void Centre(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    QRect frame(QPoint(), window->frameGeometry().size());
    frame.moveCenter(screen->availableGeometry().center());
    // The window manager takes the position asked for as that of the frame's corner
    // (north-west gravity), before the frame is known and after.
    window->setGeometry(QRect(frame.topLeft(), window->size()));
}

// Centres the window when it is shown, and again when it is first activated: by then the
// window manager has framed it, while the frame is known some time after the window is
// shown, without an event of its own. A window manager that gives no frame leaves the
// first place.
class Centring : public QObject {
public:
    explicit Centring(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        if (event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            Centre(window_);
        } else if (event->type() == QEvent::WindowActivate && shown_) {
            window_->removeEventFilter(this);
            // Placed once the activation has been handled.
            QTimer::singleShot(0, this, [this] {
                Centre(window_);
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget* window_;
    bool shown_ = false;
};

} // namespace

void CentreWithFrame(QWidget* window)
{
    new Centring(window);
}
