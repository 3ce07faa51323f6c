#include "graph/DrawGraph.h"

#include <QtTest>

#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSet>

#include <cfenv>
#include <cmath>
#include <vector>

static_assert(PlotLeft == 40 && PlotRight == 600);
static_assert(PlotTop == 10 && PlotBottom == 450);

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Grey = qRgb(128, 128, 128);
const QRgb Red = qRgb(255, 0, 0);
const QRgb LightRed = qRgb(255, 127, 127);  // the bands of a red curve

QImage NewCanvas()
{
    QImage image(GraphWidth, GraphHeight, QImage::Format_RGB32);
    image.fill(Qt::blue);  // DrawGraph must paint every pixel
    return image;
}

// What the tests draw, as the window hands it over.
struct Scene {
    std::vector<double> x, y;
    std::vector<double> coefficients;
    GraphRanges ranges;
    std::string xAxisName, yAxisName;
};
Scene TheScene;

GraphContent Content(bool exponential = false, const FitStatistics* statistics = nullptr)
{
    const Model model = exponential ? Model::Exponential : Model::Polynomial;
    return {TheScene.x, TheScene.y, {model, TheScene.coefficients}, TheScene.ranges, TheScene.xAxisName, TheScene.yAxisName,
            statistics};
}

QImage Draw(const GraphAppearance& appearance, bool exponential = false, const FitStatistics* statistics = nullptr)
{
    QImage image = NewCanvas();
    DrawGraph(image, appearance, Content(exponential, statistics));
    return image;
}

// The statistics of the straight line fitted to the scene's points.
FitStatistics LineStatistics()
{
    const StableSolution stable = SolveStable(TheScene.x.data(), TheScene.y.data(), int(TheScene.x.size()), 2);
    return ComputeFitStatistics(stable, TheScene.x.data(), int(TheScene.x.size()), 2, false);
}


GraphAppearance FrameOnly()
{
    GraphAppearance a;
    a.NoCurve = true;
    a.NoDots = true;
    return a;
}

GraphAppearance MarkersOnly(int kind, std::string size)
{
    GraphAppearance a;
    a.NoCurve = true;
    a.DotsKind = kind;
    a.DotsSizeText = std::move(size);
    return a;
}

void SetRanges(long double xMin, long double xMax, long double yMin, long double yMax)
{
    TheScene.ranges = {xMin, xMax, yMin, yMax};
}

void SetAxisNames(std::string x, std::string y)
{
    TheScene.xAxisName = std::move(x);
    TheScene.yAxisName = std::move(y);
}

void SetPoints(std::initializer_list<std::pair<double, double>> points)
{
    TheScene.x.clear();
    TheScene.y.clear();
    for (const auto& [x, y] : points) {
        TheScene.x.push_back(x);
        TheScene.y.push_back(y);
    }
}

void SetCoefficients(std::vector<double> coefficients)
{
    TheScene.coefficients = std::move(coefficients);
}

// Ten points about 1 + 0.6 x, the line through them the curve.
void SetLineFit()
{
    SetPoints({{1, 1.9}, {2, 2.0}, {3, 3.1}, {4, 3.2}, {5, 4.4}, {6, 4.3}, {7, 5.4}, {8, 5.5}, {9, 6.2}, {10, 7.3}});
    const FitStatistics statistics = LineStatistics();
    SetCoefficients({statistics.coefficients[0].value, statistics.coefficients[1].value});
}

// Four points and the quadratic 1 + 1.5 x - 0.1 x^2 through them.
void SetQuadraticFit()
{
    SetPoints({{1, 1}, {3.5, 6.2}, {9.1, 7.7}, {12, 3}});
    SetCoefficients({1, 1.5, -0.1});
}

// The coloured run through (x, y) along a row (dx = 1) or a column (dy = 1).
int RunLength(const QImage& image, int x, int y, int dx, int dy, QRgb color)
{
    if (image.pixel(x, y) != color)
        return 0;
    int length = 1;
    for (int i = 1; image.valid(x + i * dx, y + i * dy) && image.pixel(x + i * dx, y + i * dy) == color; ++i)
        ++length;
    for (int i = 1; image.valid(x - i * dx, y - i * dy) && image.pixel(x - i * dx, y - i * dy) == color; ++i)
        ++length;
    return length;
}

