/*
 * Shows an application's bundle identifier, path and modification date as title and value rows on
 * a card surface. The constructor builds the rows once, and setApp fills them from an
 * InstalledApp, hiding the date row when the record has no install time.
 */
#include "AppInfoBox.h"

#include "views/main/DetailPaneText.h"
#include "views/widgets/Card.h"
#include "views/widgets/Style.h"
#include "views/widgets/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

AppInfoBox::AppInfoBox(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("infoSection"));
    m_card = decorateAsCard(this, AppSurfaceVariant::neutral, 12);
    QWidget* content = this;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    const QFont font = Style::font(TextStyle::callout);
    // Each title sits top-aligned on the left, so it stays level with the first line when the
    // right-aligned value wraps. The value takes all the stretch. Both labels are returned, and
    // callers keep only those they change later.
    auto addRow = [&](const QString& title, const char* objectName) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        TextLabel* name = TextLabel::line(title, font, ColorRole::primary, content);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        TextLabel* value = TextLabel::wrapping({}, font, ColorRole::secondary, content, Qt::AlignRight);
        value->setObjectName(QLatin1String(objectName));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row->addWidget(name, 0, Qt::AlignTop);
        row->addWidget(value, 1);
        stack->addLayout(row);
        return std::pair{name, value};
    };
    m_bundleID = addRow(tr("Bundle ID"), "bundleIDValue").second;
    m_path = addRow(tr("Path"), "pathValue").second;
    // Only the Modified row keeps its title label, because setApp has to hide it together with the
    // value.
    std::tie(m_modifiedLabel, m_modified) = addRow(tr("Modified"), "modifiedValue");
}

void AppInfoBox::setApp(const InstalledApp& app) {
    m_bundleID->setFullText(app.bundleID);
    m_path->setFullText(app.path.toLocalFile());
    // Title and value hide together, so a record without installedAt leaves no empty row behind.
    m_modifiedLabel->setVisible(app.installedAt.has_value());
    m_modified->setVisible(app.installedAt.has_value());
    if (app.installedAt)
        m_modified->setFullText(DetailPaneText::abbreviatedDateTime(*app.installedAt));
}
