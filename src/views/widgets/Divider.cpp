/*
 * Draws a line one pixel thick that stretches along its layout, in the primary colour at low
 * opacity. A factory that is installed once makes assistive technology report each Divider as a
 * separator.
 */
#include "Divider.h"

#include "views/widgets/Style.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {

QAccessibleInterface* dividerFactory(const QString& key, QObject* object) {
    // Only widgets whose class key is "Divider" get the separator interface; any other key returns
    // null, so other factories can answer.
    if (key == QLatin1String("Divider") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Separator);
    return nullptr;
}

} // namespace

Divider::Divider(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent) {
    // The static initializer runs on the first Divider constructed only, so the factory is
    // installed once per process.
    static const bool installed = [] {
        QAccessible::installFactory(dividerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Style::withOpacity(Style::color(Style::ColorRole::primary, this),
                                                Style::isDark(this) ? 0.15 : 0.1));
}
