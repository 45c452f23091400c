/*
 * Checks that CodeSignature pulls the application-group entitlements out of Mach-O images that the
 * macho fixture helpers build in memory, and that it returns nothing for anything damaged.
 * Data-driven rows cover thin and universal layouts in both byte orders. Other rows patch a single
 * header, load-command, universal-table or super-blob field of a good image to a value that points
 * past the data. A truncation sweep feeds in every prefix of three good files, and the last tests
 * read through app bundles on disk, where the executable named by Info.plist must be a regular
 * file inside the bundle.
 */
#include "TestSupport.h"

#include "MachOFixture.h"
#include "XmlPropertyList.h"
#include "platform/CodeSignature.h"

#include <sys/stat.h>

namespace {

QStringList groupsOf(const std::optional<QVariantMap>& entitlements) {
    if (!entitlements)
        return {QStringLiteral("<none>")};
    return entitlements->value(QStringLiteral("com.apple.security.application-groups")).toStringList();
}

// Writes four bytes at the given offset in big-endian order, the order the super-blob and
// universal-header fields below are stored in.
void setBigEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToBigEndian(value, bytes.data() + at);
}

// Used for the header and load-command fields of the little-endian images that macho::thin builds
// when big-endian is not asked for.
void setLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace

// m_dir lives for the whole test and is not emptied between rows, so files one row makes are still
// there for the next.
class CodeSignatureTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Each row pairs a file with the groups expected from it; going by the row names, the thin
    // arguments after the signature choose 64- or 32-bit, big-endian and the CPU type. A universal
    // file without this machine's image is read from its first image, so group.ppc must not
    // appear.
    void readsEveryLayout_data() {
        using namespace macho;
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("groups");
        const QByteArray host = thin(signatureWith({"group.host"}));
        const QByteArray other = thin(signatureWith({"group.other"}), true, false, otherCpu);
        QTest::newRow("thin 64-bit") << host << QStringList{"group.host"};
        QTest::newRow("thin 32-bit") << thin(signatureWith({"group.a"}), false) << QStringList{"group.a"};
        QTest::newRow("thin 64-bit big-endian")
            << thin(signatureWith({"group.b"}), true, true, cpuPowerPC) << QStringList{"group.b"};
        QTest::newRow("thin 32-bit big-endian")
            << thin(signatureWith({"group.c"}), false, true, cpuPowerPC) << QStringList{"group.c"};
        QTest::newRow("universal, this machine's image second")
            << fat({{otherCpu, other}, {hostCpu, host}}) << QStringList{"group.host"};
        QTest::newRow("universal 64-bit table")
            << fat({{otherCpu, other}, {hostCpu, host}}, true) << QStringList{"group.host"};
        QTest::newRow("universal without this machine's image: the first")
            << fat({{otherCpu, other},
                    {cpuPowerPC, thin(signatureWith({"group.ppc"}), true, true, cpuPowerPC)}})
            << QStringList{"group.other"};
        // A super blob whose one slot, index 5, holds the entitlements blob, with no other blob
        // beside it.
        QTest::newRow("entitlements in the only slot")
            << thin(superBlob({{5, entitlementsBlob(entitlementsXml({"group.only"}))}}))
            << QStringList{"group.only"};
    }
    void readsEveryLayout() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, groups);
        QCOMPARE(groupsOf(CodeSignature::entitlementsInMachO(file)), groups);
    }

    // Every row must give no entitlements at all, not an empty set; the patched rows start from a
    // good image so that exactly one field is wrong.
    void malformedGivesNone_data() {
        using namespace macho;
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = thin(signatureWith({"group.a"}));
        // Offsets in the 64-bit image built by macho::thin.
        const qsizetype commandCount = 16, firstCommandSize = 36;
        // Adds up to 136; the super-blob fields below are counted from there: its entry count 8
        // bytes in, and its index of 8-byte type-and-offset entries from 12 bytes in.
        const qsizetype superBlobStart = 32 + 40 + 64;

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not Mach-O") << QByteArray("#!/bin/sh\necho hello\n");
        QTest::newRow("unsigned") << thin(std::nullopt);
        // A signature whose only blob sits in slot 0, so there is no entitlements slot to find.
        QTest::newRow("no entitlements slot")
            << thin(superBlob({{0, blob(0xFADE0C02, QByteArray(40, 'x'))}}));
        QTest::newRow("entitlements blob with wrong magic")
            << thin(superBlob({{5, blob(0xFADE7172, entitlementsXml({"group.a"}))}}));
        QTest::newRow("entitlements not a property list")
            << thin(superBlob({{5, entitlementsBlob("<plist version=\"1.0\"><dict><key>")}}));
        // A well-formed property list whose top level is an array rather than a dictionary.
        QTest::newRow("entitlements an array") << thin(
            superBlob({{5, entitlementsBlob(testsupport::xmlPropertyList(QVariantList{"group.a"}))}}));
        QTest::newRow("wrong super-blob magic") << thin(blob(0xFADE0CC1, QByteArray(32, '\0')));

        QByteArray file = good;
        // A command size of 0 would keep a command walk on the same command; the read must end
        // with nothing instead.
        setLittleEndian32(file, firstCommandSize, 0);
        QTest::newRow("load command of size 0") << file;
        file = good;
        // 0xFFFFFFFF commands cannot fit in the image, so the read must stop at the data's end
        // rather than walk on.
        setLittleEndian32(file, commandCount, 0xFFFFFFFF);
        setLittleEndian32(file, firstCommandSize + 16 + 4, 24); // the signature command made a UUID one
        setLittleEndian32(file, firstCommandSize + 16, 0x1B);
        QTest::newRow("huge command count") << file;
        file = good;
        // 32 + 24 + 8 and, below, 32 + 24 + 12 are the signature command's data offset and data
        // size in this image; each is set far past the file.
        setLittleEndian32(file, 32 + 24 + 8, 0x7FFFFFF0);
        QTest::newRow("signature offset past the end") << file;
        file = good;
        setLittleEndian32(file, 32 + 24 + 12, 0xFFFFFFFF);
        QTest::newRow("signature size past the end") << file;
        file = good;
        // 0x20000000 index entries of 8 bytes each would need 4 GiB, far more than the blob holds.
        setBigEndian32(file, superBlobStart + 8, 0x20000000);
        QTest::newRow("index count past the blob") << file;
        file = good;
        // The offset field of the second index entry: 12 bytes of header, 8 for the first entry,
        // then 4 past the type.
        setBigEndian32(file, superBlobStart + 12 + 8 + 4, 0xFFFFFFF0);
        QTest::newRow("entitlements offset past the blob") << file;
        file = good;
        // The length field of the entitlements blob, reached past the 16-byte index and a 48-byte
        // first blob in the layout signatureWith builds.
        setBigEndian32(file, superBlobStart + 12 + 16 + 48 + 4, 0xFFFFFF00);
        QTest::newRow("entitlements length past the blob") << file;

        // The universal header is big-endian, with its image count at byte 4 and its table from
        // byte 8; the first entry's offset field is 8 bytes into it.
        QByteArray universal = fat({{hostCpu, good}});
        setBigEndian32(universal, 8 + 8, 0x7FFFFF00);
        QTest::newRow("universal image offset past the end") << universal;
        universal = fat({{hostCpu, good}});
        setBigEndian32(universal, 4, 0x10000000);
        QTest::newRow("universal count past the end") << universal;
        universal = fat({{hostCpu, good}});
        setBigEndian32(universal, 4, 0);
        // A universal header with zero images must give none rather than any image.
        QTest::newRow("universal without images") << universal;
        // Starts with the same four bytes as a universal header; its next word, read as an image
        // count, is 0x34, and a table of 52 entries cannot fit in the 200 bytes that follow.
        QByteArray javaClass = QByteArray::fromHex("cafebabe00000034");
        javaClass.append(200, '\x01');
        QTest::newRow("Java class file") << javaClass;
    }
    void malformedGivesNone() {
        QFETCH(QByteArray, file);
        QVERIFY(!CodeSignature::entitlementsInMachO(file));
    }

    // Each good file must read, and every shorter prefix must not. For an image of 300 bytes, 300
    // % 16 is 12, so 4 padding bytes follow it in the universal file; a size divisible by 16 gives
    // (16 - 0) % 16 = 0.
    void everyTruncationGivesNone() {
        using namespace macho;
        const QByteArray image = thin(signatureWith({"group.a"}));
        const QByteArray universal = fat({{hostCpu, image}});
        const QByteArray bigEndian = thin(signatureWith({"group.a"}), false, true, cpuPowerPC);
        // What a file needs ends with its last image; a universal file's padding after it does not count.
        for (const auto& [whole, needed] :
             {std::pair{image, image.size()}, std::pair{bigEndian, bigEndian.size()},
              std::pair{universal, universal.size() - (16 - image.size() % 16) % 16}}) {
            QVERIFY(CodeSignature::entitlementsInMachO(whole));
            for (qsizetype length = 0; length < needed; ++length)
                QVERIFY2(!CodeSignature::entitlementsInMachO(whole.first(length)),
                         qPrintable(QString::number(length)));
        }
    }

    // Both the bundle path and the executable's own path must lead to the same entitlements; once
    // Info.plist is gone, the bundle names no executable and gives none.
    void bundleNamesItsMainExecutable() {
        const QString bundle = m_dir.path() + "/Tool.app";
        testsupport::makeBundle(bundle, {{"CFBundleExecutable", "Tool"}});
        testsupport::writeFile(bundle + "/Contents/MacOS/Tool",
                               macho::thin(macho::signatureWith({"group.tool"})));
        QCOMPARE(groupsOf(CodeSignature::entitlements(bundle)), QStringList{"group.tool"});
        QCOMPARE(groupsOf(CodeSignature::entitlements(bundle + "/Contents/MacOS/Tool")),
                 QStringList{"group.tool"});

        QVERIFY(QFile::remove(bundle + "/Contents/Info.plist"));
        QVERIFY(!CodeSignature::entitlements(bundle));
    }

    // Values for CFBundleExecutable that leave Contents/MacOS or name something other than a
    // regular file.
    void executableOutsideTheBundleOrNotAFileIsRefused_data() {
        QTest::addColumn<QString>("executable");
        QTest::newRow("parent folder") << "../../Outside";
        QTest::newRow("absolute path") << "/tmp/Outside";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("FIFO") << "Pipe";
        QTest::newRow("folder") << "Folder";
        QTest::newRow("missing") << "Missing";
    }
    void executableOutsideTheBundleOrNotAFileIsRefused() {
        QFETCH(QString, executable);
        const QString bundle = m_dir.path() + "/Hostile.app";
        const QByteArray signedFile = macho::thin(macho::signatureWith({"group.outside"}));
        testsupport::writeFile(m_dir.path() + "/Outside", signedFile);
        testsupport::makeFolder(bundle + "/Contents/MacOS/Folder");
        const QString fifo = bundle + "/Contents/MacOS/Pipe";
        // The FIFO made by an earlier row is still in m_dir, and mkfifo would fail on an existing
        // name.
        if (!QFileInfo::exists(fifo))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The outside file is signed and reads by its own path, so the refusal below comes from
        // where the file lies, not from its content.
        QVERIFY(CodeSignature::entitlements(m_dir.path() + "/Outside"));

        QVERIFY(!CodeSignature::entitlementsOfBundle(bundle, {{"CFBundleExecutable", executable}}));
    }
};

BV_TEST_MAIN(CodeSignatureTest)
#include "tst_CodeSignature.moc"
