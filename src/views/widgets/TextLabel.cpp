/*
 * A QLabel that keeps the full text in m_text and shows a fitted version chosen by Fit. refit
 * rebuilds the shown text, and for shrinkThenElide the font, from the full text and the current
 * contents width after each resize and setting change. Size hints and height-for-width are
 * computed from m_font and m_text rather than the shown text, so layouts ask for the full text's
 * size while refit trims it to what they give. The full text also becomes the accessible name, and
 * the colour, explicit or from the role, is written into the palette.
 */
#include "TextLabel.h"

#include "views/widgets/UnbrokenPaths.h"

#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TextLabel::TextLabel(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent)
    : QLabel(parent)
    , m_text(text)
    , m_font(font)
    , m_role(role) {
    // Plain text, so markup characters in the text are shown literally.
    setTextFormat(Qt::PlainText);
    // Inside a button a label would otherwise take the button's text colour.
    setForegroundRole(QPalette::WindowText);
    setFont(font);
    setWordWrap(true);
    // Before any width is known, paths are joined only up to the fixed token length.
    QLabel::setText(withUnbrokenPaths(text));
    applySizePolicy();
    Style::followPalette(this, [this] { applyColor(); });
}

// setFit with Fit::line turns word wrap off and refits.
TextLabel* TextLabel::line(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent) {
    auto* label = new TextLabel(text, font, role, parent);
    label->setFit(Fit::line);
    return label;
}

TextLabel* TextLabel::wrapping(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent,
                               Qt::Alignment horizontal) {
    auto* label = new TextLabel(text, font, role, parent);
    // Wrap is already the default fit, so only the alignment changes.
    label->setAlignment(horizontal | Qt::AlignVCenter);
    return label;
}

// Returns early on the same text, sparing a refit and a relayout.
void TextLabel::setFullText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    refit();
    updateGeometry();
}

void TextLabel::setRole(Style::ColorRole role) {
    m_role = role;
    applyColor();
}

void TextLabel::setColor(const std::optional<QColor>& color) {
    m_color = color;
    applyColor();
}

void TextLabel::setFit(Fit fit, int maximumLines, qreal minimumScale) {
    m_fit = fit;
    // At least one line, and the scale clamped to 0.1 through 1: 0 becomes 0.1 and 2 becomes 1.
    m_maximumLines = std::max(1, maximumLines);
    m_minimumScale = std::clamp<qreal>(minimumScale, 0.1, 1.0);
    // QLabel's own wrapping is on only for fits that may take several lines.
    setWordWrap(fit == Fit::wrap || fit == Fit::linesThenElideEnd);
    applySizePolicy();
    refit();
    updateGeometry();
}

// The policy says what hasHeightForWidth says, as layouts read both.
void TextLabel::applySizePolicy() {
    // The two one-line fitted modes are fixed vertically at one line; the others may grow with
    // wrapping.
    QSizePolicy policy(QSizePolicy::Preferred, m_fit == Fit::elideMiddle || m_fit == Fit::shrinkThenElide
                                                   ? QSizePolicy::Fixed
                                                   : QSizePolicy::Preferred);
    policy.setHeightForWidth(hasHeightForWidth());
    setSizePolicy(policy);
}

void TextLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    // Refits because the wrap mode joins paths only when the text is not selectable.
    refit();
}

void TextLabel::applyColor() {
    const QColor color = m_color.value_or(Style::applicationColor(m_role));
    QPalette palette = this->palette();
    // Both WindowText and Text get the colour; setPalette is skipped when both already hold it.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

QString TextLabel::linesFitting(int width, int* lines) const {
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList kept;
    int count = 0;
    int lastStart = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least 1, so a zero or negative width still lays out the text.
        line.setLineWidth(std::max(1, width));
        if (count < m_maximumLines - 1)
            kept << m_text.mid(line.textStart(), line.textLength()).trimmed();
        else if (count == m_maximumLines - 1)
            lastStart = line.textStart();
        ++count;
    }
    layout.endLayout();
    if (lines)
        *lines = std::min(std::max(count, 1), m_maximumLines);
    if (count <= m_maximumLines)
        return m_text;
    const QFontMetrics metrics(m_font);
    kept << metrics.elidedText(m_text.mid(lastStart).simplified(), Qt::ElideRight, std::max(1, width));
    return kept.join(QLatin1Char('\n'));
}

