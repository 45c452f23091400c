/*
 * Builds the first-run screen: a title, three feature cards (the third depends on the resolved
 * access mode) and the Library access card, over a gradient with two blurred circles. The access
 * card is rendered again from the permission model whenever its access or requesting flag changes.
 * Its callbacks mark onboarding complete in settings, directly or after a Library request in
 * bookmark mode.
 */
#include "OnboardingView.h"

#include "cleanup/PermissionManager.h"
#include "state/AppSettings.h"
#include "state/PermissionViewModel.h"
#include "views/flow/PermissionRequestView.h"
#include "views/widgets/Card.h"
#include "views/widgets/SymbolTileView.h"
#include "views/widgets/TextLabel.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace {

// Builds one card: an accent tile, a one-line title and a wrapping detail, with the stretch
// pushing the content to the top of any extra height.
QWidget* featureCard(const QString& symbol, const QString& title, const QString& detail, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    decorateAsCard(section, AppSurfaceVariant::neutral, 18);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(10);
    auto* icon = new Style::SymbolTileView({.symbol = symbol,
                                            .tint = Style::color(ColorRole::appAccent, section),
                                            .size = 42,
                                            .cornerRadius = 12,
                                            .symbolPointSize = Style::pointSize(TextStyle::title3),
                                            .lightOpacity = 0.10,
                                            .darkOpacity = 0.16},
                                           section);
    // The tile's tint is fixed when the tile is built, so it is recomputed from the accent role
    // whenever the palette changes.
    Style::followPalette(icon, [icon] {
        Style::SymbolTile tile = icon->tile();
        tile.tint = Style::color(ColorRole::appAccent, icon);
        icon->setTile(tile);
    });
    stack->addWidget(icon, 0, Qt::AlignLeft);
    stack->addWidget(TextLabel::line(title, Style::font(TextStyle::headline), ColorRole::primary, section));
    stack->addWidget(
        TextLabel::wrapping(detail, Style::font(TextStyle::subheadline), ColorRole::secondary, section));
    stack->addStretch();
    return section;
}

struct Circle {
    qreal diameter;
    qreal blur;
    QPointF offset;
};
// Each circle's diameter, blur radius and the offset of its centre from the view's centre, in
// pixels.
constexpr Circle circles[2] = {{420, 150, {-280, -220}}, {360, 140, {420, 260}}};

// Circle 0 takes the accent at 24% opacity in dark mode and 12% in light mode; circle 1 uses a
// fixed colour that ignores the accent.
QColor circleColor(int index, Style::ColorScheme scheme, const QWidget* widget) {
    const bool dark = scheme == Style::ColorScheme::dark;
    const QColor accent = Style::color(ColorRole::appAccent, widget);
    if (index == 0)
        return Style::withOpacity(accent, dark ? 0.24 : 0.12);
    return dark ? Style::rgb(0.96, 0.45, 0.24, 0.16) : Style::rgb(0.96, 0.62, 0.28, 0.10);
}

} // namespace

