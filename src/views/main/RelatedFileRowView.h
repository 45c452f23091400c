#pragma once

#include "model/RelatedFile.h"

#include <QToolButton>
#include <QWidget>

#include <functional>

class EaseInOutTransition;
class FadingToolButton;
class QCheckBox;
class ElidedLabel;
class QLabel;

// One leftover in the leftover list: its checkbox, name, path and size, and a reveal button that
// shows only while the pointer is over the row. The checkbox shows the file's state as given; a click
// only reports the new value.
class RelatedFileRowView : public QWidget {
    Q_OBJECT

public:
    using ToggleCallback = std::function<void(const QUuid& id, bool isSelected)>;
    using RevealCallback = std::function<void(const QUrl& url)>;

    RelatedFileRowView(RelatedFile file, ToggleCallback onToggle, RevealCallback onReveal,
                       QWidget* parent = nullptr);

    // Shows another leftover in this row, as a newly made row would (not hovered, nothing selected);
    // the same leftover, by id, keeps its hover and path selection.
    void setFile(RelatedFile file, ToggleCallback onToggle, RevealCallback onReveal);
    const RelatedFile& file() const { return m_file; }
    bool isHovered() const { return m_isHovered; }
    // The tint and the reveal button's opacity, 0 to 1, as the hover transition stands.
    qreal hoverAmount() const;

    // Every row has this height; the list lays rows out without asking them.
    static int rowHeight();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    void layoutChildren();

    RelatedFile m_file;
    ToggleCallback m_onToggle;
    RevealCallback m_onReveal;
    bool m_isHovered = false;

    QCheckBox* m_checkBox;
    ElidedLabel* m_nameLabel;
    ElidedLabel* m_pathLabel;
    QLabel* m_sizeLabel;
    FadingToolButton* m_revealButton;
    EaseInOutTransition* m_hover;
};
