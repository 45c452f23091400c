/*
 * Holds one Row per index: a widget pointer and a height measured at the current inner width.
 * Widgets are made through MakeRow only when the estimated span of their row meets the scroll
 * area's viewport, widened by a screenful each way. Rows not yet made count at the first row's
 * height. makeVisibleRows measures the rows again when the width changes, makes the rows that have
 * come near the viewport, then placeRows stacks every made row. Parent, show, resize and move
 * events, scroll bar moves and viewport resizes all lead back to makeVisibleRows. heightForWidth
 * reports the total height.
 */
#include "LazyColumn.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

LazyColumn::LazyColumn(int spacing, const QMargins& margins, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_margins(margins) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LazyColumn::setRows(qsizetype count, MakeRow makeRow) {
    // The old widgets are deleted, so pointers taken from madeRow or madeRows before this call are
    // invalid afterwards.
    for (const Row& row : std::as_const(m_rows))
        delete row.widget;
    // Each new row starts with no widget and height -1.
    m_rows = QList<Row>(count);
    m_makeRow = std::move(makeRow);
    // The first row is the measure of the others: made at once.
    if (count > 0 && m_makeRow) {
        m_rows[0].widget = m_makeRow(0, this);
        // The inner width is never below 1: a width of 0 with margins of 8 and 8 measures at 1.
        m_rows[0].height = measure(m_rows[0].widget, std::max(1, width() - m_margins.left() - m_margins.right()));
    }
    makeVisibleRows();
    updateGeometry();
}

QWidget* LazyColumn::madeRow(qsizetype index) const {
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).widget : nullptr;
}

QList<QWidget*> LazyColumn::madeRows() const {
    QList<QWidget*> made;
    for (const Row& row : m_rows)
        if (row.widget)
            made.append(row.widget);
    return made;
}

void LazyColumn::setContentsMargins(const QMargins& margins) {
    if (margins == m_margins)
        return;
    m_margins = margins;
    updateGeometry();
    placeRows();
}

int LazyColumn::measure(QWidget* widget, int width) const {
    widget->ensurePolished();
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

int LazyColumn::estimate() const {
    // Returns the first row's height, or 0 while there are no rows or the first row is unmade, as
    // after setRows with an empty MakeRow.
    return m_rows.isEmpty() || m_rows.first().height < 0 ? 0 : m_rows.first().height;
}

int LazyColumn::rowHeight(const Row& row) const {
    return row.height >= 0 ? row.height : estimate();
}

int LazyColumn::heightForWidth(int width) const {
    // With 3 rows, only the first made and 40 high, spacing 8 and margins of 10 at top and bottom:
    // 20 + 40 × 3 + 8 × 2 = 156.
    const int inner = std::max(1, width - m_margins.left() - m_margins.right());
    int total = m_margins.top() + m_margins.bottom();
    if (m_rows.isEmpty())
        return total;
    // Made rows are measured at the width asked; the others count as the first row does there.
    const int first = m_rows.first().widget ? measure(m_rows.first().widget, inner) : 0;
    for (const Row& row : m_rows)
        total += row.widget ? measure(row.widget, inner) : first;
    return total + m_spacing * int(m_rows.size() - 1);
}

QSize LazyColumn::sizeHint() const {
    int width = 0;
    for (const Row& row : m_rows)
        if (row.widget)
            width = std::max(width, row.widget->sizeHint().width());
    width += m_margins.left() + m_margins.right();
    return {width, heightForWidth(std::max(width, this->width()))};
}

QSize LazyColumn::minimumSizeHint() const {
    int width = 0;
    for (const Row& row : m_rows)
        if (row.widget)
            width = std::max(width, row.widget->minimumSizeHint().width());
    return {width + m_margins.left() + m_margins.right(), 0};
}

void LazyColumn::findScrollArea() {
    QAbstractScrollArea* found = nullptr;
    // Walks up the parents to find one that is a scroll area's viewport, so the column may sit
    // deep inside the viewport.
    for (QWidget* ancestor = parentWidget(); ancestor && !found; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor->parentWidget()))
            if (area->viewport() == ancestor)
                found = area;
    // The same area as before keeps its filter and connection, so neither is added twice.
    if (found == m_scrollArea)
        return;
    // A previous area loses the filter and the scroll bar connection to this column before the new
    // one is taken.
    if (m_scrollArea) {
        m_scrollArea->viewport()->removeEventFilter(this);
        m_scrollArea->verticalScrollBar()->disconnect(this);
    }
    m_scrollArea = found;
    if (!found)
        return;
    found->viewport()->installEventFilter(this);
    connect(found->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeVisibleRows(); });
}

bool LazyColumn::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        findScrollArea();
        makeVisibleRows();
        break;
    case QEvent::Resize:
    case QEvent::Move:
        makeVisibleRows();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event) {
    if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::Resize)
        makeVisibleRows();
    return QWidget::eventFilter(watched, event);
}

void LazyColumn::makeVisibleRows() {
    // Returns while placeRows is running, so no second pass starts inside it; an empty column has
    // nothing to make.
    if (m_placing || m_rows.isEmpty())
        return;
    const int inner = std::max(1, width() - m_margins.left() - m_margins.right());
    bool heightsChanged = false;
    // A new inner width makes every measured height stale, so each made row is measured again at
    // that width.
    if (inner != m_measuredWidth) {
        m_measuredWidth = inner;
        for (Row& row : m_rows)
            if (row.widget)
                row.height = measure(row.widget, inner);
        heightsChanged = true;
    }
    // What the scroll area shows of the column, a screenful more above and below; all of it without
    // a scroll area around.
    QRect wanted = rect();
    if (m_scrollArea) {
        QWidget* viewport = m_scrollArea->viewport();
        const QRect shown(mapFrom(viewport, QPoint(0, 0)), viewport->size());
        wanted = shown.adjusted(0, -shown.height(), 0, shown.height());
    }
    int top = m_margins.top();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        const int height = rowHeight(row);
        // A row is made when its estimated span overlaps the band. Its real height then sets the
        // tops of the rows after it.
        if (!row.widget && m_makeRow && top <= wanted.bottom() && top + height >= wanted.top()) {
            row.widget = m_makeRow(i, this);
            row.height = measure(row.widget, inner);
            // A measured height unlike the estimate changes the column's total height.
            heightsChanged = heightsChanged || row.height != height;
        }
        top += rowHeight(row) + m_spacing;
    }
    placeRows();
    // The layout asks for heightForWidth again only after some height has changed.
    if (heightsChanged)
        updateGeometry();
}

void LazyColumn::placeRows() {
    m_placing = true;
    const int inner = std::max(1, width() - m_margins.left() - m_margins.right());
    int top = m_margins.top();
    for (const Row& row : std::as_const(m_rows)) {
        const int height = rowHeight(row);
        if (row.widget) {
            row.widget->setGeometry(m_margins.left(), top, inner, height);
            // Rows made after the column is shown start hidden, so they are shown here.
            if (row.widget->isHidden())
                row.widget->show();
        }
        top += height + m_spacing;
    }
    m_placing = false;
}
