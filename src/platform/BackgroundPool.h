#pragma once

#include <QThreadPool>

#include <tuple>
#include <utility>

// The threads that do this program's work off the main thread, the stand-in for the system's concurrent
// queue. Qt's raster engine splits large fills and image conversions over the global pool and waits for
// them on the painting thread, so bulk work queued there would stall every paint behind it: all of ours
// goes here instead. One thread fewer than the cores, so the main thread always finds one free.
QThreadPool* backgroundPool();

// Freeing thousands of records costs the window milliseconds: the last references go on the pool.
template <typename... Values> void releaseOnPool(Values&&... values) {
    backgroundPool()->start([held = std::make_tuple(std::forward<Values>(values)...)] {});
}
