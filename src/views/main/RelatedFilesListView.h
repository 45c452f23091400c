#pragma once

#include "views/main/RelatedFileGroups.h"
#include "views/main/RelatedFileRowView.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <map>

class EaseInOutTransition;
class RelatedFileGroupHeader;
class QAbstractScrollArea;
class QGraphicsOpacityEffect;

// The leftovers of one application on one card, grouped by kind; groups collapse with their header.
// Only the rows that lie in (or near) the visible part of the enclosing scroll area are made, and rows
// that scroll away are reused, so that thousands of leftovers cost no more than a screenful.
class RelatedFilesListView : public QWidget {
public:
    RelatedFilesListView(QList<RelatedFile> files, RelatedFileRowView::ToggleCallback onToggle,
                         RelatedFileRowView::RevealCallback onReveal, QWidget* parent = nullptr);
    ~RelatedFilesListView() override;

    void setFiles(QList<RelatedFile> files, RelatedFileRowView::ToggleCallback onToggle,
                  RelatedFileRowView::RevealCallback onReveal);

    // Raw values of the kinds whose groups are collapsed.
    const QSet<QString>& collapsedGroups() const { return m_collapsedGroups; }
    // What the header does: collapses or expands the group, animated.
    void toggleGroup(FileType type);

    // The groups in the order shown, and the widgets made for them.
    const QList<RelatedFileGroup>& groups() const { return m_groups; }
    RelatedFileGroupHeader* header(FileType type) const;
    // The rows made so far for a group, in file order; none for a collapsed group.
    QList<RelatedFileRowView*> rows(FileType type) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Group;
    class Canvas;
    Group& groupFor(FileType type);
    void releaseRow(Group& group, std::map<qsizetype, RelatedFileRowView*>::iterator it);
    void releaseAll(Group& group);
    void relayout();
    void updateRows();
    void watchAncestors();
    QRect visibleBand() const;
    int contentHeight() const;

    QList<RelatedFile> m_files;
    QList<RelatedFileGroup> m_groups;
    RelatedFileRowView::ToggleCallback m_onToggle;
    RelatedFileRowView::RevealCallback m_onReveal;
    QSet<QString> m_collapsedGroups;

    QWidget* m_canvas;
    std::map<FileType, std::unique_ptr<Group>> m_widgets;
    // Rows out of view, hidden, for any group to take.
    QList<RelatedFileRowView*> m_spareRows;
    QList<QPointer<QObject>> m_watched;
    QPointer<QAbstractScrollArea> m_scrollArea;
    bool m_relayingOut = false;
};
