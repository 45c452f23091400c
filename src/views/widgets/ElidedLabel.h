#pragma once

#include <QLabel>

// A one-line label that shortens its text to fit its width, at the end or in the middle; it asks for
// the width of the whole text and makes do with less.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr)
        : ElidedLabel(Qt::ElideRight, parent) {}
    ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    bool isElided() const { return text() != m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A copy of a shortened text copies the whole of it.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();
    void copySelection() const;

    Qt::TextElideMode m_mode;
    QString m_fullText;
};