OnboardingView::OnboardingView(AppSettings& settings, PermissionViewModel& permissionViewModel,
                               QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_permissionViewModel(permissionViewModel) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(28);
    stack->addStretch();

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(12);
    titleBlock->addWidget(TextLabel::line(tr("Brivane Virur"),
                                          Style::systemFont(38, QFont::Bold, Style::Design::rounded),
                                          ColorRole::primary, this));
    titleBlock->addWidget(TextLabel::wrapping(tr("A native macOS app cleaner that finds apps, scans "
                                                 "leftover files, and removes everything in one flow."),
                                              Style::font(TextStyle::title3), ColorRole::secondary, this));
    stack->addLayout(titleBlock);

    auto* features = new QHBoxLayout;
    features->setSpacing(18);
    // Each card as tall as its content at its width, centred on the row; never stretched to fill.
    const auto addCard = [features](QWidget* card) { features->addWidget(card, 1, Qt::AlignVCenter); };
    addCard(featureCard(QStringLiteral("sparkles"), tr("Smart Scan"),
                        tr("Find apps in /Applications and your home Applications folder."), this));
    addCard(featureCard(
        QStringLiteral("folder.badge.minus"), tr("Leftover Cleanup"),
        tr("Inspect preferences, caches, containers, logs, and more before removing anything."), this));
    // The access mode is read once here, so the third card is not rebuilt if the mode changes
    // later.
    if (isBookmarkMode())
        addCard(featureCard(
            QStringLiteral("lock.shield"), tr("Sandbox Friendly"),
            tr("Uses security-scoped bookmarks so access can be restored safely across launches."), this));
    else
        addCard(featureCard(QStringLiteral("trash.slash"), tr("Direct App Removal"),
                            tr("This non-App-Store build can move apps out of /Applications and "
                               "clean leftovers in one flow."),
                            this));
    stack->addLayout(features);

    // Created with empty inputs; renderAccessCard supplies them below and again after each flag
    // change.
    m_accessCard = new PermissionRequestView({}, this);
    stack->addWidget(m_accessCard);
    stack->addStretch();

    connect(&m_permissionViewModel, &PermissionViewModel::hasLibraryAccessChanged, this,
            &OnboardingView::renderAccessCard);
    connect(&m_permissionViewModel, &PermissionViewModel::isRequestingAccessChanged, this,
            &OnboardingView::renderAccessCard);
    renderAccessCard();
}

bool OnboardingView::isBookmarkMode() const {
    return m_permissionViewModel.manager().resolvedAccessMode() ==
           ResolvedAccessMode::securityScopedBookmarks;
}

void OnboardingView::renderAccessCard() {
    // New inputs, callbacks included, are built on every call, so the card always shows the
    // model's latest flags.
    m_accessCard->setInputs({.requiresUserGrantedAccess = isBookmarkMode(),
                             .hasLibraryAccess = m_permissionViewModel.hasLibraryAccess(),
                             .isRequestingAccess = m_permissionViewModel.isRequestingAccess(),
                             .onGrantAccess = [this] { continueOnboarding(); },
                             .onSkip = [this] { m_settings.setHasCompletedOnboarding(true); }});
}

void OnboardingView::continueOnboarding() {
    // Direct mode needs no grant, so onboarding ends at once.
    if (!isBookmarkMode()) {
        m_settings.setHasCompletedOnboarding(true);
        return;
    }
    // Runs to its end even when this screen has gone: the settings outlive it.
    [](PermissionViewModel* permissions, AppSettings* settings) -> QCoro::Task<> {
        co_await permissions->requestAccess();
        settings->setHasCompletedOnboarding(true);
    }(&m_permissionViewModel, &m_settings);
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Style::ColorScheme scheme = Style::colorScheme(this);
    QLinearGradient background = appBackgroundGradient(scheme);
    // The gradient fills the whole rect first, so the circles blend over it.
    painter.fillRect(rect(), background);

    const bool dark = scheme == Style::ColorScheme::dark;
    // The images are built on the first paint and rebuilt only when the scheme switches between
    // light and dark.
    if (m_circles[0].isNull() || m_circlesDark != dark) {
        m_circlesDark = dark;
        for (int i = 0; i < 2; ++i) {
            const Circle& circle = circles[i];
            // The margin leaves room for the blur to spread. Circle 0 has blur 150, so its margin
            // is 225 and its edge is 420 + 450 = 870 pixels; circle 1 gives a margin of 210 and an
            // edge of 780.
            const int margin = qCeil(circle.blur * 1.5);
            const int edge = qCeil(circle.diameter) + 2 * margin;
            QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter shape(&image);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.setPen(Qt::NoPen);
            shape.setBrush(circleColor(i, scheme, this));
            shape.drawEllipse(QRectF(margin, margin, circle.diameter, circle.diameter));
            shape.end();
            m_circles[i] = Style::blurred(image, circle.blur);
        }
    }
    const QPointF centre = QRectF(rect()).center();
    for (int i = 0; i < 2; ++i) {
        const QImage& image = m_circles[i];
        // Subtracting half the image size centres each circle on the view's centre plus its
        // offset. Circle 0 therefore sits up and to the left, and circle 1 down and to the right,
        // partly outside the view.
        painter.drawImage(centre + circles[i].offset - QPointF(image.width(), image.height()) / 2, image);
    }
}
