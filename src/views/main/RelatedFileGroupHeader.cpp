/*
 * Draws one leftover group's header row as a button. setGroup stores the selected/total badge, the
 * total size and the collapsed flag, then repaints. paintEvent lays the row out from those strings
 * and the type's name and symbol: chevron, kind symbol, elided name and badge from the left, size
 * at the right. The height is fixed by preferredHeight, computed once from the fonts, and sizeHint
 * pairs it with a nominal width of 200; clicks and focus come from QAbstractButton.
 */
#include "RelatedFileGroupHeader.h"

#include "platform/Symbols.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Style.h"

#include <QPainter>

namespace {

constexpr int headerVerticalPadding = 8;
constexpr int headerHorizontalPadding = 6;
constexpr int headerSpacing = 8;
constexpr int chevronWidth = 14;

QFont nameFont() {
    return Style::font(Style::TextStyle::subheadline, QFont::DemiBold);
}
QFont badgeFont() {
    return Style::font(Style::TextStyle::caption2, QFont::Medium, Style::Design::standard, true);
}
QFont sizeFont() {
    return Style::font(Style::TextStyle::caption, std::nullopt, Style::Design::standard, true);
}

} // namespace

RelatedFileGroupHeader::RelatedFileGroupHeader(FileType type, QWidget* parent)
    : QAbstractButton(parent)
    , m_type(type) {
    // The object name is "groupHeader." followed by the type's raw value, so each header can be
    // found by its type; the button text is the type's display name, drawn elided in paintEvent.
    setObjectName(QStringLiteral("groupHeader.") + rawValue(type));
    setFocusPolicy(Qt::TabFocus);
    setText(displayName(type));
}

// The badge is selected over total, e.g. 2 of 5 files selected gives "2/5"; translators can
// reorder the two numbers.
void RelatedFileGroupHeader::setGroup(const RelatedFileGroup& group, bool isCollapsed) {
    //: Selected leftovers of a kind out of all of that kind.
    m_badge = tr("%1/%2").arg(group.selectedCount()).arg(group.files.size());
    // The size counts every file in the group, selected or not.
    m_size = byteCountFormatter().string(group.groupSize());
    m_isCollapsed = isCollapsed;
    // Assistive tools get the badge and the size joined by a comma, e.g. "2/5, " followed by the
    // size text; the name reaches them as the button text.
    setAccessibleDescription(m_badge + QStringLiteral(", ") + m_size);
    update();
}

int RelatedFileGroupHeader::preferredHeight() {
    // Computed on the first call and kept for the life of the process, so later font changes do
    // not alter it: the tallest of the badge pill (line height plus 4, as in paintEvent), the name
    // line and the kind symbol, plus padding above and below.
    static const int height = [] {
        const int badge = Style::lineHeight(badgeFont()) + 4;
        const int name = Style::lineHeight(nameFont());
        const int symbol = qRound(Symbols::squareEdge(Style::pointSize(Style::TextStyle::caption)));
        return 2 * headerVerticalPadding + std::max({badge, name, symbol});
    }();
    return height;
}

QSize RelatedFileGroupHeader::sizeHint() const {
    return {200, preferredHeight()};
}

void RelatedFileGroupHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    const QRectF inner = QRectF(rect()).adjusted(headerHorizontalPadding, headerVerticalPadding,
                                                 -headerHorizontalPadding, -headerVerticalPadding);
    const qreal middle = inner.center().y();
    qreal x = inner.left();

    // Each symbol is centred in a slot of the given width, and x moves past the slot plus spacing,
    // so the chevron always takes 14 points whatever the symbol's own width.
    auto drawSymbol = [&](const QString& symbol, qreal pointSize, Style::ColorRole role, qreal slot) {
        const QPixmap pixmap = Symbols::pixmap(symbol, pointSize, Style::color(role, this), dpr);
        const QSizeF size = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF(x + (slot - size.width()) / 2, middle - size.height() / 2), pixmap);
        x += slot + headerSpacing;
    };
    drawSymbol(m_isCollapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
               Style::pointSize(Style::TextStyle::caption2), Style::ColorRole::tertiary, chevronWidth);
    const qreal kindPoint = Style::pointSize(Style::TextStyle::caption);
    drawSymbol(::icon(m_type), kindPoint, Style::ColorRole::secondary, Symbols::squareEdge(kindPoint));

    // The size keeps its place at the trailing edge; the name gives way first.
    painter.setFont(sizeFont());
    // The size is measured and drawn first, right-aligned at the inner trailing edge, so it is
    // never elided.
    const qreal sizeWidth = painter.fontMetrics().horizontalAdvance(m_size);
    painter.setPen(Style::color(Style::ColorRole::secondary, this));
    painter.drawText(QRectF(inner.right() - sizeWidth, inner.top(), sizeWidth, inner.height()),
                     Qt::AlignVCenter | Qt::AlignRight, m_size);

    const QFontMetricsF badgeMetrics(badgeFont());
    const qreal badgeWidth = badgeMetrics.horizontalAdvance(m_badge) + 14;
    const qreal badgeHeight = badgeMetrics.height() + 4;
    painter.setFont(nameFont());
    // The name gets what is left after the size, the badge and two gaps; e.g. inner right 300,
    // size 40, badge 30 and x 50 give 300-40-8-30-8-50 = 164, and a negative result becomes 0,
    // eliding the name away.
    const qreal nameRoom =
        std::max<qreal>(0, inner.right() - sizeWidth - headerSpacing - badgeWidth - headerSpacing - x);
    const QString name = painter.fontMetrics().elidedText(text(), Qt::ElideRight, qFloor(nameRoom));
    const qreal nameWidth = painter.fontMetrics().horizontalAdvance(name);
    painter.setPen(Style::color(Style::ColorRole::primary, this));
    painter.drawText(QRectF(x, inner.top(), nameWidth + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     name);
    // The badge follows the name directly, so with a short name it sits next to the name rather
    // than against the size.
    x += nameWidth + headerSpacing;

    const QRectF badge(x, middle - badgeHeight / 2, badgeWidth, badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Style::withOpacity(Style::color(Style::ColorRole::secondary, this), 0.1));
    // A corner radius of half the height makes the badge a pill; its fill is the secondary colour
    // at 10% opacity.
    painter.drawRoundedRect(badge, badgeHeight / 2, badgeHeight / 2);
    painter.setFont(badgeFont());
    painter.setPen(Style::color(Style::ColorRole::secondary, this));
    painter.drawText(badge, Qt::AlignCenter, m_badge);

    Style::paintFocusRing(painter, this, QRectF(rect()), 6);
}
