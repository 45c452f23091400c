#pragma once

#include "model/FileType.h"
#include "views/main/RelatedFileGroups.h"

#include <QAbstractButton>
#include <QWidget>

// The header row of one group: chevron, kind symbol and name, selected/total badge and total size. The
// whole row is the button.
class RelatedFileGroupHeader : public QAbstractButton {
    Q_OBJECT

public:
    RelatedFileGroupHeader(FileType type, QWidget* parent);
    void setGroup(const RelatedFileGroup& group, bool isCollapsed);
    QString badgeText() const { return m_badge; }
    QString sizeText() const { return m_size; }
    bool isCollapsed() const { return m_isCollapsed; }
    QSize sizeHint() const override;
    // Every header has this height.
    static int preferredHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileType m_type;
    QString m_badge;
    QString m_size;
    bool m_isCollapsed = false;
};
