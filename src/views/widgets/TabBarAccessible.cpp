/*
 * Exposes a QTabBar to accessibility as a page-tab list whose children are tab interfaces, one per
 * position. install registers a factory once per process and marks the bar with a dynamic
 * property, so the factory builds a TabBarAccessible only for marked bars, and then calls
 * Accessibility::renew on the bar. Child interfaces are created lazily, registered with
 * QAccessible, cached by position in m_tabs, and deleted by id in the destructor. Each Tab holds a
 * guarded bar pointer and a position, so it reports itself invalid once the bar is gone or has
 * fewer tabs.
 */
#include "TabBarAccessible.h"

#include "views/widgets/Accessibility.h"
#include "views/widgets/ItemAccessible.h"

#include <QPointer>
#include <QTabBar>

namespace {

// Dynamic property that marks a bar prepared by install.
constexpr char installedProperty[] = "brivaneTabBarAccessible";

// Identifies a tab by position, not by identity: after tabs move, the interface at a position
// describes whichever tab is there now.
struct Tab {
    QPointer<QTabBar> bar;
    int position;

    QWidget* owner() const { return bar; }
    // Once the bar is destroyed or the position reaches count, every query returns empty text, an
    // empty rect or an invalid state.
    bool isValid() const { return bar && position < bar->count(); }

    QString text(QAccessible::Text kind) const {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name: {
            const QString named = bar->accessibleTabName(position);
            // Without an accessible name, the visible text with its '&' mnemonic markers removed:
            // '&Files' reads as 'Files'.
            return named.isEmpty() ? QString(bar->tabText(position)).remove(u'&') : named;
        }
        case QAccessible::Description:
            return bar->tabToolTip(position);
        default:
            return {};
        }
    }

    QRect rect() const {
        if (!isValid())
            return {};
        const QRect area = bar->tabRect(position);
        // tabRect is in bar coordinates; the top-left is mapped to screen coordinates.
        return QRect(bar->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::Role role() const { return QAccessible::PageTab; }

    QAccessible::State state() const {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.selected = bar->currentIndex() == position;
        // Focused only when the tab is current and the bar itself holds keyboard focus.
        state.focused = state.selected && bar->hasFocus();
        state.disabled = !bar->isTabEnabled(position);
        // A tab scrolled outside the bar's rect counts as invisible, as do a hidden bar and a
        // hidden tab.
        if (!bar->isVisible() || !bar->isTabVisible(position) || !bar->rect().intersects(bar->tabRect(position)))
            state.invisible = true;
        return state;
    }

    QStringList actionNames() const {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
    }

    void doAction(const QString& action) const {
        if (!isValid())
            return;
        // Both actions make the tab current; set-focus also gives the bar keyboard focus, so that
        // tab then reports itself focused.
        if (action == QAccessibleActionInterface::pressAction() ||
            action == QAccessibleActionInterface::setFocusAction())
            bar->setCurrentIndex(position);
        if (action == QAccessibleActionInterface::setFocusAction())
            bar->setFocus(Qt::OtherFocusReason);
    }
};
using TabAccessible = ItemAccessible<Tab>;

QAccessibleInterface* tabBarFactory(const QString&, QObject* object) {
    auto* bar = qobject_cast<QTabBar*>(object);
    // Unmarked bars and non-tab-bar objects get nullptr, leaving them to other factories.
    if (!bar || !bar->property(installedProperty).toBool())
        return nullptr;
    return new TabBarAccessible(bar);
}

} // namespace

TabBarAccessible::TabBarAccessible(QTabBar* bar)
    : QAccessibleWidget(bar, QAccessible::PageTabList)
    , m_bar(bar) {}

TabBarAccessible::~TabBarAccessible() {
    // Each interface registered in child is deleted here by its id.
    for (const QAccessible::Id id : std::as_const(m_tabs))
        QAccessible::deleteAccessibleInterface(id);
}

void TabBarAccessible::install(QTabBar* bar) {
    // A static local initialises once, so the factory is installed on the first call only, however
    // many bars are installed.
    static const bool installed = [] {
        QAccessible::installFactory(tabBarFactory);
        return true;
    }();
    Q_UNUSED(installed);
    bar->setProperty(installedProperty, true);
    Accessibility::renew(bar);
}

int TabBarAccessible::childCount() const {
    return m_bar->count();
}

QAccessibleInterface* TabBarAccessible::child(int index) const {
    if (index < 0 || index >= m_bar->count())
        return nullptr;
    // Creates every missing interface up to index, so m_tabs[i] is always position i: asking first
    // for child 3 creates 0 through 3. The cache never shrinks, but the bounds check above hides
    // entries past count.
    while (m_tabs.size() <= index)
        m_tabs.append(QAccessible::registerAccessibleInterface(new TabAccessible(Tab{m_bar, int(m_tabs.size())})));
    return QAccessible::accessibleInterface(m_tabs.at(index));
}

int TabBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* tab = dynamic_cast<const TabAccessible*>(child);
    // -1 for interfaces that are not tabs and for positions past the current count.
    return tab && tab->item().position < m_bar->count() ? tab->item().position : -1;
}

QAccessibleInterface* TabBarAccessible::childAt(int x, int y) const {
    // childAt receives screen coordinates; tabAt wants bar coordinates.
    const int at = m_bar->tabAt(m_bar->mapFromGlobal(QPoint(x, y)));
    return at < 0 ? nullptr : child(at);
}

QAccessibleInterface* TabBarAccessible::focusChild() const {
    // No focus child unless the bar has focus; an empty bar's currentIndex of -1 gives nullptr
    // from child.
    return m_bar->hasFocus() ? child(m_bar->currentIndex()) : nullptr;
}
