/*
 * Tests the onboarding card in its two access modes. Direct mode continues without a picker;
 * bookmark mode opens a folder picker and finishes onboarding whether the Library is chosen or the
 * picker is cancelled. Skip finishes at once, a stored bookmark leaves a disabled "Access Granted"
 * button, and feature cards are never stretched. init wipes the temporary folder and makes fresh
 * defaults and settings for each test, then each test calls makeState to build a permission
 * manager in its mode over those defaults. initTestCase routes OpenPanel to FolderOpenPanel::show,
 * whose dialog openPicker finds among the top-level widgets.
 */
#include "TestSupport.h"

#include "cleanup/PermissionManager.h"
#include "platform/Bookmark.h"
#include "platform/OpenPanel.h"
#include "platform/UserDefaults.h"
#include "state/AppSettings.h"
#include "state/FolderOpenPanel.h"
#include "state/PermissionViewModel.h"
#include "views/flow/OnboardingView.h"
#include "views/widgets/TextLabel.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

namespace {

// Returns the first visible button whose text matches exactly, or null, which tests use to check
// that a button is absent.
QPushButton* button(const QWidget& root, const QString& title) {
    for (QPushButton* candidate : root.findChildren<QPushButton*>())
        if (candidate->text() == title && candidate->isVisibleTo(&root))
            return candidate;
    return nullptr;
}

// Labels may carry U+2060 word joiners; they are removed before comparing, so tests can give plain
// text.
bool showsText(const QWidget& root, const QString& text) {
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (QString(label->text()).remove(QChar(0x2060)) == text && label->isVisibleTo(&root)) // joiners
            return true;
    return false;
}

// The first visible file dialog among the top-level widgets, or null when no picker is open.
QFileDialog* openPicker() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

class OnboardingViewTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::shared_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::shared_ptr<PermissionManager> m_manager;
    std::unique_ptr<PermissionViewModel> m_permissions;

    QString library() const { return m_dir.path() + "/home/Library"; }

    void makeState(AccessModeOverride mode) {
        m_permissions.reset();
        m_manager = std::make_shared<PermissionManager>(m_defaults, PermissionManager::defaultBookmarkKey,
                                                        mode, m_dir.path() + "/home");
        m_permissions = std::make_unique<PermissionViewModel>(m_manager);
        QTest::qWait(0); // the mirror takes the manager's first values on a later turn
    }

private Q_SLOTS:
    void initTestCase() { OpenPanel::setPresenter(&FolderOpenPanel::show); }
    void init() {
        // The last test's settings may still be writing.
        if (m_defaults)
            m_defaults->waitForPendingChanges();
        QVERIFY(QDir(m_dir.path()).removeRecursively());
        testsupport::makeFolder(library() + "/Caches");
        // New defaults each test, so onboarding starts out not completed and no bookmark is
        // stored.
        m_defaults = std::make_shared<UserDefaults>("com.brivane.Virur", m_dir.path() + "/defaults.plist");
        m_settings = std::make_unique<AppSettings>(m_defaults, QStringList());
    }

    void directModeContinuesWithoutAPicker() {
        makeState(AccessModeOverride::direct);
        OnboardingView view(*m_settings, *m_permissions);
        QVERIFY(showsText(view, "Direct App Removal"));
        QVERIFY(!showsText(view, "Sandbox Friendly"));
        QVERIFY(showsText(view, "This direct-distribution build can scan your Library and remove apps from "
                                "/Applications without extra folder approval."));
        // Direct mode needs no access, so there is nothing to skip.
        QVERIFY(!button(view, "Skip for Now"));
        QPushButton* proceed = button(view, "Continue");
        QVERIFY(proceed && proceed->isEnabled());
        QCOMPARE(proceed->accessibleName(), QString("Continue"));
        proceed->click();
        QVERIFY(!openPicker());
        QVERIFY(m_settings->hasCompletedOnboarding());
    }

