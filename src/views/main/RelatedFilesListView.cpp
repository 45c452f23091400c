/*
 * Shows one card of leftover files as a tree that is as tall as its rows, so an enclosing scroll
 * area does the scrolling. RelatedFilesTree takes the keys, pointer and focus events and reports
 * them to its owning RelatedFilesListView through friend access. The owner keeps the shared state:
 * the collapsed kinds, one expansion transition per kind, one hover transition per lit row id, the
 * row under the pointer, and whether the keyboard is driving. The delegate reads that state
 * through the two source callbacks set in the constructor. Each animation step lays the tree out
 * again, updates the size hint and moves the reveal button and the path labels, and a model reset
 * restores expansion and the current row by id.
 */
#include "RelatedFilesListView.h"

#include "views/main/FadingToolButton.h"
#include "views/main/RelatedFileRowDelegate.h"
#include "views/main/RelatedFilesAccessible.h"
#include "views/main/RelatedFilesModel.h"
#include "views/widgets/EaseInOutTransition.h"
#include "views/widgets/Style.h"
#include "views/widgets/Surface.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Inner margin of the card around the tree; contentHeight counts it once above and once below.
constexpr int cardPadding = 14;
constexpr qreal cardRadius = 18;
// Durations in milliseconds: a group's open or close animation, and a row's hover fade in or out.
constexpr int collapseMs = 200;
constexpr int hoverMs = 150;

bool isGroup(const QModelIndex& index) {
    return index.data(RelatedFilesModel::IsGroupRole).toBool();
}

FileType kindOf(const QModelIndex& index) {
    return FileType(index.data(RelatedFilesModel::KindRole).toInt());
}

// Nearest ancestor scroll area that has a content widget. Without one, scrollTo does nothing and
// paging keeps QTreeView's own behaviour.
QScrollArea* enclosingScrollArea(const QWidget* widget) {
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(ancestor); area && area->widget())
            return area;
    return nullptr;
}

} // namespace

// The tree itself: as tall as its rows, so the pane's scroll area scrolls it; it brings the current
// row into the pane's sight, takes the keys of the list and paints every row with the delegate alone.
class RelatedFilesTree : public QTreeView {
public:
    explicit RelatedFilesTree(RelatedFilesListView* owner)
        : QTreeView(owner)
        , m_owner(owner) {}

    // Ignores the hint and scrolls the pane instead of the tree, since the tree never scrolls
    // itself.
    void scrollTo(const QModelIndex& index, ScrollHint) override {
        QScrollArea* area = enclosingScrollArea(this);
        const QRect row = visualRect(index);
        // An index with an empty rect, such as a row of a closed group, scrolls nothing.
        if (!area || !row.isValid())
            return;
        // The row's centre is mapped into the pane's content widget. A vertical margin of half the
        // row plus 4 pixels keeps the whole row, with a little room, inside the pane's viewport.
        const QPoint middle = viewport()->mapTo(area->widget(), row.center());
        area->ensureVisible(middle.x(), middle.y(), 0, row.height() / 2 + 4);
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        // A page is the pane's visible height, not the whole list.
        QScrollArea* area = enclosingScrollArea(this);
        if (area && currentIndex().isValid() && (action == MovePageUp || action == MovePageDown)) {
            // Example: with a pane viewport 400 high and the current row centred at y 1000, Page
            // Down looks at y 1400, clamped to the last pixel of the tree.
            const int page = area->viewport()->height() * (action == MovePageUp ? -1 : 1);
            const int y =
                std::clamp(visualRect(currentIndex()).center().y() + page, 0, viewport()->height() - 1);
            // The right edge is used because leftover rows start one indentation in, and every row
            // reaches across to it.
            const QModelIndex to = indexAt(QPoint(viewport()->width() - 1, y));
            if (to.isValid())
                return to;
        }
        return QTreeView::moveCursor(action, modifiers);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Any key hands the highlight to the keyboard, so the current row takes the tint and focus
        // ring; a mouse press hands it back to the pointer.
        m_owner->m_keyboardFocus = true;
        const QModelIndex current = currentIndex();
        // Keys that handleKey claims never reach QTreeView, so the tree's own expanding never
        // bypasses the animated groups.
        if (current.isValid() && handleKey(event->key(), current)) {
            event->accept();
            m_owner->updateHighlights();
            return;
        }
        QTreeView::keyPressEvent(event);
        m_owner->updateHighlights();
    }