// Where a text drawn with its top-left corner at (x, y) covers the canvas, and how it looks.
struct TextPicture {
    QRect rect;
    QImage image;
};

TextPicture Render(const QString& text, bool bold, int x, int y)
{
    QImage image(GraphWidth, GraphHeight, QImage::Format_RGB32);
    image.fill(White);
    QPainter painter(&image);
    painter.setFont(GraphFont(bold));
    const QFontMetrics metrics = painter.fontMetrics();
    painter.setPen(Qt::black);
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    painter.end();
    const QRect rect(x, y, metrics.horizontalAdvance(text), metrics.height());
    return {rect, image.copy(rect)};
}

int TextWidth(const QString& text, bool bold = false)
{
    return QFontMetrics(GraphFont(bold)).horizontalAdvance(text);
}

} // namespace

class TestDrawGraph : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void gridAxesAndTicks();
    void lineColoursStartButNotEnd();
    void valueMapping();
    void labels_data();
    void labels();
    void labelsAtTheEdges_data();
    void labelsAtTheEdges();
    void axisNames();
    void markerShapes_data();
    void markerShapes();
    void circleHidesWhatLiesUnder();
    void unknownMarkerKindDrawsNothing();
    void pointsOutsideThePlot();
    void curveModelAndWidth_data();
    void curveModelAndWidth();
    void fewColoursOnly();
    void degenerateRangesDrawFrameAndLabels_data();
    void degenerateRangesDrawFrameAndLabels();
    void finerCanvas_data();
    void finerCanvas();
    void bandsOffChangeNothing();
    void bands_data();
    void bands();
    void bandsBeyondThePicture();
};

void TestDrawGraph::init()
{
    TheScene = Scene{};
    SetAxisNames("X", "Y");
    QLocale::setDefault(QLocale::c());
    SetRanges(0, 14, 0, 12);
}


void TestDrawGraph::gridAxesAndTicks()
{
    const QImage image = Draw(FrameOnly());

    // Dotted verticals at x = 110 ... 600, dotted horizontals at y = 10 ... 395.
    for (int x = 110; x <= 600; x += 70) {
        int grey = 0, white = 0;
        for (int y = 11; y < 450; ++y)
            (image.pixel(x, y) == Grey ? grey : white) += image.pixel(x, y) == Grey || image.pixel(x, y) == White;
        QVERIFY2(grey > 100 && white > 100, qPrintable(QString("x = %1").arg(x)));
        QCOMPARE(image.pixel(x, 9), White);
    }
    for (int y = 10; y <= 395; y += 55) {
        int grey = 0;
        for (int x = 44; x < 600; ++x)
            grey += image.pixel(x, y) == Grey;
        QVERIFY2(grey > 150, qPrintable(QString("y = %1").arg(y)));
    }
    // Nowhere else: between the grid lines and on the axes, no grey.
    for (int x = 41; x < 600; ++x) {
        if ((x - 40) % 70 == 0)
            continue;
        for (int y = 11; y < 450; ++y)
            if ((y - 10) % 55 != 0 || y > 395)
                QVERIFY2(image.pixel(x, y) == White, qPrintable(QString("%1, %2").arg(x).arg(y)));
    }
    for (int i = 40; i < 600; ++i)
        QCOMPARE(image.pixel(i, 450), Black);
    for (int y = 10; y < 450; ++y)
        QCOMPARE(image.pixel(40, y), Black);

    // X ticks from y = 447 to 453 (the end pixel excluded), Y ticks from x = 37 to 43.
    for (int x = 110; x <= 600; x += 70) {
        for (int y = 447; y < 453; ++y)
            QCOMPARE(image.pixel(x, y), Black);
        QCOMPARE(image.pixel(x, 453), White);
        QVERIFY(image.pixel(x, 446) != Black);
    }
    for (int y = 10; y <= 395; y += 55) {
        for (int x = 37; x < 43; ++x)
            QCOMPARE(image.pixel(x, y), Black);
        QVERIFY(image.pixel(43, y) != Black);
        QCOMPARE(image.pixel(36, y), White);
    }
    // No tick in the corner where the axes meet.
    QCOMPARE(image.pixel(38, 450), White);
    QCOMPARE(image.pixel(40, 452), White);
}