    void bookmarkModeCompletesWhenThePickerCloses_data() {
        QTest::addColumn<bool>("chooseLibrary");
        QTest::newRow("Library chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void bookmarkModeCompletesWhenThePickerCloses() {
        QFETCH(bool, chooseLibrary);
        makeState(AccessModeOverride::securityScopedBookmarks);
        OnboardingView view(*m_settings, *m_permissions);
        QVERIFY(showsText(view, "Sandbox Friendly"));
        QVERIFY(!showsText(view, "Direct App Removal"));
        QVERIFY(showsText(view,
                          "You can skip this for now, but leftover scanning will stay unavailable until "
                          "access is granted."));
        QPushButton* grant = button(view, "Grant Access");
        QVERIFY(grant && grant->isEnabled());
        QVERIFY(button(view, "Skip for Now"));

        grant->click();
        QTRY_VERIFY(openPicker());
        QFileDialog* picker = openPicker();
        // While the picker is open the card's main button is disabled, and onboarding is not over.
        QTRY_VERIFY(!grant->isEnabled());
        QVERIFY(!m_settings->hasCompletedOnboarding());
        if (chooseLibrary) {
            picker->selectFile(library());
            // Both branches finish onboarding; only choosing the Library grants access, which the
            // last check compares.
            static_cast<QDialog*>(picker)->accept();
        } else {
            picker->reject();
        }
        QTRY_VERIFY(m_settings->hasCompletedOnboarding());
        QCOMPARE(m_manager->hasLibraryAccess(), chooseLibrary);
    }

    // At any window size a feature card is as tall as its content needs, never stretched.
    void featureCardsKeepTheirHeight_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << QSize(1180, 760);
        QTest::newRow("large") << QSize(1800, 1200);
    }
    void featureCardsKeepTheirHeight() {
        QFETCH(QSize, size);
        makeState(AccessModeOverride::direct);
        OnboardingView view(*m_settings, *m_permissions);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The cards: the parents of their titles.
        QList<QWidget*> cards;
        // Cards are found as the parents of their title labels, matched on the full text.
        for (const TextLabel* label : view.findChildren<TextLabel*>())
            if (QStringList{"Smart Scan", "Leftover Cleanup", "Direct App Removal"}.contains(label->fullText()))
                cards << label->parentWidget();
        QCOMPARE(cards.size(), 3);
        for (QWidget* card : cards) {
            const int needed = card->heightForWidth(card->width());
            // One pixel either way is allowed for rounding between the laid-out height and
            // heightForWidth at the card's width.
            QVERIFY2(card->height() <= needed + 1 && card->height() >= needed - 1,
                     qPrintable(QString("%1 high, needs %2").arg(card->height()).arg(needed)));
        }
    }

    void skipCompletesAtOnce() {
        makeState(AccessModeOverride::securityScopedBookmarks);
        OnboardingView view(*m_settings, *m_permissions);
        button(view, "Skip for Now")->click();
        QVERIFY(m_settings->hasCompletedOnboarding());
        QVERIFY(!openPicker());
        QVERIFY(!m_manager->hasLibraryAccess());
    }

    void grantedAccessLeavesOnlySkip() {
        const Bookmark::Creation bookmark = Bookmark::create(QUrl::fromLocalFile(library()));
        QVERIFY(!bookmark.error);
        // The bookmark is stored under the default key before makeState, so the new manager starts
        // with access; QTRY waits for the view model to take that value.
        QVERIFY(m_defaults->setValue(PermissionManager::defaultBookmarkKey, bookmark.data));
        makeState(AccessModeOverride::securityScopedBookmarks);
        QTRY_VERIFY(m_permissions->hasLibraryAccess());
        OnboardingView view(*m_settings, *m_permissions);
        QPushButton* granted = button(view, "Access Granted");
        QVERIFY(granted && !granted->isEnabled());
        QPushButton* skip = button(view, "Skip for Now");
        QVERIFY(skip && skip->isEnabled());
    }
};

BV_TEST_MAIN(OnboardingViewTest)
#include "tst_OnboardingView.moc"
