#include "Symbols.h"

#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

// Every symbol is the program's own art, a monochrome drawing in resources/symbols. The desktop's icon
// theme has no true match for most of them, and even its standard names read differently from theme to
// theme (a red cross or a box for a trash can, filled blobs, arrows for chevrons, white glyphs that
// vanish in a tint), so the symbols do not depend on it.
QString artPath(const QString& symbol) {
    return QStringLiteral(":/symbols/%1.svg").arg(symbol);
}

bool hasArt(const QString& symbol) {
    return !symbol.isEmpty() && QFile::exists(artPath(symbol));
}

// The stand-in for a name without art: a rounded tile outline with the name's initial.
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
        painter->setPen(QPen(Qt::black, std::max<qreal>(1.0, box.width() / 12)));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, box.width() * 0.22, box.width() * 0.22);
        QFont font;
        font.setPixelSize(std::max(1, int(box.height() * 0.6)));
        font.setBold(true);
        painter->setFont(font);
        const QString initial = m_symbol.isEmpty() ? QStringLiteral("?") : m_symbol.left(1).toUpper();
        painter->drawText(box, Qt::AlignCenter, initial);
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
    QStringList list;
    for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}))
        list.append(file.chopped(4));
    list.sort();
    return list;
}

QIcon icon(const QString& symbol) {
    if (hasArt(symbol))
        return QIcon(artPath(symbol));
    return QIcon(new DrawnSymbolEngine(symbol));
}

bool hasOwnArt(const QString& symbol) {
    return hasArt(symbol);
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
    // The shape's coverage in the tint. The art draws the marks inside a filled shape (the check in a
    // filled square) in white: they are cut out, as a filled symbol's are.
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
