/*
 * Draws the drop cue over its parent and animates it. setTargeted drives everything: on entry it
 * sizes the overlay to the parent, takes a blurred snapshot when nothing of the overlay is
 * visible, shows and raises it, and starts the pulse. On exit it stops the pulse. Both directions
 * run the fade from the current value, and a finished fade-out hides the widget. paintEvent reads
 * m_fade and m_pulse, which the animations write through setFade and setPulse, each of which
 * repaints.
 */
#include "WindowDropOverlay.h"

#include "platform/Symbols.h"
#include "views/widgets/EaseInOutTransition.h"
#include "views/widgets/Style.h"

#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace {

// One 800 ms eased leg of the pulse property. Two legs back to back make a 1.6 s cycle out and
// back.
QPropertyAnimation* pulseLeg(QObject* target, qreal from, qreal to) {
    auto* leg = new QPropertyAnimation(target, "pulse");
    leg->setStartValue(from);
    leg->setEndValue(to);
    leg->setDuration(800);
    leg->setEasingCurve(easeInOutCurve());
    return leg;
}

} // namespace

WindowDropOverlay::WindowDropOverlay(QWidget* parent)
    : QWidget(parent)
    , m_fadeAnimation(new QPropertyAnimation(this, "fade", this))
    , m_pulseAnimation(new QSequentialAnimationGroup(this)) {
    setObjectName(QStringLiteral("windowDropOverlay"));
    // With mouse events passing through and drops refused, drags and drops reach the widgets
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(false);
    setFocusPolicy(Qt::NoFocus);
    m_fadeAnimation->setDuration(180);
    m_fadeAnimation->setEasingCurve(easeInOutCurve());
    // finished also fires after a fade-in, so only a finished fade-out while untargeted hides the
    // overlay.
    connect(m_fadeAnimation, &QPropertyAnimation::finished, this, [this] {
        if (!m_isTargeted)
            hide();
    });
    // Forever, reversing on every repetition.
    m_pulseAnimation->addAnimation(pulseLeg(this, 0, 1));
    m_pulseAnimation->addAnimation(pulseLeg(this, 1, 0));
    // A loop count of -1 repeats without end until setAnimating stops it.
    m_pulseAnimation->setLoopCount(-1);
    // Without a parent there is no geometry to follow and no filter is installed.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    hide();
}

