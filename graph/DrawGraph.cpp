#include "graph/DrawGraph.h"

#include "input/NumberText.h"
#include "input/WholeNumber.h"
#include "regression/FittedFunction.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPolygon>
#include <QScreen>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Grey(128, 128, 128);

// Lines, shapes and texts far outside the picture are brought back to this margin around
// it, so that no coordinate overflows the painter and absurd sizes stay cheap.
constexpr int Guard = 4000;
constexpr int LargestPen = 2 * Guard;

QColor ToQColor(GraphColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The pixels of a one-pixel line from a up to, not including, b: one pixel per step along
// the longer axis, the other coordinate rounded to the nearest pixel. A dotted line sets
// every third pixel, starting with a.
QPolygon ThinLinePixels(QPoint a, QPoint b, bool dotted)
{
    const long long dx = b.x() - a.x();
    const long long dy = b.y() - a.y();
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    // floor((2 * i * d + steps) / (2 * steps)): i * d / steps rounded, halves upwards.
    auto offset = [steps](long long i, long long d) {
        const long long numerator = 2 * i * d + steps;
        const long long denominator = 2 * steps;
        return numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
    };
    QPolygon pixels;
    pixels.reserve(static_cast<int>(dotted ? steps / 3 + 1 : steps));
    for (long long i = 0; i < steps; i += dotted ? 3 : 1)
        pixels.append(QPoint(a.x() + static_cast<int>(offset(i, dx)), a.y() + static_cast<int>(offset(i, dy))));
    return pixels;
}

// A point of the picture, in pixels (far outside it too).
struct Pixel {
    long double X, Y;
};

// The canvas's pen. A line from A to B colours A but not B when the pen is one pixel
// wide; wider pens end in round caps, as wide pens of the classic canvas do.
//
// A canvas whose device pixel ratio is above 1 (a scaled screen) is drawn with the same
// layout in logical pixels, at its own resolution: every position, text width and height
// is that of the picture at ratio 1, and what lies between is drawn finer.
class Canvas {
public:
    explicit Canvas(QImage& image) : painter_(&image), fine_(image.devicePixelRatio() != 1)
    {
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::TextAntialiasing, false);
        SetPen(Black, Qt::SolidLine);
    }

    QPainter& Painter() { return painter_; }
    int PenWidth() const { return width_; }

    // The measures of the current font in the picture at ratio 1, which place the texts.
    QFontMetrics Metrics() const
    {
        if (!fine_)
            return painter_.fontMetrics();
        static const QImage layout(1, 1, QImage::Format_RGB32);
        return QFontMetrics(painter_.font(), &layout);
    }

    void SetPen(const QColor& color, Qt::PenStyle style)
    {
        color_ = color;
        style_ = style;
        Apply();
    }

    // A negative width leaves the pen as it is.
    void SetPenWidth(int width)
    {
        if (width < 0)
            return;
        width_ = std::min(width, LargestPen);
        Apply();
    }

    void MoveTo(long double x, long double y)
    {
        penX_ = x;
        penY_ = y;
    }

    void LineTo(long double x, long double y)
    {
        Line(penX_, penY_, x, y);
        MoveTo(x, y);
    }

    void Line(long double x1, long double y1, long double x2, long double y2)
    {
        if (!Clip(x1, y1, x2, y2))
            return;
        const QPoint a(static_cast<int>(x1), static_cast<int>(y1));
        const QPoint b(static_cast<int>(x2), static_cast<int>(y2));
        if (width_ > 1 && fine_)
            painter_.drawLine(Centre(a), Centre(b));
        else if (width_ > 1)
            painter_.drawLine(a, b);
        else if (fine_)
            FineThinLine(a, b);
        else
            painter_.drawPoints(ThinLinePixels(a, b, style_ == Qt::DotLine));
    }

    // A one-pixel polyline through `vertices` in the pen's colour whose pixels follow a
    // pattern that runs on across the vertices: of every `period` pixels from the first one
    // on, the first `on` are set (a dashed or a dotted line that no short segment breaks
    // up).
    void PatternedPolyline(const std::vector<Pixel>& vertices, int on, int period)
    {
        QPolygon pixels;
        long long index = 0;
        for (std::size_t j = 1; j < vertices.size(); ++j) {
            long double x1 = vertices[j - 1].X, y1 = vertices[j - 1].Y, x2 = vertices[j].X, y2 = vertices[j].Y;
            if (!Clip(x1, y1, x2, y2))
                continue;
            const QPoint a(static_cast<int>(x1), static_cast<int>(y1));
            const QPoint b(static_cast<int>(x2), static_cast<int>(y2));
            for (const QPoint& p : ThinLinePixels(a, b, false))
                if (index++ % period < on)
                    pixels.append(p);
        }
        if (fine_) {
            for (const QPoint& p : pixels)
                painter_.fillRect(QRectF(p.x(), p.y(), 1, 1), color_);
        } else {
            painter_.drawPoints(pixels);
        }
    }

    // Outlines the ellipse inscribed in the square of half side r around (x, y) with the
    // pen and fills it white.
    void Circle(int x, int y, int r)
    {
        painter_.setBrush(White);
        if (fine_)
            painter_.drawEllipse(Centre(QPoint(x, y)), r, r);
        else
            painter_.drawEllipse(QPoint(x, y), r, r);
    }

    // Text with its top-left corner at (x, y), on an opaque white background or, when
    // `opaque` is false, over what lies there, which only the glyphs cover.
    void Text(int x, int y, const QString& text, bool opaque = true)
    {
        const QFontMetrics metrics = Metrics();
        if (opaque)
            painter_.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), White);
        painter_.drawText(QPoint(x, y + metrics.ascent()), text);
    }

