/*
 * Builds the filter pop-up and turns its fields into a SearchFilters value. openBelow() fills the
 * fields from the bounds in force, and apply() reads them back one by one, stopping at the first
 * that refuse() has to report. Only input that passes every check closes the panel and is emitted;
 * the clear button closes it and emits its own signal without reading the fields.
 */
#include "app/search_filter_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mirelo {

namespace {

QLineEdit *numberField(QWidget *parent, const char *name, const QString &placeholder)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    field->setMaxLength(16);
    field->setFixedWidth(80);
    return field;
}

} // namespace

// Qt closes a Popup window by itself when the user clicks outside it. That emits neither signal,
// so the bounds typed so far are dropped.
SearchFilterPanel::SearchFilterPanel(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("pnl_Filters"));
    setFrameShape(QFrame::StyledPanel);
    // A pop-up is a window of its own, and windows do not take over their parent's font and
    // palette unless this attribute is set.
    setAttribute(Qt::WA_WindowPropagation);

    m_minPrice = numberField(this, "E_MinPrice", tr("不限"));
    m_maxPrice = numberField(this, "E_MaxPrice", tr("不限"));
    m_minCredit = new QComboBox(this);
    m_minCredit->setObjectName(QStringLiteral("cb_MinCredit"));
    // Each entry carries its level as item data, with 0 for no limit. openBelow() and apply() go
    // by this data and not by the row, so the rows need not start at a particular level.
    m_minCredit->addItem(tr("不限"), 0);
    for (int level = LowestCreditLevel; level <= HighestCreditLevel; ++level)
        m_minCredit->addItem(creditLevelLabel(level), level);
    m_minCommission = numberField(this, "E_MinCommission", tr("不限"));

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("L_FilterProblem"));
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, QColor(200, 0, 0));
    m_problem->setPalette(warning);
    m_problem->setWordWrap(true);
    m_problem->hide();

    m_apply = new QPushButton(tr("应用"), this);
    m_apply->setObjectName(QStringLiteral("b_ApplyFilters"));
    m_apply->setDefault(true);
    m_clear = new QPushButton(tr("清除筛选"), this);
    m_clear->setObjectName(QStringLiteral("b_ClearFiltersInPanel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("价格（元）："), this), 0, 0);
    auto *range = new QHBoxLayout;
    range->addWidget(m_minPrice);
    range->addWidget(new QLabel(QStringLiteral("–"), this));
    range->addWidget(m_maxPrice);
    range->addStretch();
    grid->addLayout(range, 0, 1);
    grid->addWidget(new QLabel(tr("卖家信用至少："), this), 1, 0);
    grid->addWidget(m_minCredit, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(tr("佣金比率至少（%）："), this), 2, 0);
    grid->addWidget(m_minCommission, 2, 1, Qt::AlignLeft);
    grid->addWidget(m_problem, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_clear);
    buttons->addWidget(m_apply);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(m_apply, &QPushButton::clicked, this, &SearchFilterPanel::apply);
    // The panel is a QFrame and not a QDialog, so Enter in a field is connected to apply()
    // directly.
    for (QLineEdit *field : {m_minPrice, m_maxPrice, m_minCommission})
        connect(field, &QLineEdit::returnPressed, this, &SearchFilterPanel::apply);
    // The fields keep their contents here; the next openBelow() overwrites them.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        hide();
        emit clearRequested();
    });
}

void SearchFilterPanel::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the panel without applying anything.
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void SearchFilterPanel::openBelow(QWidget *anchor, const SearchFilters &filters)
{
    // A negative bound means none is set and leaves the field blank, so the placeholder shows.
    // Zero is a real bound and is written out.
    m_minPrice->setText(filters.minPriceCents >= 0 ? yuanText(filters.minPriceCents) : QString());
    m_maxPrice->setText(filters.maxPriceCents >= 0 ? yuanText(filters.maxPriceCents) : QString());
    // findData() returns -1 for a level that is not in the list; qMax turns that into row 0, the
    // entry without a limit.
    m_minCredit->setCurrentIndex(qMax(0, m_minCredit->findData(filters.minCreditLevel)));
    m_minCommission->setText(filters.minCommissionRate >= 0 ? percentText(filters.minCommissionRate) : QString());
    m_problem->clear();
    m_problem->hide();
    adjustSize();
    // Lines up the right edges: under an anchor 60 wide and 24 high, a panel 260 wide starts at x
    // -200, y 24 relative to the anchor. The width must be final by now, hence adjustSize() first.
    move(anchor->mapToGlobal(QPoint(anchor->width() - width(), anchor->height())));
    show();
    m_minPrice->setFocus(Qt::PopupFocusReason);
}

QString SearchFilterPanel::problemText() const
{
    // isVisible() is also false while the panel itself is hidden, so a message is reported only as
    // long as the panel is open.
    return m_problem->isVisible() ? m_problem->text() : QString();
}

void SearchFilterPanel::refuse(QWidget *field, const QString &message)
{
    m_problem->setText(message);
    m_problem->show();
    // The message may wrap over several lines, so the panel is resized once the label is showing.
    adjustSize();
    field->setFocus(Qt::OtherFocusReason);
    // With the refused text selected, the next key typed replaces it.
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
}

void SearchFilterPanel::apply()
{
    // Starts from default bounds, not from those given to openBelow(): a blank field leaves its
    // default untouched, which removes a bound set earlier.
    SearchFilters filters;
    QString problem;
    const QString minPrice = m_minPrice->text().trimmed();
    if (!minPrice.isEmpty() && !readYuan(minPrice, &filters.minPriceCents, &problem))
        return refuse(m_minPrice, tr("最低价：%1").arg(problem));
    const QString maxPrice = m_maxPrice->text().trimmed();
    if (!maxPrice.isEmpty() && !readYuan(maxPrice, &filters.maxPriceCents, &problem))
        return refuse(m_maxPrice, tr("最高价：%1").arg(problem));
    filters.minCreditLevel = m_minCredit->currentData().toInt();
    const QString rate = m_minCommission->text().trimmed();
    if (!rate.isEmpty() && !readPercent(rate, &filters.minCommissionRate, &problem))
        return refuse(m_minCommission, problem);
    // Each field has been read by now; this checks the bounds as a whole, such as a lowest price
    // above the highest.
    problem = filters.problem();
    // A rate above MaxCommissionRate puts the focus on the commission field; any other problem
    // puts it on the lowest price.
    if (!problem.isEmpty())
        return refuse(filters.minCommissionRate > SearchFilters::MaxCommissionRate ? m_minCommission : m_minPrice,
                      problem);
    // Hidden before the signal goes out, so directly connected receivers run with the pop-up
    // already closed.
    hide();
    emit applied(filters);
}

} // namespace mirelo
