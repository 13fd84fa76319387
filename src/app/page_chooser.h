#pragma once

#include <QAbstractItemView>
#include <QComboBox>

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
        if (wasOpen)
            emit closedUp();
    }

signals:
    void closedUp();
};
