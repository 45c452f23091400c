/*
 * Built once in the constructor, then refreshed by two independent calls. render fills the summary
 * and the affected-item lines from a preflight. renderHelper fills the helper message and buttons
 * from a manager that may be null. The expanded state lives in the sheet: the disclosure asks the
 * sheet to flip showsPermissionDetails, and the card learns it only through render's showsDetails
 * argument. The helper and settings buttons forward their clicks to the callbacks given at
 * construction.
 */
#include "AdminPermissionCard.h"

#include "views/widgets/Divider.h"
#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QAbstractButton>
#include <QHBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

// m_sheet is not owned and is dereferenced on every disclosure click, so the sheet has to outlive
// the card.
AdminPermissionCard::AdminPermissionCard(std::function<void()> onHelperAction,
                                         std::function<void()> onOpenHelperSettings,
                                         UninstallConfirmSheet* sheet, QWidget* parent)
    : AppSurface(AppSurfaceVariant::warning, 20, parent)
    , m_sheet(sheet) {
    setObjectName(QStringLiteral("adminPermissionCard"));
    QVBoxLayout* column = WidgetLayout::vbox(this, 14, QMargins(18, 18, 18, 18));

    auto* heading = new QWidget(this);
    QVBoxLayout* headingLayout = WidgetLayout::vbox(heading, 8);
    headingLayout->addWidget(WidgetLayout::symbolWithText(
        QStringLiteral("lock.shield"), UninstallConfirmSheet::tr("Administrator Permission Required"),
        Style::font(TextStyle::headline), ColorRole::orange, heading));
    m_summary = new TextLabel(QString(), Style::font(TextStyle::body), ColorRole::primary, heading);
    m_summary->setObjectName(QStringLiteral("adminSummary"));
    headingLayout->addWidget(m_summary);
    column->addWidget(heading);

    m_affected = new QWidget(this);
    m_affected->setObjectName(QStringLiteral("affectedItemsGroup"));
    QVBoxLayout* affectedLayout = WidgetLayout::vbox(m_affected, 0);
    m_disclosure = new PlainButton(m_affected);
    m_disclosure->setObjectName(QStringLiteral("affectedItemsToggle"));
    m_disclosure->setAccessibleName(UninstallConfirmSheet::tr("Show affected items"));
    // The button is checkable so it can show the expanded state; render sets the checked flag,
    // which overrides the toggle a click makes.
    m_disclosure->setCheckable(true);
    QHBoxLayout* disclosureLabel = WidgetLayout::hbox(m_disclosure, 6);
    m_disclosureChevron =
        new SymbolLabel(QStringLiteral("chevron.right"), Style::pointSize(TextStyle::caption),
                        ColorRole::primary, m_disclosure);
    m_disclosureChevron->setFrame(QSize(12, 12));
    disclosureLabel->addWidget(m_disclosureChevron, 0, Qt::AlignVCenter);
    disclosureLabel->addWidget(
        WidgetLayout::symbolWithText(
            QStringLiteral("shield.lefthalf.filled"), UninstallConfirmSheet::tr("Show affected items"),
            Style::font(TextStyle::subheadline, QFont::DemiBold), ColorRole::primary, m_disclosure),
        0, Qt::AlignVCenter);
    disclosureLabel->addStretch(1);
    affectedLayout->addWidget(m_disclosure);
    m_lines = new QWidget(m_affected);
    m_lines->setObjectName(QStringLiteral("affectedItems"));
    m_linesLayout = WidgetLayout::vbox(m_lines, 10, QMargins(0, 12, 0, 0));
    affectedLayout->addWidget(m_lines);
    column->addWidget(m_affected);
    // The click flips the sheet's flag instead of showing m_lines directly; the rows appear only
    // when render is called with showsDetails true.
    QObject::connect(m_disclosure, &QAbstractButton::clicked, this,
                     [this] { m_sheet->setShowsPermissionDetails(!m_sheet->showsPermissionDetails()); });

    column->addWidget(new Divider(this));
    m_detailMessage = new TextLabel(QString(), Style::font(TextStyle::footnote), ColorRole::secondary, this);
    m_detailMessage->setObjectName(QStringLiteral("helperDetailMessage"));
    column->addWidget(m_detailMessage);

    auto* buttons = new QWidget(this);
    QHBoxLayout* buttonLayout = WidgetLayout::hbox(buttons, 10);
    m_helperButton = new Button(QString(), Button::Kind::prominent, Button::Size::sheet, buttons);
    m_helperButton->setObjectName(QStringLiteral("helperActionButton"));
    // With autoDefault off, focusing these buttons does not make them the default button that
    // Return presses.
    m_helperButton->setAutoDefault(false);
    m_openSettingsButton = new Button(UninstallConfirmSheet::tr("Open Login Items"), Button::Kind::bordered,
                                      Button::Size::sheet, buttons);
    m_openSettingsButton->setObjectName(QStringLiteral("openLoginItemsButton"));
    m_openSettingsButton->setAutoDefault(false);
    buttonLayout->addWidget(m_helperButton);
    buttonLayout->addWidget(m_openSettingsButton);
    buttonLayout->addStretch(1);
    column->addWidget(buttons);
    // Each callback is captured by value, and an empty one makes the click do nothing.
    QObject::connect(m_helperButton, &QAbstractButton::clicked, this, [onHelperAction] {
        if (onHelperAction)
            onHelperAction();
    });
    QObject::connect(m_openSettingsButton, &QAbstractButton::clicked, this, [onOpenHelperSettings] {
        if (onOpenHelperSettings)
            onOpenHelperSettings();
    });
}