void TestDrawGraph::lineColoursStartButNotEnd()
{
    // The star's arms are one-pixel lines drawn from the first point to the second.
    SetPoints({{7.5, 6.5}});
    const QImage image = Draw(MarkersOnly(2, "10"));
    const int px = 340, py = 212, r = 5;
    QCOMPARE(image.pixel(px, py - r), Black);      // (px, py - r) -> (px, py + r)
    QCOMPARE(image.pixel(px, py + r), White);
    QCOMPARE(image.pixel(px + r, py), Black);      // (px + r, py) -> (px - r, py)
    QCOMPARE(image.pixel(px - r, py), White);
    QCOMPARE(image.pixel(px - r, py + r), Black);  // (px - r, py + r) -> (px + r, py - r)
    QCOMPARE(image.pixel(px + r, py - r), White);
    QCOMPARE(image.pixel(px + r, py + r), Black);  // (px + r, py + r) -> (px - r, py - r)
    QCOMPARE(image.pixel(px - r, py - r), White);
    for (int i = -r; i < r; ++i) {
        QCOMPARE(image.pixel(px, py + i), Black);
        QCOMPARE(image.pixel(px - r + (i + r), py + r - (i + r)), Black);
    }
}

void TestDrawGraph::valueMapping()
{
    // 3.5 on 0 ... 14 is x = 40 + round(3.5 / 14 * 560) = 180; 6.5 on 0 ... 12 is
    // y = 450 - round(238.33) = 212. A star of size 2 marks the centre with the pixels
    // (px, py - 1), (px, py) and (px + 1, py).
    SetPoints({{3.5, 6.5}});
    QImage image = Draw(MarkersOnly(2, "2"));
    QCOMPARE(image.pixel(180, 211), Black);
    QCOMPARE(image.pixel(180, 212), Black);
    QCOMPARE(image.pixel(181, 212), Black);
    QCOMPARE(image.pixel(179, 212), White);
    QCOMPARE(image.pixel(182, 212), White);

    // Halves go to the even pixel: 4.5 on 0 ... 560 maps to 40 + 4 = 44 (not 45), 100.5 on
    // 0 ... 440 to 450 - 100 = 350 (not 349).
    SetRanges(0, 560, 0, 440);
    SetPoints({{4.5, 100.5}});
    image = Draw(MarkersOnly(2, "2"));
    QCOMPARE(image.pixel(44, 350), Black);
    QCOMPARE(image.pixel(45, 350), Black);
    QCOMPARE(image.pixel(46, 350), White);
    QCOMPARE(image.pixel(44, 349), Black);
    QCOMPARE(image.pixel(44, 348), White);
}

void TestDrawGraph::labels_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("yLabels");
    QTest::addColumn<QStringList>("xLabels");
    QTest::newRow("point") << "C" << QStringList{"0", "1.5", "3", "4.5", "6", "7.5", "9", "10.5"}
                           << QStringList{"0", "1.75", "3.5", "5.25", "7", "8.75", "10.5", "12.3", "14"};
    QTest::newRow("regional comma") << "ru_RU" << QStringList{"0", "1,5", "3", "4,5", "6", "7,5", "9", "10,5"}
                                    << QStringList{"0", "1,75", "3,5", "5,25", "7", "8,75", "10,5", "12,3", "14"};
}

void TestDrawGraph::labels()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, yLabels);
    QFETCH(QStringList, xLabels);
    QLocale::setDefault(QLocale(locale));
    const QImage image = Draw(FrameOnly());
    const int halfHeight = QFontMetrics(GraphFont(false)).height() / 2;

    // Y labels right-aligned 5 pixels left of the axis, centred on the X axis and the
    // dotted lines; X labels centred under x = 40 ... 600 with their tops at y = 460.
    for (int i = 0; i < yLabels.size(); ++i) {
        const QString& text = yLabels[i];
        const TextPicture expected = Render(text, false, 40 - TextWidth(text) - 5, 450 - i * 55 - halfHeight);
        QCOMPARE(image.copy(expected.rect), expected.image);
    }
    for (int j = 0; j < xLabels.size(); ++j) {
        const QString& text = xLabels[j];
        const TextPicture expected = Render(text, false, 40 + j * 70 - TextWidth(text) / 2, 460);
        QCOMPARE(image.copy(expected.rect), expected.image);
    }
    // Nothing at the top of the Y axis but its name.
    const int nameWidth = TextWidth("Y", true);
    for (int x = 0; x < 40 - nameWidth - 5; ++x)
        for (int y = 0; y < 24; ++y)
            QCOMPARE(image.pixel(x, y), White);
}

