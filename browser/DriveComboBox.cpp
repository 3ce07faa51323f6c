#include "browser/DriveComboBox.h"

#include <QAbstractItemView>

void DriveComboBox::hidePopup()
{
    const bool wasOpen = view() && view()->window()->isVisible();
    QComboBox::hidePopup();
    // The list closes before QComboBox applies the item picked in it; report afterwards.
    if (wasOpen)
        QMetaObject::invokeMethod(this, &DriveComboBox::closedUp, Qt::QueuedConnection);
}
