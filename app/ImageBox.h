// The graph's image control: shows its off-screen picture, which only DrawGraph paints
// and the export commands read. Exposing the window repaints from the picture.
#pragma once

#include <QImage>
#include <QWidget>

class ImageBox : public QWidget {
    Q_OBJECT

public:
    explicit ImageBox(QWidget* parent = nullptr);

    // The 622 x 476 picture. Call update() after painting it.
    QImage& Canvas() { return canvas_; }
    const QImage& Canvas() const { return canvas_; }
    // Fills the whole picture with white and shows it.
    void Clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage canvas_;
};