    void resizeEvent(QResizeEvent* event) override {
        QTreeView::resizeEvent(event);
        // The one column is as wide as the rows. Told of a new width, the tree would draw itself whole
        // again a turn later, after the frame that drew it at that width already.
        if (header()->sectionSize(0) == viewport()->width())
            return;
        {
            // Blocking the header's signals keeps the tree from hearing of the section resize;
            // updateGeometries below does the needed follow-up at once.
            const QSignalBlocker quiet(header());
            header()->resizeSection(0, viewport()->width());
        }
        updateGeometries(); // the path labels over the rows follow the width
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A click ends keyboard driving, so the current row drops its keyboard tint and focus
        // ring.
        m_owner->m_keyboardFocus = false;
        QTreeView::mousePressEvent(event);
        m_owner->updateHighlights();
    }

    // The row under the pointer carries its path label as a persistent editor, and the view hands the
    // delegate no events for a row with an editor: the clicks on the row's checkbox, reveal button or
    // header go to the delegate here.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && isPersistentEditorOpen(index)) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = visualRect(index);
            // The tree's own release handling is skipped only when the delegate takes the click;
            // any other release falls through as usual.
            if (itemDelegateForIndex(index)->editorEvent(event, model(), option, index)) {
                event->accept();
                return;
            }
        }
        QTreeView::mouseReleaseEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        // Only Tab or Backtab counts as the keyboard arriving; other focus reasons leave the flag
        // as it was.
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            m_owner->m_keyboardFocus = true;
        QTreeView::focusInEvent(event);
        m_owner->updateHighlights();
        // The current row is announced through the list's own accessible tree as the focus
        // arrives.
        if (currentIndex().isValid())
            RelatedFilesAccessible::announceFocus(m_owner, currentIndex());
    }

    void focusOutEvent(QFocusEvent* event) override {
        QTreeView::focusOutEvent(event);
        m_owner->updateHighlights();
    }

    // Past the item view's own work, the tree's would announce the focus by its own numbering of the
    // rows, which the list's accessible tree does not share; the list announces it.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QAbstractItemView::currentChanged(current, previous);
        // The keyboard tint, focus ring and reveal button move to the new current row.
        m_owner->updateHighlights();
        if (current.isValid())
            RelatedFilesAccessible::announceFocus(m_owner, current);
    }

    bool viewportEvent(QEvent* event) override {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::MouseMove: {
            const QPoint at = event->type() == QEvent::MouseMove
                                  ? static_cast<QMouseEvent*>(event)->position().toPoint()
                                  : static_cast<QHoverEvent*>(event)->position().toPoint();
            const QModelIndex under = indexAt(at);
            // A group header or empty space yields a null id, which clears the pointer row.
            m_owner->setPointerRow(under.data(RelatedFilesModel::IdRole).toUuid());
            if (under.isValid())
                update(under); // the reveal button's own highlight
            break;
        }
        case QEvent::HoverLeave:
        case QEvent::Leave:
            // Leaving the viewport clears the pointer row: its tint fades, and its path label
            // closes unless that label holds a selection.
            m_owner->setPointerRow({});
            break;
        default:
            break;
        }
        // Every event still goes on to QTreeView, so its own hover and mouse tracking keep
        // working.
        return QTreeView::viewportEvent(event);
    }

    // The pane scrolls, not the list.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                 const QModelIndex& index) const override {
        QStyleOptionViewItem option = options;
        // Leftover rows are shifted right by one indentation, since root decoration is off. The
        // delegate paints the whole row, and none of QTreeView's own row drawing runs.
        if (index.parent().isValid())
            option.rect.setLeft(option.rect.left() + indentation());
        itemDelegateForIndex(index)->paint(painter, option, index);
    }

