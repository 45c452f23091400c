/*
 * Builds and lays out one leftover's row widget: a checkbox, a middle-elided name over a
 * selectable path, a size label and a reveal button that fades in. Pointer entry and exit, and
 * keyboard focus arriving at or leaving the reveal button, set one hovered flag that drives an
 * eased transition. Each step of that transition lays the children out again and repaints, so the
 * button's opacity, the size label's shift and the background tint all follow the same value. The
 * checkbox and the reveal button only call the callbacks stored by setFile; what the row shows
 * changes only when setFile is called again.
 */
#include "RelatedFileRowView.h"

#include "platform/Symbols.h"
#include "views/main/FadingToolButton.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/EaseInOutTransition.h"
#include "views/widgets/ElidedLabel.h"
#include "views/widgets/Style.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>

namespace {

// Gap between the leading edge and the checkbox, and between the trailing edge and the reveal
// button.
constexpr int horizontalPadding = 10;
// Counted twice in rowHeight and taken twice off the height in layoutChildren to get the inner
// height.
constexpr int verticalPadding = 7;
constexpr int spacing = 10;
constexpr int lineSpacing = 2;
// Length of the hover transition in milliseconds; its callback lays the row out again on every
// step.
constexpr int hoverMs = 150;

QFont nameFont() {
    return Style::font(Style::TextStyle::callout, QFont::Medium);
}

QFont pathFont() {
    return Style::font(Style::TextStyle::caption2);
}

} // namespace

RelatedFileRowView::RelatedFileRowView(RelatedFile file, ToggleCallback onToggle, RevealCallback onReveal,
                                       QWidget* parent)
    : QWidget(parent)
    , m_checkBox(new QCheckBox(this))
    , m_nameLabel(new ElidedLabel(Qt::ElideMiddle, this))
    , m_pathLabel(new ElidedLabel(Qt::ElideMiddle, this))
    , m_sizeLabel(new QLabel(this))
    , m_revealButton(new FadingToolButton(this))
    , m_hover(new EaseInOutTransition(
          hoverMs, [this](qreal) { layoutChildren(); }, this)) {
    setAttribute(Qt::WA_Hover);
    setFixedHeight(rowHeight());

    m_checkBox->setObjectName(QStringLiteral("leftoverCheckBox"));
    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) {
        // The box keeps showing the leftover as given until the caller passes it anew.
        m_checkBox->setChecked(m_file.isSelected);
        // With no callback, a click only sets the box back to the stored state.
        if (m_onToggle)
            m_onToggle(m_file.id, checked);
    });

    m_nameLabel->setObjectName(QStringLiteral("leftoverName"));
    m_nameLabel->setFont(nameFont());
    m_pathLabel->setObjectName(QStringLiteral("leftoverPath"));
    m_pathLabel->setFont(pathFont());
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Style::setForeground(m_pathLabel, Style::ColorRole::tertiary);
    m_sizeLabel->setObjectName(QStringLiteral("leftoverSize"));
    m_sizeLabel->setFont(Style::font(Style::TextStyle::caption, std::nullopt, Style::Design::standard, true));
    Style::setForeground(m_sizeLabel, Style::ColorRole::secondary);

    // The reveal button stays in the widget tree while invisible, so that assistive technology can
    // always reach it; the pointer shows it.
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    m_revealButton->setAutoRaise(true);
    m_revealButton->setToolTip(tr("Reveal in Finder"));
    m_revealButton->setAccessibleName(tr("Reveal in Finder"));
    // The filter lets focus on the button set the hover, as handled in eventFilter.
    m_revealButton->installEventFilter(this);
    Style::followPalette(m_revealButton, [this] {
        // The icon is a pixmap in the primary colour at this widget's pixel ratio, sized to the
        // square edge Symbols gives for the caption point size.
        const qreal size = Style::pointSize(Style::TextStyle::caption);
        m_revealButton->setIcon(
            QIcon(Symbols::pixmap(QStringLiteral("folder"), size,
                                  Style::color(Style::ColorRole::primary, this), devicePixelRatioF())));
        m_revealButton->setIconSize(
            QSize(qRound(Symbols::squareEdge(size)), qRound(Symbols::squareEdge(size))));
    });
    connect(m_revealButton, &QToolButton::clicked, this, [this] {
        if (m_onReveal)
            m_onReveal(m_file.url);
    });

    // Called last, once every child exists, so it can fill them and lay them out; it also stores
    // the callbacks.
    setFile(std::move(file), std::move(onToggle), std::move(onReveal));
}