private:
    void Apply()
    {
        QPen pen(color_);
        pen.setStyle(style_);
        if (width_ <= 1 && fine_) {
            // One logical pixel wide, ending where the pixels of the picture end.
            pen.setWidthF(1);
            pen.setStyle(Qt::SolidLine);
            pen.setCapStyle(Qt::FlatCap);
        } else if (width_ <= 1) {
            pen.setWidth(0);
            pen.setStyle(Qt::SolidLine);  // thin lines are set pixel by pixel, dots included
        } else {
            pen.setWidth(width_);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        painter_.setPen(pen);
    }

    // The centre of the pixel at p on a finer canvas: where the picture at ratio 1 puts
    // a point at p.
    static QPointF Centre(QPoint p) { return QPointF(p.x() + 0.5, p.y() + 0.5); }

    // A one-pixel line on a finer canvas: the dots of a dotted line are the pixels of the
    // picture at ratio 1; a solid line covers the pixels from A up to B as a band one
    // pixel wide, from the near edge of A's pixel to the near edge of B's.
    void FineThinLine(QPoint a, QPoint b)
    {
        if (style_ == Qt::DotLine) {
            for (const QPoint& p : ThinLinePixels(a, b, true))
                painter_.fillRect(QRectF(p.x(), p.y(), 1, 1), color_);
            return;
        }
        const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        if (steps == 0)
            return;
        const QPointF back((b.x() - a.x()) / (2.0 * steps), (b.y() - a.y()) / (2.0 * steps));
        painter_.drawLine(Centre(a) - back, Centre(b) - back);
    }

    // Cuts the segment to the guard box (Liang-Barsky); an end inside the box keeps its
    // exact pixel. Returns false when nothing of it lies inside.
    static bool Clip(long double& x1, long double& y1, long double& x2, long double& y2)
    {
        const long double lowX = -Guard, highX = GraphWidth + Guard;
        const long double lowY = -Guard, highY = GraphHeight + Guard;
        const bool inside1 = x1 >= lowX && x1 <= highX && y1 >= lowY && y1 <= highY;
        const bool inside2 = x2 >= lowX && x2 <= highX && y2 >= lowY && y2 <= highY;
        if (inside1 && inside2)
            return true;
        const long double dx = x2 - x1, dy = y2 - y1;
        long double t0 = 0, t1 = 1;
        auto edge = [&](long double p, long double q) {
            if (p == 0)
                return q >= 0;
            const long double t = q / p;
            if (p < 0) {
                if (t > t1)
                    return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0)
                    return false;
                t1 = std::min(t1, t);
            }
            return true;
        };
        if (!edge(-dx, x1 - lowX) || !edge(dx, highX - x1) || !edge(-dy, y1 - lowY) || !edge(dy, highY - y1))
            return false;
        const long double cx1 = x1 + t0 * dx, cy1 = y1 + t0 * dy;
        const long double cx2 = x1 + t1 * dx, cy2 = y1 + t1 * dy;
        x1 = std::nearbyint(cx1);
        y1 = std::nearbyint(cy1);
        x2 = std::nearbyint(cx2);
        y2 = std::nearbyint(cy2);
        return true;
    }

    QPainter painter_;
    const bool fine_;  // the device pixel ratio is above 1
    QColor color_ = Black;
    Qt::PenStyle style_ = Qt::SolidLine;
    int width_ = 1;
    long double penX_ = 0, penY_ = 0;
};