private:
    // Returns true for every key it handles, even where the key changes nothing, so QTreeView
    // never sees those keys.
    bool handleKey(int key, const QModelIndex& current) {
        const bool group = isGroup(current);
        const FileType type = kindOf(current);
        // Read before any toggle, so each case below acts on the state the group had when the key
        // came.
        const bool collapsed = m_owner->isCollapsed(type);
        switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Select:
            // Space on a leftover only asks the model to flip the tick. The model emits
            // toggleRequested, and the tick changes once setFiles passes the files in again.
            if (group)
                m_owner->toggleGroup(type);
            else
                model()->setData(current,
                                 current.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked
                                                                                         : Qt::Checked,
                                 Qt::CheckStateRole);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (group)
                m_owner->toggleGroup(type);
            else if (m_owner->m_onReveal)
                m_owner->m_onReveal(current.data(RelatedFilesModel::UrlRole).toUrl());
            return true;
        case Qt::Key_Left:
        case Qt::Key_Minus:
            // Left on a leftover moves to its group header, and on an open group starts the
            // collapse. On a closed group it does nothing but is still consumed.
            if (!group)
                setCurrentIndex(current.parent());
            else if (!collapsed)
                m_owner->toggleGroup(type);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Plus:
            // Plus only opens a group. Right also steps from an open group into its first
            // leftover. On a leftover, both keys do nothing.
            if (group && collapsed)
                m_owner->toggleGroup(type);
            else if (group && key == Qt::Key_Right && model()->rowCount(current) > 0)
                setCurrentIndex(model()->index(0, 0, current));
            return true;
        // Swallowed so that QTreeView's expand-all never runs outside the animated groups.
        case Qt::Key_Asterisk:
            return true;
        // Other keys, such as Up, Down, Home, End and the page keys, go to QTreeView; the page
        // keys reach moveCursor.
        default:
            return false;
        }
    }

    // The owning list; the tree is its child, and the list's destructor deletes the tree first.
    RelatedFilesListView* m_owner;
};

// Builds the model, delegate, tree and reveal button and wires their signals. The first files load
// last through setFiles, so even the first reset passes through the handlers connected here.
RelatedFilesListView::RelatedFilesListView(QList<RelatedFile> files, ToggleCallback onToggle,
                                           RevealCallback onReveal, QWidget* parent)
    : QWidget(parent)
    , m_model(new RelatedFilesModel(this))
    , m_delegate(new RelatedFileRowDelegate(this)) {
    setObjectName(QStringLiteral("relatedFilesList"));
    // The height is fixed by contentHeight through sizeHint; the width follows the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* tree = new RelatedFilesTree(this);
    m_view = tree;
    m_view->setObjectName(QStringLiteral("leftoverRows"));
    m_view->setAccessibleName(tr("Leftover Files"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHeaderHidden(true);
    m_view->header()->setStretchLastSection(false);
    m_view->setRootIsDecorated(false);
    m_view->setIndentation(RelatedFileRowDelegate::rowIndent);
    // Rows cannot be expanded through the tree itself; only toggleGroup, groupStepped and
    // applyExpansion decide which groups are expanded.
    m_view->setItemsExpandable(false);
    m_view->setExpandsOnDoubleClick(false);
    // No selection is kept; the ticks live in the model, and only the current index matters.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars stay off, because the enclosing pane scrolls.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setMouseTracking(true);
    // Hover events on the viewport feed the pointer tracking in viewportEvent.
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    // With an Ignored policy, the tree takes whatever the layout gives it, and that follows this
    // widget's content height.
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_model);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    layout->addWidget(m_view);

    // The button lets mouse events through to the row, where the delegate handles clicks; its
    // clicked signal reveals the current leftover.
    m_revealButton = new FadingToolButton(this);
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    m_revealButton->setFocusPolicy(Qt::NoFocus);
    m_revealButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_revealButton->hide();
    connect(m_revealButton, &QAbstractButton::clicked, this, [this] {
        const QModelIndex current = m_view->currentIndex();
        if (m_onReveal && current.isValid() && !isGroup(current))
            m_onReveal(current.data(RelatedFilesModel::UrlRole).toUrl());
    });

    m_delegate->setStateSource([this](const QModelIndex& index) {
        RelatedFileRowDelegate::RowState state;
        const FileType type = kindOf(index);
        // The focus ring shows only while the keyboard drives, the tree has focus and the index is
        // the current one.
        const bool current = m_keyboardFocus && m_view->hasFocus() && index == m_view->currentIndex();
        state.hasKeyboardFocus = current;
        // Group headers get their collapsed state and no hover. A leftover's hover is its fade
        // value, which is 0 when it has no transition.
        if (isGroup(index)) {
            state.isCollapsed = isCollapsed(type);
            return state;
        }
        state.hover = hoverAmount(index.data(RelatedFilesModel::IdRole).toUuid());
        return state;
    });
    m_delegate->setExpansionSource([this](const QModelIndex& group) { return expansion(kindOf(group)); });
    // What assistive technology hears: a tick that changed, and the rows that came or went.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                // Group rows, which the model reports next to each changed range, are skipped;
                // only leftover ticks are announced.
                if (!first.parent().isValid())
                    return;
                for (int row = first.row(); row <= last.row(); ++row)
                    RelatedFilesAccessible::announceState(this, m_model->index(row, 0, first.parent()));
            });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { RelatedFilesAccessible::announceChildren(this); });
    connect(m_model, &RelatedFilesModel::toggleRequested, this, [this](const QUuid& id, bool on) {
        if (m_onToggle)
            m_onToggle(id, on);
    });
    connect(m_delegate, &RelatedFileRowDelegate::revealRequested, this, [this](const QModelIndex& index) {
        if (m_onReveal)
            m_onReveal(index.data(RelatedFilesModel::UrlRole).toUrl());
    });
    connect(m_delegate, &RelatedFileRowDelegate::groupToggleRequested, this,
            [this](const QModelIndex& index) { toggleGroup(kindOf(index)); });
    // A reset forgets which rows were open and which was current.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The current row is kept by id, because indices do not survive the reset.
        m_currentBeforeReset = m_view->currentIndex().data(RelatedFilesModel::IdRole).toUuid();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Groups still partly open are expanded again. Then the current row is restored by id if
        // that file still exists; NoUpdate leaves the selection untouched.
        applyExpansion();
        const QModelIndex current = m_model->fileIndex(m_currentBeforeReset);
        if (current.isValid())
            m_view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    });

    setFiles(std::move(files), std::move(onToggle), std::move(onReveal));
    RelatedFilesAccessible::install(this);
}