// A label whose place would cut it at an edge of the picture keeps every character: it
// starts at the left edge or ends at the right one. Only its glyphs cover what lies there
// (the Y axis, its ticks, the dotted lines): every other pixel of its place is as the rest
// of the drawing left it.
void TestDrawGraph::labelsAtTheEdges_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("yAxis");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("Y -2.08E15") << -2.08e15 << 0.0 << true << 0 << "-2.08E15";
    QTest::newRow("Y -9.85E-6") << -9.85e-6 << 0.0 << true << 0 << "-9.85E-6";
    QTest::newRow("Y 1.23E-15 at the top") << 0.0 << 1.40625e-15 << true << 7 << "1.23E-15";
    QTest::newRow("Y -1.23E-15 on a tick") << -1.23e-15 << 0.0 << true << 1 << "-1.08E-15";
    QTest::newRow("X -1.23E-15 at the end") << -2e-15 << -1.23e-15 << false << 8 << "-1.23E-15";
}

void TestDrawGraph::labelsAtTheEdges()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, yAxis);
    QFETCH(int, index);
    QFETCH(QString, text);
    // What the frame leaves there: a drawing whose labels all stand in their places, which
    // lie left of x = 35 and below y = 457, where the frame is white.
    QImage under = Draw(FrameOnly());
    for (int y = 0; y < GraphHeight; ++y)
        for (int x = 0; x < GraphWidth; ++x)
            if ((x < 35 && y > 30) || y > 457)
                under.setPixel(x, y, White);

    if (yAxis)
        SetRanges(0, 14, from, to);
    else
        SetRanges(from, to, 0, 12);
    const QImage image = Draw(FrameOnly());
    const int width = TextWidth(text);
    const int halfHeight = QFontMetrics(GraphFont(false)).height() / 2;
    const int place = yAxis ? 40 - width - 5 : 40 + index * 70 - width / 2;
    QVERIFY2(place < 0 || place + width > GraphWidth, "the label fits where it stands");
    const int left = place < 0 ? 0 : GraphWidth - width;
    const int top = yAxis ? 450 - index * 55 - halfHeight : 460;
    const TextPicture glyphs = Render(text, false, left, top);
    QImage expected = under.copy(glyphs.rect);
    int covered = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (glyphs.image.pixel(x, y) != White) {
                expected.setPixel(x, y, glyphs.image.pixel(x, y));
                ++covered;
            }
    QVERIFY(covered > 20);
    QCOMPARE(image.copy(glyphs.rect), expected);
    // The Y axis and its ticks keep every pixel.
    for (int y = 10; y < 450; ++y)
        QCOMPARE(image.pixel(40, y), Black);
    for (int y = 10; y <= 395; y += 55)
        for (int x = 37; x < 43; ++x)
            QCOMPARE(image.pixel(x, y), Black);
}

void TestDrawGraph::axisNames()
{
    SetAxisNames("mm", "Tim");
    const QImage image = Draw(FrameOnly());
    TextPicture y = Render("Tim", true, 40 - TextWidth("Tim", true) - 5, 10);
    QCOMPARE(image.copy(y.rect), y.image);
    TextPicture x = Render("mm", true, 605, 445);
    QCOMPARE(image.copy(x.rect), x.image);
    QVERIFY(TextWidth("Tim", true) > TextWidth("Tim", false));  // bold
}

void TestDrawGraph::markerShapes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("penWidth");
    QTest::newRow("circle 10") << 0 << "10" << 5;
    QTest::newRow("circle 7") << 0 << "7" << 3;
    QTest::newRow("circle not a number") << 0 << "abc" << 2;
    QTest::newRow("cross 10") << 1 << "10" << 4;
    QTest::newRow("cross 7") << 1 << "7" << 2;
    QTest::newRow("cross not a number") << 1 << "abc" << 1;
    QTest::newRow("cross 16") << 1 << "16" << 7;
    QTest::newRow("star 10") << 2 << "10" << 1;
    QTest::newRow("star 16") << 2 << "16" << 1;
    QTest::newRow("triangle 10") << 3 << "10" << 4;
    QTest::newRow("triangle 7") << 3 << "7" << 2;
    QTest::newRow("triangle 16") << 3 << "16" << 7;
}

