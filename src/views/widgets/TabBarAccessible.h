#pragma once

#include <QAccessibleWidget>

class QTabBar;

// A tab bar as assistive technology reads it: a list of page tabs, named by their titles, the current one
// selected, and focused only while the bar has the keyboard (Qt's own tabs call the current one focused
// wherever the keyboard is). Pressing a tab makes it current.
class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar* bar);
    ~TabBarAccessible() override;

    // Gives bar this interface.
    static void install(QTabBar* bar);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QTabBar* m_bar;
    mutable QList<QAccessible::Id> m_tabs; // by position
};
