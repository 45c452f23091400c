/*
 * Paints each sidebar row from the record under AppListModel::AppRole: an optional rounded
 * selection fill, a cached rounded icon, the elided name, and a caption line built by caption().
 * Icons are scaled once per application id and reused while the source image's cache key and the
 * device pixel ratio stay the same. While an application's size is unknown, a spinner stands in
 * the caption; it is drawn from the phase the list sets on this delegate, so the list must repaint
 * after each step.
 */
#include "AppRowDelegate.h"

#include "platform/Symbols.h"
#include "views/main/AppListModel.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include <cmath>

namespace {

constexpr int selectionInset = 8; // the sidebar's selection sits inside the column
constexpr int contentInset = 8;   // the row's content inside the selection
// Together with the 4-point margins above and below, this makes up the fixed 40-point rowHeight.
constexpr int iconEdge = 32;
constexpr int spacing = 12;
constexpr int captionSpacing = 8;
constexpr int spinnerEdge = 10; // the mini control size

// Draws eight spokes at 45° steps, starting at the top (−90°); a spoke's age is how many steps it
// trails the phase, so at phase 3 spoke 3 has age 0 and full alpha, while spoke 4 has age
// (3−4+8)%8 = 7 and about 0.22 of the alpha, giving a fading trail that turns as the phase
// advances.
void paintSpinner(QPainter& painter, const QRectF& box, const QColor& color, int phase) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2, inner = outer * 0.45;
    for (int i = 0; i < 8; ++i) {
        const qreal angle = (i * 45.0 - 90.0) * M_PI / 180.0;
        const int age = (phase - i + 8) % 8;
        QColor spoke = color;
        // Dividing by 9 rather than 8 keeps even the oldest spoke faintly visible.
        spoke.setAlphaF(float(color.alphaF() * (1.0 - age / 9.0)));
        painter.setPen(QPen(spoke, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                         centre + QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
    painter.restore();
}

} // namespace

AppRowDelegate::AppRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

QString AppRowDelegate::leftoverLabel(const InstalledApp& app) {
    const qsizetype visible = app.visibleRelatedFiles().size();
    // With no visible leftovers the label invites a scan instead of reading "0 leftovers".
    if (visible == 0)
        return tr("Scan leftovers");
    return QString::number(visible) + QLatin1Char(' ') + tr("leftovers");
}

AppRowDelegate::Caption AppRowDelegate::caption(const InstalledApp& app) {
    Caption caption;
    if (app.version)
        caption.version = tr("v%1").arg(*app.version);
    // A negative size means the size is not known yet; the caption's size stays empty and paint()
    // draws the spinner in its place.
    if (app.size >= 0)
        caption.size = byteCountFormatter().string(app.size);
    caption.leftovers = leftoverLabel(app);
    return caption;
}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height is fixed; the width follows the view, with 200 used when the option carries no
    // width yet.
    return {option.rect.width() > 0 ? option.rect.width() : 200, rowHeight};
}

QPixmap AppRowDelegate::icon(const InstalledApp& app, qreal dpr) const {
    const auto found = m_icons.constFind(app.id);
    // A hit needs the same source image (cache key) and the same pixel ratio, so a changed icon or
    // a move to a screen with another ratio scales the icon again.
    if (found != m_icons.constEnd() && found->cacheKey == app.icon.cacheKey() &&
        found->devicePixelRatio == dpr)
        return found->pixmap;
    // Sized in device pixels: at ratio 2 the icon is 64×64 pixels, at 1.5 it is 48×48; each case
    // still shows as 32 points.
    const int device = int(std::lround(iconEdge * dpr));
    QPixmap pixmap(device, device);
    // A null icon still yields, and caches, a transparent square, so the text keeps its place.
    pixmap.fill(Qt::transparent);
    if (!app.icon.isNull()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(Style::roundedRect(QRectF(0, 0, device, device), 7 * dpr));
        painter.drawImage(QRectF(0, 0, device, device),
                          app.icon.scaled(device, device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // With the ratio set, drawPixmap places the pixmap at 32 logical points rather than its pixel
    // size.
    pixmap.setDevicePixelRatio(dpr);
    ++m_scaledIcons;
    // Inserting replaces the older entry for the same id, so the cache holds one icon per
    // application.
    m_icons.insert(app.id, {app.icon.cacheKey(), dpr, pixmap});
    return pixmap;
}

void AppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // Through the role, so that the row paints behind a proxy model too.
    const QVariant record = index.data(AppListModel::AppRole);
    // A row without an application record paints nothing at all.
    if (!record.canConvert<InstalledApp>())
        return;
    const InstalledApp app = record.value<InstalledApp>();
    const QWidget* view = option.widget;
    const bool selected = option.state & QStyle::State_Selected;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(selectionInset, 0, -selectionInset, 0);
    if (selected)
        painter->fillPath(Style::roundedRect(row, 6), Style::color(Style::ColorRole::accent, view));

    const QColor primary = selected ? QColor(Qt::white) : Style::color(Style::ColorRole::primary, view);
    const QColor secondary =
        selected ? Style::withOpacity(Qt::white, 0.8) : Style::color(Style::ColorRole::secondary, view);

    qreal x = row.left() + contentInset;
    const qreal right = row.right() - contentInset;
    // Uses the ratio of the device being painted, or 1 when the painter has no device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(QPointF(x, row.center().y() - iconEdge / 2.0), icon(app, dpr));
    x += iconEdge + spacing;

    // The Apple mark at the trailing end, after the flexible space.
    qreal textRight = right;
    if (app.isAppleApp) {
        const QPixmap mark = Symbols::pixmap(QStringLiteral("apple.logo"), 13, secondary, dpr);
        const QSizeF markSize = QSizeF(mark.size()) / mark.devicePixelRatio();
        painter->drawPixmap(QPointF(right - markSize.width(), row.center().y() - markSize.height() / 2),
                            mark);
        // Name and caption stop one spacing short of the mark, so elided text never runs under it.
        textRight = right - markSize.width() - spacing;
    }

    const QFont nameFont = Style::font(Style::TextStyle::headline);
    const QFont captionFont = Style::font(Style::TextStyle::caption);
    const QFontMetricsF nameMetrics(nameFont), captionMetrics(captionFont);
    // The name, a 4-point gap and the caption form one column, centred vertically in the row.
    const qreal columnHeight = nameMetrics.height() + 4 + captionMetrics.height();
    qreal y = row.center().y() - columnHeight / 2;
    // Clamped at zero so a very narrow row elides to nothing rather than getting a negative
    // rectangle.
    const qreal width = std::max<qreal>(0, textRight - x);

    painter->setFont(nameFont);
    painter->setPen(primary);
    painter->drawText(QRectF(x, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(app.name, Qt::ElideRight, width));
    y += nameMetrics.height() + 4;

    const Caption parts = caption(app);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    qreal cx = x;
    // Draws one caption part at cx, elided to the room left before textRight, then moves cx past
    // the text actually drawn plus captionSpacing; once no room is left, later parts are skipped.
    const auto text = [&](const QString& part) {
        const qreal left = textRight - cx;
        if (left <= 0)
            return;
        const QString shown = captionMetrics.elidedText(part, Qt::ElideRight, left);
        painter->drawText(QRectF(cx, y, left, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          shown);
        cx += captionMetrics.horizontalAdvance(shown) + captionSpacing;
    };
    if (parts.version)
        text(*parts.version);
    if (parts.size) {
        text(*parts.size);
    } else {
        // The spinner occupies the size's slot, centred on the caption line, and advances cx just
        // as a text part would.
        paintSpinner(*painter,
                     QRectF(cx, y + (captionMetrics.height() - spinnerEdge) / 2, spinnerEdge, spinnerEdge),
                     secondary, m_spinnerPhase);
        cx += spinnerEdge + captionSpacing;
    }
    text(parts.leftovers);
    painter->restore();
}
