/*
 * Shows a centred empty-state column: a symbol, a title, a wrapped message and an optional action
 * button. Placement is done by hand in arrange, which measures each part's height for a given
 * width and, when asked, also places the parts one under another. sizeHint uses arrange only to
 * measure, and keeps the height it gets until a layout request, a font change or a style change
 * clears it. The symbol pixmap is drawn again whenever the palette changes.
 */
#include "EmptyStateView.h"

#include "platform/Symbols.h"
#include "views/widgets/Button.h"
#include "views/widgets/Style.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// The margin round the column, the gap between items, and the widest width the message may wrap
// to.
constexpr int padding = 28;
constexpr int spacing = 14;
constexpr int messageWidth = 320;

} // namespace

EmptyStateView::EmptyStateView(const QString& icon, const QString& title, const QString& message,
                               std::optional<QString> actionTitle, std::function<void()> action,
                               QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_message(new QLabel(message, this)) {
    setObjectName(QStringLiteral("emptyState"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_symbol->setObjectName(QStringLiteral("emptyStateSymbol"));
    m_symbol->setAlignment(Qt::AlignCenter);
    // The symbol is drawn at 40 points in the secondary colour.
    Style::followPalette(m_symbol, [this] {
        m_symbol->setPixmap(Symbols::pixmap(m_icon, 40, Style::color(Style::ColorRole::secondary, nullptr),
                                            devicePixelRatioF()));
    });

    // The texts are handed in and shown unchanged, never read as markup.
    for (QLabel* text : {m_title, m_message})
        text->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setFont(Style::font(Style::TextStyle::title3, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    Style::setForeground(m_title, Style::ColorRole::primary);

    m_message->setObjectName(QStringLiteral("emptyStateMessage"));
    m_message->setFont(Style::font(Style::TextStyle::body));
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    Style::setForeground(m_message, Style::ColorRole::secondary);

    // The button is made only when both a title and a callable are given; otherwise arrange leaves
    // it out.
    if (actionTitle && action) {
        m_button = new Button(*actionTitle, Button::Kind::prominent, Button::Size::regular, this);
        m_button->setObjectName(QStringLiteral("emptyStateAction"));
        m_button->setDefault(true);
        m_button->setCursor(Qt::PointingHandCursor);
        connect(m_button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

int EmptyStateView::arrange(int width, bool apply) {
    // Kept at 1 or more, so a view narrower than its padding still passes heightForWidth a
    // positive width.
    const int available = std::max(1, width - 2 * padding);
    const QSize symbol = m_symbol->sizeHint();
    const int titleHeight = m_title->heightForWidth(available);
    // The title spans the full width but the message wraps at 320 or less: at width 500, the title
    // is 444 wide and the message 320.
    const int textWidth = std::min(messageWidth, available);
    const int messageHeight = m_message->heightForWidth(textWidth);
    const QSize button = m_button ? m_button->sizeHint() : QSize();
    const int total = symbol.height() + spacing + titleHeight + spacing + messageHeight +
                      (m_button ? spacing + button.height() : 0);
    if (apply) {
        // The column is centred vertically but never starts above the top padding; a column taller
        // than the view runs past its bottom.
        int y = std::max(padding, (height() - total) / 2);
        const auto centred = [&](QWidget* w, int itemWidth, int itemHeight) {
            w->setGeometry((width - itemWidth) / 2, y, itemWidth, itemHeight);
            y += itemHeight + spacing;
        };
        centred(m_symbol, symbol.width(), symbol.height());
        centred(m_title, available, titleHeight);
        centred(m_message, textWidth, messageHeight);
        if (m_button)
            centred(m_button, button.width(), button.height());
    }
    return total;
}

QSize EmptyStateView::sizeHint() const {
    // The hint has a fixed width, the message's widest wrap plus both margins, 376, so one cached
    // height serves every call.
    const int width = messageWidth + 2 * padding;
    // Layouts ask several times a pass, and each answer lays the wrapped texts out anew.
    if (m_hintHeight < 0)
        m_hintHeight = const_cast<EmptyStateView*>(this)->arrange(width, false) + 2 * padding;
    return {width, m_hintHeight};
}

bool EmptyStateView::event(QEvent* event) {
    // A child whose size changed asks for a layout; a new font or style changes every size.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        // Clearing the cache makes the next sizeHint measure again.
        m_hintHeight = -1;
        updateGeometry();
    }
    return QWidget::event(event);
}

QSize EmptyStateView::minimumSizeHint() const {
    // The view may shrink to its padding alone; arrange then lays the texts out at a width of 1.
    return {2 * padding + 1, 2 * padding + 1};
}

void EmptyStateView::resizeEvent(QResizeEvent*) {
    // Each resize places the parts again at the new width.
    arrange(width(), true);
}
