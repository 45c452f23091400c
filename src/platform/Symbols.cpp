#include "Symbols.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// Symbol name to icon names of the freedesktop naming scheme and Breeze, best first. A symbol without
// names is always drawn: no theme has it, or the theme's nearest glyph reads as something else.
const QHash<QString, QStringList>& table() {
    static const QHash<QString, QStringList> names = {
        {"app.badge.checkmark", {"run-install", "dialog-ok-apply"}},
        {"app.dashed", {"view-app-grid-symbolic", "application-x-executable"}},
        {"apple.logo", {}}, // no theme has it: always drawn
        {"archivebox", {"archive-insert", "package-x-generic"}},
        {"arrow.3.trianglepath", {"media-playlist-repeat", "view-refresh"}},
        {"arrow.clockwise", {"view-refresh", "view-refresh-symbolic"}},
        {"arrow.down.app", {"download", "go-down"}},
        {"arrow.down.circle", {"download", "go-down"}},
        {"arrow.triangle.2.circlepath", {}}, // drawn
        {"arrow.up.circle.fill", {}},        // drawn
        {"bolt.horizontal", {"games-hint", "system-run"}},
        {"calendar", {"view-calendar", "office-calendar"}},
        {"checkmark", {}}, // drawn
        {"checkmark.circle", {"dialog-ok-apply", "checkmark"}},
        {"checkmark.seal.fill", {"security-high-symbolic", "security-high", "emblem-ok-symbolic"}},
        {"checkmark.square.fill", {"checkbox", "dialog-ok"}},
        {"chevron.down", {"arrow-down", "go-down"}},
        {"chevron.right", {"arrow-right", "go-next"}},
        {"circle.hexagongrid", {"show-grid", "preferences-web-browser-cookies"}},
        {"clock.arrow.trianglehead.counterclockwise.rotate.90", {"view-history", "document-open-recent"}},
        {"doc.badge.gearshape", {"document-properties", "configure"}},
        {"doc.on.doc", {"edit-copy", "document-multiple"}},
        {"doc.text.magnifyingglass", {"document-preview", "edit-find"}},
        {"exclamationmark.circle.fill", {"data-error", "dialog-error"}},
        {"exclamationmark.triangle", {"data-warning", "dialog-warning"}},
        {"exclamationmark.triangle.fill", {"data-warning", "dialog-warning"}},
        {"eye.slash", {"view-hidden", "layer-visible-off"}},
        {"folder", {"folder-symbolic", "folder"}},
        {"folder.badge.gearshape", {"folder-sync", "folder"}},
        {"folder.badge.minus", {}}, // drawn
        {"folder.badge.questionmark", {"help-whatsthis", "question"}},
        {"gearshape", {"configure", "settings-configure"}},
        {"info.circle", {"help-about", "dialog-information"}},
        {"internaldrive", {"drive-harddisk-symbolic", "drive-harddisk"}},
        {"internaldrive.fill", {"drive-harddisk-symbolic", "drive-harddisk"}},
        {"list.bullet.rectangle.portrait", {"view-list-details", "view-list-text"}},
        {"lock.shield", {"security-medium", "object-locked"}},
        {"lock.shield.fill", {"security-high", "object-locked"}},
        {"magnifyingglass", {"edit-find", "system-search"}},
        {"number", {}}, // drawn
        {"person.badge.key", {"user-identity", "preferences-desktop-user-password"}},
        {"play.fill", {"media-playback-start", "media-playback-start-symbolic"}},
        {"shield.lefthalf.filled", {"security-medium", "security-low"}},
        {"shippingbox", {"package", "package-x-generic"}},
        {"sparkles", {"tools-wizard", "draw-star"}},
        {"square.3.layers.3d", {"object-group", "view-list-tree"}},
        {"stethoscope", {"tools-report-bug", "kt-check-data"}},
        {"switch.2", {"adjustlevels", "configure"}},
        {"trash", {"edit-delete", "user-trash"}},
        {"trash.slash", {"edit-delete-shred", "trash-empty"}},
        {"trash.slash.fill", {"edit-delete-shred", "trash-empty"}},
        {"tray", {"mail-folder-inbox", "archive-extract"}},
        {"wrench.and.screwdriver", {"tools", "configure"}},
        {"xmark.circle.fill", {}}, // drawn
    };
    return names;
}

