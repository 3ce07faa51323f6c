#include "browser/WindowCentring.h"

#include <QEvent>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace {

void Centre(QWidget* window, QSize frameSize)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame(QPoint(), frameSize);
    frame.moveCenter(available.center());
    // A window larger than the screen starts at its top-left corner, never off it.
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    // The position of the frame's corner: Qt asks the window manager to put the frame
    // there (north-west gravity), before the frame is known and after. A position given
    // for the window itself (setGeometry) asks for static gravity instead, which puts the
    // window there and its title bar above it.
    window->move(frame.topLeft());
}

// The size of the window manager's frame around the window, once it is known: a frame
// that does not lie around the window (as while the window manager is still placing it)
// is none.
std::optional<QSize> FrameSize(const QWidget* window)
{
    const QRect frame = window->frameGeometry(), inside = window->geometry();
    const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                           frame.bottom() - inside.bottom());
    constexpr int Widest = 200;
    for (int margin : {margins.left(), margins.top(), margins.right(), margins.bottom()})
        if (margin < 0 || margin > Widest)
            return std::nullopt;
    if (margins.isNull())
        return std::nullopt;
    return frame.size();
}

// Centres the window when it is shown, and again once the window manager has framed it:
// the frame is known some time after the window is shown, without an event of its own,
// and is looked for from the window's first activation on. A window manager that gives
// no frame leaves the first place.
class Centring : public QObject {
public:
    explicit Centring(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        poll_.setInterval(PollMs);
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (const std::optional<QSize> frame = FrameSize(window_)) {
                Centre(window_, *frame);
                deleteLater();
            } else if (++polls_ * PollMs >= FrameWaitMs) {
                deleteLater();
            } else if (polls_ % NudgePolls == 0) {
                // Qt learns the frame anew only after the window manager has reported
                // the window's place; a step of a pixel, back and forth, makes it report.
                const int step = polls_ / NudgePolls % 2 == 1 ? 1 : -1;
                window_->move(window_->pos() + QPoint(step, 0));
            }
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        if (event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            Centre(window_, window_->size());
        } else if (event->type() == QEvent::WindowActivate && shown_) {
            window_->removeEventFilter(this);
            poll_.start();
        }
        return false;
    }

private:
    static constexpr int PollMs = 20;
    static constexpr int NudgePolls = 5;
    static constexpr int FrameWaitMs = 3000;

    QWidget* window_;
    bool shown_ = false;
    QTimer poll_;
    int polls_ = 0;
};

} // namespace

void CentreWithFrame(QWidget* window)
{
    new Centring(window);
}
