// An up-down spinner attached to an edit box that accepts any text. Its arrows, and the Up
// and Down keys while the edit box has the focus, step the number shown in the box by 1
// within the range; setting the position rewrites the box's text.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ Minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ Maximum WRITE setMaximum)
    Q_PROPERTY(int position READ Position WRITE setPosition)

public:
    explicit UpDown(QWidget* parent = nullptr);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int Position() const { return position_; }
    // The range keeps the position inside it, without rewriting the box.
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    // Clamps to the range and writes the number into the attached box.
    void setPosition(int position);

    // Attaches the edit box; its text is left as it is.
    void SetAssociate(QLineEdit* edit);
    QLineEdit* Associate() const { return associate_; }

    // One step up (+1) or down (-1) from the number in the box, or from the position
    // when the box holds no whole number.
    void Step(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* associate_ = nullptr;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};
