/*
 * Removal failure kinds, stored and sent by their case names.
 */
#pragma once

#include "model/RawValue.h"

enum class RemovalFailureKind { generic, systemRetainedProtectedContainer };
BV_RAW_VALUE_ENUM(RemovalFailureKind, "generic", "systemRetainedProtectedContainer")