void TestDrawGraph::markerShapes()
{
    QFETCH(int, kind);
    QFETCH(QString, size);
    QFETCH(int, penWidth);
    // Two points off the grid lines: (7.5, 6.5) at (340, 212), (3, 9.5) at (160, 102).
    SetPoints({{7.5, 6.5}, {3, 9.5}});
    const QImage image = Draw(MarkersOnly(kind, size.toStdString()));
    const int r = (size == "abc" ? 4 : size.toInt()) / 2;
    struct {
        int px, py;
    } centres[] = {{340, 212}, {160, 102}};
    for (const auto& c : centres) {
        switch (kind) {
        case 0:  // white inside, a ring of the pen's width through (px + r, py)
            QCOMPARE(image.pixel(c.px, c.py), White);
            QCOMPARE(image.pixel(c.px + r, c.py), Black);
            QCOMPARE(image.pixel(c.px - r, c.py), Black);
            QCOMPARE(image.pixel(c.px, c.py - r), Black);
            QCOMPARE(image.pixel(c.px, c.py + r), Black);
            QCOMPARE(RunLength(image, c.px + r, c.py, 1, 0, Black), penWidth);
            QCOMPARE(RunLength(image, c.px, c.py - r, 0, 1, Black), penWidth);
            break;
        case 1:  // upright cross
            QCOMPARE(RunLength(image, c.px, c.py - penWidth / 2 - 1, 1, 0, Black), penWidth);
            QCOMPARE(RunLength(image, c.px + penWidth / 2 + 1, c.py, 0, 1, Black), penWidth);
            QCOMPARE(image.pixel(c.px + r - 1, c.py - r + 1), White);
            break;
        case 2:  // cross and diagonals, one pixel wide
            QCOMPARE(RunLength(image, c.px, c.py - r + 1, 1, 0, Black), 1);
            QCOMPARE(RunLength(image, c.px + r - 1, c.py, 0, 1, Black), 1);
            QCOMPARE(image.pixel(c.px + r - 1, c.py - r + 1), Black);
            QCOMPARE(image.pixel(c.px - r + 1, c.py - r + 1), Black);
            QCOMPARE(image.pixel(c.px + 2, c.py - 1), White);
            break;
        case 3:  // apex up, flat base at py + r
            QCOMPARE(RunLength(image, c.px, c.py + r, 0, 1, Black), penWidth);
            QCOMPARE(image.pixel(c.px, c.py - r), Black);
            QCOMPARE(image.pixel(c.px, c.py + r / 2), White);
            QCOMPARE(image.pixel(c.px + r, c.py - r), White);
            QCOMPARE(image.pixel(c.px - r, c.py - r), White);
            break;
        }
    }
}

void TestDrawGraph::circleHidesWhatLiesUnder()
{
    // Circles are filled white, so a later one hides the earlier one and the curve.
    // Size 20: r = 10, a ring from about 5 to 15 pixels around the centre. The second
    // circle (at 343) lies 3 pixels right of the first (at 340).
    SetPoints({{7.5, 6.5}, {7.575, 6.5}});
    GraphAppearance a = MarkersOnly(0, "20");
    a.NoCurve = false;
    SetCoefficients({6.5});  // a horizontal curve through both centres
    const QImage image = Draw(a);
    QCOMPARE(image.pixel(343, 212), White);  // centre of the second circle, over the curve
    QCOMPARE(image.pixel(339, 212), White);  // inside the first ring, covered by the second
    QCOMPARE(image.pixel(334, 212), Black);  // ring of the first, outside the second fill
    QCOMPARE(image.pixel(300, 212), Red);    // the curve outside both
}

void TestDrawGraph::unknownMarkerKindDrawsNothing()
{
    SetPoints({{7.5, 6.5}, {3, 9.5}});
    const QImage frame = Draw(FrameOnly());
    QCOMPARE(Draw(MarkersOnly(4, "10")), frame);
    QCOMPARE(Draw(MarkersOnly(-1, "10")), frame);
}

