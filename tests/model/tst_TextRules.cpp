/*
 * Unit tests for the text rules in TextRules and for the token and normalization helpers of
 * AppRemovalFootprint: camel-case splitting with accent folding, counting in user-perceived
 * characters, leftover and match tokens, matching at word edges, the reusable TextForms buffers,
 * and normalization of strings and paths. Most checks are Qt data-driven pairs, where a _data slot
 * fills a table and the slot of the same name reads each row with QFETCH. A seeded set of random
 * short texts lets TextForms be compared with the free functions canonicalForm and compactForm
 * over thousands of inputs.
 */
#include "TestSupport.h"

#include "model/AppRemovalFootprint.h"
#include "model/TextRules.h"

#include <QRandomGenerator>

namespace {

// Texts of the characters where the rules have their edges: capitals and small letters around digits,
// separators of every kind, a carriage return (a cluster boundary case) and a tab.
QStringList asciiSamples() {
    // The fixed samples sit first so they always run. The random texts are appended after them.
    QStringList samples{"",
                        "JSONDataReader2Go",
                        "com.example.CoolTool.plist",
                        "ABCDef",
                        "AB",
                        "aB2Cd",
                        "Tool-Helper_beta",
                        "a\r\nb",
                        "word\tWORDWord",
                        "~!@#$%^&*()+={}[]|\\:;\"'<>,?/`",
                        "x2Y3z4W",
                        "ABCDE12345.com.example.shared"};
    // A fixed seed gives the same random texts on every run, so a failing sample can be
    // reproduced.
    QRandomGenerator random(18);
    // Every character here is ASCII, so every generated text is ASCII too.
    // textFormsAgreeWithTheRules relies on this when it expects isAscii() for the first asciiCount
    // texts.
    const QString alphabet = QStringLiteral("AaBbZz09Qq._- \r\t~");
    for (int i = 0; i < 3000; ++i) {
        QString text;
        // bounded(24) yields 0 to 23, so some generated texts are empty and the inner loop appends
        // nothing.
        for (int length = random.bounded(24); length > 0; --length)
            text.append(alphabet.at(random.bounded(alphabet.size())));
        samples.append(text);
    }
    return samples;
}

} // namespace

class TextRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Splitting puts a run of capitals in one word up to the last capital before small letters. A
    // digit stays with the word before it. One-letter words are dropped, and accents are folded
    // even in decomposed form. Other scripts are kept as words, an emoji separates words, and a
    // non-ASCII capital does not start one. Results are lowercase and duplicates are kept.
    void splitCamelCaseWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        // "JSON" ends before the D because small letters follow the D. "2" joins "Reader" rather
        // than starting a word of its own.
        QTest::newRow("acronym run and digits")
            << "JSONDataReader2Go" << QStringList{"json", "data", "reader2", "go"};
        QTest::newRow("diacritics") << "Café Déjà Vu" << QStringList{"cafe", "deja", "vu"};
        QTest::newRow("punctuation splits") << "Tool-Helper_beta" << QStringList{"tool", "helper", "beta"};
        // Each word here is one letter long, so all are dropped and the list is empty.
        QTest::newRow("single letters only") << "A B C" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("decomposed accent")
            << QString::fromUtf8("Re\xcc\x81sume\xcc\x81") << QStringList{"resume"};
        QTest::newRow("other scripts stay words")
            << QString::fromUtf8("Привет Мир 東京")
            << QStringList{QString::fromUtf8("привет"), QString::fromUtf8("мир"), QString::fromUtf8("東京")};
        QTest::newRow("greek accents fold")
            << QString::fromUtf8("Ωμέγα") << QStringList{QString::fromUtf8("ωμεγα")};
        QTest::newRow("duplicates stay") << "data.data" << QStringList{"data", "data"};
        QTest::newRow("emoji is a separator") << QString::fromUtf8("Sun☀Moon") << QStringList{"sun", "moon"};
        // É between small letters starts no word; it only folds to e, giving the one word "aeb".
        QTest::newRow("non-ASCII capitals do not split") << QString::fromUtf8("aÉb") << QStringList{"aeb"};
    }
    void splitCamelCaseWords() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        // The leading :: reaches the free function, which this slot of the same name would
        // otherwise hide.
        QCOMPARE(::splitCamelCaseWords(text), words);
    }

    void graphemesCountAsOneCharacter() {
        // "e" + combining acute and a flag made of two regional indicators: one character each.
        QCOMPARE(graphemeLength(QString::fromUtf8("e\xcc\x81")), 1);
        // The two regional indicators of the flag count as one, plus a and b, giving 3.
        QCOMPARE(graphemeLength(QString::fromUtf8("🇫🇷ab")), 3);
        // A consonant with a spacing vowel sign is one character in two code points.
        QVERIFY(::leftoverTokens(QString::fromUtf8("किकि")).isEmpty());
        QCOMPARE(::leftoverTokens(QString::fromUtf8("किकिकिकि")).size(), 1);
    }

    void leftoverTokens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        // The words and the compact form of the whole text are all kept. The expected lists are
        // sorted because the result is compared after sorting.
        QTest::newRow("stop words stay")
            << "DataSyncHelper" << QStringList{"data", "datasynchelper", "helper", "sync"};
        // "ab" and "cde" are too short as words, and their compact form "abcde" has five
        // characters, so nothing is returned. In the next row the six characters of "abcdef" pass
        // while the three-letter words still drop.
        QTest::newRow("five-character compact form is not added") << "ab-cde" << QStringList{};
        QTest::newRow("six-character compact form is added") << "abc-def" << QStringList{"abcdef"};
        QTest::newRow("short words dropped") << "My App" << QStringList{};
    }
    void leftoverTokens() {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        // leftoverTokens returns a set whose order is unspecified, so the values are sorted before
        // the comparison.
        QStringList actual = ::leftoverTokens(text).values();
        actual.sort();
        QCOMPARE(actual, tokens);
    }

    void textFormsAgreeWithTheRules() {
        // Reused from text to text, as a search uses it.
        TextForms forms;
        QStringList texts = asciiSamples();
        const int asciiCount = int(texts.size());
        // Non-ASCII cases: accented letters, a dotted capital I, a sharp s, and the first code
        // point past ASCII. "ascii again" comes last to check that the ASCII flag is set again
        // after non-ASCII texts.
        texts << QString::fromUtf8("Caf\u00e9 D\u00e9j\u00e0") << QString::fromUtf8("\u0130stanbul")
              << QString::fromUtf8("Stra\u00dfe") << QString(QChar(0x80)) << "ascii again";
        for (int i = 0; i < texts.size(); ++i) {
            const QString& text = texts.at(i);
            forms.assign(text);
            // Only the generated samples and the final text are expected to take the ASCII path.
            QCOMPARE(forms.isAscii(), i < asciiCount || text == "ascii again");
            // The buffered forms must equal the free functions applied to the same text.
            QCOMPARE(forms.lowercased(), canonicalForm(text.toLower()));
            QCOMPARE(forms.compact(), compactForm(text));
        }
    }

    // containsAtWordEdges needs some occurrence with a word edge at both ends. beginsAtWordEdge
    // also needs that occurrence at the very start of the haystack. Edges fall at separators,
    // between letters and digits, and before a capital that follows a small letter. A run of
    // capitals, an accented letter and a letter outside the basic plane all continue a word, and
    // an empty needle never matches.
    void wordEdges_data() {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("contained");
        QTest::addColumn<bool>("begins");
        QTest::newRow("whole") << "mpv"
                               << "mpv" << true << true;
        QTest::newRow("a word after a digit") << "ff2mpv"
                                              << "mpv" << true << false;
        QTest::newRow("a version run into a name") << "PyCharm2025.1"
                                                   << "PyCharm" << true << true;
        QTest::newRow("a word run into a camel-case name") << "com.evernote.EvernoteHelper"
                                                           << "com.evernote.Evernote" << true << true;
        QTest::newRow("a word after a digit") << "com.example.app2helper"
                                              << "com.example.app2" << true << true;
        QTest::newRow("capitals run on") << "GOPHER"
                                         << "GO" << false << false;
        QTest::newRow("inside a word") << "org.example.telecom-sync"
                                       << "com" << false << false;
        QTest::newRow("between dots") << "com.sync"
                                      << "com" << true << true;
        QTest::newRow("before a longer word") << "com.example.gopher"
                                              << "com.example.go" << false << false;
        // The first "go" runs into a second one. Only the last, which is not at the start, has
        // edges on both sides.
        QTest::newRow("second place at an edge") << "gogo go"
                                                 << "go" << true << false;
        QTest::newRow("path into the bundle") << "/applications/go.app/contents"
                                              << "/applications/go.app" << true << true;
        QTest::newRow("path into a longer bundle") << "/applications/go.apps/x"
                                                   << "/applications/go.app" << false << false;
        QTest::newRow("accented letter continues the word") << "caf\u00e9s"
                                                            << "caf\u00e9" << false << false;
        QTest::newRow("letter beyond the basic plane") << "x\U0001D41A"
                                                       << "x" << false << false;
        QTest::newRow("empty needle") << "abc"
                                      << "" << false << false;
    }

    void wordEdges() {
        QFETCH(QString, haystack);
        QFETCH(QString, needle);
        QFETCH(bool, contained);
        QFETCH(bool, begins);
        QCOMPARE(containsAtWordEdges(haystack, needle), contained);
        QCOMPARE(beginsAtWordEdge(haystack, needle), begins);
    }

    // Lowercasing loses the capitals; the forms keep the edges of the text as written.
    void edgesOfTheTextAsWritten_data() {
        // Each row gives the text as written, a needle for the lowercased form and a needle for
        // the compact form, with whether each should match at word edges.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("lowercasedNeedle");
        QTest::addColumn<bool>("inLowercased");
        QTest::addColumn<QString>("compactNeedle");
        QTest::addColumn<bool>("inCompact");
        QTest::newRow("camel case") << "com.company.MyAppHelper"
                                    << "com.company.myapp" << true << "myapp" << true;
        QTest::newRow("version") << "IntelliJIdea2026.2"
                                 << "intellijidea" << true << "2026" << true;
        QTest::newRow("no edge inside a word") << "com.example.gopher"
                                               << "com.example.go" << false << "examplego" << false;
        QTest::newRow("separators only in the lowercased form") << "Cool-Tool_Pro"
                                                                << "tool" << true << "coolt" << false;
        QTest::newRow("accented camel case") << QString::fromUtf8("ÉlectroPad2")
                                             << QString::fromUtf8("électro") << true << "electropad" << true;
    }

    void edgesOfTheTextAsWritten() {
        QFETCH(QString, written);
        QFETCH(QString, lowercasedNeedle);
        QFETCH(bool, inLowercased);
        QFETCH(QString, compactNeedle);
        QFETCH(bool, inCompact);
        TextForms forms;
        // Assigning a longer text first makes the shorter one reuse the larger buffers. Edge marks
        // left from the first text must not affect matches in the second.
        forms.assign(QStringLiteral("a longer text first, to leave its buffers behind"));
        forms.assign(written);
        QCOMPARE(forms.containsAtWordEdges(lowercasedNeedle), inLowercased);
        QCOMPARE(forms.compactContainsAtWordEdges(compactNeedle), inCompact);
    }

    void distinctiveIdentifiersAndNames() {
        // Each of these has fewer than two non-empty dot-separated parts, while each accepted
        // identifier below has at least two.
        for (const char* identifier : {"com", "c", ".", "com.", ".com..", ""})
            QVERIFY2(!isDistinctiveIdentifier(QString::fromLatin1(identifier)), identifier);
        for (const char* identifier : {"io.mpv", "a.b", "com.example.Go"})
            QVERIFY2(isDistinctiveIdentifier(QString::fromLatin1(identifier)), identifier);
        // Two letters are too few for a distinctive name even with an accent, while three are
        // enough with or without one.
        QVERIFY(!isDistinctiveName("Go"));
        QVERIFY(!isDistinctiveName(QString::fromUtf8("Gö")));
        QVERIFY(isDistinctiveName("mpv"));
        QVERIFY(isDistinctiveName(QString::fromUtf8("Été")));
    }

    void collectStringsDepthFirst() {
        // Map keys and string values are collected depth first in order, and the number and the
        // boolean are skipped. QVariantMap orders its keys, so "a" and its contents come before
        // "c".
        const QVariantMap map{{"a", QVariantList{"one", 2, QVariantMap{{"b", "three"}}}}, {"c", true}};
        QCOMPARE(collectStrings(map), (QStringList{"a", "one", "b", "three", "c"}));
        QCOMPARE(collectStrings(QVariant(42)), QStringList{});
    }

    void makeMatchTokens_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("bundleIdentifiers");
        QTest::addColumn<QStringList>("executables");
        QTest::addColumn<QStringList>("tokens");
        // Words and compact forms from names and executables are merged into one sorted list
        // without duplicates. "photo" and "studio" come from both inputs but appear once.
        QTest::newRow("stop word and duplicates")
            << QStringList{"Photo Studio"} << QStringList{} << QStringList{"PhotoStudioHelper"}
            << QStringList{"photo", "photostudio", "photostudiohelper", "studio"};
        // The four-letter word survives, and its compact form is the same text, so only one token
        // results.
        QTest::newRow("short compact form")
            << QStringList{"Mail"} << QStringList{} << QStringList{} << QStringList{"mail"};
        QTest::newRow("too short") << QStringList{"Go"} << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("stop word alone") << QStringList{"Debug Tool"} << QStringList{} << QStringList{}
                                         << QStringList{"debugtool", "tool"};
        QTest::newRow("identifier words")
            << QStringList{} << QStringList{"com.example.PhotoStudio"} << QStringList{}
            << QStringList{"comexamplephotostudio", "example", "photo", "studio"};
    }
    void makeMatchTokens() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, bundleIdentifiers);
        QFETCH(QStringList, executables);
        QFETCH(QStringList, tokens);
        QCOMPARE(AppRemovalFootprint::makeMatchTokens(names, bundleIdentifiers, {}, executables), tokens);
        // Order and duplicates of the inputs do not matter.
        QStringList reversed = names + names;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(AppRemovalFootprint::makeMatchTokens(reversed, bundleIdentifiers, {}, executables), tokens);
    }

    void normalizeStrings_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("output");
        // Blank entries vanish after trimming, and the duplicate "a" is merged. The output is
        // sorted.
        QTest::newRow("trim, drop empty, dedupe, sort")
            << QStringList{"  ", "", " b ", "a", "a"} << QStringList{"a", "b"};
        QTest::newRow("code-point order, capitals first")
            << QStringList{"apple", "Zebra", "éclair", "banana"}
            << QStringList{"Zebra", "apple", "banana", "éclair"};
        QTest::newRow("canonically equivalent texts are one")
            << QStringList{QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("cafe\xcc\x81")}
            << QStringList{QString::fromUtf8("caf\xc3\xa9")};
        QTest::newRow("newlines trimmed") << QStringList{"\nname\t"} << QStringList{"name"};
    }
    void normalizeStrings() {
        QFETCH(QStringList, input);
        QFETCH(QStringList, output);
        QCOMPARE(AppRemovalFootprint::normalizeStrings(input), output);
    }

    void normalizePaths() {
        // The trailing slash and "." are removed, the two paths merge into one, and the blank
        // entry is dropped.
        QCOMPARE(
            AppRemovalFootprint::normalizePaths({"/Applications/Tool.app/", "/Applications/./Tool.app", " "}),
            QStringList{"/Applications/Tool.app"});
        // ".." is resolved, and "~" is not expanded. A relative path is made absolute against the
        // current directory.
        QCOMPARE(AppRemovalFootprint::normalizePaths({"/A/b/../c", "~/x"}),
                 (QStringList{"/A/c", QDir::currentPath() + "/~/x"}));
    }
};

BV_TEST_MAIN(TextRulesTest)
#include "tst_TextRules.moc"