// Breeze is the theme these names were picked from; a session without a theme of its own (offscreen,
// minimal desktops) falls back to it.
void ensureTheme() {
    static const bool done = [] {
        // Platforms without a desktop theme (offscreen, minimal) search only the resources.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            paths << data + QStringLiteral("/icons");
        paths << QStringLiteral("/usr/share/icons");
        paths.removeDuplicates();
        QIcon::setThemeSearchPaths(paths);
        const QString current = QIcon::themeName();
        if (current.isEmpty() || current == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        if (QIcon::fallbackThemeName().isEmpty())
            QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
        return true;
    }();
    Q_UNUSED(done);
}

void drawApple(QPainter& painter, const QRectF& box) {
    const qreal w = box.width();
    QPainterPath body;
    body.addEllipse(QRectF(box.left() + w * 0.1, box.top() + w * 0.28, w * 0.46, w * 0.64));
    body.addEllipse(QRectF(box.left() + w * 0.44, box.top() + w * 0.28, w * 0.46, w * 0.64));
    body.setFillRule(Qt::WindingFill);
    QPainterPath bite;
    bite.addEllipse(QRectF(box.left() + w * 0.78, box.top() + w * 0.42, w * 0.3, w * 0.3));
    painter.drawPath(body.simplified().subtracted(bite));
    QPainterPath leaf;
    leaf.addEllipse(QRectF(box.left() + w * 0.48, box.top() + w * 0.04, w * 0.16, w * 0.24));
    painter.drawPath(leaf);
}

// A round-capped stroke of the symbol's weight, as a fillable outline.
QPainterPath stroked(const QPainterPath& path, qreal width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath polyline(const QRectF& box, std::initializer_list<QPointF> fractions) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& f : fractions) {
        const QPointF point(box.left() + f.x() * box.width(), box.top() + f.y() * box.height());
        first ? path.moveTo(point) : path.lineTo(point);
        first = false;
    }
    return path;
}

QPainterPath disc(const QRectF& box) {
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

// An arc of the circle in box from start through span degrees, with an arrowhead at its end.
QPainterPath arrowArc(const QRectF& box, qreal start, qreal span, qreal weight) {
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, span);
    QPainterPath shape = stroked(arc, weight);
    const QPointF tip = arc.pointAtPercent(1);
    const qreal angle = arc.angleAtPercent(1) * M_PI / 180; // direction of travel, counter-clockwise
    const QPointF along(std::cos(angle), -std::sin(angle));
    const QPointF across(-along.y(), along.x());
    const qreal head = weight * 2.2;
    QPainterPath arrow;
    arrow.moveTo(tip + along * head);
    arrow.lineTo(tip + across * head);
    arrow.lineTo(tip - across * head);
    arrow.closeSubpath();
    return shape.united(arrow);
}

// Symbols whose shape is drawn here; empty for the others.
QPainterPath drawnShape(const QString& symbol, const QRectF& box) {
    const qreal w = box.width();
    const qreal bold = w * 0.13;
    if (symbol == QLatin1String("checkmark"))
        return stroked(polyline(box, {{0.16, 0.54}, {0.40, 0.78}, {0.86, 0.24}}), bold);
    if (symbol == QLatin1String("number")) {
        QPainterPath marks;
        marks.addPath(polyline(box, {{0.40, 0.12}, {0.30, 0.88}}));
        marks.addPath(polyline(box, {{0.72, 0.12}, {0.62, 0.88}}));
        marks.addPath(polyline(box, {{0.14, 0.36}, {0.90, 0.36}}));
        marks.addPath(polyline(box, {{0.10, 0.64}, {0.86, 0.64}}));
        return stroked(marks, w * 0.1);
    }
    if (symbol == QLatin1String("xmark.circle.fill"))
        return disc(box).subtracted(
            stroked(polyline(box, {{0.32, 0.32}, {0.68, 0.68}}), w * 0.12)
                .united(stroked(polyline(box, {{0.68, 0.32}, {0.32, 0.68}}), w * 0.12)));
    if (symbol == QLatin1String("arrow.up.circle.fill")) {
        QPainterPath arrow = stroked(polyline(box, {{0.5, 0.74}, {0.5, 0.28}}), w * 0.11);
        arrow = arrow.united(stroked(polyline(box, {{0.30, 0.46}, {0.5, 0.26}, {0.70, 0.46}}), w * 0.11));
        return disc(box).subtracted(arrow);
    }
    if (symbol == QLatin1String("arrow.triangle.2.circlepath")) {
        const QRectF ring = box.adjusted(w * 0.14, w * 0.14, -w * 0.14, -w * 0.14);
        return arrowArc(ring, 200, -150, w * 0.1).united(arrowArc(ring, 20, -150, w * 0.1));
    }
    if (symbol == QLatin1String("folder.badge.minus")) {
        QPainterPath folder;
        folder.moveTo(box.left() + w * 0.06, box.top() + w * 0.80);
        folder.lineTo(box.left() + w * 0.06, box.top() + w * 0.16);
        folder.lineTo(box.left() + w * 0.34, box.top() + w * 0.16);
        folder.lineTo(box.left() + w * 0.42, box.top() + w * 0.26);
        folder.lineTo(box.left() + w * 0.90, box.top() + w * 0.26);
        folder.lineTo(box.left() + w * 0.90, box.top() + w * 0.50);
        QPainterPath outline = stroked(folder, w * 0.08);
        outline = outline.united(stroked(polyline(box, {{0.06, 0.80}, {0.52, 0.80}}), w * 0.08));
        const QRectF badge(box.left() + w * 0.52, box.top() + w * 0.52, w * 0.48, w * 0.48);
        const QPainterPath minus = stroked(polyline(badge, {{0.28, 0.5}, {0.72, 0.5}}), w * 0.08);
        return outline.subtracted(disc(badge.adjusted(-w * 0.06, -w * 0.06, w * 0.06, w * 0.06)))
            .united(disc(badge).subtracted(minus));
    }
    return {};
}

