/*
 * Three sort orders, each paired by the macro with a string, in order.
 */
#pragma once

#include "model/RawValue.h"

enum class SortOrder { name, size, date };
BV_RAW_VALUE_ENUM(SortOrder, "name", "size", "date")

QString title(SortOrder order);