void AdminPermissionCard::render(const UninstallPreflight& preflight, bool showsDetails) {
    m_summary->setFullText(preflight.preflightSummary());
    const QStringList lines = preflight.protectedItemDescriptions();
    // The whole group, disclosure included, is hidden when the preflight has no protected item
    // descriptions.
    m_affected->setHidden(lines.isEmpty());
    // Rows are rebuilt only when the list differs from the last one built, so repeated renders of
    // the same preflight keep the existing widgets.
    if (lines != m_shownLines) {
        m_shownLines = lines;
        // Deleting the direct children removes each old row with its descendants, and the layout
        // drops a widget once it is deleted.
        qDeleteAll(m_lines->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        for (const QString& line : lines) {
            auto* row = new QWidget(m_lines);
            row->setObjectName(QStringLiteral("affectedItemLine"));
            row->setAccessibleName(line);
            QHBoxLayout* rowLayout = WidgetLayout::hbox(row, 10);
            auto* mark = new SymbolLabel(QStringLiteral("exclamationmark.circle.fill"),
                                         Style::pointSize(TextStyle::caption), ColorRole::orange, row);
            // The holder's 2-point top margin lowers the mark to sit beside the top-aligned text,
            // which may wrap.
            auto* markHolder = new QWidget(row);
            WidgetLayout::vbox(markHolder, 0, QMargins(0, 2, 0, 0))->addWidget(mark);
            rowLayout->addWidget(markHolder, 0, Qt::AlignTop);
            auto* text = new TextLabel(line, Style::font(TextStyle::footnote), ColorRole::secondary, row);
            text->setObjectName(QStringLiteral("affectedItemText"));
            rowLayout->addWidget(text, 1, Qt::AlignTop);
            m_linesLayout->addWidget(row);
        }
    }
    // The checked state, the chevron's direction and the lines' visibility all follow
    // showsDetails.
    m_disclosure->setChecked(showsDetails);
    m_disclosureChevron->setSymbol(showsDetails ? QStringLiteral("chevron.down")
                                                : QStringLiteral("chevron.right"));
    m_lines->setHidden(!showsDetails);
}

void AdminPermissionCard::renderHelper(const PrivilegedHelperManager* manager) {
    // With no manager the card shows the checking state, an empty message, a default button title
    // and an enabled button.
    const AdminHelperState state = manager ? manager->state() : AdminHelperState::checking();
    m_detailMessage->setFullText(manager ? manager->detailMessage() : QString());
    m_helperButton->setTitle(manager ? manager->helperActionTitle()
                                     : UninstallConfirmSheet::tr("Enable Admin Helper"));
    // The helper button is disabled only while a manager reports that it is working.
    m_helperButton->setEnabled(!(manager && manager->isWorking()));
    // The settings button appears only in the requiresApproval case.
    m_openSettingsButton->setHidden(state.kind != AdminHelperState::Case::requiresApproval);
}

} // namespace UninstallConfirm
