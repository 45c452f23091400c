/*
 * Two ways of removing files, each with a raw name, title and detail.
 */
#pragma once

#include "model/RawValue.h"

enum class DeletionMode { moveToTrash, deleteImmediately };
BV_RAW_VALUE_ENUM(DeletionMode, "moveToTrash", "deleteImmediately")

QString title(DeletionMode mode);
QString detail(DeletionMode mode);
