/*
 * Hides or shows every widget a section registered through own together.
 */
#include "Section.h"

namespace UninstallProgress {

void Section::setHidden(bool hidden) {
    for (QWidget* widget : std::as_const(m_widgets))
        widget->setHidden(hidden);
}

} // namespace UninstallProgress