// The two mappings from values to pixels, rounded to the nearest pixel, halves to even.
// A value that maps to no finite pixel gives nothing.
std::optional<long double> PixelX(const GraphRanges& r, long double x)
{
    const long double pixel = PlotLeft + std::nearbyint((x - r.xMin) / (r.xMax - r.xMin) * (PlotRight - PlotLeft));
    if (!std::isfinite(pixel))
        return std::nullopt;
    return pixel;
}

std::optional<long double> PixelY(const GraphRanges& r, long double y)
{
    const long double pixel = PlotBottom - std::nearbyint((y - r.yMin) / (r.yMax - r.yMin) * (PlotBottom - PlotTop));
    if (!std::isfinite(pixel))
        return std::nullopt;
    return pixel;
}

QString LabelText(long double value)
{
    QString text = QString::fromStdString(RealToText(3, 1, value));
    const int point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.replace(point, 1, QLocale().decimalPoint());
    return text;
}

int TextWidth(Canvas& canvas, const QString& text)
{
    return canvas.Metrics().horizontalAdvance(text);
}

void DrawFrame(Canvas& canvas, const GraphContent& content)
{
    const int gridStepX = (PlotRight - PlotLeft) / 8;
    const int gridStepY = (PlotBottom - PlotTop) / 8;

    QPainter& painter = canvas.Painter();
    painter.fillRect(QRect(0, 0, GraphWidth, GraphHeight), White);
    canvas.SetPenWidth(1);
    canvas.SetPen(Black, Qt::SolidLine);
    painter.setFont(GraphFont(true));

    const QString yName = QString::fromStdString(content.yAxisName);
    canvas.Text(PlotLeft - TextWidth(canvas, yName) - 5, PlotTop, yName);
    canvas.Text(PlotRight + 5, PlotBottom - 5, QString::fromStdString(content.xAxisName));

    canvas.SetPen(Grey, Qt::DotLine);
    for (int i = 1; i <= 8; ++i) {
        const int x = PlotLeft + i * gridStepX;
        canvas.Line(x, PlotTop, x, PlotBottom);
    }
    for (int i = 0; i <= 7; ++i) {
        const int y = PlotTop + i * gridStepY;
        canvas.Line(PlotLeft, y, PlotRight, y);
    }

    canvas.SetPen(Black, Qt::SolidLine);
    canvas.Line(PlotLeft, PlotBottom, PlotRight, PlotBottom);
    for (int i = 1; i <= 8; ++i) {
        const int x = PlotLeft + i * gridStepX;
        canvas.Line(x, PlotBottom - 3, x, PlotBottom + 3);
    }
    canvas.Line(PlotLeft, PlotTop, PlotLeft, PlotBottom);
    for (int i = 0; i <= 7; ++i) {
        const int y = PlotTop + i * gridStepY;
        canvas.Line(PlotLeft - 3, y, PlotLeft + 3, y);
    }
}

// A tick label keeps its place unless that would cut it at an edge of the picture: then
// it starts at the left edge, or ends at the right one. A label moved so may lie over
// the axis and its ticks; only its glyphs cover them.
void Label(Canvas& canvas, int x, int y, const QString& text)
{
    const int width = TextWidth(canvas, text);
    const int placed = std::clamp(x, 0, std::max(0, GraphWidth - width));
    canvas.Text(placed, y, text, placed == x);
}

void DrawLabels(Canvas& canvas, const GraphRanges& r)
{
    const int gridStepX = (PlotRight - PlotLeft) / 8;
    const int gridStepY = (PlotBottom - PlotTop) / 8;
    const long double yStep = (r.yMax - r.yMin) / 8;
    const long double xStep = (r.xMax - r.xMin) / 8;
    canvas.Painter().setFont(GraphFont(false));
    const int halfHeight = canvas.Metrics().height() / 2;
    for (int i = 0; i <= 7; ++i) {
        const QString text = LabelText(i * yStep + r.yMin);
        Label(canvas, PlotLeft - TextWidth(canvas, text) - 5, PlotBottom - i * gridStepY - halfHeight, text);
    }
    for (int j = 0; j <= 8; ++j) {
        const QString text = LabelText(j * xStep + r.xMin);
        Label(canvas, PlotLeft + j * gridStepX - TextWidth(canvas, text) / 2, PlotBottom + 10, text);
    }
}