// The stand-in for a symbol the theme lacks: its drawn shape where one is known, else a rounded tile
// outline with the symbol's initial.
class DrawnSymbolEngine : public QIconEngine {
public:
    explicit DrawnSymbolEngine(QString symbol)
        : m_symbol(std::move(symbol)) {}
    QIconEngine* clone() const override { return new DrawnSymbolEngine(m_symbol); }
    QString key() const override { return QStringLiteral("DrawnSymbolEngine"); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect).adjusted(rect.width() * 0.08, rect.height() * 0.08,
                                                 -rect.width() * 0.08, -rect.height() * 0.08);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        const QPainterPath shape = drawnShape(m_symbol, box);
        if (!shape.isEmpty()) {
            painter->drawPath(shape);
        } else if (m_symbol == QLatin1String("apple.logo")) {
            drawApple(*painter, box);
        } else {
            painter->setPen(QPen(Qt::black, std::max<qreal>(1.0, box.width() / 12)));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box, box.width() * 0.22, box.width() * 0.22);
            QFont font;
            font.setPixelSize(std::max(1, int(box.height() * 0.6)));
            font.setBold(true);
            painter->setFont(font);
            const QString initial = m_symbol.isEmpty() ? QStringLiteral("?") : m_symbol.left(1).toUpper();
            painter->drawText(box, Qt::AlignCenter, initial);
        }
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

private:
    QString m_symbol;
};

} // namespace

namespace Symbols {

QStringList names() {
    QStringList list = table().keys();
    list.sort();
    return list;
}

QStringList themeNames(const QString& symbol) {
    return table().value(symbol);
}

bool hasThemeIcon(const QString& symbol) {
    ensureTheme();
    for (const QString& name : table().value(symbol))
        if (QIcon::hasThemeIcon(name))
            return true;
    return false;
}

QIcon icon(const QString& symbol) {
    ensureTheme();
    for (const QString& name : table().value(symbol))
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return QIcon(new DrawnSymbolEngine(symbol));
}

qreal squareEdge(qreal pointSize) {
    return std::ceil(pointSize * 1.2);
}

QPixmap pixmap(const QString& symbol, qreal pointSize, const QColor& tint, qreal devicePixelRatio) {
    const qreal edge = squareEdge(pointSize);
    const int device = std::max(1, int(std::lround(edge * devicePixelRatio)));
    const QString key = QStringLiteral("bv-symbol:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(device)
                            .arg(tint.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap shape = icon(symbol).pixmap(QSize(device, device), 1.0);
    if (shape.size() != QSize(device, device))
        shape = shape.scaled(device, device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The shape's coverage in the tint. Near-white details inside a coloured icon (the mark in a filled
    // circle) are cut out, as a filled symbol's are, instead of vanishing into the fill.
    QImage source(device, device, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        painter.drawPixmap((device - shape.width()) / 2, (device - shape.height()) / 2, shape);
    }
    QImage tinted(device, device, QImage::Format_ARGB32);
    const QRgb base = tint.rgb();
    for (int y = 0; y < device; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < device; ++x) {
            const int whiteness = std::min({qRed(in[x]), qGreen(in[x]), qBlue(in[x])});
            const int knockout = whiteness > 204 ? (whiteness - 204) * 255 / 51 : 0;
            const int alpha = qAlpha(in[x]) * (255 - knockout) / 255 * tint.alpha() / 255;
            out[x] = qRgba(qRed(base), qGreen(base), qBlue(base), alpha);
        }
    }
    QPixmap result = QPixmap::fromImage(std::move(tinted));
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

} // namespace Symbols
