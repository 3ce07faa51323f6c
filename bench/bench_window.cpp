// The statistics panel of the window, offscreen: from Ctrl+I ("Статистика...") until the
// panel is painted, for a degree-10 fit of 1001 points (x evenly over -1 .. 1, as in
// bench_statistics.cpp), the statistics made afresh each time (the stable solve of the fit
// included, as the first opening after a fit makes it). Target: 50 ms. With tab:1 it opens
// on its choice of model, the table of degrees 1 .. 30 with the verdict's digits of each.
//   build/bench/approxia_window_bench
#include "app/MainWindow.h"
#include "base/UserInterface.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>

namespace {

void StatisticsPanelOpens(benchmark::State& state)
{
    StderrUserInterface quiet;
    UserInterface* previous = SetDialogs(&quiet);
    QTemporaryDir folder;
    const std::string data = folder.filePath("points.dat").toStdString();
    {
        std::ofstream out(data);
        out.precision(17);
        for (int i = 0; i < 1001; ++i) {
            const double x = -1 + 2.0 * i / 1000;
            out << x << ' ' << std::cos(5 * x) + 2 + 0.01 * std::sin(37.0 * i) << '\n';
        }
    }
    const std::string place = folder.path().toStdString();
    {
        MainWindow window(ProgramPlace{place + "/approxia.ini", place, true, {}, {}});
        window.show();
        window.OpenDataFile(data);
        window.findChild<QLineEdit*>("degreeBox")->setText("10");
        QWidget* panel = window.findChild<QWidget*>("statisticsPanel");
        if (state.range(0) != 0)
            window.findChild<QTabWidget*>("statisticsTabs")->setCurrentWidget(window.findChild<QWidget*>("modelChoiceTab"));
        for (auto _ : state) {
            state.PauseTiming();
            panel->hide();
            window.OnFitClicked();  // a new fit: its statistics are made at the next asking
            QCoreApplication::processEvents();
            state.ResumeTiming();
            window.OnStatisticsClicked();
            panel->repaint();
        }
    }
    SetDialogs(previous);
}
BENCHMARK(StatisticsPanelOpens)->ArgName("tab")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
