/*
 * Builds a card for one removal failure: an orange warning symbol beside the failing path in bold,
 * with the reason below it in caption text. The failure is stored in the row so that callers can
 * read it back through failure().
 */
#include "FailureRow.h"

#include "views/widgets/Style.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

FailureRow::FailureRow(const RemovalFailure& failure, QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 18, parent)
    , m_failure(failure) {
    setObjectName(QStringLiteral("failureRow"));
    // Local file URLs show as file system paths and any other URL shows as its full string. The
    // same text becomes the accessible name, with the reason as the description.
    const QString path = failure.url.isLocalFile() ? failure.url.toLocalFile() : failure.url.toString();
    setAccessibleName(path);
    setAccessibleDescription(failure.reason);
    QHBoxLayout* row = WidgetLayout::hbox(this, 12, QMargins(16, 16, 16, 16));
    row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.circle.fill"),
                                   Style::pointSize(TextStyle::title3), ColorRole::orange, this),
                   0, Qt::AlignTop);
    auto* texts = new QWidget(this);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 6);
    auto* pathLabel =
        new TextLabel(path, Style::font(TextStyle::body, QFont::DemiBold), ColorRole::primary, texts);
    pathLabel->setObjectName(QStringLiteral("failurePath"));
    // The path can be selected so it can be copied.
    pathLabel->setSelectable(true);
    auto* reason =
        new TextLabel(failure.reason, Style::font(TextStyle::caption), ColorRole::secondary, texts);
    reason->setObjectName(QStringLiteral("failureReason"));
    textLayout->addWidget(pathLabel);
    textLayout->addWidget(reason);
    // A stretch of 1 gives the texts all the width left over, while the symbol keeps its own width
    // and stays at the top.
    row->addWidget(texts, 1, Qt::AlignTop);
}

} // namespace UninstallProgress
