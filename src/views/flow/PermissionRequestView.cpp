/*
 * Builds the access card once, with a title row, an explanation, picker hints and two buttons.
 * Every text and state that depends on the inputs is left to render, which the constructor and
 * setInputs call. Button clicks go to the callbacks held in the current inputs, so replacing the
 * inputs changes what the buttons do without reconnecting them. Return and Enter trigger the main
 * button while the card has focus.
 */
#include "PermissionRequestView.h"

#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace {

// Minimum height, in pixels, for both buttons.
constexpr int largeControlHeight = 32;

} // namespace

PermissionRequestView::PermissionRequestView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs)) {
    decorateAsCard(this, AppSurfaceVariant::neutral, 18);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);

    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    const QFont titleFont = Style::font(TextStyle::title3, QFont::DemiBold);
    titleRow->addWidget(new SymbolLabel(QStringLiteral("folder.badge.questionmark"), titleFont.pixelSize(),
                                        ColorRole::primary, title),
                        0, Qt::AlignVCenter);
    titleRow->addWidget(TextLabel::line(tr("Library Access"), titleFont, ColorRole::primary, title));
    titleRow->addStretch();
    stack->addWidget(title);

    const QFont body = Style::font(TextStyle::body);
    m_explanation = TextLabel::wrapping({}, body, ColorRole::secondary, this);
    stack->addWidget(m_explanation);

    // The two hints are children of the card's own stack, so they sit 18 points apart like the rest.
    m_pickerHints = new QWidget(this);
    auto* hints = new QVBoxLayout(m_pickerHints);
    hints->setContentsMargins(0, 0, 0, 0);
    hints->setSpacing(18);
    hints->addWidget(TextLabel::wrapping(
        tr("When the file picker opens, select the Library folder itself, not subfolders like Application "
           "Support or Caches."),
        body, ColorRole::secondary, m_pickerHints));
    hints->addWidget(TextLabel::wrapping(
        tr("You can skip this for now, but leftover scanning will stay unavailable until access is granted."),
        body, ColorRole::secondary, m_pickerHints));
    stack->addWidget(m_pickerHints);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The main button's title is set by render.
    m_mainButton = new Button({}, Button::Kind::prominent, Button::Size::regular, this);
    m_skipButton = new Button(tr("Skip for Now"), Button::Kind::bordered, Button::Size::regular, this);
    for (Button* button : {m_mainButton, m_skipButton}) {
        button->setMinimumHeight(largeControlHeight);
        // A focused button takes Return itself, as in a dialog.
        button->setAutoDefault(true);
    }
    connect(m_mainButton, &QPushButton::clicked, this, [this] {
        // Empty callbacks are allowed, as in default inputs; a click then does nothing.
        if (m_inputs.onGrantAccess)
            m_inputs.onGrantAccess();
    });
    connect(m_skipButton, &QPushButton::clicked, this, [this] {
        if (m_inputs.onSkip)
            m_inputs.onSkip();
    });
    buttons->addWidget(m_mainButton);
    buttons->addWidget(m_skipButton);
    buttons->addStretch();
    stack->addLayout(buttons);
    render();
}

void PermissionRequestView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keys reach the card from the start, so that Return goes on at once.
    if (!window()->focusWidget())
        (m_mainButton->isEnabled() ? static_cast<QWidget*>(m_mainButton) : this)
            ->setFocus(Qt::OtherFocusReason);
}

void PermissionRequestView::keyPressEvent(QKeyEvent* event) {
    // The main button is the card's default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_mainButton->isVisible() &&
        m_mainButton->isEnabled()) {
        // click emits clicked, so the same callback runs as for a mouse click.
        m_mainButton->click();
        return;
    }
    // Other keys, and Return when the main button is hidden or disabled, go to the base handler.
    QWidget::keyPressEvent(event);
}

void PermissionRequestView::setInputs(Inputs inputs) {
    // Replaces the callbacks as well as the flags; the old callbacks are dropped.
    m_inputs = std::move(inputs);
    render();
}

void PermissionRequestView::render() {
    // There are three states. Direct mode shows Continue, enabled unless a request is running.
    // Bookmark mode without access shows Grant Access under the same rule. Bookmark mode with
    // access shows a disabled Access Granted. The hints and Skip appear only in bookmark mode.
    const bool bookmarks = m_inputs.requiresUserGrantedAccess;
    m_explanation->setFullText(
        bookmarks ? tr("Brivane Virur needs access to your Library folder to scan app leftovers "
                       "such as caches, preferences, containers, and logs.")
                  : tr("This direct-distribution build can scan your Library and remove apps "
                       "from /Applications without extra folder approval."));
    m_pickerHints->setVisible(bookmarks);
    m_skipButton->setVisible(bookmarks);
    if (!bookmarks) {
        m_mainButton->setTitle(tr("Continue"));
        m_mainButton->setEnabled(!m_inputs.isRequestingAccess);
    } else if (!m_inputs.hasLibraryAccess) {
        m_mainButton->setTitle(tr("Grant Access"));
        m_mainButton->setEnabled(!m_inputs.isRequestingAccess);
    } else {
        m_mainButton->setTitle(tr("Access Granted"));
        m_mainButton->setEnabled(false);
    }
}
