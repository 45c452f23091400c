#pragma once

#include "views/main/RelatedFileGroups.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>

class EaseInOutTransition;
class FadingToolButton;
class QTreeView;
class RelatedFilesModel;
class RelatedFileRowDelegate;

// The leftovers of one application on one card, grouped by kind (the card's shadow is its host's, which
// has room for it); groups collapse with their header.
// A tree view over RelatedFilesModel, painted by RelatedFileRowDelegate, as tall as its rows: the pane
// around it scrolls, and the view draws only the rows in sight. One Tab stop; the arrow keys move
// through the rows (bringing them into sight), Space ticks a leftover or opens and closes a group,
// Left and Right close and open a group, Return reveals a leftover or toggles a group.
class RelatedFilesListView : public QWidget {
    Q_OBJECT

public:
    using ToggleCallback = std::function<void(const QUuid& id, bool isSelected)>;
    using RevealCallback = std::function<void(const QUrl& url)>;

    RelatedFilesListView(QList<RelatedFile> files, ToggleCallback onToggle, RevealCallback onReveal,
                         QWidget* parent = nullptr);
    ~RelatedFilesListView() override;

    void setFiles(QList<RelatedFile> files, ToggleCallback onToggle, RevealCallback onReveal);

    // Raw values of the kinds whose groups are collapsed.
    const QSet<QString>& collapsedGroups() const { return m_collapsedGroups; }
    bool isCollapsed(FileType type) const { return m_collapsedGroups.contains(rawValue(type)); }
    // What the header does: collapses or expands the group, animated.
    void toggleGroup(FileType type);

    // The groups in the order shown.
    const QList<RelatedFileGroup>& groups() const;
    RelatedFilesModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    RelatedFileRowDelegate* rowDelegate() const { return m_delegate; }
    // How far a leftover's tint and reveal button have faded in, 0 to 1.
    qreal hoverAmount(const QUuid& id) const;
    // How far a group stands open, 0 to 1.
    qreal expansion(FileType type) const;
    // The current leftover's reveal button for assistive technology: a real button over the painted
    // one, never drawn itself and letting the pointer through to the row.
    FadingToolButton* revealButton() const { return m_revealButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class RelatedFilesTree;
    EaseInOutTransition* expansionFor(FileType type);
    void groupStepped(FileType type, qreal value);
    void applyExpansion();
    // The rows whose tint and reveal button show: the one under the pointer, and the current one while
    // the keyboard moves through the list.
    void updateHighlights();
    void setPointerRow(const QUuid& id);
    void placeRevealButton();
    // The path label of the row under the pointer; one that holds a selection stays until the pointer
    // comes back and leaves again.
    void followPointerWithPathLabel();
    void placePathLabel(const QModelIndex& row);
    void closePathLabels(const QModelIndex& group);
    int contentHeight() const;

    ToggleCallback m_onToggle;
    RevealCallback m_onReveal;
    QSet<QString> m_collapsedGroups;
    RelatedFilesModel* m_model;
    RelatedFileRowDelegate* m_delegate;
    QTreeView* m_view;
    FadingToolButton* m_revealButton = nullptr;
    std::map<FileType, EaseInOutTransition*> m_expansions;
    QHash<QUuid, EaseInOutTransition*> m_hovers;
    QUuid m_pointerRow;
    QList<QPersistentModelIndex> m_pathLabels;
    bool m_keyboardFocus = false;
    QUuid m_currentBeforeReset;
};
