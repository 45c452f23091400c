/*
 * Paints and handles input for a two-level list model whose top-level items are group headers and
 * whose children are leftover rows, read through RelatedFilesModel roles. Heights are fixed per
 * kind (header, plain row, contested row with a third line) and cached in statics. sizeHint cuts a
 * group's rows from below as the expansion callback goes from 1 to 0, and paint fades them as
 * well. Hover, keyboard focus and collapse come per row from the m_state callback; hover slides
 * the size aside for a painted reveal button. editorEvent turns clicks into check toggles, header
 * toggles and reveal requests, and the selectable path label is a persistent editor placed exactly
 * over the painted path.
 */
#include "RelatedFileRowDelegate.h"

#include "platform/Symbols.h"
#include "views/main/RelatedFilesModel.h"
#include "views/widgets/ElidedLabel.h"
#include "views/widgets/Style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <array>

namespace {

// A leftover row.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr int spacing = 10;
constexpr int lineSpacing = 2;
// A header.
constexpr int headerVerticalPadding = 8;
constexpr int headerHorizontalPadding = 6;
constexpr int headerSpacing = 8;
constexpr int chevronWidth = 14;

QFont nameFont() {
    return Style::font(Style::TextStyle::callout, QFont::Medium);
}
QFont pathFont() {
    return Style::font(Style::TextStyle::caption2);
}
// The third line of a contested leftover.
QFont alsoMatchesFont() {
    return Style::font(Style::TextStyle::caption2);
}
// The height a contested row needs beyond a plain one: one more caption2 line plus the line gap.
int alsoMatchesExtra() {
    return lineSpacing + Style::lineHeight(alsoMatchesFont());
}
QFont sizeFont() {
    return Style::font(Style::TextStyle::caption, std::nullopt, Style::Design::standard, true);
}
// The header's fonts, padding and symbol slots equal those of RelatedFileGroupHeader; headers
// drawn here match that widget only while both are kept the same.
QFont groupNameFont() {
    return Style::font(Style::TextStyle::subheadline, QFont::DemiBold);
}
QFont badgeFont() {
    return Style::font(Style::TextStyle::caption2, QFont::Medium, Style::Design::standard, true);
}

qreal revealSymbolPoints() {
    return Style::pointSize(Style::TextStyle::caption);
}

// A header's two symbols: the disclosure chevron, and the kind's symbol at its own width.
qreal kindSymbolPoints() {
    return Style::pointSize(Style::TextStyle::caption);
}
QPixmap chevronPixmap(bool collapsed, const QWidget* view, qreal dpr) {
    return Symbols::pixmap(collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                           Style::pointSize(Style::TextStyle::caption2),
                           Style::color(Style::ColorRole::tertiary, view), dpr);
}
QPixmap kindPixmap(const QString& symbol, const QWidget* view, qreal dpr) {
    return Symbols::pixmap(symbol, kindSymbolPoints(), Style::color(Style::ColorRole::secondary, view), dpr);
}

// The sizes the style gives a bare checkbox and a borderless tool button with the reveal symbol.
QSize checkBoxSize() {
    // Measured once, on the first call, from a throwaway QCheckBox; like any widget it can only be
    // built once the QApplication exists.
    static const QSize size = QCheckBox().sizeHint();
    return size;
}
QSize revealButtonSize() {
    // A borderless probe button with the reveal symbol's square icon gives the size the style
    // reserves; the real button is only painted, never created.
    static const QSize size = [] {
        QToolButton probe;
        probe.setAutoRaise(true);
        const int edge = qRound(Symbols::squareEdge(revealSymbolPoints()));
        probe.setIconSize(QSize(edge, edge));
        return probe.sizeHint();
    }();
    return size;
}

bool isGroup(const QModelIndex& index) {
    return index.data(RelatedFilesModel::IsGroupRole).toBool();
}

// A row is contested when its AlsoMatchesRole string is not empty; that decides both its height
// and its third line.
bool isContested(const QModelIndex& index) {
    return !index.data(RelatedFilesModel::AlsoMatchesRole).toString().isEmpty();
}

} // namespace

