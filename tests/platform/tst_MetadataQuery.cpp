/*
 * Checks that the file-system index finds application bundles under its scopes, entering neither
 * bundles, hidden entries nor symbolic links, and that the empty index finds nothing.
 */
#include "TestSupport.h"

#include "platform/MetadataQuery.h"

#include <algorithm>

class MetadataQueryTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void walksScopesForBundlesWithoutEnteringThem() {
        const QString scope = m_dir.path() + "/Applications";
        const QString other = m_dir.path() + "/Elsewhere";
        // Inner.app lies inside a bundle and the last two are hidden, so only Top.app, Sub.app and
        // Shout.APP are expected here.
        for (const char* folder :
             {"/Top.app/Contents/PlugIns/Inner.app", "/Utilities/Sub.app", "/.hidden/Secret.app",
              "/Deep/a/b/c/d/Shout.APP", "/Games/Hidden/.Dot.app"})
            testsupport::makeFolder(scope + folder);
        testsupport::writeFile(scope + "/Plain.app"); // a file, not a bundle
        testsupport::makeFolder(other + "/Linked.app");
        // A link out of the scope, a loop back into it and a link to a bundle; none adds a result.
        QVERIFY(QFile::link(other, scope + "/Link"));
        QVERIFY(QFile::link(scope, scope + "/Utilities/Loop"));
        QVERIFY(QFile::link(other + "/Linked.app", scope + "/Alias.app"));
        testsupport::makeFolder(m_dir.path() + "/Second/Two.app");

        // The missing scope yields nothing without spoiling the others.
        QStringList found = MetadataQuery::fileSystemIndex()->applicationBundlePaths(
            {scope, m_dir.path() + "/missing", m_dir.path() + "/Second"});
        // Sorted because the walk's order is not part of the expectation.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, (QStringList{scope + "/Deep/a/b/c/d/Shout.APP", scope + "/Top.app",
                                     scope + "/Utilities/Sub.app", m_dir.path() + "/Second/Two.app"}));
        QVERIFY(MetadataQuery::emptyIndex()->applicationBundlePaths({scope}).isEmpty());
    }
};

BV_TEST_MAIN(MetadataQueryTest)
#include "tst_MetadataQuery.moc"
