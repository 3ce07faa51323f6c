// The graph's control on a scaled screen (QT_SCALE_FACTOR=2): it shows the graph drawn at
// the screen's resolution and keeps the 622 x 476 picture for the export.
#include "app/ImageBox.h"
#include "base/ProgramState.h"
#include "app/ProgramValues.h"
#include "graph/DrawGraph.h"

#include <QtTest>
#include <QtWidgets>

class TestImageBox : public QObject {
    Q_OBJECT

private slots:
    void scaledScreen();
};

void TestImageBox::scaledScreen()
{
    ResetProgramState();
    Program.XMin = 0;
    Program.XMax = 14;
    Program.YMin = 0;
    Program.YMax = 12;
    Program.PointCount = 1;
    Program.DataX[0] = 7;
    Program.DataY[0] = 6;
    auto draw = [](QImage& image) { DrawGraph(image, GraphAppearance{}, ProgramGraphContent(Model::Polynomial)); };

    ImageBox box;
    box.resize(GraphWidth, GraphHeight);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.devicePixelRatioF(), 2.0);
    box.Paint(draw);

    // The picture for the export: 622 x 476, as drawn at ratio 1.
    QImage picture(GraphWidth, GraphHeight, QImage::Format_RGB32);
    draw(picture);
    QCOMPARE(box.Canvas().size(), QSize(GraphWidth, GraphHeight));
    QCOMPARE(box.Canvas().devicePixelRatio(), 1.0);
    QCOMPARE(box.Canvas(), picture);

    // What the control shows: the graph at twice the resolution, not the picture enlarged.
    const QImage& shown = box.Shown();
    QCOMPARE(shown.size(), QSize(2 * GraphWidth, 2 * GraphHeight));
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    QImage screen = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    screen.setDevicePixelRatio(1);
    QImage expected = shown;
    expected.setDevicePixelRatio(1);
    QCOMPARE(screen, expected);
    QVERIFY(expected != picture.scaled(expected.size()));

    // Opening a file blanks both.
    box.Clear();
    QCOMPARE(&box.Shown(), &box.Canvas());
    QImage white(GraphWidth, GraphHeight, QImage::Format_RGB32);
    white.fill(Qt::white);
    QCOMPARE(box.Canvas(), white);
}

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TestImageBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imagebox.moc"