RelatedFileRowDelegate::RelatedFileRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

// Calls each cached measure so its static is filled here rather than during the first paint, then
// renders every type's kind symbol and both chevrons at the view's pixel ratio, discarding the
// results. view must not be null, as its ratio is read.
void RelatedFileRowDelegate::prepare(const QWidget* view) {
    rowHeight();
    rowHeight(true);
    headerHeight();
    QFontMetrics(sizeFont()).height();
    const qreal dpr = view->devicePixelRatioF();
    // Each index below the size of the names table is cast to a FileType.
    for (size_t type = 0; type < RawValues<FileType>::names.size(); ++type)
        kindPixmap(icon(FileType(type)), view, dpr);
    for (const bool collapsed : {false, true})
        chevronPixmap(collapsed, view, dpr);
}

int RelatedFileRowDelegate::rowHeight(bool contested) {
    // Index 0 holds the plain row, index 1 the contested one; each is the padded height of its
    // text block or of the taller of checkbox and reveal button, e.g. text 16 + 2 + 13 = 31 beside
    // a 20-point checkbox gives 31 + 2*7 = 45.
    static const std::array<int, 2> height = [] {
        std::array<int, 2> both{};
        for (const bool third : {false, true}) {
            const int text = Style::lineHeight(nameFont()) + lineSpacing + Style::lineHeight(pathFont()) +
                             (third ? alsoMatchesExtra() : 0);
            both[third] =
                2 * verticalPadding + std::max({text, checkBoxSize().height(), revealButtonSize().height()});
        }
        return both;
    }();
    return height[contested];
}

int RelatedFileRowDelegate::headerHeight() {
    // The same formula as RelatedFileGroupHeader::preferredHeight, computed once here.
    static const int height = [] {
        const int badge = Style::lineHeight(badgeFont()) + 4;
        const int name = Style::lineHeight(groupNameFont());
        const int symbol = qRound(Symbols::squareEdge(kindSymbolPoints()));
        return 2 * headerVerticalPadding + std::max({badge, name, symbol});
    }();
    return height;
}

// A group's rows stacked with rowSpacing between them but not after the last, plus each contested
// row's extra; e.g. 3 rows of 45 with spacing 4, one of them contested and 15 taller, give 3*49 -
// 4 + 15 = 158. An empty group is 0.
int RelatedFileRowDelegate::bodyHeight(qsizetype count, qsizetype contested) {
    return count == 0 ? 0
                      : int(count) * (rowHeight() + rowSpacing) - rowSpacing +
                            int(contested) * (rowHeight(true) - rowHeight());
}

RelatedFileRowDelegate::RowState RelatedFileRowDelegate::state(const QModelIndex& index) const {
    // Without a state callback every row gets a default-constructed RowState.
    return m_state ? m_state(index) : RowState{};
}

qreal RelatedFileRowDelegate::expansion(const QModelIndex& row) const {
    // The expansion is the parent group's, clamped to 0..1; with no callback rows are fully shown.
    return m_expansion ? std::clamp<qreal>(m_expansion(row.parent()), 0, 1) : 1.0;
}

