#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

// A column of rows that are made only as they come into view of the scroll area around it (with a
// screenful to spare either way), so that a list of thousands opens at once. Rows not yet made take
// the height of the first row; a row made later corrects the column's height to its own. Rows stay
// made once they were. Main thread only.
class LazyColumn : public QWidget {
public:
    using MakeRow = std::function<QWidget*(qsizetype index, QWidget* parent)>;

    LazyColumn(int spacing, const QMargins& margins, QWidget* parent = nullptr);

    // Replaces every row: the rows made before go.
    void setRows(qsizetype count, MakeRow makeRow);
    qsizetype count() const { return m_rows.size(); }
    // The row at index, or none while it has not been made.
    QWidget* madeRow(qsizetype index) const;
    QList<QWidget*> madeRows() const;
    void setContentsMargins(const QMargins& margins);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        int height = -1; // measured at m_measuredWidth; -1 while not made
    };

    void findScrollArea();
    int rowHeight(const Row& row) const;
    int measure(QWidget* widget, int width) const;
    int estimate() const;
    void makeVisibleRows();
    void placeRows();

    QList<Row> m_rows;
    MakeRow m_makeRow;
    int m_spacing;
    QMargins m_margins;
    int m_measuredWidth = -1;
    bool m_placing = false;
    QPointer<QAbstractScrollArea> m_scrollArea;
};
