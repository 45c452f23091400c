/*
 * Builds the leftover section: a header with selection and scan buttons, three message frames and
 * a RelatedFilesListView that exists only while the body is list. After construction, setState
 * drives everything. It shows the frame that matches the body and sets the header buttons, and it
 * either creates, updates or drops the list. A hidden spare list is kept ready so that showing a
 * list does not wait for one to be built. A sibling widget in the parent draws the list card's
 * shadow, and moveEvent and an event filter on the list keep that widget on the list's geometry.
 */
#include "LeftoverSection.h"

#include "views/main/RelatedFileRowDelegate.h"
#include "views/widgets/Button.h"
#include "views/widgets/CardShadowEffect.h"
#include "views/widgets/Style.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>

using Style::ColorRole;
using Style::TextStyle;

namespace {

// The leftover list's card, whose shadow this section draws under it.
constexpr qreal listCornerRadius = 18;

} // namespace

// Each frame is a padded vertical stack appended to the section's main layout, so frames sit below
// the header in the order they are made.
QWidget* LeftoverSection::messageFrame(const char* objectName) {
    auto* frame = new QWidget(this);
    frame->setObjectName(QLatin1String(objectName));
    auto* stack = new QVBoxLayout(frame);
    stack->setContentsMargins(0, 32, 0, 32);
    stack->setSpacing(10);
    m_stack->addWidget(frame);
    return frame;
}

