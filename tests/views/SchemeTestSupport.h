#pragma once

// What the tests that measure contrast in a colour scheme share.

#include "views/widgets/Style.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>

namespace schemetest {

// The application draws with the standard palette of a scheme while this lives.
class SchemeScope {
public:
    explicit SchemeScope(bool dark)
        : m_saved(QApplication::palette()) {
        QApplication::setPalette(
            Style::standardPalette(dark ? Style::ColorScheme::dark : Style::ColorScheme::light));
    }
    ~SchemeScope() { QApplication::setPalette(m_saved); }
    SchemeScope(const SchemeScope&) = delete;
    SchemeScope& operator=(const SchemeScope&) = delete;

private:
    QPalette m_saved;
};

// A data column "dark" with a row for each scheme.
inline void addSchemeRows() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The highest contrast against ground of the pixels of image on line y from left to right (points).
inline double highestContrast(const QImage& image, int y, int left, int right, const QColor& ground) {
    const qreal ratio = image.devicePixelRatio();
    double highest = 1;
    for (int x = left; x <= right; ++x)
        highest = std::max(highest, Style::contrastRatio(image.pixelColor(QPoint(x, y) * ratio), ground));
    return highest;
}

} // namespace schemetest
