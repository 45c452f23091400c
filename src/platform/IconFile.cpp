#include "IconFile.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QtEndian>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

namespace {

// The largest element Apple defines is 1024 pixels wide; an image header claiming more is refused
// before its pixels are allocated.
constexpr OPJ_UINT32 largestSide = 1024;

// What one JPEG 2000 element may ask of the decoder, checked in its own header before OpenJPEG reads it:
// OpenJPEG sets up every tile as it reads the header, so a few bytes declaring tens of thousands of
// tiles cost seconds and gigabytes. Icons are one tile of at most four full-size components.
constexpr quint64 tileLimit = 64;
constexpr int componentLimit = 4;
constexpr int layerLimit = 64;
constexpr int codeBlockAreaExponentMinimum = 8; // 16 x 16 samples
// The memory one element may take, estimated from what it decodes to at the resolution shown.
constexpr qint64 elementMemoryLimit = 32 * 1024 * 1024;
// Samples of more bits are no icon image (and cannot be shown).
constexpr int precisionLimit = 16;
// How much wider than shown the resolution decoded may be: an element without the resolution levels to
// come near the size shown would be decoded whole to be scaled down.
constexpr quint64 oversizeLimit = 4;

// The work one icon may take before it gives up and the generic icon is shown: time, and pixels
// decoded over all the elements tried.
constexpr qint64 iconTimeBudgetMs = 400;
constexpr qint64 iconPixelBudget = 4 * 1024 * 1024;
// A JPEG 2000 decode cannot be stopped once it runs, so its work is taken from the budget before it
// starts: the samples it decodes times the bit planes each may carry, which bounds its coding passes.
// One unit takes up to some 20 ns; a 1024-pixel element of four 8-bit components with its resolution
// levels, shown at 96 pixels, takes well under a million, and decoded whole some 42 million.
constexpr qint64 iconSampleWorkBudget = 48 * 1024 * 1024;
// Apple defines one element of each type; a file repeating one type many times gets its first few.
constexpr int candidatesPerKind = 4;

struct Kind {
    const char* type;
    int width;
    int depth;
    // The element that holds the transparency of a legacy image, when the image has none of its own.
    const char* mask = nullptr;
    // Legacy 24-bit colour: three channels of run-length data after this many bytes.
    int runsAfter = -1;
};

constexpr Kind kinds[] = {
    {"icm#", 16, 1},
    {"icm4", 16, 4, "icm#"},
    {"icm8", 16, 8, "icm#"},
    {"ics#", 16, 1},
    {"ics4", 16, 4, "ics#"},
    {"ics8", 16, 8, "ics#"},
    {"is32", 16, 32, "s8mk", 0},
    {"icp4", 16, 32},
    {"ic04", 16, 32},
    {"icsb", 18, 32},
    {"sb24", 24, 32},
    {"ICN#", 32, 1},
    {"icl4", 32, 4, "ICN#"},
    {"icl8", 32, 8, "ICN#"},
    {"il32", 32, 32, "l8mk", 0},
    {"icp5", 32, 32},
    {"ic05", 32, 32},
    {"ic11", 32, 32},
    {"icsB", 36, 32},
    {"ich#", 48, 1},
    {"ich4", 48, 4, "ich#"},
    {"ich8", 48, 8, "ich#"},
    {"ih32", 48, 32, "h8mk", 0},
    {"SB24", 48, 32},
    {"icp6", 64, 32},
    {"ic12", 64, 32},
    {"it32", 128, 32, "t8mk", 4},
    {"ic07", 128, 32},
    {"ic08", 256, 32},
    {"ic13", 256, 32},
    {"ic09", 512, 32},
    {"ic14", 512, 32},
    {"ic10", 1024, 32},
};

quint32 typeCode(QByteArrayView type) {
    return qFromBigEndian<quint32>(type.data());
}

// Looked up once per element, and a file may hold millions of them.
const Kind* kindOf(QByteArrayView type) {
    static const QHash<quint32, const Kind*> byType = [] {
        QHash<quint32, const Kind*> table;
        for (const Kind& kind : kinds)
            table.insert(typeCode(kind.type), &kind);
        return table;
    }();
    return byType.value(typeCode(type));
}

bool isMaskType(QByteArrayView type) {
    static const QSet<quint32> masks = [] {
        QSet<quint32> table;
        for (const Kind& kind : kinds) {
            if (kind.mask)
                table.insert(typeCode(kind.mask));
        }
        return table;
    }();
    return masks.contains(typeCode(type));
}

// What one icon may still spend.
class Budget {
public:
    Budget() { m_clock.start(); }
    bool exhausted() const { return m_clock.elapsed() >= iconTimeBudgetMs || m_pixels <= 0; }
    // False, and nothing taken, when the pixels or the decoder's work are more than is left; a decode
    // that would take more work than is left ends the icon's tries.
    bool take(qint64 pixels, qint64 sampleWork = 0) {
        if (sampleWork > m_sampleWork)
            m_pixels = 0;
        if (pixels > m_pixels || sampleWork > m_sampleWork)
            return false;
        m_pixels -= pixels;
        m_sampleWork -= sampleWork;
        return true;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_pixels = iconPixelBudget;
    qint64 m_sampleWork = iconSampleWorkBudget;
};

struct Element {
    QByteArrayView type;
    // The whole element, its 8-byte header included.
    QByteArrayView raw;
    QByteArrayView data() const { return raw.sliced(8); }
};

// Calls visit for each element up to the end of the file or the first whose length does not fit; the
// ones before a damaged element are still good.
template <typename Visit> void forEachElement(QByteArrayView bytes, Visit visit) {
    if (bytes.size() < 8 || !bytes.startsWith("icns"))
        return;
    const qsizetype end = std::min<qsizetype>(bytes.size(), qFromBigEndian<quint32>(bytes.data() + 4));
    qsizetype at = 8;
    while (end - at >= 8) {
        const qsizetype length = qFromBigEndian<quint32>(bytes.data() + at + 4);
        if (length < 8 || length > end - at)
            break;
        visit(Element{bytes.sliced(at, 4), bytes.sliced(at, length)});
        at += length;
    }
}

// Whether legacy run-length data fills its three channels: Qt's plugin leaves what a short one lacks as
// whatever the memory held.
bool runsFill(QByteArrayView data, qsizetype bytes) {
    qsizetype at = 0;
    qsizetype filled = 0;
    while (filled < bytes) {
        if (at >= data.size())
            return false;
        const int control = quint8(data[at]);
        const bool run = control & 0x80;
        filled += run ? control - 125 : control + 1;
        at += run ? 2 : control + 2;
    }
    return at <= data.size();
}

template <auto destroy> struct Deleter {
    template <typename T> void operator()(T* pointer) const { destroy(pointer); }
};
using Stream = std::unique_ptr<opj_stream_t, Deleter<opj_stream_destroy>>;
using Codec = std::unique_ptr<opj_codec_t, Deleter<opj_destroy_codec>>;
using Image = std::unique_ptr<opj_image_t, Deleter<opj_image_destroy>>;

struct Source {
    QByteArrayView bytes;
    qsizetype at = 0;
};

OPJ_SIZE_T readSource(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* source = static_cast<Source*>(user);
    const auto left = OPJ_SIZE_T(source->bytes.size() - source->at);
    if (left == 0)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T count = std::min(size, left);
    std::memcpy(buffer, source->bytes.data() + source->at, count);
    source->at += qsizetype(count);
    return count;
}

OPJ_OFF_T skipSource(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<Source*>(user);
    if (count < 0 && -count > source->at)
        return -1;
    source->at = std::min<qsizetype>(source->bytes.size(), source->at + count);
    return count;
}

OPJ_BOOL seekSource(OPJ_OFF_T position, void* user) {
    auto* source = static_cast<Source*>(user);
    if (position < 0 || position > source->bytes.size())
        return OPJ_FALSE;
    source->at = qsizetype(position);
    return OPJ_TRUE;
}

// One component sample scaled to 8 bits.
int sample(const opj_image_comp_t& component, qsizetype index) {
    const int top = (1 << component.prec) - 1;
    const int value =
        std::clamp(component.data[index] + (component.sgnd ? 1 << (component.prec - 1) : 0), 0, top);
    return (value * 255 + top / 2) / top;
}

// Grey or RGB, each with or without alpha, at full resolution in every component; anything else (YCC,
// CMYK, subsampled components) is no icon image and gives a null image.
QImage fromOpenJpeg(const opj_image_t& image) {
    const int count = int(image.numcomps);
    const bool grey = count <= 2;
    if (count < 1 || count > 4 ||
        (image.color_space != OPJ_CLRSPC_UNKNOWN && image.color_space != OPJ_CLRSPC_UNSPECIFIED &&
         image.color_space != (grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB)))
        return {};
    const OPJ_UINT32 width = image.comps[0].w;
    const OPJ_UINT32 height = image.comps[0].h;
    for (int c = 0; c < count; ++c) {
        const opj_image_comp_t& component = image.comps[c];
        if (!component.data || component.w != width || component.h != height || component.prec < 1 ||
            component.prec > 16)
            return {};
    }
    const bool alpha = count == 2 || count == 4;
    QImage result(int(width), int(height), QImage::Format_ARGB32);
    if (result.isNull())
        return {};
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(int(y)));
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            const qsizetype index = qsizetype(y) * width + x;
            const int red = sample(image.comps[0], index);
            const int green = grey ? red : sample(image.comps[1], index);
            const int blue = grey ? red : sample(image.comps[2], index);
            line[x] = qRgba(red, green, blue, alpha ? sample(image.comps[count - 1], index) : 255);
        }
    }
    return result;
}