RelatedFilesListView::~RelatedFilesListView() {
    // The tree goes first: closing a window moves the focus, and the tree would report it to a list
    // that is half gone.
    delete m_view;
}

const QList<RelatedFileGroup>& RelatedFilesListView::groups() const {
    return m_model->groups();
}

// Creates a kind's transition on first use and keeps it in m_expansions for the widget's life;
// each of its steps calls groupStepped.
EaseInOutTransition* RelatedFilesListView::expansionFor(FileType type) {
    EaseInOutTransition*& slot = m_expansions[type];
    if (!slot) {
        slot = new EaseInOutTransition(
            collapseMs, [this, type](qreal value) { groupStepped(type, value); }, this);
        slot->setTarget(!isCollapsed(type), false);
    }
    return slot;
}

// A kind without a transition stands fully open or fully closed: 1.0 unless it is in the collapsed
// set.
qreal RelatedFilesListView::expansion(FileType type) const {
    const auto found = m_expansions.find(type);
    return found == m_expansions.end() ? (isCollapsed(type) ? 0.0 : 1.0) : found->second->value();
}

// The model decides between a reset and row updates. Then the height hint and the reveal button
// follow, because the group sizes or contested counts may have changed.
void RelatedFilesListView::setFiles(QList<RelatedFile> files, ToggleCallback onToggle,
                                    RevealCallback onReveal) {
    m_onToggle = std::move(onToggle);
    m_onReveal = std::move(onReveal);
    m_model->setFiles(files);
    updateGeometry();
    placeRevealButton();
}

// Called after a reset, which closes every tree row. Any group with expansion above 0 stays
// expanded, so a running animation can finish.
void RelatedFilesListView::applyExpansion() {
    for (const RelatedFileGroup& group : m_model->groups()) {
        const QModelIndex index = m_model->groupIndex(group.type);
        m_view->setExpanded(index, expansion(group.type) > 0);
    }
}