void TestDrawGraph::pointsOutsideThePlot()
{
    // x = -1 maps to 0, over the labels, and y = 12.2 to 3, above the plot; x = 20 maps to
    // 840 and y = -6 to 670, outside the picture; huge values map far away and are lost.
    SetPoints({{-1, 6}, {20, 6}, {7, -6}, {7, 1e300}, {-1e300, 1e300}, {7, 12.2}});
    const QImage image = Draw(MarkersOnly(2, "10"));
    QCOMPARE(image.pixel(0, 226), Black);    // vertical arm of the star at px = 0, py = 230
    QCOMPARE(image.pixel(4, 230), Black);    // right arm
    QCOMPARE(image.pixel(1, 232), White);
    QCOMPARE(image.pixel(320, 5), Black);    // y = 12.2 maps to 3, above the plot rectangle
    QCOMPARE(image.pixel(325, 3), Black);
    QCOMPARE(image.pixel(621, 230), White);
}

void TestDrawGraph::curveModelAndWidth_data()
{
    QTest::addColumn<bool>("exponential");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("thickness");
    QTest::newRow("polynomial, 2") << false << "2" << 2;
    QTest::newRow("polynomial, not a number") << false << "abc" << 2;
    QTest::newRow("polynomial, 5") << false << "5" << 5;
    QTest::newRow("polynomial, 1") << false << "1" << 1;
    QTest::newRow("exponential, 3") << true << "3" << 0;  // steep there: no thickness check
}

void TestDrawGraph::curveModelAndWidth()
{
    QFETCH(bool, exponential);
    QFETCH(QString, width);
    QFETCH(int, thickness);
    // The same coefficients: y = 0.5 + 0.25 x as a polynomial, y = e^0.5 * e^(0.25 x)
    // as the exponential model. On 0 ... 12 by 0 ... 22 at x = 7 (the vertex j = 35):
    // 2.25 -> y pixel 405, or e^2.25 = 9.4877 -> y pixel 260.
    SetRanges(0, 12, 0, 22);
    SetCoefficients({0.5, 0.25});
    GraphAppearance a;
    a.NoDots = true;
    a.CurveWidthText = width.toStdString();
    const QImage image = Draw(a, exponential);
    const int x = 40 + 35 * 560 / 60 + 1;  // 366.67: between two vertices, near x = 7
    const int expected = exponential ? 260 : 405;
    const int other = exponential ? 405 : 260;
    int y = expected - 4;
    while (y < expected + 4 && image.pixel(x, y) != Red)
        ++y;
    QVERIFY2(image.pixel(x, y) == Red, "the curve passes the expected point");
    if (thickness > 0)
        QCOMPARE(RunLength(image, x, y, 0, 1, Red), thickness);
    for (int yy = other - 4; yy <= other + 4; ++yy)
        QVERIFY(image.pixel(x, yy) != Red);
    // The curve starts at the left edge of the plot, at the value of XMin: 0.5 maps to
    // y = 440, e^0.5 = 1.6487 to y = 417.
    QCOMPARE(image.pixel(41, exponential ? 417 : 440), Red);
}

void TestDrawGraph::fewColoursOnly()
{
    // Antialiasing is off: a full drawing holds only the colours drawn with.
    SetQuadraticFit();
    SetAxisNames("X", "Yp");
    QSet<QRgb> colours;
    for (int kind = 0; kind < 4; ++kind) {
        GraphAppearance a = MarkersOnly(kind, "9");
        a.NoCurve = false;
        a.CurveWidthText = std::string("3");
        const QImage image = Draw(a);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
    }
    QCOMPARE(colours, (QSet<QRgb>{White, Black, Grey, Red}));
}

void TestDrawGraph::degenerateRangesDrawFrameAndLabels_data()
{
    QTest::addColumn<double>("xMax");
    QTest::addColumn<double>("yMax");
    QTest::addColumn<bool>("exponential");
    QTest::newRow("all zero") << 0.0 << 0.0 << false;
    QTest::newRow("empty X range") << 0.0 << 12.0 << false;
    QTest::newRow("empty Y range") << 14.0 << 0.0 << false;
    QTest::newRow("curve beyond every pixel") << 14.0 << 12.0 << true;
}

void TestDrawGraph::degenerateRangesDrawFrameAndLabels()
{
    QFETCH(double, xMax);
    QFETCH(double, yMax);
    QFETCH(bool, exponential);
    SetRanges(0, xMax, 0, yMax);
    SetPoints({{0, 0}, {7, 6}});
    SetCoefficients({1, 20000});  // e^(20000 x) overflows for x > 0.6
    const QImage frame = Draw(FrameOnly());

    std::feclearexcept(FE_ALL_EXCEPT);
    const QImage image = Draw(GraphAppearance{}, exponential);
    QCOMPARE(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID), 0);
    QCOMPARE(image, frame);
}