// The codestream of a JP2 file, the contents of its "jp2c" box; a codestream is its own.
std::optional<QByteArrayView> codestreamOf(QByteArrayView bytes, OPJ_CODEC_FORMAT format) {
    if (format == OPJ_CODEC_J2K)
        return bytes;
    qsizetype at = 0;
    while (bytes.size() - at >= 8) {
        quint64 length = qFromBigEndian<quint32>(bytes.data() + at);
        qsizetype header = 8;
        if (length == 1) {
            if (bytes.size() - at < 16)
                return std::nullopt;
            length = qFromBigEndian<quint64>(bytes.data() + at + 8);
            header = 16;
        } else if (length == 0) {
            length = quint64(bytes.size() - at);
        }
        if (length < quint64(header) || length > quint64(bytes.size() - at))
            return std::nullopt;
        if (bytes.sliced(at + 4, 4) == "jp2c")
            return bytes.sliced(at + header, qsizetype(length) - header);
        at += qsizetype(length);
    }
    return std::nullopt;
}

// How a codestream is to be decoded for an icon shown side pixels wide: the resolution reduction and
// the pixels it gives, or none when its header asks more than an icon may (see the limits above).
struct Decoding {
    OPJ_UINT32 reduce = 0;
    qint64 pixels = 0;
    qint64 sampleWork = 0; // see iconSampleWorkBudget
};

