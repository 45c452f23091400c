#include "IconFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

namespace {

// The largest element Apple defines is 1024 pixels wide; a JPEG 2000 header claiming more is refused
// before its pixels are allocated.
constexpr OPJ_UINT32 largestSide = 1024;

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

const Kind* kindOf(QByteArrayView type) {
    const auto* found = std::find_if(std::begin(kinds), std::end(kinds),
                                     [type](const Kind& kind) { return type == kind.type; });
    return found == std::end(kinds) ? nullptr : found;
}

struct Element {
    QByteArrayView type;
    // The whole element, its 8-byte header included.
    QByteArrayView raw;
    QByteArrayView data() const { return raw.sliced(8); }
};

// The elements up to the end of the file or the first whose length does not fit; the ones before a
// damaged element are still good.
QList<Element> elementsOf(QByteArrayView bytes) {
    QList<Element> elements;
    if (bytes.size() < 8 || !bytes.startsWith("icns"))
        return elements;
    const qsizetype end = std::min<qsizetype>(bytes.size(), qFromBigEndian<quint32>(bytes.data() + 4));
    qsizetype at = 8;
    while (end - at >= 8) {
        const qsizetype length = qFromBigEndian<quint32>(bytes.data() + at + 4);
        if (length < 8 || length > end - at)
            break;
        elements.append({bytes.sliced(at, 4), bytes.sliced(at, length)});
        at += length;
    }
    return elements;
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

QImage decodeJpeg2000(QByteArrayView bytes, OPJ_CODEC_FORMAT format) {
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

QImage decode(const Element& element, const Kind& kind, const Element* mask) {
    const QByteArrayView data = element.data();
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QImage::fromData(data, "PNG");
    if (data.startsWith(QByteArrayView("\0\0\0\x0cjP  \r\n\x87\n", 12)))
        return decodeJpeg2000(data, OPJ_CODEC_JP2);
    if (data.startsWith("\xff\x4f\xff\x51"))
        return decodeJpeg2000(data, OPJ_CODEC_J2K);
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
    const QList<Element> elements = elementsOf(bytes);
    QList<Candidate> candidates;
    for (const Element& element : elements) {
        if (const Kind* kind = kindOf(element.type))
            candidates.append({element, kind});
    }
    const auto rank = [side](const Kind* kind) {
        const bool wide = kind->width >= side;
        return std::tuple(!wide, wide ? kind->width : -kind->width, -kind->depth);
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&rank](const Candidate& a, const Candidate& b) { return rank(a.kind) < rank(b.kind); });
    for (const Candidate& candidate : candidates) {
        const Element* mask = nullptr;
        if (candidate.kind->mask) {
            const auto found = std::find_if(elements.begin(), elements.end(), [&candidate](const Element& e) {
                return e.type == candidate.kind->mask;
            });
            mask = found == elements.end() ? nullptr : &*found;
        }
        QImage image = decode(candidate.element, *candidate.kind, mask);
        if (!image.isNull())
            return image;
    }
    return {};
}
