// The drive list of the file browser: a drop-down list that reports the closing of its
// list, however it closes, once the item picked there (if any) has become current.
#pragma once

#include <QComboBox>

class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void hidePopup() override;

signals:
    void closedUp();
};