std::optional<Decoding> plannedDecoding(QByteArrayView stream, int side) {
    const auto* data = reinterpret_cast<const uchar*>(stream.data());
    const qsizetype size = stream.size();
    // SOC, then SIZ with its fixed part.
    if (size < 4 + 2 + 38 || qFromBigEndian<quint16>(data) != 0xff4f ||
        qFromBigEndian<quint16>(data + 2) != 0xff51)
        return std::nullopt;
    const uchar* siz = data + 2;
    const quint32 length = qFromBigEndian<quint16>(siz + 2);
    const auto at = [siz](int offset) { return quint64(qFromBigEndian<quint32>(siz + offset)); };
    const quint64 width = at(6), height = at(10), left = at(14), top = at(18);
    const quint64 tileWidth = at(22), tileHeight = at(26), tileLeft = at(30), tileTop = at(34);
    const int components = qFromBigEndian<quint16>(siz + 38);
    if (width <= left || height <= top || width - left > largestSide || height - top > largestSide ||
        tileWidth == 0 || tileHeight == 0 || tileLeft > left || tileTop > top || components < 1 ||
        components > componentLimit || length != quint32(38 + 3 * components) ||
        size < 2 + 2 + qsizetype(length))
        return std::nullopt;
    int precision = 0;
    for (int c = 0; c < components; ++c) {
        if (siz[40 + 3 * c + 1] != 1 || siz[40 + 3 * c + 2] != 1)
            return std::nullopt; // subsampled: no icon image
        precision = std::max(precision, (siz[40 + 3 * c] & 0x7f) + 1);
    }
    if (precision > precisionLimit)
        return std::nullopt;
    const quint64 tiles =
        ((width - tileLeft + tileWidth - 1) / tileWidth) * ((height - tileTop + tileHeight - 1) / tileHeight);
    if (tiles > tileLimit)
        return std::nullopt;
    // The coding styles of the main header, up to the first tile.
    int resolutions = OPJ_J2K_MAXRLVLS;
    bool coded = false;
    int guardBits = 7; // the most a quantization segment can name
    for (qsizetype marker = 2 + 2 + qsizetype(length); size - marker >= 4;) {
        const quint16 code = qFromBigEndian<quint16>(data + marker);
        if (code == 0xff90 || code == 0xffd9)
            break;
        const qsizetype segment = qFromBigEndian<quint16>(data + marker + 2);
        if (segment < 2 || size - marker - 2 < segment)
            return std::nullopt;
        const uchar* body = data + marker + 4;
        const qsizetype bodySize = segment - 2;
        if (code == 0xff52 || code == 0xff53) {
            // COD: Scod, progression, layers, MCT, then the component style; COC: its component, Scoc,
            // then the component style.
            const qsizetype style = code == 0xff52 ? 5 : (components < 257 ? 2 : 3);
            if (bodySize < style + 3)
                return std::nullopt;
            if (code == 0xff52) {
                coded = true;
                if (qFromBigEndian<quint16>(body + 2) > layerLimit)
                    return std::nullopt;
            }
            const int levels = body[style];
            if (levels > 32 ||
                (body[style + 1] & 0xf) + (body[style + 2] & 0xf) + 4 < codeBlockAreaExponentMinimum)
                return std::nullopt;
            resolutions = std::min(resolutions, levels + 1);
        } else if (code == 0xff5c && bodySize >= 1) {
            guardBits = body[0] >> 5; // QCD: Sqcd
        }
        marker += 2 + segment;
    }
    if (!coded)
        return std::nullopt;
    // The smallest resolution still at least side wide and high.
    const auto reduced = [](quint64 extent, OPJ_UINT32 factor) {
        return (extent + (1u << factor) - 1) >> factor;
    };
    Decoding decoding;
    while (int(decoding.reduce) + 1 < resolutions &&
           reduced(width - left, decoding.reduce + 1) >= quint64(side) &&
           reduced(height - top, decoding.reduce + 1) >= quint64(side))
        ++decoding.reduce;
    if (reduced(width - left, decoding.reduce) > oversizeLimit * quint64(side) ||
        reduced(height - top, decoding.reduce) > oversizeLimit * quint64(side))
        return std::nullopt;
    decoding.pixels = qint64(reduced(width - left, decoding.reduce) * reduced(height - top, decoding.reduce));
    decoding.sampleWork = decoding.pixels * components * (precision + guardBits);
    // OpenJPEG's 32-bit samples of every component, and the image made of them.
    if (decoding.pixels * (4 * components + 4) > elementMemoryLimit)
        return std::nullopt;
    return decoding;
}