// The first item of a level has no gap above it. The height is always the fixed one, even for an
// item sizeHint has shrunk, so a closing row is drawn full size and cut by paint's clip.
QRect RelatedFileRowDelegate::rowRect(const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The spacing above a row (or a later group's header) is part of its item.
    if (isGroup(index))
        return {option.rect.left(), option.rect.top() + (index.row() > 0 ? groupSpacing : 0),
                option.rect.width(), headerHeight()};
    return {option.rect.left(), option.rect.top() + (index.row() > 0 ? rowSpacing : 0), option.rect.width(),
            rowHeight(isContested(index))};
}

// The checkbox sits at the leading padding, centred vertically in the padded height.
QRect RelatedFileRowDelegate::checkBoxRect(const QRect& row) {
    const QSize box = checkBoxSize();
    const int inner = row.height() - 2 * verticalPadding;
    return {row.left() + horizontalPadding, row.top() + verticalPadding + (inner - box.height()) / 2,
            box.width(), box.height()};
}

QRect RelatedFileRowDelegate::revealButtonRect(const QRect& row) {
    const QSize button = revealButtonSize();
    const int inner = row.height() - 2 * verticalPadding;
    // QRect::right() is left + width - 1, so the +1 gives the true trailing edge before the
    // padding is taken off.
    return {row.right() + 1 - horizontalPadding - button.width(),
            row.top() + verticalPadding + (inner - button.height()) / 2, button.width(), button.height()};
}

RelatedFileRowDelegate::LeftoverLayout RelatedFileRowDelegate::leftoverLayout(const QRect& row, qreal hover,
                                                                              const QModelIndex& index) {
    LeftoverLayout parts;
    parts.checkBox = checkBoxRect(row);
    parts.button = revealButtonRect(row);
    // Without the pointer the size stands at the trailing edge and the button is not drawn; the
    // button's arrival pushes the size aside as it fades in.
    const int inner = row.height() - 2 * verticalPadding;
    const int trailing = row.right() + 1 - horizontalPadding;
    // As wide as a label of the text would be.
    const int sizeWidth = QFontMetrics(sizeFont())
                              .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft,
                                            index.data(RelatedFilesModel::SizeTextRole).toString())
                              .width();
    // Hover in 0..1 moves the size left by that share of the button width plus spacing; e.g.
    // trailing 390, button 24, spacing 10, hover 0.5 give 390 - qRound(17) = 373.
    const int sizeRight = trailing - qRound(hover * (parts.button.width() + spacing));
    parts.size = QRect(sizeRight - sizeWidth, row.top() + verticalPadding, sizeWidth, inner);

    const int textLeft = parts.checkBox.right() + 1 + spacing;
    // The text runs from past the checkbox to one gap before the size, and its width never goes
    // below 0.
    const int textWidth = std::max(0, sizeRight - sizeWidth - spacing - textLeft);
    const int nameHeight = Style::lineHeight(nameFont());
    const int pathHeight = Style::lineHeight(pathFont());
    const int third = isContested(index) ? alsoMatchesExtra() : 0;
    // The two or three lines are centred as one block in the padded height.
    const int top = row.top() + verticalPadding + (inner - nameHeight - lineSpacing - pathHeight - third) / 2;
    parts.name = QRect(textLeft, top, textWidth, nameHeight);
    parts.path = QRect(textLeft, top + nameHeight + lineSpacing, textWidth, pathHeight);
    if (third > 0)
        parts.alsoMatches = QRect(textLeft, parts.path.bottom() + 1 + lineSpacing, textWidth,
                                  Style::lineHeight(alsoMatchesFont()));
    return parts;
}

QSize RelatedFileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width is at least 200.
    const int width = std::max(option.rect.width(), 200);
    // A header's item is its fixed height plus groupSpacing above every header but the first.
    if (isGroup(index))
        return {width, headerHeight() + (index.row() > 0 ? groupSpacing : 0)};
    // A closing group keeps its rows where they stand and cuts them from below.
    const int extra = rowHeight(true) - rowHeight();
    // The visible part of the group's body: the expansion times the body's full height.
    const int shown = qRound(expansion(index) *
                             bodyHeight(index.model()->rowCount(index.parent()),
                                        index.parent().data(RelatedFilesModel::ContestedCountRole).toInt()));
    // The offset of this row's item in the body: the rows before it with their spacing, plus the
    // extra of the contested rows before it as given by ContestedBeforeRole.
    const int top = (index.row() == 0 ? 0 : index.row() * (rowHeight() + rowSpacing) - rowSpacing) +
                    index.data(RelatedFilesModel::ContestedBeforeRole).toInt() * extra;
    const int full = rowHeight(isContested(index)) + (index.row() > 0 ? rowSpacing : 0);
    // Each row gets only what of the shown height reaches past its top, capped at its full item
    // height; e.g. three plain rows of 45 with spacing 4 at expansion 0.5: shown qRound(71.5) =
    // 72, row 0 gets 45, row 1 (top 45) gets 27, row 2 (top 94) gets 0.
    return {width, std::clamp(shown - top, 0, full)};
}

void RelatedFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // Rows squeezed to nothing by a closing group are not painted at all.
    if (option.rect.height() <= 0)
        return;
    painter->save();
    // rowRect gives full heights, so clipping to the item keeps a partly shown row from painting
    // past its item.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing);
    const RowState rowState = state(index);
    if (isGroup(index))
        paintHeader(painter, option, index, rowState);
    else
        paintLeftover(painter, option, index, rowState);
    painter->restore();
}

void RelatedFileRowDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index, const RowState& rowState) const {
    const QWidget* view = option.widget;
    const QRect row = rowRect(option, index);
    // The pixel ratio falls back to 1.0 when the painter has no device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRectF inner = QRectF(row).adjusted(headerHorizontalPadding, headerVerticalPadding,
                                              -headerHorizontalPadding, -headerVerticalPadding);
    const qreal middle = inner.center().y();
    qreal x = inner.left();

    auto drawSymbol = [&](const QPixmap& pixmap, qreal slot) {
        const QSizeF size = pixmap.deviceIndependentSize();
        painter->drawPixmap(QPointF(x + (slot - size.width()) / 2, middle - size.height() / 2), pixmap);
        x += slot + headerSpacing;
    };
    // Each symbol is centred in its slot, and x moves past the slot plus headerSpacing, as in
    // RelatedFileGroupHeader.
    drawSymbol(chevronPixmap(rowState.isCollapsed, view, dpr), chevronWidth);
    drawSymbol(kindPixmap(index.data(RelatedFilesModel::SymbolRole).toString(), view, dpr),
               Symbols::squareEdge(kindSymbolPoints()));

    // The size keeps its place at the trailing edge; the name gives way first.
    const QString size = index.data(RelatedFilesModel::SizeTextRole).toString();
    painter->setFont(sizeFont());
    const qreal sizeWidth = painter->fontMetrics().horizontalAdvance(size);
    painter->setPen(Style::color(Style::ColorRole::secondary, view));
    painter->drawText(QRectF(inner.right() - sizeWidth, inner.top(), sizeWidth, inner.height()),
                      Qt::AlignVCenter | Qt::AlignRight, size);

    const QString badgeText = index.data(RelatedFilesModel::BadgeRole).toString();
    const QFontMetricsF badgeMetrics(badgeFont());
    // The badge is padded 7 on each side and 2 above and below, and drawn as a pill at 10%
    // secondary colour.
    const qreal badgeWidth = badgeMetrics.horizontalAdvance(badgeText) + 14;
    const qreal badgeHeight = badgeMetrics.height() + 4;
    painter->setFont(groupNameFont());
    const qreal nameRoom =
        std::max<qreal>(0, inner.right() - sizeWidth - headerSpacing - badgeWidth - headerSpacing - x);
    const QString name =
        painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, qFloor(nameRoom));
    const qreal nameWidth = painter->fontMetrics().horizontalAdvance(name);
    painter->setPen(Style::color(Style::ColorRole::primary, view));
    painter->drawText(QRectF(x, inner.top(), nameWidth + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      name);
    x += nameWidth + headerSpacing;

    const QRectF badge(x, middle - badgeHeight / 2, badgeWidth, badgeHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Style::withOpacity(Style::color(Style::ColorRole::secondary, view), 0.1));
    painter->drawRoundedRect(badge, badgeHeight / 2, badgeHeight / 2);
    painter->setFont(badgeFont());
    painter->setPen(Style::color(Style::ColorRole::secondary, view));
    painter->drawText(badge, Qt::AlignCenter, badgeText);

    // The focus ring is drawn only for the row the state marks as keyboard-focused, and only when
    // there is a view to take colours from.
    if (rowState.hasKeyboardFocus && view)
        Style::paintFocusRing(*painter, view, QRectF(row), 6);
}