void TextLabel::refit() {
    // Excludes margins; before the first layout it may be 0 or less, which every branch below
    // tolerates.
    const int available = contentsRect().width();
    QString shown = m_text;
    QFont font = m_font;
    switch (m_fit) {
    case Fit::line:
        break;
    case Fit::wrap:
        // A selectable text is copied as shown: its paths may break, but copy as they are written.
        if (!(textInteractionFlags() & Qt::TextSelectableByMouse))
            shown = available > 0 ? withUnbrokenPaths(m_text, QFontMetricsF(m_font), available)
                                  : withUnbrokenPaths(m_text);
        break;
    case Fit::elideMiddle:
        // At least 1 pixel, so an unlaid-out label still yields an elided text.
        shown = QFontMetrics(m_font).elidedText(m_text, Qt::ElideMiddle, std::max(1, available));
        break;
    case Fit::shrinkThenElide: {
        const qreal natural = QFontMetricsF(m_font).horizontalAdvance(m_text);
        // Shrinks only when the text is too wide; natural > 0 guards the division for empty text.
        // Natural 200, available 150 and minimumScale 0.5 give scale 0.75, so a 16px font becomes
        // 12px, then elides if still too wide. When the text fits, the font stays m_font, which
        // undoes an earlier shrink.
        if (natural > available && natural > 0) {
            const qreal scale = std::max(m_minimumScale, available / natural);
            font.setPixelSize(std::max(1, int(std::floor(Style::pixelSize(m_font) * scale))));
            shown = QFontMetrics(font).elidedText(m_text, Qt::ElideRight, std::max(1, available));
        }
        break;
    }
    case Fit::linesThenElideEnd:
        shown = linesFitting(available, nullptr);
        break;
    }
    // Set only on change, since font and text changes make the label lay out again.
    if (this->font() != font)
        setFont(font);
    if (text() != shown)
        QLabel::setText(shown);
    // Screen readers get the full text, never the elided or joined form.
    if (accessibleName() != m_text)
        setAccessibleName(m_text);
}

void TextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Refits after the base class, once contentsRect has the new size.
    refit();
}

QSize TextLabel::sizeHint() const {
    const QFontMetrics metrics(m_font);
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right();
    switch (m_fit) {
    case Fit::line:
    case Fit::wrap:
        return QLabel::sizeHint();
    case Fit::elideMiddle:
    case Fit::shrinkThenElide:
        // The full text's width plus margins, and one line's height.
        return {metrics.horizontalAdvance(m_text) + 1 + extra,
                Style::lineHeight(m_font) + margins.top() + margins.bottom()};
    case Fit::linesThenElideEnd: {
        // The preferred width is capped at 480 pixels of text, and the height then follows from
        // heightForWidth at that width.
        const int width = std::min(metrics.horizontalAdvance(m_text) + 1, 480) + extra;
        return {width, heightForWidth(width)};
    }
    }
    return QLabel::sizeHint();
}

QSize TextLabel::minimumSizeHint() const {
    if (m_fit == Fit::line || m_fit == Fit::wrap)
        return QLabel::minimumSizeHint();
    const QFontMetrics metrics(m_font);
    // Fitted modes may shrink to three ellipsis widths.
    return {metrics.horizontalAdvance(QStringLiteral("…")) * 3, Style::lineHeight(m_font)};
}

bool TextLabel::hasHeightForWidth() const {
    return m_fit == Fit::wrap || m_fit == Fit::linesThenElideEnd;
}

int TextLabel::heightForWidth(int width) const {
    if (m_fit == Fit::line || m_fit == Fit::wrap)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    if (m_fit != Fit::linesThenElideEnd)
        return Style::lineHeight(m_font) + margins.top() + margins.bottom();
    int lines = 1;
    linesFitting(width - margins.left() - margins.right(), &lines);
    // The first line counts lineHeight and each further line adds lineSpacing: 3 lines at spacing
    // 20 and height 18 give 58 plus the margins.
    return QFontMetrics(m_font).lineSpacing() * (lines - 1) + Style::lineHeight(m_font) + margins.top() +
           margins.bottom();
}