void RelatedFileRowView::setFile(RelatedFile file, ToggleCallback onToggle, RevealCallback onReveal) {
    // The same leftover passed anew (a tick, a filter keystroke, a scan's progress) keeps the pointer's
    // tint and the user's selection in its path; another leftover starts as a new row would.
    const bool isAnotherFile = file.id != m_file.id;
    m_file = std::move(file);
    m_onToggle = std::move(onToggle);
    m_onReveal = std::move(onReveal);
    // Only a different id resets the hover flag and the transition; a refreshed copy of the same
    // leftover keeps both even if its other fields changed.
    if (isAnotherFile) {
        m_isHovered = false;
        m_hover->setTarget(false, false);
    }

    const QString name = m_file.url.fileName();
    m_checkBox->setChecked(m_file.isSelected);
    m_checkBox->setAccessibleName(name);
    m_nameLabel->setFullText(name);
    m_pathLabel->setFullText(m_file.url.path());
    if (isAnotherFile)
        m_pathLabel->setSelection(0, 0);
    m_sizeLabel->setText(byteCountFormatter().string(m_file.size));
    layoutChildren();
}

qreal RelatedFileRowView::hoverAmount() const {
    return m_hover->value();
}

int RelatedFileRowView::rowHeight() {
    // Computed once on the first call and reused; it needs a running QApplication for the probe
    // checkbox. For example, lines of 16 and 13 with spacing 2 give 31, and against an 18-pixel
    // checkbox the row is 2 × 7 + 31 = 45.
    static const int height = [] {
        const int text = Style::lineHeight(nameFont()) + lineSpacing + Style::lineHeight(pathFont());
        QCheckBox probe;
        return 2 * verticalPadding + std::max(text, probe.sizeHint().height());
    }();
    return height;
}

void RelatedFileRowView::setHovered(bool hovered) {
    // setTarget is called only when the flag actually changes.
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    m_hover->setTarget(hovered);
}

void RelatedFileRowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void RelatedFileRowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The row stays hovered after the pointer leaves while the reveal button has keyboard focus,
    // so a keyboard user keeps seeing the button.
    setHovered(m_revealButton->hasFocus());
}

bool RelatedFileRowView::eventFilter(QObject* watched, QEvent* event) {
    // A keyboard user who reaches the reveal button sees it as a pointer would.
    if (watched == m_revealButton && event->type() == QEvent::FocusIn)
        setHovered(true);
    else if (watched == m_revealButton && event->type() == QEvent::FocusOut)
        setHovered(underMouse());
    // The event is passed on, not consumed, so the button still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void RelatedFileRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Called on resize, on each transition step and from setFile; every position is derived from the
// current hover amount.
void RelatedFileRowView::layoutChildren() {
    const qreal amount = m_hover->value();
    m_revealButton->setOpacity(amount);
    const int inner = height() - 2 * verticalPadding;
    const QSize box = m_checkBox->sizeHint();
    m_checkBox->setGeometry(horizontalPadding, verticalPadding + (inner - box.height()) / 2, box.width(),
                            box.height());

    // Without the pointer the size stands at the trailing edge and the invisible button under it; the
    // button's arrival pushes the size aside as it fades in.
    const QSize button = m_revealButton->sizeHint();
    const int trailing = width() - horizontalPadding;
    m_revealButton->setGeometry(trailing - button.width(), verticalPadding + (inner - button.height()) / 2,
                                button.width(), button.height());
    const int sizeWidth = m_sizeLabel->sizeHint().width();
    // The size label moves left by the button's width plus spacing, in proportion to the hover.
    // For example, with width 400, a button 24 wide and amount 0.5: trailing is 390 and sizeRight
    // is 390 − round(0.5 × 34) = 373.
    const int sizeRight = trailing - qRound(amount * (button.width() + spacing));
    m_sizeLabel->setGeometry(sizeRight - sizeWidth, verticalPadding, sizeWidth, inner);

    const int textLeft = horizontalPadding + box.width() + spacing;
    // Clamped at 0, so a row too narrow for its checkbox and size gives the labels zero width
    // instead of a negative one.
    const int textWidth = std::max(0, sizeRight - sizeWidth - spacing - textLeft);
    const int nameHeight = Style::lineHeight(m_nameLabel->font());
    const int pathHeight = Style::lineHeight(m_pathLabel->font());
    // Name and path are centred together as one block within the inner height.
    const int top = verticalPadding + (inner - nameHeight - lineSpacing - pathHeight) / 2;
    m_nameLabel->setGeometry(textLeft, top, textWidth, nameHeight);
    m_pathLabel->setGeometry(textLeft, top + nameHeight + lineSpacing, textWidth, pathHeight);
    // The tint depends on the same amount, so each layout also schedules a repaint.
    update();
}

void RelatedFileRowView::paintEvent(QPaintEvent*) {
    const qreal amount = m_hover->value();
    // At rest, with no hover, nothing is painted and the row stays transparent.
    if (amount <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tint is the primary colour at up to 4% opacity, reached at full hover, in a rect rounded
    // at radius 8.
    painter.fillPath(Style::roundedRect(rect(), 8),
                     Style::withOpacity(Style::color(Style::ColorRole::primary, this), 0.04 * amount));
}
