#include "AppIconView.h"

#include "views/widgets/Style.h"

#include <QGraphicsEffect>
#include <QPainter>

namespace {

constexpr qreal shadowBlur = 6;
constexpr QPointF shadowOffset(0, 3);
constexpr qreal shadowOpacity = 0.15;
constexpr int edge = 64;
constexpr qreal cornerRadius = 14;

} // namespace

// The icon's soft shadow, blurred once per picture from the icon's own shape: a drop-shadow effect
// renders the icon and blurs it at every paint, and its render visits every widget of the window.
class IconShadowEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // The drawn icon whose coverage casts the shadow, in device pixels.
    void setShape(const QPixmap& drawn) {
        m_shadow = {};
        if (drawn.isNull())
            return;
        const qreal dpr = drawn.devicePixelRatio();
        const int margin = qCeil(shadowBlur * 1.5 * dpr);
        QImage coverage(drawn.size() + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
        coverage.fill(0);
        QImage alpha = drawn.toImage().convertToFormat(QImage::Format_Alpha8);
        alpha.setDevicePixelRatio(1); // placed pixel for pixel
        QPainter(&coverage).drawImage(margin, margin, alpha);
        m_shadow = Style::coloured(Style::blurred(coverage, shadowBlur * dpr),
                                   QColor(0, 0, 0, qRound(shadowOpacity * 255)));
        m_shadow.setDevicePixelRatio(dpr);
        m_margin = margin / dpr;
    }

    QRectF boundingRectFor(const QRectF& rect) const override {
        const qreal margin = shadowBlur * 1.5 + 1;
        return rect.united(rect.translated(shadowOffset).adjusted(-margin, -margin, margin, margin));
    }

protected:
    void draw(QPainter* painter) override {
        if (!m_shadow.isNull())
            painter->drawImage(sourceBoundingRect().topLeft() + shadowOffset - QPointF(m_margin, m_margin),
                               m_shadow);
        drawSource(painter);
    }

private:
    QImage m_shadow;
    qreal m_margin = 0;
};

AppIconView::AppIconView(QWidget* parent)
    : QWidget(parent)
    , m_shadow(new IconShadowEffect(this)) {
    setFixedSize(edge, edge);
    setGraphicsEffect(m_shadow);
}

void AppIconView::setIcon(const QImage& icon) {
    if (icon.cacheKey() == m_icon.cacheKey() && !m_scaled.isNull())
        return;
    m_icon = icon;
    m_scaled = QPixmap();
    prepare();
    update();
}

void AppIconView::prepare() {
    // Drawn once per image and pixel ratio, on its rounded corners; painting reuses it.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qRound(edge * dpr), qRound(edge * dpr));
    if (!m_scaled.isNull() && m_scaled.size() == pixels)
        return;
    if (m_icon.isNull()) {
        m_shadow->setShape({});
        return;
    }
    m_scaled = QPixmap(pixels);
    m_scaled.fill(Qt::transparent);
    {
        QPainter drawing(&m_scaled);
        drawing.setRenderHint(QPainter::Antialiasing);
        drawing.setRenderHint(QPainter::SmoothPixmapTransform);
        drawing.setClipPath(Style::roundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), cornerRadius * dpr));
        drawing.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)),
                          m_icon.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    m_scaled.setDevicePixelRatio(dpr);
    m_shadow->setShape(m_scaled);
}

void AppIconView::paintEvent(QPaintEvent*) {
    // Another screen's pixel ratio: the shadow drawn before this paint was for the old one.
    const QSize scaled = m_scaled.size();
    prepare();
    if (m_scaled.size() != scaled)
        m_shadow->update();
    QPainter painter(this);
    if (!m_scaled.isNull())
        painter.drawPixmap(rect(), m_scaled);
}
