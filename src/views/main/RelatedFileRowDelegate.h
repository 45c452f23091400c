#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Paints the rows of the leftover list: a group's header (chevron, kind symbol and name, selected/total
// badge, total size) and a leftover (checkbox, name over path, for a contested one the other
// applications that may own it under that, size, and the reveal button while the row is hovered or has
// the keyboard's focus, with a light tint behind). A click on the checkbox asks
// the model for the other state; a click on the reveal button or on a header is reported.
class RelatedFileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // What the list animates per row: how far the hover has come (0 to 1), and how far a group is open
    // (0 to 1; its rows are cut from below as it closes, and fade with it), asked for every row's height.
    struct RowState {
        qreal hover = 0;
        bool isCollapsed = false; // a header's group, at once when toggled
        bool hasKeyboardFocus = false;
    };
    using StateSource = std::function<RowState(const QModelIndex&)>;
    using ExpansionSource = std::function<qreal(const QModelIndex& group)>;

    static constexpr int rowSpacing = 2;
    static constexpr int groupSpacing = 12;
    static constexpr int rowIndent = 22;

    explicit RelatedFileRowDelegate(QObject* parent = nullptr);
    void setStateSource(StateSource source) { m_state = std::move(source); }
    void setExpansionSource(ExpansionSource source) { m_expansion = std::move(source); }

    // Measures rows and headers, loads the fonts they are drawn in and draws the headers' symbols in the
    // colours of `view`, ahead of a first list: a font or a symbol drawn anew takes a good part of a
    // millisecond each.
    static void prepare(const QWidget* view);
    // The height of one leftover row (a contested one has a third line) and of one header, spacing left
    // out.
    static int rowHeight(bool contested = false);
    static int headerHeight();
    // The rows of an open group of `count` leftovers, `contested` of them contested, with the spacing
    // between them.
    static int bodyHeight(qsizetype count, qsizetype contested = 0);
    // Where a leftover's row stands inside its item, the item cut or not, and its controls inside the row.
    static QRect rowRect(const QStyleOptionViewItem& option, const QModelIndex& index);
    static QRect checkBoxRect(const QRect& row);
    static QRect revealButtonRect(const QRect& row);
    // The parts of a leftover's row as the hover has pushed them.
    struct LeftoverLayout {
        QRect checkBox, name, path, alsoMatches, size, button;
    };
    static LeftoverLayout leftoverLayout(const QRect& row, qreal hover, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The path of the row under the pointer is a label, so that it can be selected and copied; the
    // list opens it as a persistent editor and closes it when the pointer moves on.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The reveal button's tooltip; nothing else in a row has one.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    void revealRequested(const QModelIndex& index);
    void groupToggleRequested(const QModelIndex& index);

private:
    RowState state(const QModelIndex& index) const;
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const RowState& state) const;
    void paintLeftover(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                       const RowState& state) const;

    qreal expansion(const QModelIndex& row) const;

    StateSource m_state;
    ExpansionSource m_expansion;
};
