#pragma once

#include <QByteArray>
#include <QImage>

// An Apple icon file (".icns"): one icon as a list of elements, each an image of one size and depth.
class IconFile {
public:
    // The image to show the icon `side` pixels wide. The elements are tried in this order until one
    // decodes: those at least `side` wide from the narrowest up, then the narrower ones from the widest
    // down; at one width the deeper colour first. PNG and JPEG 2000 elements and the legacy ones (1, 4, 8
    // and 24-bit with their masks) are read. Null when the bytes are no icon file, no element decodes, or
    // the icon has used up its budget of time and decoded pixels first. A JPEG 2000 element is decoded at
    // the smallest of its resolutions at least `side` wide; one whose header asks more of the decoder
    // than an icon needs (tiles, components, layers, sample precision, memory) is not decoded at all,
    // nor one whose decoding at that resolution would take more work than the icon has left: a decode
    // cannot be stopped once it runs, so its work is taken from the budget before it starts.
    static QImage image(const QByteArray& bytes, int side);
};
