/*
 * Shows a folder-only, non-native file dialog without a modal loop and suspends the calling
 * coroutine until the dialog finishes, then yields the first selected URL or none. The dialog is
 * owned here rather than by a parent widget. The QPointer notices if the dialog is destroyed while
 * the coroutine waits, and deleteLater frees it once the result has been read.
 */
#include "FolderOpenPanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

#include <QCoroSignal>

QCoro::Task<std::optional<QUrl>> FolderOpenPanel::show(OpenPanelRequest request) {
    QPointer<QFileDialog> dialog =
        new QFileDialog(nullptr, request.prompt, request.startingFolder.toLocalFile());
    // Kept alive when closed, so selectedUrls can still be read after finished has fired.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::ReadOnly); // no folder creation
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    auto* message = new QLabel(request.message, dialog);
    message->setObjectName(QStringLiteral("openPanelMessage"));
    message->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    QCoro::Task<int> finishing = qCoro(dialog.data(), &QDialog::finished);
    const int response = co_await std::move(finishing);
    std::optional<QUrl> chosen;
    if (dialog && response == QDialog::Accepted && !dialog->selectedUrls().isEmpty())
        chosen = dialog->selectedUrls().constFirst();
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}