LeftoverSection::LeftoverSection(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("leftoverSection"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(12);
    // The list comes with the first leftovers, in the frame that shows them: its card's shadow and what
    // its rows are drawn with are made ready with the section.
    CardShadowEffect::prepare(listCornerRadius, surfaceShadow(Style::colorScheme(this)));
    RelatedFileRowDelegate::prepare(this);
    // Made now so that the first list body in setState finds a spare already waiting.
    makeSpareList();

    auto* header = new QHBoxLayout;
    header->addWidget(
        TextLabel::line(tr("Leftover Files"), Style::font(TextStyle::headline), ColorRole::primary, this));
    header->addStretch(1);
    m_selectAll = new Button(tr("Select All"), Button::Kind::borderless, Button::Size::small, this);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_deselect = new Button(tr("Deselect All"), Button::Kind::borderless, Button::Size::small, this);
    m_deselect->setObjectName(QStringLiteral("deselectButton"));
    m_scan = new Button(tr("Scan Leftovers"), Button::Kind::bordered, Button::Size::small, this);
    m_scan->setSymbol(QStringLiteral("arrow.clockwise"));
    m_scan->setObjectName(QStringLiteral("scanButton"));
    header->addWidget(m_selectAll);
    header->addWidget(m_deselect);
    header->addWidget(m_scan);
    m_stack->addLayout(header);

    const QFont message = Style::font(TextStyle::callout, QFont::Medium);
    const QFont caption = Style::font(TextStyle::caption);
    auto symbol = [](const char* name, ColorRole role, QWidget* parent) {
        return new SymbolLabel(QLatin1String(name), 28, role, parent);
    };

    // The hint text starts empty because it depends on library access, which only setState knows.
    m_hint = messageFrame("hintMessage");
    m_hint->layout()->addWidget(symbol("magnifyingglass", ColorRole::secondary, m_hint));
    m_hintText = TextLabel::wrapping({}, Style::font(TextStyle::callout), ColorRole::secondary, m_hint,
                                     Qt::AlignHCenter);
    m_hintText->setObjectName(QStringLiteral("hintText"));
    m_hint->layout()->addWidget(m_hintText);

    m_nothingFound = messageFrame("nothingFoundMessage");
    m_nothingFound->layout()->addWidget(symbol("sparkles", ColorRole::green, m_nothingFound));
    m_nothingFound->layout()->addWidget(TextLabel::wrapping(
        tr("No Leftovers Detected"), message, ColorRole::primary, m_nothingFound, Qt::AlignHCenter));
    m_nothingFound->layout()->addWidget(
        TextLabel::wrapping(tr("This app is clean — no residual files found."), caption, ColorRole::secondary,
                            m_nothingFound, Qt::AlignHCenter));

    m_allHidden = messageFrame("allHiddenMessage");
    // The cast holds because messageFrame always installs a QVBoxLayout.
    auto* hidden = static_cast<QVBoxLayout*>(m_allHidden->layout());
    hidden->addWidget(symbol("eye.slash", ColorRole::secondary, m_allHidden));
    hidden->addWidget(TextLabel::wrapping(tr("System-Retained Leftovers Hidden"), message, ColorRole::primary,
                                          m_allHidden, Qt::AlignHCenter));
    hidden->addWidget(
        TextLabel::wrapping(tr("Items that macOS is still retaining were removed from the cleanup list. "
                               "Run another scan later if you want to retry them."),
                            caption, ColorRole::secondary, m_allHidden, Qt::AlignHCenter));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_exclude = new Button(tr("Exclude from Future Scans"), Button::Kind::prominent, Button::Size::small,
                           m_allHidden);
    m_exclude->setObjectName(QStringLiteral("excludeButton"));
    m_loginItems =
        new Button(tr("Open Login Items"), Button::Kind::bordered, Button::Size::small, m_allHidden);
    m_loginItems->setObjectName(QStringLiteral("loginItemsButton"));
    buttons->addWidget(m_exclude);
    buttons->addWidget(m_loginItems);
    buttons->addStretch(1);
    hidden->addLayout(buttons);
    hidden->addWidget(TextLabel::wrapping(
        tr("Use Login Items to release stuck background components, or exclude these "
           "paths if you do not want to see them again."),
        Style::font(TextStyle::caption2), ColorRole::tertiary, m_allHidden, Qt::AlignHCenter));
    // Only direct widget items are looked at: the allHidden frame's button row is a nested layout
    // whose item has no widget, so it is skipped and centred by its own stretches instead.
    for (QWidget* frame : {m_hint, m_nothingFound, m_allHidden}) {
        for (int i = 0; i < frame->layout()->count(); ++i) {
            // Wrapping texts take the whole width and centre their lines; the rest is centred.
            QWidget* child = frame->layout()->itemAt(i)->widget();
            auto* text = qobject_cast<QLabel*>(child);
            if (child && !(text && text->wordWrap()))
                frame->layout()->setAlignment(child, Qt::AlignHCenter);
        }
    }
}

void LeftoverSection::setState(const State& state, const QList<RelatedFile>& visible,
                               RelatedFilesListView::ToggleCallback onToggle,
                               RelatedFilesListView::RevealCallback onReveal) {
    // Recorded so that body() reports the last state applied.
    m_body = state.body;
    m_selectAll->setVisible(state.hasVisibleLeftovers);
    m_deselect->setVisible(state.hasVisibleLeftovers);
    m_scan->setTitle(state.hasScanResults ? tr("Rescan") : tr("Scan Leftovers"));
    // Scanning is refused while a scan runs or without library access.
    m_scan->setEnabled(!state.isFindingRelatedFiles && state.hasLibraryAccess);

    m_hintText->setFullText(state.hasLibraryAccess ? tr("Leftovers will be scanned automatically.")
                                                   : tr("Grant Library access to scan leftover files."));
    m_hint->setVisible(state.body == LeftoverBody::hint);
    m_nothingFound->setVisible(state.body == LeftoverBody::nothingFound);
    m_allHidden->setVisible(state.body == LeftoverBody::allHidden);

    // Any body other than list drops the current list, so its collapsed groups and current item do
    // not carry over into a later list.
    if (state.body != LeftoverBody::list) {
        if (m_list) {
            m_list->hide();
            // The widget is hidden now and destroyed on a later turn of the event loop. m_list is
            // cleared at once so the next list body takes a fresh one.
            m_list->deleteLater();
            m_list = nullptr;
            // A list starts with its groups open and nothing current: the next one is a new one.
            QTimer::singleShot(0, this, [this] { makeSpareList(); });
        }
        // Deleting a null QPointer does nothing, so this runs safely whether or not a shadow was
        // ever made.
        delete m_listShadow;
        return;
    }
    // An existing list only gets new files and callbacks, which keeps its group and selection
    // state while the body stays list.
    if (m_list) {
        m_list->setFiles(visible, std::move(onToggle), std::move(onReveal));
    } else {
        makeSpareList(); // unless one is waiting already
        // Takes the spare and leaves m_spareList null, so the deferred makeSpareList after the
        // list is dropped builds the next one.
        m_list = std::exchange(m_spareList, nullptr);
        m_list->setFiles(visible, std::move(onToggle), std::move(onReveal));
        m_stack->addWidget(m_list);
        // A layout shows a widget added to a visible parent only a turn later, so the pane's height would
        // change after the frame that first shows the list.
        m_list->show();
        // Lets the shadow follow the list's moves, resizes and visibility changes.
        m_list->installEventFilter(this);
        // Without a parent widget no shadow is made, and placeListShadow then returns early.
        if (parentWidget()) {
            m_listShadow = new QWidget(parentWidget());
            m_listShadow->setObjectName(QStringLiteral("leftoverListShadow"));
            m_listShadow->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* shadow = new CardShadowEffect(listCornerRadius, m_listShadow);
            m_listShadow->setGraphicsEffect(shadow);
            // The callback sets the shadow from the widget's current colour scheme. followPalette
            // decides when it runs.
            Style::followPalette(m_listShadow, [widget = m_listShadow.data(), shadow] {
                shadow->setShadow(surfaceShadow(Style::colorScheme(widget)));
            });
            // Placed below its siblings in the parent, so it sits behind this section and the
            // card.
            m_listShadow->lower();
            placeListShadow();
        }
    }
}

// Does nothing while a spare is waiting, so the deferred call and the call in setState never make
// two.
void LeftoverSection::makeSpareList() {
    if (m_spareList)
        return;
    // Made with empty files and callbacks. setState supplies the real ones through setFiles before
    // showing it.
    m_spareList = new RelatedFilesListView({}, {}, {}, this);
    m_spareList->hide();
}

// Maps the list's top-left corner into the parent's coordinates. For example, a list at (0,40) in
// a section at (20,100) puts the shadow at (20,140) with the list's size. The shadow stays hidden
// whenever the list is not visible within the parent.
void LeftoverSection::placeListShadow() {
    if (!m_list || !m_listShadow)
        return;
    m_listShadow->setGeometry(QRect(m_list->mapTo(parentWidget(), QPoint(0, 0)), m_list->size()));
    m_listShadow->setVisible(m_list->isVisibleTo(parentWidget()));
}

// Moving the section does not move the list inside it, so the list sends no Move event; the shadow
// is realigned here instead.
void LeftoverSection::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeListShadow();
}

// Only the list is watched, and every event still goes on to the base class.
bool LeftoverSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeListShadow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
