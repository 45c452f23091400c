/*
 * Builds a settings section: a header row with a symbol and title, above a SectionGroup that
 * paints the rounded background and the hairlines between rows. Rows reach the group through
 * addRow, which parents them to it, so the painter finds them as its direct children.
 */
#include "SettingsSection.h"

#include "platform/Symbols.h"
#include "views/widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The rounded group behind a section's rows, with hairlines between them.
class SectionGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = Style::isDark(this);
        // Inset by half a pixel so the 1-pixel pen is centred on pixels and the outline stays
        // sharp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(dark ? Style::rgb(1, 1, 1, 0.08) : Style::rgb(0, 0, 0, 0.08), 1));
        painter.setBrush(dark ? Style::rgb(1, 1, 1, 0.05) : Style::rgb(1, 1, 1, 0.75));
        painter.drawPath(Style::roundedRect(box, 6));
        const QColor line = dark ? Style::rgb(1, 1, 1, 0.08) : Style::rgb(0, 0, 0, 0.08);
        const QList<QWidget*> rows = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Starts at 1, so the first row gets no line above it; hidden rows get none either.
        for (int i = 1; i < rows.size(); ++i) {
            if (!rows.at(i)->isVisible())
                continue;
            // The line sits just above the row's top, inset 10 pixels on each side to match the
            // group's side margins.
            const qreal y = rows.at(i)->geometry().top() - 0.5;
            painter.fillRect(QRectF(10, y, width() - 20, 1), line);
        }
    }
};

} // namespace

SettingsSection::SettingsSection(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(2, 0, 0, 0);
    headerLayout->setSpacing(5);
    const QFont font = Style::font(Style::TextStyle::subheadline, QFont::Medium);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("sectionSymbol"));
    icon->setProperty("symbol", symbol);
    auto* label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("sectionTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Style::setForeground(label, Style::ColorRole::secondary);
    // The callback given to Style::followPalette re-renders the symbol pixmap in the secondary
    // colour at the icon's device pixel ratio, so each run picks up the current palette.
    Style::followPalette(icon, [icon, symbol] {
        icon->setPixmap(Symbols::pixmap(symbol, Style::pointSize(Style::TextStyle::subheadline),
                                        Style::color(Style::ColorRole::secondary, icon),
                                        icon->devicePixelRatioF()));
    });
    headerLayout->addWidget(icon);
    headerLayout->addWidget(label);
    headerLayout->addStretch();

    m_group = new SectionGroup(this);
    m_rows = new QVBoxLayout(m_group);
    m_rows->setContentsMargins(10, 2, 10, 2);
    // Zero spacing: the gap between rows comes from the 7-pixel top and bottom margins addRow puts
    // on each row.
    m_rows->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(header);
    layout->addWidget(m_group);
}

void SettingsSection::addRow(QWidget* row) {
    row->setParent(m_group);
    row->setContentsMargins(0, 7, 0, 7);
    m_rows->addWidget(row);
}

void SettingsSection::addRow(QBoxLayout* layout) {
    auto* row = new QWidget;
    // The wrapper widget gets the 7-pixel margins from addRow, so the layout's own are zeroed to
    // avoid doubling them.
    layout->setContentsMargins(0, 0, 0, 0);
    row->setLayout(layout);
    addRow(row);
}
