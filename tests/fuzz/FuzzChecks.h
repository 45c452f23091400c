#pragma once

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A broken promise of a reader: reported as a crash, which is what the fuzzer and the replay look for.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Equal as property-list values: NaN equals NaN.
inline bool same(const QVariant& a, const QVariant& b) {
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double)
        return (std::isnan(a.toDouble()) && std::isnan(b.toDouble())) || a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!same(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    return a == b;
}

// What a reader gives, the binary writer writes so that the reader gives it again.
inline void expectRoundTrip(const QVariant& value) {
    const QByteArray written = PropertyList::writeBinary(value);
    if (written.isEmpty())
        broken("a value that was read could not be written");
    const auto again = PropertyList::read(written);
    if (!again)
        broken("a written value could not be read back");
    if (!same(*again, value))
        broken("a written value read back as another");
}

} // namespace fuzz
