#pragma once

#include <QAbstractItemView>
#include <QComboBox>

namespace mirelo {

// A drop-down list that reports every closing of its list, also when the
// entry chosen is the one already selected.
class PageChooser : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override
    {
        // Only a list that was open closes up; hiding the window with a
        // closed list is no choice of the user's.
        const bool wasOpen = view() && view()->isVisible();
        QComboBox::hidePopup();
        // The combo box closes its list first and only then makes the entry
        // picked with the mouse or Enter the current one: the report waits
        // until that event has been handled, so it sees the picked entry.
        if (wasOpen)
            QMetaObject::invokeMethod(this, &PageChooser::closedUp, Qt::QueuedConnection);
    }

signals:
    void closedUp();
};

} // namespace mirelo
