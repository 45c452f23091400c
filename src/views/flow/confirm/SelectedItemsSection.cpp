/*
 * Builds a card with a clickable header above a collapsible body holding a divider and a lazily
 * built list of EntryRows. The header holds a chevron, a symbol, a title and a count drawn on an
 * accent capsule. render receives the entries and the expanded state, drops the built rows
 * whenever the entry list changes, and rebuilds them only when the list is expanded. setExpanded
 * builds the rows before opening the body. m_hasRows records whether rows exist, and setHovered
 * passes the sheet's hovered id on to the rows the list has made.
 */
#include "SelectedItemsSection.h"

#include "views/widgets/Accessibility.h"

#include "platform/Symbols.h"
#include "views/widgets/Divider.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

SelectedItemsSection::SelectedItemsSection(UninstallConfirmSheet* sheet, QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 18, parent)
    , m_sheet(sheet) {
    setObjectName(QStringLiteral("selectedItemsSection"));
    QVBoxLayout* column = WidgetLayout::vbox(this, 0);

    auto* headerPadding = new QWidget(this);
    QHBoxLayout* paddingLayout = WidgetLayout::hbox(headerPadding, 0, QMargins(18, 14, 18, 14));
    // The header is one PlainButton holding all its labels in its own layout, so a click anywhere
    // on it toggles the list.
    m_header = new PlainButton(headerPadding);
    m_header->setObjectName(QStringLiteral("selectedItemsHeader"));
    m_header->setAccessibleName(UninstallConfirmSheet::tr("Selected Items"));
    Accessibility::setExpanded(m_header, true);
    QHBoxLayout* label = WidgetLayout::hbox(m_header, 10);
    m_chevron = new SymbolLabel(QStringLiteral("chevron.down"), Style::pointSize(TextStyle::caption),
                                ColorRole::secondary, m_header);
    m_chevron->setObjectName(QStringLiteral("selectedItemsChevron"));
    // The fixed 16-wide frame keeps the down and right chevrons in the same space when render
    // swaps them.
    m_chevron->setFrame(QSize(16, int(std::ceil(Symbols::squareEdge(Style::pointSize(TextStyle::caption))))));
    label->addWidget(m_chevron, 0, Qt::AlignVCenter);
    label->addWidget(new SymbolLabel(QStringLiteral("list.bullet.rectangle.portrait"),
                                     Style::pointSize(TextStyle::subheadline), ColorRole::secondary,
                                     m_header),
                     0, Qt::AlignVCenter);
    label->addWidget(new TextLabel(UninstallConfirmSheet::tr("Selected Items"),
                                   Style::font(TextStyle::subheadline, QFont::DemiBold), ColorRole::primary,
                                   m_header),
                     0, Qt::AlignVCenter);
    label->addStretch(1);
    m_count =
        new TextLabel(QString(), Style::font(TextStyle::caption, QFont::Bold, Style::Design::standard, true),
                      ColorRole::accent, m_header);
    m_count->setObjectName(QStringLiteral("selectedItemsCount"));
    // These margins are the padding inside the capsule that eventFilter paints: 10 pixels on each
    // side and 4 above and below.
    m_count->setContentsMargins(10, 4, 10, 4);
    m_count->setWordWrap(false);
    label->addWidget(m_count, 0, Qt::AlignVCenter);
    m_count->installEventFilter(this);
    paddingLayout->addWidget(m_header);
    column->addWidget(headerPadding);
    // The click only asks the sheet to flip showsSelectedItems with animation; the section does
    // not expand or collapse itself here.
    QObject::connect(m_header, &QAbstractButton::clicked, this,
                     [this] { m_sheet->setShowsSelectedItems(!m_sheet->showsSelectedItems(), true); });

    m_body = new Collapsible(200, this);
    m_body->setObjectName(QStringLiteral("selectedItemsBody"));
    QVBoxLayout* bodyLayout = WidgetLayout::vbox(m_body, 0);
    auto* dividerHolder = new QWidget(m_body);
    WidgetLayout::hbox(dividerHolder, 0, QMargins(18, 0, 18, 0))->addWidget(new Divider(dividerHolder));
    bodyLayout->addWidget(dividerHolder);
    m_list = new LazyColumn(2, QMargins(10, 10, 10, 10), m_body);
    m_list->setObjectName(QStringLiteral("selectedItemsList"));
    bodyLayout->addWidget(m_list);
    column->addWidget(m_body);
}

void SelectedItemsSection::render(const QList<UninstallConfirmSheet::RemovalEntry>& entries, bool expanded) {
    //: Number of items in the confirmation list
    m_count->setFullText(localizedFormat(UninstallConfirmSheet::tr("%lld"), {qint64(entries.size())}));
    m_chevron->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    Accessibility::setExpanded(m_header, expanded);
    // The whole list is compared. Rendering the same entries again keeps the existing rows, while
    // any change discards them. Rows for the new list are built below only when the list is
    // expanded and the sheet reports its disclosure state configured.
    if (entries != m_entries) {
        m_entries = entries;
        clearRows();
    }
    // Rows are made once the sheet has come on screen with the list expanded.
    if (expanded && !m_hasRows && m_sheet->didConfigureDisclosureState())
        buildRows();
}

void SelectedItemsSection::setExpanded(bool expanded, bool animated) {
    // Rows are built before the body opens, so it expands with content. Collapsing keeps the rows
    // already made.
    if (expanded && !m_hasRows)
        buildRows();
    m_body->setExpanded(expanded, animated);
}

void SelectedItemsSection::setHovered(const std::optional<QString>& id) {
    // Only rows already made are updated; rows made later take the hovered state in buildRows. The
    // static_cast holds because the buildRows factory creates only EntryRows.
    for (QWidget* made : m_list->madeRows()) {
        auto* row = static_cast<EntryRow*>(made);
        row->setHighlighted(id && row->id() == *id);
    }
}

bool SelectedItemsSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_count && event->type() == QEvent::Paint) {
        // The count sits on a capsule of the accent colour.
        QPainter painter(m_count);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(m_count->rect());
        // A corner radius of half the height makes a capsule, so a 24-pixel-high count gets radius
        // 12. The accent colour is filled at 0.16 opacity in dark appearance and 0.1 in light,
        // before the label paints its text.
        painter.fillPath(
            Style::roundedRect(box, box.height() / 2),
            Style::withOpacity(Style::color(ColorRole::accent, this), Style::isDark(this) ? 0.16 : 0.1));
    }
    return AppSurface::eventFilter(watched, event);
}

void SelectedItemsSection::clearRows() {
    // An empty row count with an empty factory removes every row the list has made.
    m_list->setRows(0, {});
    m_hasRows = false;
}

void SelectedItemsSection::buildRows() {
    // The flag is set even when m_entries is empty, so an empty list is not rebuilt on every
    // render.
    m_hasRows = true;
    // The factory reads m_entries by index when the list asks for a row. m_entries changes only
    // together with clearRows, so indices always refer to the list the rows were built from.
    m_list->setRows(m_entries.size(), [this](qsizetype index, QWidget* parent) {
        const UninstallConfirmSheet::RemovalEntry& entry = m_entries.at(index);
        auto* row = new EntryRow(entry, m_sheet, parent);
        // A row made while the pointer is already over its entry starts out highlighted.
        const std::optional<QString> hovered = m_sheet->hoveredEntryID();
        row->setHighlighted(hovered && *hovered == entry.id);
        return row;
    });
}

} // namespace UninstallConfirm
