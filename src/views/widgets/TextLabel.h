#pragma once

#include "views/widgets/Style.h"

#include <QLabel>

#include <optional>

// A text in a font and a colour, either of a role or given; the colour follows the palette.
// Fit decides what happens when the text does not fit its width.
class TextLabel : public QLabel {
    Q_OBJECT

public:
    enum class Fit {
        line,              // one line as long as the text, as a plain label shows it
        wrap,              // as many lines as needed, never cut vertically
        elideMiddle,       // one line, shortened in the middle
        shrinkThenElide,   // one line, the font shrinks down to minimumScale, then the end is shortened
        linesThenElideEnd, // up to maximumLines lines, the last one shortened at its end
    };

    TextLabel(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent = nullptr);
    // A label of one line as long as its text.
    static TextLabel* line(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent);
    // A label that wraps onto as many lines as its width needs, its lines placed as horizontal says.
    static TextLabel* wrapping(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent,
                               Qt::Alignment horizontal = Qt::AlignLeft);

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
    void applySizePolicy();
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