void RelatedFileRowDelegate::paintLeftover(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index, const RowState& rowState) const {
    const QWidget* view = option.widget;
    const QRect row = rowRect(option, index);
    const qreal amount = rowState.hover;
    // The opacity follows the group's expansion, so closing rows fade while they are being cut.
    painter->setOpacity(painter->opacity() * expansion(index));
    // The hover background is the primary colour at up to 4%, scaled by the hover amount.
    if (amount > 0)
        painter->fillPath(Style::roundedRect(QRectF(row), 8),
                          Style::withOpacity(Style::color(Style::ColorRole::primary, view), 0.04 * amount));

    // The checkbox is drawn by the style as a control, never as a widget, checked from
    // CheckStateRole; Active is copied from the option so it follows the window's active state.
    QStyle* style = view ? view->style() : QApplication::style();
    QStyleOptionButton box;
    box.initFrom(view);
    box.rect = checkBoxRect(row);
    box.state =
        QStyle::State_Enabled |
        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    if (option.state & QStyle::State_Active)
        box.state |= QStyle::State_Active;
    style->drawControl(QStyle::CE_CheckBox, &box, painter, view);
    // The outline goes over the indicator rect the style reports for this checkbox.
    Style::paintCheckBoxOutline(*painter, QRectF(style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, view)),
                                view);

    const LeftoverLayout parts = leftoverLayout(row, amount, index);
    const QString size = index.data(RelatedFilesModel::SizeTextRole).toString();
    painter->setFont(sizeFont());
    painter->setPen(Style::color(Style::ColorRole::secondary, view));
    // The size is drawn in its hover-shifted rect from leftoverLayout.
    painter->drawText(parts.size, Qt::AlignLeft | Qt::AlignVCenter, size);
    const QFont name = nameFont();
    painter->setFont(name);
    painter->setPen(Style::color(Style::ColorRole::primary, view));
    // Names elide in the middle, so both their start and their end stay visible.
    painter->drawText(
        parts.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(name).elidedText(index.data().toString(), Qt::ElideMiddle, parts.name.width()));
    // A row under the pointer shows its path in a selectable label instead.
    const auto* itemView = qobject_cast<const QAbstractItemView*>(view);
    // The painted path is skipped while a persistent editor is open on this index, so the label
    // and the painted text never overlap.
    if (!itemView || !itemView->isPersistentEditorOpen(index)) {
        // Where the label would put the line, so that the path does not move when the label comes.
        const QFont path = pathFont();
        // Computed once: half the difference between the path font's line height and a one-line
        // QTextDocument's height, which moves the baseline to where the label's text lands.
        static const int lineTop = [] {
            QTextDocument document;
            document.setDocumentMargin(0);
            document.setDefaultFont(pathFont());
            document.setPlainText(QStringLiteral("/"));
            return (Style::lineHeight(pathFont()) - int(document.size().height())) / 2;
        }();
        painter->setFont(path);
        painter->setPen(Style::color(Style::ColorRole::tertiary, view));
        painter->drawText(
            QPointF(parts.path.left(), parts.path.top() + lineTop + QFontMetricsF(path).ascent()),
            QFontMetrics(path).elidedText(index.data(RelatedFilesModel::PathRole).toString(), Qt::ElideMiddle,
                                          parts.path.width()));
    }

    // The third line exists only for contested rows and is elided at the right.
    if (!parts.alsoMatches.isNull()) {
        const QFont also = alsoMatchesFont();
        painter->setFont(also);
        painter->setPen(Style::color(Style::ColorRole::secondary, view));
        painter->drawText(
            parts.alsoMatches, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(also).elidedText(index.data(RelatedFilesModel::AlsoMatchesRole).toString(),
                                          Qt::ElideRight, parts.alsoMatches.width()));
    }

    // The reveal button is painted only while hover > 0, with its opacity scaled by the hover
    // amount; it is a painted style tool button, never a widget.
    if (amount > 0) {
        painter->save();
        painter->setOpacity(painter->opacity() * amount);
        QStyleOptionToolButton tool;
        tool.initFrom(view);
        tool.rect = parts.button;
        tool.state = QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_Raised;
        // It looks hovered only when the cursor, mapped into the viewport, is over the button's
        // rect.
        if (itemView && itemView->viewport()->underMouse() &&
            parts.button.contains(itemView->viewport()->mapFromGlobal(QCursor::pos())))
            tool.state |= QStyle::State_MouseOver;
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        tool.icon = QIcon(Symbols::pixmap(QStringLiteral("folder"), revealSymbolPoints(),
                                          Style::color(Style::ColorRole::primary, view), dpr));
        const int edge = qRound(Symbols::squareEdge(revealSymbolPoints()));
        tool.iconSize = QSize(edge, edge);
        tool.toolButtonStyle = Qt::ToolButtonIconOnly;
        tool.subControls = QStyle::SC_ToolButton;
        style->drawComplexControl(QStyle::CC_ToolButton, &tool, painter, view);
        painter->restore();
    }
    if (rowState.hasKeyboardFocus && view)
        Style::paintFocusRing(*painter, view, QRectF(row), 8);
}

