/*
 * Builds the About page as one centred column between two stretches: the icon, the name and
 * version, the tagline, a divider and the button that resets onboarding. The version is read from
 * the bundle's info dictionary when the page is built. The reset button only clears the setting;
 * listeners of hasCompletedOnboardingChanged, such as RootContainerView, swap onboarding back in.
 */
#include "SettingsAboutPage.h"

#include "SettingsRows.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "state/AppSettings.h"
#include "views/widgets/Divider.h"
#include "views/widgets/Style.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsRows;

SettingsAboutPage::SettingsAboutPage(AppSettings& settings, const Bundle& bundle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("aboutTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    // Paired with the stretch at the end, this keeps the column centred vertically.
    layout->addStretch();

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(80, 80);
    icon->setScaledContents(true);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application window icon, the generic icon is shown instead.
    icon->setPixmap(appIcon.isNull() ? QPixmap::fromImage(Workspace::genericIcon())
                                     : appIcon.pixmap(QSize(80, 80), devicePixelRatioF()));
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    // 0.15 × 255 = 38.25, truncated to an alpha of 38.
    shadow->setColor(QColor(0, 0, 0, int(0.15 * 255)));
    shadow->setBlurRadius(4 * 2);
    shadow->setOffset(0, 2);
    icon->setGraphicsEffect(shadow);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = new QLabel(tr("Brivane Virur"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(Style::font(Style::TextStyle::title2, QFont::DemiBold));
    name->setAlignment(Qt::AlignHCenter);
    QLabel* version = text(tr("Version %1").arg(appVersion(bundle)), Style::TextStyle::subheadline,
                           Style::ColorRole::secondary, this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignHCenter);
    names->addWidget(name);
    names->addWidget(version);
    layout->addLayout(names);

    QLabel* tagline = text(tr("A native macOS uninstaller that scans leftover files before cleanup."),
                           Style::TextStyle::callout, Style::ColorRole::secondary, this);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setAlignment(Qt::AlignHCenter);
    // The frame is at most 360 wide; a fixed width lets the centred lines wrap at their full height.
    tagline->setFixedWidth(360);
    // The minimum height is the height the text needs at 360 wide, so that the wrapped lines are
    // not clipped.
    tagline->setMinimumHeight(tagline->heightForWidth(360));
    layout->addWidget(tagline, 0, Qt::AlignHCenter);

    auto* divider = new Divider(this);
    divider->setFixedWidth(200);
    layout->addWidget(divider, 0, Qt::AlignHCenter);

    QPushButton* reset = button(tr("Reset Onboarding"), this);
    reset->setObjectName(QStringLiteral("resetOnboarding"));
    // settings is captured by reference, so it must outlive the page.
    connect(reset, &QPushButton::clicked, this, [&settings] { settings.setHasCompletedOnboarding(false); });
    layout->addWidget(reset, 0, Qt::AlignHCenter);
    layout->addStretch();
}

QString SettingsAboutPage::appVersion(const Bundle& bundle) {
    return bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
        .value_or(QStringLiteral("1.0"));
}
