// Every change of sign of a polynomial on an interval, each in a bracket of its own: many
// roots, roots close together, roots at the ends, a touch without a change, the highest
// degrees, and the bound on the work.
#include "regression/SignChanges.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

// Whether every bracket holds exactly one of `roots` and every root is in one.
bool OnePerBracket(const SignChanges& found, const std::vector<long double>& roots, QString& detail)
{
    if (found.changes.size() != roots.size()) {
        detail = QString("%1 brackets for %2 roots").arg(found.changes.size()).arg(roots.size());
        return false;
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const SignChange& c = found.changes[i];
        if (!(c.lower <= roots[i] && roots[i] <= c.upper) || (i > 0 && found.changes[i - 1].upper > c.lower)) {
            detail = QString("root %1 = %2 against [%3, %4]").arg(i).arg(double(roots[i]), 0, 'g', 17).arg(double(c.lower), 0, 'g', 17).arg(double(c.upper), 0, 'g', 17);
            return false;
        }
    }
    return true;
}

// The product of (x - r) over `roots`, times `scale`: no rounding hides a change of sign.
std::function<long double(long double)> Product(std::vector<long double> roots, long double scale = 1)
{
    return [roots, scale](long double x) {
        long double p = scale;
        for (long double r : roots)
            p *= x - r;
        return p;
    };
}

} // namespace

class TestSignChanges : public QObject {
    Q_OBJECT

private slots:
    void roots_data();
    void roots();
    void chebyshevOfHighDegree_data();
    void chebyshevOfHighDegree();
    void touchWithoutChange();
    void boundedWork();
};

void TestSignChanges::roots_data()
{
    QTest::addColumn<QVector<double>>("roots");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("extraDegree");  // a positive factor 1 + x² of this many pairs
    QVector<double> wilkinson;
    for (int k = 1; k <= 20; ++k)
        wilkinson << k;
    QTest::newRow("Wilkinson's 20") << wilkinson << 0.0 << 21.0 << 0;
    QTest::newRow("two 1e-9 apart") << QVector<double>{1, 1 + 1e-9} << 0.0 << 2.0 << 0;
    QTest::newRow("two 1e-12 apart near 1000") << QVector<double>{1000, 1000 + 1e-12} << 990.0 << 1010.0 << 0;
    QTest::newRow("three near the middle, one far") << QVector<double>{-0.001, 0, 0.001, 7} << -10.0 << 10.0 << 0;
    QTest::newRow("at both ends") << QVector<double>{0, 1} << 0.0 << 1.0 << 0;
    QTest::newRow("none, degree 6") << QVector<double>{} << -3.0 << 3.0 << 3;
    QTest::newRow("one among complex ones") << QVector<double>{0.3} << -5.0 << 5.0 << 4;
    QTest::newRow("roots outside only") << QVector<double>{-2, 5} << 0.0 << 1.0 << 0;
}

void TestSignChanges::roots()
{
    QFETCH(QVector<double>, roots);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, extraDegree);
    const std::vector<long double> all(roots.begin(), roots.end());
    auto product = Product(all);
    auto value = [&](long double x) {
        long double p = product(x);
        for (int i = 0; i < extraDegree; ++i)
            p *= 1 + (x - i) * (x - i);
        return p;
    };
    std::vector<long double> inside;
    for (long double r : all)
        if (r >= lower && r <= upper)
            inside.push_back(r);
    const SignChanges found = FindSignChanges(value, int(all.size()) + 2 * extraDegree, lower, upper);
    QVERIFY(found.complete);
    QString detail;
    QVERIFY2(OnePerBracket(found, inside, detail), qPrintable(detail));
    for (const SignChange& c : found.changes)
        QVERIFY(c.atLower == value(c.lower) && c.atUpper == value(c.upper));
}

// T_n(x) = cos(n acos x) on -1 .. 1: n roots, the closest 1/n² apart near the ends.
void TestSignChanges::chebyshevOfHighDegree_data()
{
    QTest::addColumn<int>("degree");
    QTest::newRow("T_50") << 50;
    QTest::newRow("T_100") << 100;
}

void TestSignChanges::chebyshevOfHighDegree()
{
    QFETCH(int, degree);
    auto chebyshev = [degree](long double x) { return std::cos(degree * std::acos(std::clamp(x, -1.0L, 1.0L))); };
    std::vector<long double> roots;
    for (int k = degree; k >= 1; --k)
        roots.push_back(std::cos(std::numbers::pi_v<long double> * (2 * k - 1) / (2 * degree)));
    const SignChanges found = FindSignChanges(chebyshev, degree, -1, 1);
    QVERIFY(found.complete);
    QString detail;
    QVERIFY2(OnePerBracket(found, roots, detail), qPrintable(detail));
}

// (x - 1)² + 1e-30 stays above 0: no change of sign, and the work ends. (x - 1)² touches
// 0 without changing sign: a point where it is 0 exactly counts once, as a change, or no
// point falls on it.
void TestSignChanges::touchWithoutChange()
{
    const SignChanges above = FindSignChanges([](long double x) { return (x - 1) * (x - 1) + 1e-30L; }, 2, 0, 3);
    QVERIFY(above.changes.empty());
    const SignChanges touch = FindSignChanges([](long double x) { return (x - 1) * (x - 1); }, 2, 0, 3);
    QVERIFY(touch.changes.size() <= 1);
    for (const SignChange& c : touch.changes)
        QVERIFY(c.lower <= 1 && 1 <= c.upper);
    // Minus it: the two changes at 1 ± 1e-15 apart.
    const SignChanges two = FindSignChanges([](long double x) { return (x - 1) * (x - 1) - 1e-30L; }, 2, 0, 3);
    QCOMPARE(int(two.changes.size()), 2);
    QVERIFY(two.changes[0].upper <= 1 && two.changes[1].lower >= 1);
}

// A function that is 0 everywhere is undecided everywhere: the work stops after MaxParts
// parts (the ones left then give two values each).
void TestSignChanges::boundedWork()
{
    int calls = 0;
    const SignChanges zero = FindSignChanges([&](long double) { ++calls; return 0.0L; }, 3, -1, 1);
    QVERIFY(zero.changes.empty());
    QVERIFY(calls <= MaxParts(3) * 4 + 2 * 100);
    QCOMPARE(MaxParts(1), 20000);
    QCOMPARE(MaxParts(2000), 24);
    // Noise that changes sign at every call: the answer says it is not complete.
    unsigned state = 1;
    const SignChanges noise = FindSignChanges([&](long double) {
        state = state * 1103515245u + 12345u;
        return (state >> 16 & 1) ? 1.0L : -1.0L;
    }, 40, 0, 1);
    QVERIFY(!noise.complete);
}

QTEST_APPLESS_MAIN(TestSignChanges)
#include "tst_signchanges.moc"