// The curve's 61 vertices, or nothing when one of them maps to no finite pixel.
std::optional<std::vector<Pixel>> CurvePixels(const GraphContent& content)
{
    const GraphRanges& r = content.ranges;
    std::vector<Pixel> pixels;
    pixels.reserve(61);
    const auto y0 = PixelY(r, FittedValue(content.curve, r.xMin));
    if (!y0)
        return std::nullopt;
    pixels.push_back({static_cast<long double>(PlotLeft), *y0});
    const long double step = (r.xMax - r.xMin) / 60;
    for (int j = 1; j <= 60; ++j) {
        const long double x = j * step + r.xMin;
        const auto px = PixelX(r, x);
        const auto py = PixelY(r, FittedValue(content.curve, x));
        if (!px || !py)
            return std::nullopt;
        pixels.push_back({*px, *py});
    }
    return pixels;
}

// The markers' centres, or nothing when one of them maps to no finite pixel.
std::optional<std::vector<Pixel>> PointPixels(const GraphContent& content)
{
    std::vector<Pixel> pixels;
    pixels.reserve(content.x.size());
    for (std::size_t i = 0; i < content.x.size(); ++i) {
        const auto px = PixelX(content.ranges, content.x[i]);
        const auto py = PixelY(content.ranges, content.y[i]);
        if (!px || !py)
            return std::nullopt;
        pixels.push_back({*px, *py});
    }
    return pixels;
}

void DrawCurve(Canvas& canvas, const std::vector<Pixel>& pixels, const GraphAppearance& appearance)
{
    canvas.SetPenWidth(WholeNumberFromText(appearance.CurveWidthText).value_or(2));
    canvas.SetPen(ToQColor(appearance.CurveColor), Qt::SolidLine);
    canvas.MoveTo(pixels.front().X, pixels.front().Y);
    for (std::size_t j = 1; j < pixels.size(); ++j)
        canvas.LineTo(pixels[j].X, pixels[j].Y);
}

void DrawMarkers(Canvas& canvas, const std::vector<Pixel>& pixels, const GraphAppearance& appearance)
{
    const int size = WholeNumberFromText(appearance.DotsSizeText).value_or(4);
    const int r = std::clamp(size / 2, -Guard, Guard);
    canvas.SetPenWidth(r);
    canvas.SetPen(ToQColor(appearance.DotsColor), Qt::SolidLine);
    const int reach = std::abs(r) + LargestPen;
    for (const Pixel& pixel : pixels) {
        // A marker that cannot touch the picture is left out.
        if (pixel.X < -reach || pixel.X > GraphWidth + reach || pixel.Y < -reach || pixel.Y > GraphHeight + reach)
            continue;
        const int px = static_cast<int>(pixel.X);
        const int py = static_cast<int>(pixel.Y);
        switch (appearance.DotsKind) {
        case 0:
            canvas.Circle(px, py, r);
            break;
        case 1:
            if (canvas.PenWidth() > 1)
                canvas.SetPenWidth(r - 1);
            canvas.Line(px, py - r, px, py + r);
            canvas.Line(px + r, py, px - r, py);
            break;
        case 2:
            canvas.SetPenWidth(1);
            canvas.Line(px, py - r, px, py + r);
            canvas.Line(px + r, py, px - r, py);
            canvas.Line(px - r, py + r, px + r, py - r);
            canvas.Line(px + r, py + r, px - r, py - r);
            break;
        case 3:
            if (canvas.PenWidth() > 1)
                canvas.SetPenWidth(r - 1);
            canvas.MoveTo(px, py - r);
            canvas.LineTo(px + r, py + r);
            canvas.LineTo(px - r, py + r);
            canvas.LineTo(px, py - r);
            break;
        default:
            break;
        }
    }
}

// The curve's colour halfway to white.
QColor BandColour(GraphColor curve)
{
    const QColor c = ToQColor(curve);
    return QColor((c.red() + 255) / 2, (c.green() + 255) / 2, (c.blue() + 255) / 2);
}

