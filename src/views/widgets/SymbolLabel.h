#pragma once

#include "views/widgets/Style.h"

#include <QWidget>

#include <optional>

// A system symbol at a point size, in a colour of a role or a given one, optionally turned about its
// centre by an angle (in degrees).
class SymbolLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal rotation READ rotation WRITE setRotation)

public:
    SymbolLabel(const QString& symbol, qreal pointSize, Style::ColorRole role, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    void setPointSize(qreal pointSize);
    void setColor(const std::optional<QColor>& color);
    QColor currentColor() const;
    qreal rotation() const { return m_rotation; }
    void setRotation(qreal degrees);
    // A frame of a fixed size instead of the symbol's own square.
    void setFrame(const QSize& size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    Style::ColorRole m_role;
    std::optional<QColor> m_color;
    qreal m_rotation = 0;
    std::optional<QSize> m_frame;
};