// A canvas of a scaled screen: the same layout in logical pixels, drawn at the screen's
// resolution rather than enlarged from the picture.
void TestDrawGraph::finerCanvas_data()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("2") << 2.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("3") << 3.0;
}

void TestDrawGraph::finerCanvas()
{
    QFETCH(double, ratio);
    SetQuadraticFit();
    SetAxisNames("Length", "Tension");
    GraphAppearance a;
    a.DotsSizeText = "9";
    const QImage picture = Draw(a);

    auto drawFine = [ratio](const GraphAppearance& appearance) {
        QImage image(qCeil(GraphWidth * ratio), qCeil(GraphHeight * ratio), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::blue);
        DrawGraph(image, appearance, Content());
        image.setDevicePixelRatio(1);
        return image;
    };
    QImage fine = drawFine(a);

    // Not the picture enlarged: the texts, the curve and the markers are drawn finer.
    const QImage enlarged = picture.scaled(fine.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    int differing = 0;
    for (int y = 0; y < fine.height(); ++y)
        for (int x = 0; x < fine.width(); ++x)
            differing += fine.pixel(x, y) != enlarged.pixel(x, y);
    QVERIFY2(differing > 2000, qPrintable(QString::number(differing)));

    // Scaled back down it is the picture, but for the edges of what is drawn finer.
    const QImage down = fine.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    long long difference = 0;
    int far = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y), d = down.pixel(x, y);
            const int delta = std::abs(qRed(p) - qRed(d)) + std::abs(qGreen(p) - qGreen(d)) + std::abs(qBlue(p) - qBlue(d));
            difference += delta;
            far += delta > 3 * 160;
        }
    const double mean = double(difference) / (3.0 * picture.width() * picture.height());
    QVERIFY2(mean < 4, qPrintable(QString::number(mean)));
    QVERIFY2(far < picture.width() * picture.height() / 200, qPrintable(QString::number(far)));

    // The frame in the same places: the axes, a tick, a dot of the grid, all in whole
    // logical pixels.
    fine = drawFine(FrameOnly());
    auto block = [&](int x, int y) {
        const int x0 = qFloor(x * ratio + 0.5), x1 = qCeil((x + 1) * ratio - 0.5);
        const int y0 = qFloor(y * ratio + 0.5), y1 = qCeil((y + 1) * ratio - 0.5);
        QSet<QRgb> colours;
        for (int j = y0; j < y1; ++j)
            for (int i = x0; i < x1; ++i)
                colours.insert(fine.pixel(i, j));
        return colours;
    };
    for (int y = 20; y < 450; y += 7)
        QCOMPARE(block(40, y), QSet<QRgb>{Black});
    for (int x = 60; x < 600; x += 9)
        QCOMPARE(block(x, 450), QSet<QRgb>{Black});
    QCOMPARE(block(39, 100), QSet<QRgb>{White});
    QCOMPARE(block(41, 100), QSet<QRgb>{White});
    QCOMPARE(block(110, 452), QSet<QRgb>{Black});
    QCOMPARE(block(110, 453), QSet<QRgb>{White});
    QCOMPARE(block(110, 11), QSet<QRgb>{White});
    QCOMPARE(block(110, 13), QSet<QRgb>{Grey});
}

// With both bands off the picture is the one drawn without statistics, bit for bit (the
// window's picture, its GIF and the clipboard stay as they were); so it is with a band on
// and statistics that have a gap, or none at all.
void TestDrawGraph::bandsOffChangeNothing()
{
    SetRanges(0, 11, 0, 8);
    SetLineFit();
    const FitStatistics statistics = LineStatistics();
    GraphAppearance a;
    const QImage plain = Draw(a);
    QCOMPARE(Draw(a, false, &statistics), plain);
    a.ConfidenceBand = a.PredictionBand = true;
    QCOMPARE(Draw(a), plain);
    FitStatistics gap = statistics;
    gap.gap = StatisticsGap::NoDegreesOfFreedom;
    QCOMPARE(Draw(a, false, &gap), plain);
}

