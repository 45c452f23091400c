#pragma once

#include "model/AppRemovalFootprint.h"

// The helper reads the application's footprint with the same eight keys, all required.
using HelperRemovalFootprint = AppRemovalFootprint;