QImage decodeJpeg2000(QByteArrayView bytes, OPJ_CODEC_FORMAT format, int side, Budget& budget) {
    const std::optional<QByteArrayView> codestream = codestreamOf(bytes, format);
    const std::optional<Decoding> decoding = codestream ? plannedDecoding(*codestream, side) : std::nullopt;
    if (!decoding || !budget.take(decoding->pixels, decoding->sampleWork))
        return {};
    Source source{bytes};
    const Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    const Codec codec(opj_create_decompress(format));
    if (!stream || !codec)
        return {};
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(bytes.size()));
    opj_stream_set_read_function(stream.get(), readSource);
    opj_stream_set_skip_function(stream.get(), skipSource);
    opj_stream_set_seek_function(stream.get(), seekSource);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_reduce = decoding->reduce;
    opj_image_t* header = nullptr;
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_read_header(stream.get(), codec.get(), &header))
        return {};
    const Image image(header);
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->x1 - image->x0 > largestSide ||
        image->y1 - image->y0 > largestSide)
        return {};
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return {};
    return fromOpenJpeg(*image);
}

QImage decode(const Element& element, const Kind& kind, const Element* mask, int side, Budget& budget) {
    const QByteArrayView data = element.data();
    if (data.startsWith("\x89PNG\r\n\x1a\n")) {
        QByteArray bytes = data.toByteArray();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "png");
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > int(largestSide) || size.height() > int(largestSide) ||
            !budget.take(qint64(size.width()) * size.height()))
            return {};
        return reader.read();
    }
    if (data.startsWith(QByteArrayView("\0\0\0\x0cjP  \r\n\x87\n", 12)))
        return decodeJpeg2000(data, OPJ_CODEC_JP2, side, budget);
    if (data.startsWith("\xff\x4f\xff\x51"))
        return decodeJpeg2000(data, OPJ_CODEC_J2K, side, budget);
    if (!budget.take(qint64(kind.width) * kind.width))
        return {};
    if (kind.runsAfter >= 0 &&
        (data.size() < kind.runsAfter ||
         !runsFill(data.sliced(kind.runsAfter), qsizetype(kind.width) * kind.width * 3)))
        return {};
    // Qt's plugin reads the legacy encodings, but only inside an icon file, and refuses a whole file for
    // one damaged element: it gets a file of this element and its mask alone.
    QByteArray file = QByteArrayLiteral("icns\0\0\0\0") + element.raw.toByteArray();
    if (mask)
        file += mask->raw.toByteArray();
    qToBigEndian(quint32(file.size()), file.data() + 4);
    QBuffer buffer(&file);
    QImageReader reader(&buffer, "icns");
    return reader.read();
}

} // namespace

