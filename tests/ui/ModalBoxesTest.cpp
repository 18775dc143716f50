// The shared helper that answers and records the modal windows of widget tests, on real Qt windows.
#include "ModalBoxes.h"

#include "TestMain.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

// Runs real message boxes and dialogs against the helper and checks both ends of each exchange:
// the value exec() returned or whether the window is still visible, and the record left behind.
// Code that blocks in exec() goes into a lambda handed to whileModal, which returns the record
// once the lambda is done. Boxes opened with show() are covered by a local ModalBoxWatch instead,
// whose record is read through shown() while events are being processed. A ModalAnswers, filled in
// beforehand, changes how windows are answered, which ones count and for how long.
class ModalBoxesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsEveryBoxInOrderAndAcceptsIt()
    {
        // Lives outside the lambda because the record's owner is compared with its address after
        // whileModal has returned.
        QWidget owner;
        // -1 is neither Rejected (0) nor Accepted (1), so a box that never ran cannot pass for an
        // answered one.
        int first = -1;
        int second = -1;
        const ShownBoxes shown = whileModal([&] {
            QMessageBox info(QMessageBox::Information, "Eins", "erste", QMessageBox::Ok, &owner);
            first = info.exec();
            QMessageBox error(QMessageBox::Critical, "Zwei", "zweite", QMessageBox::Ok);
            second = error.exec();
        });
        // Accepted is 1, whereas a press on the Ok button would make exec() return
        // QMessageBox::Ok, 1024: without a ModalAnswers, boxes are accepted, not clicked.
        QCOMPARE(first, int(QDialog::Accepted));
        QCOMPARE(second, int(QDialog::Accepted));
        QCOMPARE(shown.count(), 2);
        QVERIFY(!shown.timedOut);
        QCOMPARE(shown.texts(), (QStringList{"erste", "zweite"}));
        QCOMPARE(shown.first().title, QStringLiteral("Eins"));
        QCOMPARE(shown.first().icon, QMessageBox::Information);
        QCOMPARE(shown.first().owner.data(), &owner);
        QCOMPARE(shown.last().title, QStringLiteral("Zwei"));
        QCOMPARE(shown.last().icon, QMessageBox::Critical);
        QVERIFY(shown.last().owner.isNull());
    }

    void noBoxGivesAnEmptyRecord()
    {
        // qWait processes events for 30 ms, which gives the helper time to look for windows and
        // find none.
        const ShownBoxes shown = whileModal([] { QTest::qWait(30); });
        QVERIFY(shown.empty());
        QCOMPARE(shown.count(), 0);
        // first() and last() must be callable on an empty record; they give a blank entry with no
        // title and NoIcon.
        QVERIFY(shown.first().title.isEmpty());
        QCOMPARE(shown.last().icon, QMessageBox::NoIcon);
        QVERIFY(shown.texts().isEmpty());
    }

    void clickOkAnswersWithTheOkButton()
    {
        ModalAnswers answers;
        // Replaces the default accept, so exec() gives the button's value, 1024, instead of 1.
        answers.box = clickOk;
        int result = -1;
        const ShownBoxes shown = whileModal(
            [&] {
                QMessageBox box(QMessageBox::Question, "Frage", "ok?", QMessageBox::Ok | QMessageBox::Cancel);
                result = box.exec();
            },
            answers);
        QCOMPARE(result, int(QMessageBox::Ok));
        QCOMPARE(shown.count(), 1);
    }

    void aBoxShownWithoutItsOwnLoopIsRecordedAndClosed()
    {
        ModalBoxWatch watch;
        QMessageBox box(QMessageBox::Warning, "Hinweis", "ohne Schleife", QMessageBox::Ok);
        box.show();
        // show() returns at once, so the box can only be closed while this line processes events.
        QTRY_VERIFY(!box.isVisible());
        QCOMPARE(watch.shown().texts(), QStringList{"ohne Schleife"});
    }

    void onlyNamedBoxesAreRecordedAndAnswered()
    {
        ModalAnswers answers;
        answers.onlyNamed = QStringLiteral("errorDisplay");
        ModalBoxWatch watch(answers);
        QMessageBox other(QMessageBox::Information, "Andere", "bleibt", QMessageBox::Ok);
        other.show();
        QMessageBox named(QMessageBox::Critical, "Fehler", "geht", QMessageBox::Ok);
        named.setObjectName(QStringLiteral("errorDisplay"));
        named.show();
        QTRY_VERIFY(!named.isVisible());
        // With named gone, other is the only box left. The extra 50 ms give the watch time to
        // touch it, which it must not do.
        QTest::qWait(50);
        QVERIFY(other.isVisible());
        QCOMPARE(watch.shown().texts(), QStringList{"geht"});
    }

    void otherModalWindows_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("rejected") << false;
        QTest::newRow("own answer") << true;
    }

    void otherModalWindows()
    {
        QFETCH(bool, accept);
        ModalAnswers answers;
        QWidget* seen = nullptr;
        // Called for a modal window that is not a message box. It captures locals by reference, so
        // they have to outlive the whileModal call below.
        answers.other = [&](QWidget* modal) {
            seen = modal;
            if (accept)
                qobject_cast<QDialog*>(modal)->accept();
            else
                rejectDialog(modal);
        };
        QDialog dialog;
        int result = -1;
        const ShownBoxes shown = whileModal([&] { result = dialog.exec(); }, answers);
        QCOMPARE(seen, &dialog);
        QCOMPARE(result, int(accept ? QDialog::Accepted : QDialog::Rejected));
        // A plain dialog reaches the handler but not the record; seen is the only trace of it.
        QVERIFY(shown.empty());
        QVERIFY(!shown.timedOut);
    }

    // A window nobody answers is closed after the limit and the record says so, instead of hanging the test.
    void aWindowLeftOpenTimesOut()
    {
        ModalAnswers answers;
        // Nothing is set in other, so no one answers the plain dialog and the 100 ms run out.
        answers.limitMs = 100;
        QDialog dialog;
        int result = -1;
        const ShownBoxes shown = whileModal([&] { result = dialog.exec(); }, answers);
        QCOMPARE(result, int(QDialog::Rejected));
        // The record is empty here just as when no window opened; timedOut is what tells the two
        // cases apart.
        QVERIFY(shown.timedOut);
        QVERIFY(shown.empty());
    }

    void mostStopsAfterThatManyBoxes()
    {
        ModalAnswers answers;
        answers.most = 1;
        ModalBoxWatch watch(answers);
        QMessageBox first(QMessageBox::Information, "1", "erste", QMessageBox::Ok);
        first.show();
        QTRY_VERIFY(!first.isVisible());
        // Opened only after the first box has closed, when the allowance of one is used up; it
        // therefore stays open and unrecorded.
        QMessageBox second(QMessageBox::Information, "2", "zweite", QMessageBox::Ok);
        second.show();
        QTest::qWait(50);
        QVERIFY(second.isVisible());
        QCOMPARE(watch.shown().texts(), QStringList{"erste"});
    }

    void watchMsEndsTheWatch()
    {
        ModalAnswers answers;
        answers.watchMs = 20;
        ModalBoxWatch watch(answers);
        // 60 ms are well past the 20 ms of watchMs, so the watch has ended before late appears.
        // Unlike limitMs, which closes a window left open, watchMs leaves later windows alone.
        QTest::qWait(60);
        QMessageBox late(QMessageBox::Information, "Spät", "zu spät", QMessageBox::Ok);
        late.show();
        QTest::qWait(50);
        QVERIFY(late.isVisible());
        QVERIFY(watch.shown().empty());
    }

    void theErrorDisplayAnswersPressOk()
    {
        const ModalAnswers answers = errorDisplayAnswers();
        QCOMPARE(answers.onlyNamed, QStringLiteral("errorDisplay"));
        int result = -1;
        const ShownBoxes shown = whileModal(
            [&] {
                QMessageBox box(QMessageBox::Critical, "Briefwart", "x", QMessageBox::Ok);
                // The name has to match onlyNamed, or the box would be passed over and exec()
                // would not get its Ok.
                box.setObjectName(QStringLiteral("errorDisplay"));
                result = box.exec();
            },
            answers);
        QCOMPARE(result, int(QMessageBox::Ok));
        QCOMPARE(shown.count(), 1);
    }
};

BRIEFWART_TEST_MAIN(ModalBoxesTest)
#include "ModalBoxesTest.moc"