// Each band: two bounds in the curve's colour halfway to white, one pixel wide at every
// column of the plot, dashed (4 of 6 pixels) or dotted (1 of 3), at the pixels of their
// values; the prediction band outside the confidence band; the curve and the markers over
// them.
void TestDrawGraph::bands_data()
{
    QTest::addColumn<bool>("confidence");
    QTest::addColumn<bool>("prediction");
    QTest::newRow("confidence") << true << false;
    QTest::newRow("prediction") << false << true;
    QTest::newRow("both") << true << true;
}

void TestDrawGraph::bands()
{
    QFETCH(bool, confidence);
    QFETCH(bool, prediction);
    SetRanges(0, 11, 0, 8);
    SetLineFit();
    const FitStatistics statistics = LineStatistics();
    GraphAppearance a;
    a.NoDots = true;
    a.ConfidenceBand = confidence;
    a.PredictionBand = prediction;
    const QImage image = Draw(a, false, &statistics);
    const QImage plain = Draw(GraphAppearance{.NoDots = true});

    int light = 0;
    for (int y = 0; y < GraphHeight; ++y)
        for (int x = 0; x < GraphWidth; ++x) {
            if (image.pixel(x, y) != LightRed) {
                QVERIFY2(image.pixel(x, y) == plain.pixel(x, y), qPrintable(QString("%1, %2").arg(x).arg(y)));
                continue;
            }
            ++light;
            QVERIFY2(x >= PlotLeft && x <= PlotRight, qPrintable(QString("column %1").arg(x)));
            QCOMPARE(plain.pixel(x, y) == Red, false);  // the curve lies over the bands
        }
    // Where each bound's value maps at a column, along a run of columns: set in the
    // pattern's share of them.
    auto pixelOf = [](long double y) { return int(450 - std::nearbyint(y / 8 * 440)); };
    std::vector<long double> x;
    for (int column = 100; column < 160; ++column)
        x.push_back(11.0L * (column - PlotLeft) / 560);
    const std::vector<BandValues> values = BandsAt(statistics, x);
    int lowerSet = 0, upperSet = 0, predictionLowerSet = 0;
    for (int j = 0; j < 60; ++j) {
        lowerSet += image.pixel(100 + j, pixelOf(values[j].confidenceLower)) == LightRed;
        upperSet += image.pixel(100 + j, pixelOf(values[j].confidenceUpper)) == LightRed;
        predictionLowerSet += image.pixel(100 + j, pixelOf(values[j].predictionLower)) == LightRed;
        QVERIFY(pixelOf(values[j].predictionLower) > pixelOf(values[j].confidenceLower));
    }
    if (confidence) {
        QVERIFY2(lowerSet >= 30 && upperSet >= 30, qPrintable(QString("%1 %2").arg(lowerSet).arg(upperSet)));
        QVERIFY2(lowerSet <= 50, "dashed, not solid");
    }
    if (prediction) {
        QVERIFY2(predictionLowerSet >= 12 && predictionLowerSet <= 30, qPrintable(QString::number(predictionLowerSet)));
    } else {
        QCOMPARE(predictionLowerSet, 0);
    }
    QVERIFY2(light > (confidence ? 600 : 0) + (prediction ? 300 : 0), qPrintable(QString::number(light)));
}

// An exponential whose prediction band leaves every pixel: what maps to no finite pixel
// breaks the bounds, what lies far outside is cut; nothing is flagged.
void TestDrawGraph::bandsBeyondThePicture()
{
    SetPoints({{0, std::log(1.0)}, {1, std::log(2.7)}, {2, std::log(7.5)}, {3, std::log(20.0)}});
    const StableSolution stable = SolveStable(TheScene.x.data(), TheScene.y.data(), 4, 2);
    const FitStatistics statistics = ComputeFitStatistics(stable, TheScene.x.data(), 4, 2, true);
    SetCoefficients({statistics.coefficients[0].value, statistics.coefficients[1].value});
    SetRanges(-3000, 3000, 0, 25);
    GraphAppearance a;
    a.ConfidenceBand = a.PredictionBand = true;
    std::feclearexcept(FE_ALL_EXCEPT);
    const QImage image = Draw(a, true, &statistics);
    QCOMPARE(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID), 0);
    int light = 0;
    for (int x = PlotLeft; x <= PlotRight; ++x)
        for (int y = 0; y < GraphHeight; ++y)
            light += image.pixel(x, y) == LightRed;
    QVERIFY(light > 0);
}

QTEST_MAIN(TestDrawGraph)
#include "tst_drawgraph.moc"
