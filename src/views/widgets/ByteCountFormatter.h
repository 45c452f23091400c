#pragma once

#include <QString>

// The one formatter of byte counts: decimal units from KB to TB (1 KB = 1000 bytes), the number of
// fraction digits following the unit (KB 0, MB 1, GB and TB 2, trailing zeros dropped), never plain
// bytes and never the exact count. 0 is "Zero KB"; 1 to 999 bytes round up to "1 KB"; a negative count
// keeps its sign. Numbers follow the default locale.
class ByteCountFormatter {
public:
    QString string(qint64 byteCount) const;
};

// The shared instance every view formats with.
const ByteCountFormatter& byteCountFormatter();
