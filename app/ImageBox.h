// The graph's image control: shows its off-screen picture, which only DrawGraph paints
// and the export commands read. Exposing the window repaints from the picture.
//
// On a scaled screen (device pixel ratio above 1) the control shows a second picture,
// drawn by the same painting at the screen's resolution with the same layout; the
// 622 x 476 picture stays what is exported and copied.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class ImageBox : public QWidget {
    Q_OBJECT

public:
    explicit ImageBox(QWidget* parent = nullptr);

    // The 622 x 476 picture.
    const QImage& Canvas() const { return canvas_; }
    // Runs `paint` on the picture, and on the screen's picture when the screen is scaled,
    // then shows it.
    void Paint(const std::function<void(QImage&)>& paint);
    // Fills the whole picture with white and shows it.
    void Clear();
    // What the control shows: the screen's picture, or the picture itself at ratio 1 or
    // when the screen's picture was drawn for another ratio (until the next painting).
    const QImage& Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage canvas_;
    QImage screen_;
};
