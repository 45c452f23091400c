#pragma once

#include <QList>
#include <QWidget>

namespace UninstallProgress {

// The sections are widgets of the panel itself, placed by nested layouts: a widget between them and the
// panel would cut off the cards' shadows at its edges.
class Section {
public:
    void setHidden(bool hidden);

protected:
    template <typename W> W* own(W* widget) {
        m_widgets.append(widget);
        return widget;
    }

private:
    QList<QWidget*> m_widgets;
};

} // namespace UninstallProgress
