/*
 * Builds the scrolling, sectioned form used by the settings tabs. A SettingsForm stacks
 * SettingsSection widgets above a trailing stretch, and each section puts a header of symbol and
 * title over a painted group whose rows sit in one column with no spacing. Rows added to a section
 * are reparented into that group, so its paint event can draw a hairline above every visible row
 * after the first. The free helpers make the labels, buttons, labelled values and button rows that
 * fill the sections; labelledValue and valueOf share one naming rule for finding the value label
 * again.
 */
#include "SettingsForm.h"

#include "platform/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The rounded group behind a section's rows, with hairlines between them.
class SectionGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the rounded frame and fill first, then the separators. Rows are the group's direct
    // children, so the first row never gets a line above it and a hidden row leaves no stray line.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = Style::isDark(this);
        // Inset by half a pixel so the 1-pixel antialiased pen lands on whole pixels instead of
        // being spread across two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(dark ? Style::rgb(1, 1, 1, 0.08) : Style::rgb(0, 0, 0, 0.08), 1));
        painter.setBrush(dark ? Style::rgb(1, 1, 1, 0.05) : Style::rgb(1, 1, 1, 0.75));
        painter.drawPath(Style::roundedRect(box, 6));
        const QColor line = dark ? Style::rgb(1, 1, 1, 0.08) : Style::rgb(0, 0, 0, 0.08);
        const QList<QWidget*> rows = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (int i = 1; i < rows.size(); ++i) {
            if (!rows.at(i)->isVisible())
                continue;
            const qreal y = rows.at(i)->geometry().top() - 0.5;
            // The line is inset 10 pixels on each side, matching the group layout's horizontal
            // margins, and sits 0.5 above the row's top edge so it falls between neighbouring
            // rows.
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
    label->setFont(font);
    Style::setForeground(label, Style::ColorRole::secondary);
    // The symbol pixmap is rebuilt on every palette change, so it follows the secondary colour in
    // both schemes at the subheadline point size and the screen's pixel ratio.
    Style::followPalette(icon, [icon, symbol] {
        icon->setPixmap(Symbols::pixmap(symbol, Style::pointSize(Style::TextStyle::subheadline),
                                        Style::color(Style::ColorRole::secondary, icon),
                                        icon->devicePixelRatioF()));
    });
    headerLayout->addWidget(icon);
    headerLayout->addWidget(label);
    headerLayout->addStretch();

    // Rows are added only to m_rows, the group's layout; the section's own layout holds just the
    // header and the group, 6 pixels apart.
    m_group = new SectionGroup(this);
    m_rows = new QVBoxLayout(m_group);
    m_rows->setContentsMargins(10, 2, 10, 2);
    m_rows->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(header);
    layout->addWidget(m_group);
}

void SettingsSection::addRow(QWidget* row) {
    // Reparenting makes the row a direct child of the group, which is what the group's paint event
    // draws separators for. The 7-pixel top and bottom margins give each row its padding, because
    // the column itself has zero spacing.
    row->setParent(m_group);
    row->setContentsMargins(0, 7, 0, 7);
    m_rows->addWidget(row);
}

void SettingsSection::addRow(QBoxLayout* layout) {
    auto* row = new QWidget;
    // The layout's own margins are zeroed so that the row's padding comes only from the widget
    // overload.
    layout->setContentsMargins(0, 0, 0, 0);
    row->setLayout(layout);
    addRow(row);
}

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(20, 16, 20, 16);
    m_sections->setSpacing(18);
    // The stretch stays as the last item, so sections stay packed at the top of the scroll area.
    m_sections->addStretch();
    setWidget(content);
    // Neither the content nor the viewport fills its background, so the window's background shows
    // through the form.
    viewport()->setAutoFillBackground(false);
}

SettingsSection* SettingsForm::addSection(const QString& title, const QString& symbol) {
    auto* section = new SettingsSection(title, symbol);
    // count() - 1 is the stretch's index. For example, with two sections and the stretch, count is
    // 3 and the new section goes in at index 2, just above the stretch.
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}

namespace settingsform {

QLabel* text(const QString& text, Style::TextStyle style, Style::ColorRole role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Style::font(style));
    label->setWordWrap(true);
    Style::setForeground(label, role);
    return label;
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    // The accessible name is set to the button's text, so the button can be found by that text.
    result->setAccessibleName(text);
    // With autoDefault off, the button never becomes a dialog's default button when it gains
    // focus.
    result->setAutoDefault(false);
    return result;
}

QWidget* labelledValue(const QString& label, const QString& objectName, bool selectable, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new QLabel(label, row);
    name->setFont(Style::font(Style::TextStyle::body));
    auto* value = new QLabel(row);
    // The value label's name is the row's name plus "Value", the rule that valueOf relies on.
    value->setObjectName(objectName + QStringLiteral("Value"));
    value->setFont(Style::font(Style::TextStyle::body));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setWordWrap(true);
    value->setAccessibleName(label);
    if (selectable)
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Style::setForeground(value, Style::ColorRole::secondary);
    // The name is top-aligned so it stays level with the first line of a value that wraps; the
    // value takes all the spare width.
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(value, 1);
    return row;
}

QLabel* valueOf(QWidget* labelledValueRow) {
    // A row whose object name changed after labelledValue, or a widget that labelledValue did not
    // make, gives nullptr.
    return labelledValueRow->findChild<QLabel*>(labelledValueRow->objectName() + QStringLiteral("Value"));
}

QWidget* buttonRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    // The trailing stretch keeps the widgets against the leading edge.
    layout->addStretch();
    return row;
}

} // namespace settingsform
