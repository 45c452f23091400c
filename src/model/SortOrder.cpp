/*
 * Gives each sort order its translated title, under the "SortOrder" translation context.
 */
#include "SortOrder.h"

#include <QCoreApplication>

QString title(SortOrder order) {
    switch (order) {
    case SortOrder::name:
        return QCoreApplication::translate("SortOrder", "Name");
    case SortOrder::size:
        return QCoreApplication::translate("SortOrder", "Size");
    case SortOrder::date:
        return QCoreApplication::translate("SortOrder", "Date");
    }
    // Only a value outside the three enumerators reaches here.
    return {};
}
