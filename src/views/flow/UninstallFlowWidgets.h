#pragma once

#include "views/main/Style.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>

class EaseInOutTransition;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

// The pieces the confirmation sheet and the progress panel are built from.
namespace UninstallFlow {

// A text in a font and a colour, either of a role or given; the colour follows the palette.
// Fit decides what happens when the text does not fit its width.
class TextLabel : public QLabel {
public:
    enum class Fit {
        wrap,              // as many lines as needed, never cut vertically
        elideMiddle,       // one line, shortened in the middle
        shrinkThenElide,   // one line, the font shrinks down to minimumScale, then the end is shortened
        linesThenElideEnd, // up to maximumLines lines, the last one shortened at its end
    };

    TextLabel(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_text; }
    void setRole(Style::ColorRole role);
    // A colour of its own instead of the role's; none returns to the role.
    void setColor(const std::optional<QColor>& color);
    void setFit(Fit fit, int maximumLines = 1, qreal minimumScale = 1.0);
    void setSelectable(bool selectable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColor();
    void refit();
    QString linesFitting(int width, int* lines) const;

    QString m_text;
    QFont m_font;
    Style::ColorRole m_role;
    std::optional<QColor> m_color;
    Fit m_fit = Fit::wrap;
    int m_maximumLines = 1;
    qreal m_minimumScale = 1.0;
};

// A system symbol at a point size, in a colour of a role or a given one, optionally turned about its
// centre by an angle (in degrees).
class SymbolView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal rotation READ rotation WRITE setRotation)

public:
    SymbolView(const QString& symbol, qreal pointSize, Style::ColorRole role, QWidget* parent = nullptr);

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

// A tinted symbol tile whose tint is a colour role, resolved each time it is drawn so that it follows
// the colour scheme.
class RoleSymbolTile : public Style::SymbolTileView {
public:
    RoleSymbolTile(const QString& symbol, Style::ColorRole role, qreal edge, qreal cornerRadius,
                   qreal symbolPointSize, double lightOpacity, double darkOpacity, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, Style::ColorRole role);
    void setTintColor(const std::optional<QColor>& color);
    QColor currentTint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style::ColorRole m_role;
    std::optional<QColor> m_color;
};

// A push button in the bordered or the prominent bordered style, at the large control size when asked,
// optionally with a leading symbol and a tint of its own. Its accessible name is its title.
class FlowButton : public QPushButton {
public:
    enum class Kind { bordered, prominent };

    FlowButton(const QString& title, Kind kind, bool large, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSymbol(const QString& symbol);
    // The prominent fill; none is the application's accent colour.
    void setTint(std::optional<Style::ColorRole> tint);
    void setMinimumLabelWidth(int width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fillColor() const;

    Kind m_kind;
    bool m_large;
    QString m_symbol;
    std::optional<Style::ColorRole> m_tint;
    int m_minimumLabelWidth = 0;
};

// A button whose label is its own laid-out children; only the label is drawn. The whole rectangle reacts
// to clicks, the empty space between the children included.
class PlainButton : public QAbstractButton {
public:
    explicit PlainButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

// Content that expands and collapses over durationMs with the ease-in-out curve; collapsed, it is hidden.
class Collapsible : public QWidget {
public:
    Collapsible(int durationMs, QWidget* parent = nullptr);
    void setExpanded(bool expanded, bool animated);
    bool isExpanded() const;

private:
    void apply(qreal value);

    EaseInOutTransition* m_transition;
};

// A 1-point line across its parent in the separator colour.
QWidget* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);

// A symbol followed by a text, as a label of the platform shows them.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, Style::ColorRole role,
                     QWidget* parent, TextLabel** textOut = nullptr);

// Limits a decoration placed over its parent card to the card's rounded shape.
void clipToParentShape(QWidget* widget, qreal radius);

QHBoxLayout* hbox(QWidget* owner, int spacing, const QMargins& margins = {});
QVBoxLayout* vbox(QWidget* owner, int spacing, const QMargins& margins = {});

} // namespace UninstallFlow