bool RelatedFileRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only left-button releases and double-clicks are handled here; presses and other buttons fall
    // through to the view.
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!release && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const QRect row = rowRect(option, index);
    // Any left release or double-click on a header item is consumed, even in the gap above the
    // row; only a release inside the row asks for a toggle.
    if (isGroup(index)) {
        // The whole row is the header's button, the gaps between its parts included.
        if (release && row.contains(at))
            Q_EMIT groupToggleRequested(index);
        return true;
    }
    // A release on the checkbox flips the check state through the model; a double-click there
    // toggles twice, once per release, and the double-click event itself is only consumed.
    if (checkBoxRect(row).contains(at)) {
        if (release) {
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return true;
    }
    // The reveal button takes clicks only while it is drawn (hover > 0), matching paintLeftover.
    if (state(index).hover > 0 && revealButtonRect(row).contains(at)) {
        if (release)
            Q_EMIT revealRequested(index);
        return true;
    }
    // Elsewhere in a row the view's own handling, such as selection, applies.
    return false;
}

bool RelatedFileRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Every tooltip event is settled here: the reveal tooltip over a visible reveal button,
    // otherwise any shown tooltip is hidden. Returning true keeps the view from showing a tooltip
    // of its own.
    if (event->type() != QEvent::ToolTip)
        return false;
    if (!isGroup(index) && state(index).hover > 0 &&
        revealButtonRect(rowRect(option, index)).contains(event->pos()))
        QToolTip::showText(event->globalPos(), tr("Reveal in Finder"), view);
    else
        QToolTip::hideText();
    return true;
}

QWidget* RelatedFileRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const {
    // Headers get no editor.
    if (isGroup(index))
        return nullptr;
    auto* path = new ElidedLabel(Qt::ElideMiddle, parent);
    path->setObjectName(QStringLiteral("leftoverPath"));
    path->setFont(pathFont());
    // Selected with the pointer; the click that selects gives it the keys for copying, and Tab stays
    // with the list.
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setFocusPolicy(Qt::ClickFocus);
    Style::setForeground(path, Style::ColorRole::tertiary);
    return path;
}

void RelatedFileRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* path = static_cast<ElidedLabel*>(editor);
    const QString full = index.data(RelatedFilesModel::PathRole).toString();
    // The same path keeps what the user has selected in it.
    if (path->fullText() != full)
        path->setFullText(full);
}

// The label only shows the path, so nothing is written back to the model.
void RelatedFileRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void RelatedFileRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
    // The label follows the hover-dependent layout, so it narrows together with the painted path
    // as the reveal button fades in.
    editor->setGeometry(leftoverLayout(rowRect(option, index), state(index).hover, index).path);
}
