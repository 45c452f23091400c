/*
 * Builds and opens a window-modal warning box over the asking widget's window; the box deletes
 * itself once closed.
 */
#include "Alert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

void Alert::show(QWidget* over, const QString& message) {
    // With a null over, the box has no parent.
    auto* alert = new QMessageBox(over ? over->window() : nullptr);
    alert->setObjectName(QStringLiteral("alert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(tr("Unable to Complete Action"));
    alert->setText(tr("Unable to Complete Action"));
    alert->setInformativeText(message);
    // Paths and names in the message are shown as written, never read as markup.
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // The single OK button is both default and escape button, so Return and Escape both close the
    // box.
    QPushButton* ok = alert->addButton(tr("OK"), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    // open() returns at once rather than running a local event loop as exec() would.
    alert->open();
}
