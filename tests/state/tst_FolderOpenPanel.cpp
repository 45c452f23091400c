/*
 * Shows the folder open panel and inspects the QFileDialog it creates: modality, directory mode,
 * accept label, starting folder and message label. It then accepts the dialog and expects the
 * returned task to resolve to the chosen folder.
 */
#include "TestSupport.h"

#include "state/FolderOpenPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>

class FolderOpenPanelTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void isAFreeStandingFolderDialog() {
        const QString library = m_dir.path() + "/Library";
        QVERIFY(QDir().mkpath(library));
        auto task = FolderOpenPanel::show({QUrl::fromLocalFile(library), "Pick it", "Grant Access"});
        QFileDialog* dialog = nullptr;
        // The dialog is found as the visible QFileDialog among top-level widgets, which also shows
        // it opens as its own window.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
                dialog = candidate;
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), "Grant Access");
        QCOMPARE(QDir(dialog->directory()).absolutePath(), library);
        const QLabel* message = dialog->findChild<QLabel*>("openPanelMessage");
        QVERIFY(message && message->text() == "Pick it");
        dialog->selectFile(library);
        static_cast<QDialog*>(dialog)->accept();
        // waitFor runs the event loop until the coroutine finishes and hands back the URL from the
        // accepted dialog.
        const std::optional<QUrl> chosen = QCoro::waitFor(task);
        QVERIFY(chosen);
        QCOMPARE(chosen->toLocalFile(), library);
    }
};

BV_TEST_MAIN(FolderOpenPanelTest)
#include "tst_FolderOpenPanel.moc"
