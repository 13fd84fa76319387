#pragma once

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
        QComboBox::hidePopup();
        emit closedUp();
    }

signals:
    void closedUp();
};