QImage IconFile::image(const QByteArray& bytes, int side) {
    struct Candidate {
        Element element;
        const Kind* kind;
    };
    // One pass: the candidates, a few of each type, and the first mask of each type.
    QList<Candidate> candidates;
    QHash<quint32, int> seen;
    QHash<quint32, Element> masks;
    forEachElement(bytes, [&](const Element& element) {
        if (const Kind* kind = kindOf(element.type)) {
            if (seen[typeCode(element.type)]++ < candidatesPerKind)
                candidates.append({element, kind});
        }
        if (isMaskType(element.type) && !masks.contains(typeCode(element.type)))
            masks.insert(typeCode(element.type), element);
    });
    const auto rank = [side](const Kind* kind) {
        const bool wide = kind->width >= side;
        return std::tuple(!wide, wide ? kind->width : -kind->width, -kind->depth);
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&rank](const Candidate& a, const Candidate& b) { return rank(a.kind) < rank(b.kind); });
    Budget budget;
    for (const Candidate& candidate : candidates) {
        if (budget.exhausted())
            return {};
        const auto mask =
            candidate.kind->mask ? masks.constFind(typeCode(candidate.kind->mask)) : masks.cend();
        QImage image =
            decode(candidate.element, *candidate.kind, mask == masks.cend() ? nullptr : &*mask, side, budget);
        if (!image.isNull())
            return image;
    }
    return {};
}
