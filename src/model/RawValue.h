#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// Enumerations whose cases are stored and sent by their raw value, the case name. Each enumeration
// lists its raw values in declaration order; casesOf<E>() and the parsing rely on that order.
template <typename E> struct RawValues;

template <typename E> QString rawValue(E value) {
    return QString::fromLatin1(RawValues<E>::names[static_cast<std::size_t>(value)]);
}

// Exactly one of the raw values, compared case-sensitively; anything else is no value.
template <typename E> std::optional<E> fromRawValue(QStringView text) {
    const auto& names = RawValues<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E> constexpr auto casesOf() {
    std::array<E, RawValues<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

#define BV_RAW_VALUE_ENUM(E, ...)                                                                            \
    template <> struct RawValues<E> { static constexpr std::array names{__VA_ARGS__}; };                     \
    inline size_t qHash(E value, size_t seed = 0) {                                                          \
        return qHash(rawValue(value), seed);                                                                 \
    }
