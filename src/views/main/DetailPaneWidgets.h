#pragma once

#include "views/main/CardShadowEffect.h"
#include "views/main/Style.h"
#include "views/main/Surface.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>

class QTimer;

// Small pieces the detail pane and its leftover list are built from.
namespace DetailPane {

QLabel* label(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent);
// A label that wraps onto as many lines as its width needs.
QLabel* wrappingLabel(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent,
                      Qt::Alignment alignment = Qt::AlignLeft);

// Makes widget a card of the variant and radius: the surface painted behind its content, the stretched
// shadow around it, both restyled when the palette changes. Returns the shadow, which also fades the
// card.
CardShadowEffect* decorateAsCard(QWidget* widget, AppSurfaceVariant variant, qreal radius);

// A system symbol at a point size in the colour of a role.
class SymbolLabel : public QLabel {
public:
    SymbolLabel(const QString& symbol, qreal pointSize, Style::ColorRole role, QWidget* parent);

private:
    void redraw();

    QString m_symbol;
    qreal m_pointSize;
    Style::ColorRole m_role;
};

enum class ButtonStyle { borderless, bordered, borderedProminent };
enum class ControlSize { small, regular };

// A push button in one of the platform's styles, optionally with a leading symbol; a destructive one
// is tinted red. Its accessible name is its title, else its tooltip.
class StyledButton : public QPushButton {
public:
    StyledButton(const QString& title, const QString& symbol, ButtonStyle style, ControlSize size,
                 bool destructive, QWidget* parent);
    void setTitle(const QString& title);
    // A button that shows only its symbol, named by its tooltip.
    void setHelp(const QString& help);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    QColor prominentTint() const;

    QString m_symbol;
    ButtonStyle m_style;
    ControlSize m_size;
    bool m_destructive;
    bool m_restyling = false;
};

// The spinning indicator of an activity whose end is unknown.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(int edge, QWidget* parent);
    QSize sizeHint() const override { return {m_edge, m_edge}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_edge;
    int m_step = 0;
    QTimer* m_timer;
};

} // namespace DetailPane
