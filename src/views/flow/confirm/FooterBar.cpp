/*
 * Builds the sheet's bottom bar: a divider above an inner bar with a green symbol, the total size
 * and a caption, an expanding spacer, and Cancel and Uninstall buttons. The constructor connects
 * the buttons to the two callbacks, and either callback may be empty. render updates the formatted
 * size and whether Uninstall can be pressed. The inner bar is a plain QWidget, so FooterBar paints
 * its translucent background through an event filter installed on it.
 */
#include "FooterBar.h"

#include "views/flow/UninstallConfirmSheet.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Divider.h"
#include "views/widgets/Style.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

FooterBar::FooterBar(std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("footerBar"));
    QVBoxLayout* column = WidgetLayout::vbox(this, 0);
    column->addWidget(new Divider(this));
    m_bar = new QWidget(this);
    // The filter runs before the inner bar handles its own paint event, so the fill drawn there
    // lies beneath the bar's child widgets.
    m_bar->installEventFilter(this);
    QHBoxLayout* bar = WidgetLayout::hbox(m_bar, 16, QMargins(24, 16, 24, 16));

    auto* sizeGroup = new QWidget(m_bar);
    QHBoxLayout* sizeLayout = WidgetLayout::hbox(sizeGroup, 8);
    sizeLayout->addWidget(new SymbolLabel(QStringLiteral("arrow.up.circle.fill"),
                                          Style::pointSize(TextStyle::title3), ColorRole::green, sizeGroup),
                          0, Qt::AlignVCenter);
    auto* sizeTexts = new QWidget(sizeGroup);
    QVBoxLayout* sizeTextLayout = WidgetLayout::vbox(sizeTexts, 1);
    m_size = new TextLabel(QString(),
                           Style::font(TextStyle::headline, std::nullopt, Style::Design::standard, true),
                           ColorRole::primary, sizeTexts);
    m_size->setObjectName(QStringLiteral("footerTotalSize"));
    // Keeps the formatted size on a single line.
    m_size->setWordWrap(false);
    sizeTextLayout->addWidget(m_size);
    auto* freed = new TextLabel(UninstallConfirmSheet::tr("will be freed"), Style::font(TextStyle::caption2),
                                ColorRole::secondary, sizeTexts);
    freed->setWordWrap(false);
    sizeTextLayout->addWidget(freed);
    sizeLayout->addWidget(sizeTexts, 0, Qt::AlignVCenter);
    bar->addWidget(sizeGroup, 0, Qt::AlignVCenter);
    // The expanding spacer pushes the size group to the leading edge and the buttons to the
    // trailing edge.
    bar->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* buttons = new QWidget(m_bar);
    QHBoxLayout* buttonLayout = WidgetLayout::hbox(buttons, 10);
    auto* cancel = new Button(UninstallConfirmSheet::tr("Cancel"), Button::Kind::bordered,
                              Button::Size::largeSheet, buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_uninstall = new Button(UninstallConfirmSheet::tr("Uninstall"), Button::Kind::prominent,
                             Button::Size::largeSheet, buttons);
    m_uninstall->setObjectName(QStringLiteral("uninstallButton"));
    m_uninstall->setSymbol(QStringLiteral("trash"));
    m_uninstall->setTint(ColorRole::red);
    m_uninstall->setMinimumLabelWidth(80);
    // No keyboard default: Return must not confirm a removal.
    for (Button* button : {cancel, m_uninstall}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttonLayout->addWidget(cancel);
    buttonLayout->addWidget(m_uninstall);
    bar->addWidget(buttons, 0, Qt::AlignVCenter);
    column->addWidget(m_bar);

    // Calling an empty std::function would throw bad_function_call, so the check makes an empty
    // callback a no-op.
    QObject::connect(cancel, &QAbstractButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    QObject::connect(m_uninstall, &QAbstractButton::clicked, this, [onConfirm] {
        if (onConfirm)
            onConfirm();
    });
}

// Only Uninstall follows canConfirm; Cancel stays enabled whatever is passed.
void FooterBar::render(qint64 totalSize, bool canConfirm) {
    m_size->setFullText(byteCountFormatter().string(totalSize));
    m_uninstall->setEnabled(canConfirm);
}

bool FooterBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the inner bar's paint events are drawn here. Every event still goes on to
    // QWidget::eventFilter, which returns false, so the bar's own handling proceeds.
    if (watched == m_bar && event->type() == QEvent::Paint) {
        // The ultra-thin material: a translucent fill of the window colour, with a faint top line.
        QPainter painter(m_bar);
        const bool isDark = Style::isDark(this);
        // The fill uses FooterBar's palette, not the inner bar's, taking its Window colour at 70%
        // opacity.
        painter.fillRect(m_bar->rect(), Style::withOpacity(palette().color(QPalette::Window), 0.7));
        // A 1-pixel white line along the top edge, at 0.06 opacity in dark appearance and 0.03 in
        // light.
        painter.fillRect(QRect(0, 0, m_bar->width(), 1), Style::rgb(1, 1, 1, isDark ? 0.06 : 0.03));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace UninstallConfirm