// The bands of the statistics at every pixel column of the plot, PlotLeft .. PlotRight:
// the confidence band dashed (4 pixels of 6), the prediction band dotted (1 of 3), each
// bound a polyline of its own, broken where a value maps to no finite pixel.
void DrawBands(Canvas& canvas, const GraphContent& content, const GraphAppearance& appearance)
{
    const GraphRanges& r = content.ranges;
    std::vector<long double> x;
    x.reserve(PlotRight - PlotLeft + 1);
    for (int column = PlotLeft; column <= PlotRight; ++column)
        x.push_back(r.xMin + (r.xMax - r.xMin) * (column - PlotLeft) / (PlotRight - PlotLeft));
    const std::vector<BandValues> bands = BandsAt(*content.statistics, x);
    if (bands.size() != x.size())
        return;
    canvas.SetPenWidth(1);
    canvas.SetPen(BandColour(appearance.CurveColor), Qt::SolidLine);
    auto bound = [&](long double BandValues::*value, int on, int period) {
        std::vector<Pixel> run;
        auto draw = [&] {
            canvas.PatternedPolyline(run, on, period);
            run.clear();
        };
        for (std::size_t j = 0; j < bands.size(); ++j) {
            const auto py = PixelY(r, bands[j].*value);
            if (!py) {
                draw();
                continue;
            }
            run.push_back({static_cast<long double>(PlotLeft + int(j)), *py});
        }
        draw();
    };
    if (appearance.ConfidenceBand) {
        bound(&BandValues::confidenceLower, 4, 6);
        bound(&BandValues::confidenceUpper, 4, 6);
    }
    if (appearance.PredictionBand) {
        bound(&BandValues::predictionLower, 1, 3);
        bound(&BandValues::predictionUpper, 1, 3);
    }
}

} // namespace

namespace {

// Whether Qt scales the screens (a device pixel ratio above 1 anywhere).
bool ScreensScaled()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->devicePixelRatio() != 1)
            return true;
    return false;
}

// The hinting that the system's font configuration gives `font`, which Qt uses unless
// the screens are scaled (then it hints nothing).
QFont::HintingPreference ConfiguredHinting(const QFont& font)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return QFont::PreferDefaultHinting;
    const QByteArray family = font.family().toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddDouble(pattern, FC_SIZE, font.pointSizeF());
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcFalse);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return QFont::PreferDefaultHinting;
    FcBool hinting = FcTrue;
    int style = FC_HINT_FULL;
    FcPatternGetBool(match, FC_HINTING, 0, &hinting);
    FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style);
    FcPatternDestroy(match);
    if (!hinting || style == FC_HINT_NONE)
        return QFont::PreferNoHinting;
    return style == FC_HINT_SLIGHT ? QFont::PreferVerticalHinting : QFont::PreferFullHinting;
}

} // namespace

QFont GraphFont(bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoAntialias);
    // On scaled screens the picture keeps the glyphs it has at scale 1.
    static const bool scaled = ScreensScaled();
    if (scaled)
        font.setHintingPreference(ConfiguredHinting(font));
    return font;
}

void DrawGraph(QImage& image, const GraphAppearance& appearance, const GraphContent& content)
{
    // Drawing reports nothing: what the arithmetic flags here (an overflowing curve, an
    // empty range) must not reach the command that called it.
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    {
        Canvas canvas(image);
        DrawFrame(canvas, content);
        DrawLabels(canvas, content.ranges);

        // An empty range maps nothing; a value beyond every pixel leaves the curve and the
        // markers out, with the frame and the labels still drawn.
        const GraphRanges& r = content.ranges;
        if (r.xMax != r.xMin && r.yMax != r.yMin) {
            if ((appearance.ConfidenceBand || appearance.PredictionBand) && content.statistics)
                DrawBands(canvas, content, appearance);
            const auto curve = appearance.NoCurve ? std::nullopt : CurvePixels(content);
            const auto points = appearance.NoDots ? std::nullopt : PointPixels(content);
            const bool complete = (appearance.NoCurve || curve) && (appearance.NoDots || points);
            if (complete && curve)
                DrawCurve(canvas, *curve, appearance);
            if (complete && points)
                DrawMarkers(canvas, *points, appearance);
        }
    }
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
}

PixelView PixelsOf(const QImage& canvas)
{
    return PixelView{reinterpret_cast<const std::uint32_t*>(canvas.constBits()), canvas.width(), canvas.height(),
                     canvas.bytesPerLine() / 4};
}