void RelatedFilesListView::toggleGroup(FileType type) {
    // Made before the state changes, so that it starts from where the group stands.
    EaseInOutTransition* transition = expansionFor(type);
    const QString key = rawValue(type);
    // The set holds raw kind values; a missing key means the group is open now and this call
    // closes it.
    const bool collapse = !m_collapsedGroups.contains(key);
    if (collapse)
        m_collapsedGroups.insert(key);
    else
        m_collapsedGroups.remove(key);
    // The rows are laid out before they grow in; they leave the tree once they have shrunk away, and
    // the labels over them go at once, as they would not fade.
    if (!collapse)
        m_view->setExpanded(m_model->groupIndex(type), true);
    else
        closePathLabels(m_model->groupIndex(type));
    transition->setTarget(!collapse);
    m_view->viewport()->update();
    // The header's new state is announced first, then the change in visible children.
    RelatedFilesAccessible::announceState(this, m_model->groupIndex(type));
    RelatedFilesAccessible::announceChildren(this);
}

// Runs on every step of a group's transition.
void RelatedFilesListView::groupStepped(FileType type, qreal value) {
    const QModelIndex index = m_model->groupIndex(type);
    // An opening group starts from 0 too; only a closing one leaves the tree.
    if (value <= 0 && isCollapsed(type) && index.isValid()) {
        // The current row goes with its group: the header takes over.
        if (m_view->currentIndex().parent() == index)
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        m_view->setExpanded(index, false);
    }
    // Laying the tree out on each step lets the rows follow the expansion fraction. updateGeometry
    // then resizes the card, since contentHeight depends on that fraction.
    m_view->doItemsLayout();
    updateGeometry();
    placeRevealButton();
}

// 0 for a row that never lit, or whose fade-out finished and removed its transition.
qreal RelatedFilesListView::hoverAmount(const QUuid& id) const {
    const auto found = m_hovers.constFind(id);
    return found == m_hovers.constEnd() ? 0.0 : (*found)->value();
}

// A null id means no leftover is under the pointer. Repeated ids return early, so moving within
// one row does no work.
void RelatedFilesListView::setPointerRow(const QUuid& id) {
    if (id == m_pointerRow)
        return;
    m_pointerRow = id;
    updateHighlights();
    followPointerWithPathLabel();
}

void RelatedFilesListView::followPointerWithPathLabel() {
    const QModelIndex row = m_model->fileIndex(m_pointerRow);
    QList<QPersistentModelIndex> kept;
    for (const QPersistentModelIndex& open : std::as_const(m_pathLabels)) {
        if (!open.isValid())
            continue; // closed with a reset
        const auto* label = qobject_cast<const QLabel*>(m_view->indexWidget(open));
        // A label with selected text stays open, so a selection in progress survives the pointer
        // leaving.
        if (open == row || (label && label->hasSelectedText()))
            kept.append(open);
        else
            m_view->closePersistentEditor(open);
    }
    m_pathLabels = kept;
    // A label opens only over a group that is fully open, with expansion at 1, so none appears
    // over rows still sliding.
    if (row.isValid() && !m_view->isPersistentEditorOpen(row) && expansion(kindOf(row)) >= 1) {
        m_view->openPersistentEditor(row);
        m_pathLabels.append(row);
    }
}

// Moves an open label to its row's current rect; each hover step calls this, because the rows may
// have moved.
void RelatedFilesListView::placePathLabel(const QModelIndex& row) {
    QWidget* label = m_view->indexWidget(row);
    if (!label)
        return;
    QStyleOptionViewItem option;
    option.rect = m_view->visualRect(row);
    m_delegate->updateEditorGeometry(label, option, row);
}

// Closes the labels of a collapsing group's rows at once; m_pathLabels itself is pruned on the
// next followPointerWithPathLabel pass.
void RelatedFilesListView::closePathLabels(const QModelIndex& group) {
    for (const QPersistentModelIndex& open : std::as_const(m_pathLabels))
        if (open.isValid() && open.parent() == group)
            m_view->closePersistentEditor(open);
}

