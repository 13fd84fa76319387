#pragma once

// SearchFilterPanel: the small pop-up beside the search box where the user
// bounds a search: a price range in yuan, the lowest seller credit and the
// lowest commission rate. Bounds that cannot be sent (letters, a negative
// price, a lowest price above the highest) are refused in the panel with a
// message next to the fields, and nothing is reported.

#include "common/search_filters.h"

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mirelo {

class SearchFilterPanel : public QFrame
{
    Q_OBJECT
public:
    explicit SearchFilterPanel(QWidget *parent = nullptr);

    // Opens below anchor, showing these bounds.
    void openBelow(QWidget *anchor, const SearchFilters &filters);
    // The message of the last refused input; empty when none.
    QString problemText() const;

signals:
    // The user applied these bounds (the order is the default one; the
    // window keeps its own).
    void applied(const SearchFilters &filters);
    void clearRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();
    void refuse(QWidget *field, const QString &message);

    QLineEdit *m_minPrice;
    QLineEdit *m_maxPrice;
    QComboBox *m_minCredit;
    QLineEdit *m_minCommission;
    QLabel *m_problem;
    QPushButton *m_apply;
    QPushButton *m_clear;
};

} // namespace mirelo
