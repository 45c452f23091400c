/*
 * Exercises IconFile::image, which takes the bytes of an icon file and a requested side and
 * returns the image of one element, or a null image. Each test builds a file with the fixture's
 * icns and png helpers, plus local encoders for legacy run-length channels, 1-bit masks, the 8-bit
 * system palette and lossless JPEG 2000. The JPEG 2000 encoder goes through OpenJPEG's file
 * stream, so the test object keeps a temporary directory and a counter that gives each fixture its
 * own file. The checks cover which element is chosen, its size and pixels, the skipping of damaged
 * elements, and limits on time, peak memory and decoded pixels.
 */
#include "IconFixture.h"
#include "TestSupport.h"

#include "platform/IconFile.h"

#include <openjpeg.h>

#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using icons::brokenJpeg2000;
using icons::icns;
using icons::png;

// A correct PNG signature followed by text instead of chunks, so it looks like PNG but cannot
// decode.
const QByteArray brokenPng("\x89PNG\r\n\x1a\ncut short");

// Apple's standard 8-bit palette from its definition: the 6x6x6 colour cube from white down, without
// black, then ramps of red, green, blue and grey without the cube's levels, then black.
QList<QRgb> systemPalette() {
    // The loops below nest red, green, blue, so blue changes fastest: index 5 is (ff, ff, 00) and
    // index 35 is (ff, 00, 00), as the test checks.
    const int cube[] = {0xff, 0xcc, 0x99, 0x66, 0x33, 0x00};
    // Each ramp takes ten indices: red 215 to 224, green 225 to 234, blue 235 to 244, grey 245 to
    // 254.
    const int ramp[] = {0xee, 0xdd, 0xbb, 0xaa, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    QList<QRgb> palette;
    for (int red : cube)
        for (int green : cube)
            for (int blue : cube)
                if (red || green || blue)
                    palette.append(qRgb(red, green, blue));
    for (int level : ramp)
        palette.append(qRgb(level, 0, 0));
    for (int level : ramp)
        palette.append(qRgb(0, level, 0));
    for (int level : ramp)
        palette.append(qRgb(0, 0, level));
    for (int level : ramp)
        palette.append(qRgb(level, level, level));
    palette.append(qRgb(0, 0, 0));
    return palette;
}

// The legacy run-length encoding of one channel holding a single value.
QByteArray runOf(int count, char value) {
    QByteArray encoded;
    // A run covers at most 130 pixels and its header stores the length minus 3 above 0x80, so 130
    // gives 0xff; a count of 132 gives one run of 130 and leaves 2.
    for (; count >= 3; count -= std::min(count, 130)) {
        encoded += char(0x80 + std::min(count, 130) - 3);
        encoded += value;
    }
    // One or two leftover pixels are too few for a run and go out as a literal: a byte holding
    // count minus one, then the values, so 2 left becomes 0x01 and two copies.
    if (count > 0)
        encoded += char(count - 1) + QByteArray(count, value);
    return encoded;
}

// A legacy 1-bit mask, rows of bits from the most significant; `opaque` tells each pixel's bit.
template <typename Opaque> QByteArray bitmap(int side, Opaque opaque) {
    // side must be a multiple of 8 so each row starts on a byte and x % 8 is the bit within it;
    // the tests use 16, 32 and 48.
    QByteArray bits(side * side / 8, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (opaque(x, y))
                bits[(y * side + x) / 8] = char(bits[(y * side + x) / 8] | (0x80 >> (x % 8)));
    return bits;
}

// Clears pixels where x + 2y is a multiple of 5, such as (0,0) and (1,2), about one in five.
bool opaqueAt(int x, int y) {
    return (x + 2 * y) % 5 != 0;
}

// A test pattern every codec must carry exactly: the left half clear, the right half in colours that
// change along both axes.
QRgb patternAt(int x, int y, int side) {
    // Channels wrap at 256 so wider images still fit a byte, and blue falls as red rises, so
    // swapped channels show.
    return x < side / 2 ? qRgba(0, 0, 0, 0) : qRgba(x % 256, y % 256, 255 - x % 256, 255);
}

QString mismatch(int x, int y, QRgb pixel, QRgb expected) {
    return QString("pixel %1,%2 is %3, not %4")
        .arg(x)
        .arg(y)
        .arg(pixel, 8, 16, QChar('0'))
        .arg(expected, 8, 16, QChar('0'));
}

// Lets a C destroy function serve as a unique_ptr deleter, so each OpenJPEG object is released on
// every return path.
template <auto destroy> struct Deleter {
    template <typename T> void operator()(T* pointer) const { destroy(pointer); }
};

// The pattern encoded losslessly by OpenJPEG; grey images carry the red channel.
QByteArray jpeg2000(OPJ_CODEC_FORMAT format, int components, int width, int height, const QString& path,
                    int precision = 8, int resolutions = 6) {
    // Every component is full size with no subsampling; the values written stay within 0 to 255
    // whatever the precision.
    std::vector<opj_image_cmptparm_t> parameters(components);
    for (auto& component : parameters) {
        component.dx = component.dy = 1;
        component.w = OPJ_UINT32(width);
        component.h = OPJ_UINT32(height);
        component.prec = OPJ_UINT32(precision);
    }
    // One or two components are grey, three or four sRGB.
    const std::unique_ptr<opj_image_t, Deleter<opj_image_destroy>> image(opj_image_create(
        OPJ_UINT32(components), parameters.data(), components <= 2 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    // An even count means the last component is alpha: grey plus alpha or RGB plus alpha.
    const bool alpha = components == 2 || components == 4;
    image->comps[components - 1].alpha = alpha;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = patternAt(x, y, width);
            const int channels[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            // Colour components take red, green and blue in order, so a grey image's colour
            // component takes red.
            for (int c = 0; c < components; ++c)
                image->comps[c].data[y * width + x] =
                    alpha && c == components - 1 ? qAlpha(pixel) : channels[c];
        }
    opj_cparameters_t encoding;
    opj_set_default_encoder_parameters(&encoding);
    // One layer at rate 0 makes OpenJPEG encode losslessly, so full-size decodes can be compared
    // pixel for pixel.
    encoding.tcp_numlayers = 1;
    encoding.tcp_rates[0] = 0;
    encoding.cp_disto_alloc = 1;
    // Resolution levels bound how far a decode can be reduced; the default 6 lets a 256 image come
    // out at 128, 64 and down to 8.
    encoding.numresolution = resolutions;
    const std::unique_ptr<opj_codec_t, Deleter<opj_destroy_codec>> codec(opj_create_compress(format));
    {
        // The stream lives in its own block so it is destroyed, closing the file, before the file
        // is read back.
        const std::unique_ptr<opj_stream_t, Deleter<opj_stream_destroy>> stream(
            opj_stream_create_default_file_stream(QFile::encodeName(path).constData(), OPJ_FALSE));
        // Any failed step returns an empty array, which the member wrapper turns into a fatal
        // error.
        if (!opj_setup_encoder(codec.get(), &encoding, image.get()) ||
            !opj_start_compress(codec.get(), image.get(), stream.get()) ||
            !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
            return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The highest resident memory this process has had, in KiB: a blow-up past what the tests needed so far
// shows as growth.
qint64 peakMemory() {
    rusage usage{};
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? qint64(usage.ru_maxrss) : -1;
}

} // namespace

class IconFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Numbers each fixture's file, so encodings never overwrite one another, and stops the run on
    // an empty encoding rather than testing with nothing.
    QByteArray jpeg2000(OPJ_CODEC_FORMAT format, int components, int width, int height, int precision = 8,
                        int resolutions = 6) {
        const QByteArray encoded = ::jpeg2000(format, components, width, height,
                                              m_dir.filePath(QString::number(++m_files)), precision, resolutions);
        if (encoded.isEmpty())
            qFatal("OpenJPEG could not encode the fixture");
        return encoded;
    }
    int m_files = 0;

private Q_SLOTS:
    void elementsThatDoNotDecodeAreSkipped_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("side");
        QTest::addColumn<QColor>("color");
        // Every row asks for 48, which matches no element here, and expects the element after the
        // damaged one, whether larger or smaller.
        QTest::newRow("damaged PNG, then a wider one")
            << icns({{"icp6", brokenPng}, {"ic07", png(128, Qt::blue)}}) << 128 << QColor(Qt::blue);
        QTest::newRow("damaged JPEG 2000, then a narrower PNG")
            << icns({{"ic08", brokenJpeg2000}, {"icp5", png(32, Qt::green)}}) << 32 << QColor(Qt::green);
        QTest::newRow("encoding not read, then a narrower PNG")
            << icns({{"ic05", "ARGB\xff\x01\xff\x02\xff\x03"}, {"icp4", png(16, Qt::red)}}) << 16
            << QColor(Qt::red);
        // Under the run-length scheme 0x80 opens a run of three, far short of three 32 by 32
        // channels, while the mask beside it is complete.
        QTest::newRow("24-bit runs cut short, then a narrower PNG")
            << icns(
                   {{"il32", "\x80\x05"}, {"l8mk", QByteArray(1024, char(0xff))}, {"icp4", png(16, Qt::red)}})
            << 16 << QColor(Qt::red);
        // A good 64 element followed by a bare header claiming 1000 bytes that never come; the
        // total length at offset 4 is rewritten to the real size, so only the element's length is
        // wrong.
        QByteArray damagedLength = icns({{"icp6", png(64, Qt::blue)}}) + "ic07" + icons::bigEndian32(1000);
        qToBigEndian(quint32(damagedLength.size()), damagedLength.data() + 4);
        QTest::newRow("element whose length runs past the file, after a good one")
            << damagedLength << 64 << QColor(Qt::blue);
    }
    void elementsThatDoNotDecodeAreSkipped() {
        QFETCH(QByteArray, file);
        QFETCH(int, side);
        QFETCH(QColor, color);
        const QImage image = IconFile::image(file, 48);
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(image.pixelColor(side / 2, side / 2), color);
    }

    void withoutADecodableElementTheImageIsNull_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an icon file") << png(64, Qt::blue);
        QTest::newRow("no elements") << icns({});
        QTest::newRow("only damaged elements")
            << icns({{"ic07", brokenPng}, {"ic08", brokenJpeg2000}, {"il32", "\x80"}});
        QTest::newRow("only a mask") << icns({{"l8mk", QByteArray(1024, char(0xff))}});
        QTest::newRow("unknown type") << icns({{"zzzz", png(64, Qt::blue)}});
        // 1100 wide is past every icon size, so the element is refused and nothing else remains.
        QTest::newRow("JPEG 2000 wider than any icon")
            << icns({{"ic10", jpeg2000(OPJ_CODEC_JP2, 4, 1100, 32)}});
    }
    void withoutADecodableElementTheImageIsNull() {
        QFETCH(QByteArray, file);
        QVERIFY(IconFile::image(file, 48).isNull());
    }

    void eightBitImageHasTheSystemPaletteAndItsMask_data() {
        QTest::addColumn<QByteArray>("maskType");
        QTest::addColumn<QByteArray>("imageType");
        QTest::addColumn<int>("side");
        QTest::newRow("16") << QByteArray("ics#") << QByteArray("ics8") << 16;
        QTest::newRow("32") << QByteArray("ICN#") << QByteArray("icl8") << 32;
        QTest::newRow("48") << QByteArray("ich#") << QByteArray("ich8") << 48;
    }
    void eightBitImageHasTheSystemPaletteAndItsMask() {
        QFETCH(QByteArray, maskType);
        QFETCH(QByteArray, imageType);
        QFETCH(int, side);
        const QList<QRgb> palette = systemPalette();
        QCOMPARE(palette.size(), 256);
        // Known entries, so that the definition above is checked too.
        QCOMPARE(palette[0], qRgb(0xff, 0xff, 0xff));
        QCOMPARE(palette[5], qRgb(0xff, 0xff, 0x00));
        QCOMPARE(palette[35], qRgb(0xff, 0x00, 0x00));
        QCOMPARE(palette[215], qRgb(0xee, 0x00, 0x00));
        QCOMPARE(palette[234], qRgb(0x00, 0x11, 0x00));
        QCOMPARE(palette[245], qRgb(0xee, 0xee, 0xee));
        QCOMPARE(palette[255], qRgb(0x00, 0x00, 0x00));

        // Every index appears; the 1-bit icon comes first as in real files and is all black, so that
        // showing it instead of the 8-bit image fails.
        QByteArray indices(side * side, 0);
        // 7 is odd, so i * 7 mod 256 visits all 256 values over any 256 consecutive i; the
        // smallest side, 16, has exactly 256 pixels.
        for (int i = 0; i < indices.size(); ++i)
            indices[i] = char((i * 7) % 256);
        const QByteArray black = bitmap(side, [](int, int) { return true; });
        const QByteArray mask = bitmap(side, opaqueAt);
        // The # element holds the 1-bit image and then its mask, back to back.
        const QImage image = IconFile::image(icns({{maskType, black + mask}, {imageType, indices}}), 48);
        QCOMPARE(image.size(), QSize(side, side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb pixel = image.pixel(x, y);
                const QRgb expected =
                    opaqueAt(x, y) ? palette[quint8(indices[y * side + x])] : qRgba(0, 0, 0, 0);
                // Clear pixels are compared by alpha only; opaque ones must equal their palette
                // entry exactly.
                if (qAlpha(pixel) != qAlpha(expected) || (qAlpha(pixel) && pixel != expected))
                    QFAIL(qPrintable(mismatch(x, y, pixel, expected)));
            }
    }

    void trueColourImageHasItsMask_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("maskType");
        QTest::addColumn<int>("side");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("32") << QByteArray("il32") << QByteArray("l8mk") << 32 << QByteArray();
        QTest::newRow("48") << QByteArray("ih32") << QByteArray("h8mk") << 48 << QByteArray();
        QTest::newRow("128") << QByteArray("it32") << QByteArray("t8mk") << 128 << QByteArray(4, 0);
    }
    void trueColourImageHasItsMask() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, maskType);
        QFETCH(int, side);
        QFETCH(QByteArray, prefix);
        const int pixels = side * side;
        // The 128 element takes four zero bytes before its channels, which follow as red, green,
        // then blue, each a single run.
        const QByteArray channels =
            prefix + runOf(pixels, char(200)) + runOf(pixels, 100) + runOf(pixels, 50);
        // The upper half clear, the lower half opaque.
        const QByteArray mask = QByteArray(pixels / 2, 0) + QByteArray(pixels / 2, char(0xff));
        const QImage image = IconFile::image(icns({{type, channels}, {maskType, mask}}), 48);
        QCOMPARE(image.size(), QSize(side, side));
        // Row 0 lies in the cleared upper half, the last row in the opaque lower half.
        QCOMPARE(image.pixelColor(side / 2, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(side / 2, side - 1), QColor(200, 100, 50));
    }

    void jpeg2000ElementIsDecoded_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("decoded"); // the resolution decoded for that side
        QTest::newRow("JP2, RGB with alpha") << int(OPJ_CODEC_JP2) << 4 << 256 << 256;
        QTest::newRow("JP2, RGB") << int(OPJ_CODEC_JP2) << 3 << 256 << 256;
        QTest::newRow("JP2, grey with alpha") << int(OPJ_CODEC_JP2) << 2 << 256 << 256;
        // 200 lies between the 128 and 256 levels, and the smallest level not below it, 256, is
        // decoded; likewise 96 gives 128 and 48 gives 64.
        QTest::newRow("codestream, RGB with alpha") << int(OPJ_CODEC_J2K) << 4 << 200 << 256;
        QTest::newRow("JP2, shown at 96: reduced to 128") << int(OPJ_CODEC_JP2) << 4 << 96 << 128;
        QTest::newRow("codestream, shown at 48: reduced to 64") << int(OPJ_CODEC_J2K) << 4 << 48 << 64;
    }
    void jpeg2000ElementIsDecoded() {
        QFETCH(int, format);
        QFETCH(int, components);
        QFETCH(int, side);
        QFETCH(int, decoded);
        const int full = 256;
        const QImage image =
            IconFile::image(icns({{"ic08", jpeg2000(OPJ_CODEC_FORMAT(format), components, full, full)},
                                  {"icp5", png(32, Qt::green)}}),
                            side);
        QCOMPARE(image.size(), QSize(decoded, decoded));
        const bool alpha = components == 2 || components == 4;
        for (int y = 0; y < decoded; ++y)
            for (int x = 0; x < decoded; ++x) {
                // Reduced images are checked only for which half is clear, since reduction
                // averages colours; the two columns at the boundary blend both halves and are
                // skipped.
                if (decoded < full) {
                    // A lower resolution of the pattern: clear on the left, opaque on the right.
                    if (x == decoded / 2 - 1 || x == decoded / 2)
                        continue;
                    const bool clear = x < decoded / 2;
                    if ((qAlpha(image.pixel(x, y)) == 0) != clear)
                        QFAIL(qPrintable(mismatch(x, y, image.pixel(x, y), patternAt(x * 4, y, full))));
                    continue;
                }
                // Without alpha the left half was encoded as opaque black, so alpha becomes 255;
                // grey images repeat red in all three channels.
                QRgb expected = patternAt(x, y, full);
                if (!alpha)
                    expected = qRgb(qRed(expected), qGreen(expected), qBlue(expected));
                if (components <= 2)
                    expected = qRgba(qRed(expected), qRed(expected), qRed(expected), qAlpha(expected));
                const QRgb pixel = image.pixel(x, y);
                // Two clear pixels count as equal whatever their colour.
                if (pixel != expected && (qAlpha(pixel) || qAlpha(expected)))
                    QFAIL(qPrintable(mismatch(x, y, pixel, expected)));
            }
    }

    // Small crafted elements that would hold the decoder up: each is passed over quickly and within a
    // bounded memory, and the next element is shown. The bounds are ten times the targets, so that only
    // a hang or a blow-up fails.
    void hostileElementsArePassedOverQuickly_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("milliseconds");
        using icons::jpeg2000Header;
        // The 128 PNG is the only element that decodes in every row, so showing it proves each
        // hostile element was passed over.
        QTest::newRow("65,280 tiles in 120 bytes")
            << icns({{"ic10", jpeg2000Header(1020, 1024, 4, 3, true)}, {"ic07", png(128, Qt::blue)}})
            << qint64(500);
        QTest::newRow("five components")
            << icns({{"ic10", jpeg2000Header(1024, 1024, 1024, 5, true)}, {"ic07", png(128, Qt::blue)}})
            << qint64(500);
        QTest::newRow("600 elements of 65,280 tiles, as JP2 and codestream") << [] {
            icons::Elements elements;
            for (int i = 0; i < 600; ++i)
                elements.append({i % 2 ? "ic10" : "ic09", jpeg2000Header(1020, 1024, 4, 4, true)});
            elements.append({"ic07", png(128, Qt::blue)});
            return icns(elements);
        }() << qint64(5000);
        QTest::newRow("40,000 damaged legacy elements") << [] {
            icons::Elements elements;
            // Each element has the four leading bytes of the 128 size, then a single run of three,
            // far short of 128 by 128 pixels.
            for (int i = 0; i < 40000; ++i)
                elements.append({"it32", QByteArray("\0\0\0\0\x80\x05", 6)});
            elements.append({"t8mk", QByteArray(128 * 128, char(0xff))});
            elements.append({"ic07", png(128, Qt::blue)});
            return icns(elements);
        }() << qint64(5000);
    }
    void hostileElementsArePassedOverQuickly() {
        QFETCH(QByteArray, file);
        QFETCH(qint64, milliseconds);
        // The peak is a high-water mark, so the difference is how far this call raised it above
        // every earlier test; -1 means it could not be read and the memory check is skipped.
        const qint64 before = peakMemory();
        QElapsedTimer clock;
        clock.start();
        const QImage image = IconFile::image(file, 96);
        const qint64 spent = clock.elapsed();
        QCOMPARE(image.size(), QSize(128, 128));
        QCOMPARE(image.pixelColor(64, 64), QColor(Qt::blue));
        QVERIFY2(spent < milliseconds, qPrintable(QString::number(spent) + " ms"));
        if (before >= 0)
            QVERIFY2(peakMemory() - before < 320 * 1024,
                     qPrintable(QString::number(peakMemory() - before) + " KiB"));
    }

    // An element whose samples have more bits than an icon shows, or whose single resolution leaves
    // nothing smaller to decode than its whole size, is refused from its header, without the memory a
    // decode takes, and the next element is shown; with its resolution levels the same element is
    // decoded small.
    void costlyJpeg2000ElementsAreRefusedBeforeDecoding_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("resolutions");
        QTest::addColumn<int>("decoded"); // 0: refused, the PNG element shown
        QTest::newRow("24-bit samples") << 256 << 24 << 6 << 0;
        // 16-bit samples at 256 are accepted and, asked at 96, decoded at 128.
        QTest::newRow("16-bit samples") << 256 << 16 << 6 << 128;
        QTest::newRow("one resolution at 1024") << 1024 << 8 << 1 << 0;
        QTest::newRow("six resolutions at 1024") << 1024 << 8 << 6 << 128;
    }
    void costlyJpeg2000ElementsAreRefusedBeforeDecoding() {
        QFETCH(int, side);
        QFETCH(int, precision);
        QFETCH(int, resolutions);
        QFETCH(int, decoded);
        // Four-component codestream; the 32 PNG after it is what shows when the element is
        // refused.
        const QByteArray file = icns({{"ic10", jpeg2000(OPJ_CODEC_J2K, 4, side, side, precision, resolutions)},
                                      {"icp5", png(32, Qt::green)}});
        const testsupport::PeakMemory peak;
        const QImage image = IconFile::image(file, 96);
        if (decoded) {
            QCOMPARE(image.size(), QSize(decoded, decoded));
            return;
        }
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(image.pixelColor(16, 16), QColor(Qt::green));
        // OpenJPEG keeps four bytes per sample of the whole element.
        QVERIFY2(peak.growth() < qint64(side) * side * 4 * 4 / 4, qPrintable(QString::number(peak.growth())));
    }

    // Each icon has a budget of decoded pixels: elements that fail after their pixels were set aside use
    // it up, and the icon then gives up rather than trying on.
    void iconGivesUpWhenItsBudgetIsSpent() {
        icons::Elements elements;
        for (int i = 0; i < 4; ++i)
            elements.append({"ic10", icons::jpeg2000Header(1024, 1024, 1024, 4, false)});
        elements.append({"ic07", png(128, Qt::blue)});
        const QByteArray file = icns(elements);
        QVERIFY(IconFile::image(file, 1024).isNull());
        QCOMPARE(IconFile::image(file, 128).size(), QSize(128, 128));
    }
};

BV_TEST_MAIN(IconFileTest)
#include "tst_IconFile.moc"