// Lights the pointer row and, while the keyboard drives, the current leftover. Each lit id fades
// in through its own transition, and every other id still heading up fades out.
void RelatedFilesListView::updateHighlights() {
    QSet<QUuid> lit;
    if (!m_pointerRow.isNull())
        lit.insert(m_pointerRow);
    const QModelIndex current = m_view->currentIndex();
    if (m_keyboardFocus && m_view->hasFocus() && current.isValid() && !isGroup(current))
        lit.insert(current.data(RelatedFilesModel::IdRole).toUuid());
    for (const QUuid& id : std::as_const(lit)) {
        if (!m_hovers.contains(id)) {
            // Each step repaints the row and moves its label. Once a transition has faded to 0
            // with its target off, it removes itself from m_hovers and is deleted later; a row lit
            // again before then reuses it.
            m_hovers.insert(id, new EaseInOutTransition(
                                    hoverMs,
                                    [this, id](qreal value) {
                                        const QModelIndex row = m_model->fileIndex(id);
                                        if (row.isValid()) {
                                            m_view->update(row);
                                            placePathLabel(row);
                                        }
                                        EaseInOutTransition* transition = m_hovers.value(id);
                                        if (value <= 0 && transition && !transition->target()) {
                                            m_hovers.remove(id);
                                            transition->deleteLater();
                                        }
                                    },
                                    this));
        }
        // Only a row that is not already fading in gets a new target, so a running fade-in is not
        // restarted.
        if (!m_hovers.value(id)->target())
            m_hovers.value(id)->setTarget(true);
    }
    // Turning one off may drop it from the table at once.
    QList<EaseInOutTransition*> fading;
    for (auto it = m_hovers.cbegin(); it != m_hovers.cend(); ++it)
        if (!lit.contains(it.key()) && (*it)->target())
            fading.append(*it);
    for (EaseInOutTransition* transition : std::as_const(fading))
        transition->setTarget(false);
    // The focus ring moves with the current row.
    m_view->viewport()->update();
    placeRevealButton();
}

void RelatedFilesListView::placeRevealButton() {
    if (!m_revealButton)
        return; // the tree reports its first current row before the button is made
    const QModelIndex current = m_view->currentIndex();
    // The button shows only for a current leftover whose group is at least partly open; a header
    // or a closed group hides it.
    const bool onLeftover = current.isValid() && !isGroup(current) && expansion(kindOf(current)) > 0;
    m_revealButton->setVisible(onLeftover);
    if (!onLeftover)
        return;
    QStyleOptionViewItem option;
    option.rect = m_view->visualRect(current);
    const QRect button =
        RelatedFileRowDelegate::revealButtonRect(RelatedFileRowDelegate::rowRect(option, current));
    // The delegate's rect is in the tree viewport's coordinates, so it is mapped into this widget,
    // where the button lives.
    m_revealButton->setGeometry(QRect(m_view->viewport()->mapTo(this, button.topLeft()), button.size()));
    // The name comes from distinctName, so leftovers that share a file name are told apart by
    // folder.
    m_revealButton->setAccessibleName(tr("Reveal in Finder: %1").arg(m_model->distinctName(current)));
    m_revealButton->setAccessibleDescription(current.data(RelatedFilesModel::PathRole).toString());
    m_revealButton->raise();
}

// Paints the rounded card behind the tree; neither the tree nor its viewport fills a background of
// its own.
void RelatedFilesListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), Style::colorScheme(this), AppSurfaceVariant::neutral, cardRadius);
}

void RelatedFilesListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button's place depends on the tree's geometry, and that follows this widget's size.
    placeRevealButton();
}

// Padding twice, plus each group's header, plus the spacing between groups, plus each body scaled
// by its expansion. Example: with a second group half closed and a body height of 200, that body
// adds 100.
int RelatedFilesListView::contentHeight() const {
    int height = 2 * cardPadding;
    const QList<RelatedFileGroup>& shown = m_model->groups();
    for (qsizetype g = 0; g < shown.size(); ++g) {
        // Only groups after the first add spacing above their header.
        height += RelatedFileRowDelegate::headerHeight() + (g > 0 ? RelatedFileRowDelegate::groupSpacing : 0);
        // qRound keeps the height in whole pixels while a group opens or closes.
        height += qRound(
            expansion(shown[g].type) *
            RelatedFileRowDelegate::bodyHeight(
                shown[g].files.size(),
                m_model->groupIndex(shown[g].type).data(RelatedFilesModel::ContestedCountRole).toInt()));
    }
    return height;
}

// Preferred width 320; the height is always the content height.
QSize RelatedFilesListView::sizeHint() const {
    return {320, contentHeight()};
}

// No minimum width, but the widget never becomes shorter than its content.
QSize RelatedFilesListView::minimumSizeHint() const {
    return {0, contentHeight()};
}
