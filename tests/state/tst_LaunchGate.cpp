#include "TestSupport.h"

#include "state/LaunchGate.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

class LaunchGateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The alert of a launch that opens no window: it shows the reason and ends when it is closed.
    void refusalShowsTheReasonInAnAlert() {
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert)
                return;
            shown = alert->text() + '\n' + alert->informativeText();
            alert->button(QMessageBox::Ok)->click();
        });
        QTimer::singleShot(10000, [] {
            if (QWidget* stuck = QApplication::activeModalWidget())
                stuck->close();
        });
        LaunchGate::refuse("Another program holds the name.");
        QCOMPARE(shown, QString("Brivane Virur cannot open.\nAnother program holds the name."));
    }
};

BV_TEST_MAIN(LaunchGateTest)
#include "tst_LaunchGate.moc"
