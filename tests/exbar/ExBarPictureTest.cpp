// The program's pane rendered and compared pixel by pixel with the committed reference picture, so
// that any change to the drawing shows up with a picture to look at.
#include "SamplePane.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QTest>

class ExBarPictureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesReference();
};

void ExBarPictureTest::matchesReference()
{
    const QImage actual = exbar_sample::RenderProgramPane();
    QImage reference(QStringLiteral(EXBAR_REFERENCE_PNG));
    QVERIFY2(!reference.isNull(), EXBAR_REFERENCE_PNG);
    reference = reference.convertToFormat(QImage::Format_RGB888);
    QCOMPARE(actual.size(), reference.size());
    if (actual == reference)
        return;
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != reference.pixel(x, y)) {
                if (differing++ == 0)
                    first = QPoint(x, y);
            }
    QTemporaryDir keep;
    keep.setAutoRemove(false);
    const QString saved = keep.filePath(QStringLiteral("exbar-pane-actual.png"));
    actual.save(saved, "PNG");
    QFAIL(qPrintable(QStringLiteral("%1 pixels differ, the first at (%2, %3); the rendered pane is in %4")
                         .arg(differing)
                         .arg(first.x())
                         .arg(first.y())
                         .arg(saved)));
}

BRIEFWART_TEST_MAIN(ExBarPictureTest)
#include "ExBarPictureTest.moc"
