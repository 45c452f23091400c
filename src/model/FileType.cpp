/*
 * Maps each file kind to a translatable display name and a symbol name, both held in one table
 * indexed by the enum's numeric value.
 */
#include "FileType.h"

#include <QCoreApplication>

namespace {

struct FileTypeTexts {
    const char* displayName;
    const char* icon;
};

// Rows follow the enumerators' order exactly; the last row, "Other Files", serves helper.
constexpr FileTypeTexts texts[] = {
    {QT_TRANSLATE_NOOP("FileType", "Application"), "app.dashed"},
    {QT_TRANSLATE_NOOP("FileType", "Application Support"), "shippingbox"},
    {QT_TRANSLATE_NOOP("FileType", "Preferences"), "switch.2"},
    {QT_TRANSLATE_NOOP("FileType", "Caches"), "bolt.horizontal"},
    {QT_TRANSLATE_NOOP("FileType", "Logs"), "doc.text.magnifyingglass"},
    {QT_TRANSLATE_NOOP("FileType", "Containers"), "archivebox"},
    {QT_TRANSLATE_NOOP("FileType", "Group Containers"), "square.3.layers.3d"},
    {QT_TRANSLATE_NOOP("FileType", "Saved State"), "clock.arrow.trianglehead.counterclockwise.rotate.90"},
    {QT_TRANSLATE_NOOP("FileType", "Cookies"), "circle.hexagongrid"},
    {QT_TRANSLATE_NOOP("FileType", "Crash Reports"), "exclamationmark.triangle"},
    {QT_TRANSLATE_NOOP("FileType", "Other Files"), "folder"},
};
// Fails the build when the table and the raw names differ in count, though not when they differ in
// order.
static_assert(std::size(texts) == RawValues<FileType>::names.size());

} // namespace

QString displayName(FileType type) {
    return QCoreApplication::translate("FileType", texts[static_cast<std::size_t>(type)].displayName);
}

QString icon(FileType type) {
    return QString::fromLatin1(texts[static_cast<std::size_t>(type)].icon);
}