bool WindowDropOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's resizes matter. Returning false lets the parent handle every event as
    // usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void WindowDropOverlay::setTargeted(bool targeted) {
    // Repeated calls with the same state would restart the fade, so they are ignored.
    if (targeted == m_isTargeted)
        return;
    m_isTargeted = targeted;
    m_fadeAnimation->stop();
    // Starting from the current value means a reversal mid-fade continues from where it is:
    // targeted again at 0.4 during a fade-out, it goes from 0.4 to 1 over the full 180 ms.
    m_fadeAnimation->setStartValue(m_fade);
    m_fadeAnimation->setEndValue(targeted ? 1.0 : 0.0);
    if (targeted) {
        if (QWidget* under = parentWidget()) {
            setGeometry(under->rect());
            // What the window shows beneath, blurred, so that no text reads through the veil. Taken
            // before the overlay shows, or while it has faded out: it draws nothing in the copy.
            if (isHidden() || m_fade <= 0) {
                const qreal ratio = under->devicePixelRatioF();
                // The copy has device pixels: a 1180×760 window at ratio 2 gives 2360×1520.
                QImage copy(under->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                copy.setDevicePixelRatio(ratio);
                copy.fill(Qt::transparent);
                under->render(&copy, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
                // Shrunk to a quarter before blurring, 590×380 in that example, then stretched
                // back over the whole rect when painted.
                m_behind = Style::blurred(copy.scaled(copy.size() / 4), 6);
            }
        }
        show();
        // Raised so that it stays above siblings created after it.
        raise();
        setAnimating(true);
    } else {
        // No hide here: the fade-out runs first, and its finished handler hides the widget.
        setAnimating(false);
    }
    m_fadeAnimation->start();
}

void WindowDropOverlay::setAnimating(bool value) {
    m_animating = value;
    m_pulseAnimation->stop();
    // Each appearance starts again from the small, dimmed state.
    setPulse(0);
    if (value)
        m_pulseAnimation->start();
}

void WindowDropOverlay::setFade(qreal value) {
    m_fade = value;
    update();
}

void WindowDropOverlay::setPulse(qreal value) {
    m_pulse = value;
    update();
}

QRectF WindowDropOverlay::frameRect() const {
    return QRectF(rect()).adjusted(24, 24, -24, -24);
}

void WindowDropOverlay::paintEvent(QPaintEvent*) {
    // Fully faded out, the overlay draws nothing, which is what lets the snapshot be taken while
    // it is still shown.
    if (m_fade <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_fade);

    // The ultra-thin material: a blurred copy of what lies beneath under a translucent fill of the
    // window colour.
    if (!m_behind.isNull())
        painter.drawImage(QRectF(rect()), m_behind);
    painter.fillRect(rect(), Style::withOpacity(palette().color(QPalette::Window), 0.62));

    const qreal line = 2.5;
    QPen pen(Style::withOpacity(Style::color(Style::ColorRole::accent, this), 0.6), line, Qt::CustomDashLine,
             Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths are in pen widths: 10 / 2.5 = 4 and 6 / 2.5 = 2.4 give a 10-point dash and a
    // 6-point gap.
    pen.setDashPattern({10 / line, 6 / line}); // in units of the line width
    pen.setDashOffset(0);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = line / 2;
    // Inset by half the line so that the stroke stays inside frameRect. A radius of 20 - 1.25 =
    // 18.75 leaves an outer corner radius of 20.
    painter.drawPath(Style::roundedRect(frameRect().adjusted(half, half, -half, -half), 20 - half));

    // The message: symbol, title and hint, centred with 12 points between them.
    const QFont titleFont = Style::font(Style::TextStyle::title3, QFont::Medium);
    const QFont hintFont = Style::font(Style::TextStyle::callout);
    const QString title = tr("Drop Application to Uninstall");
    const QString hint = tr("Release to scan the app and its leftover files");
    const QPixmap symbol =
        Symbols::pixmap(QStringLiteral("app.badge.checkmark"), 44,
                        Style::color(Style::ColorRole::appAccent, this), devicePixelRatioF());
    // The size in points: a 88-pixel pixmap at ratio 2 gives 44.
    const QSizeF symbolSize = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal hintHeight = QFontMetricsF(hintFont).height();
    const qreal total = symbolSize.height() + 12 + titleHeight + 12 + hintHeight;
    // The block of symbol, two gaps, title and hint is centred vertically, with y at its top.
    qreal y = height() / 2.0 - total / 2;
    const QPointF symbolCentre(width() / 2.0, y + symbolSize.height() / 2);
    painter.save();
    // Translating to the symbol's centre first makes the scale grow and shrink it in place. Pulse
    // 0.5 gives scale 1.02 and opacity 0.85.
    painter.translate(symbolCentre);
    painter.scale(symbolScale(), symbolScale());
    // setOpacity replaces the painter's opacity rather than multiplying it, so the fade is
    // multiplied in by hand.
    painter.setOpacity(m_fade * symbolOpacity());
    painter.drawPixmap(QPointF(-symbolSize.width() / 2, -symbolSize.height() / 2), symbol);
    painter.restore();
    y += symbolSize.height() + 12;
    painter.setFont(titleFont);
    painter.setPen(Style::color(Style::ColorRole::primary, this));
    painter.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop, title);
    y += titleHeight + 12;
    painter.setFont(hintFont);
    painter.setPen(Style::color(Style::ColorRole::secondary, this));
    painter.drawText(QRectF(0, y, width(), hintHeight), Qt::AlignHCenter | Qt::AlignTop, hint);
}
