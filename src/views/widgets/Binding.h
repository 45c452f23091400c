#pragma once

#include <functional>

// A two-way binding handed to a view: it reads the current value and writes the user's edits back.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};
