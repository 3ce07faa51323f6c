// approxia-fit as a user runs it: the process, its output, its exit status.
#include "base/CommandErrors.h"
#include "cli/FileJobs.h"
#include "common/NormalEquationsFaults.h"
#include "common/StatisticsPoints.h"
#include "graph/AutoScale.h"
#include "graph/DrawGraph.h"
#include "input/DataFileReader.h"
#include "outputs/CalibrationText.h"
#include "outputs/ResultsFile.h"
#include "outputs/ModelChoiceText.h"
#include "outputs/StatisticsText.h"
#include "regression/DegreeTable.h"
#include "regression/ExponentialOnY.h"
#include "regression/FitCommand.h"
#include "regression/FitStatistics.h"
#include "regression/WorkerPool.h"

#include <QtTest>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the named pipe for writing once a reader has it open; -1 when none comes in 30 s.
int OpenPipeForWriting(const QString& path)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const int fd = open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO)
            return -1;
        QThread::msleep(5);
    }
    return -1;
}

bool WriteAndClose(int fd, const std::string& data)
{
    const bool written = fd >= 0 && write(fd, data.data(), data.size()) == ssize_t(data.size());
    if (fd >= 0)
        close(fd);
    return written;
}

// The processes that process `pid` started and that have not ended.
QStringList ChildrenOf(qint64 pid)
{
    QFile file(QString("/proc/%1/task/%1/children").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(' ', Qt::SkipEmptyParts);
}

// Whether the process has ended (a zombie that nobody has reaped yet counts).
bool Ended(const QString& pid)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 || text.mid(paren + 2, 1) == "Z";
}

// Should the test fail, ends the processes that `process` started and `known`: a worker
// left waiting in the open of a named pipe would wait for ever.
struct EndWorkersOfAFailure {
    const QProcess& process;
    QStringList known;
    ~EndWorkersOfAFailure()
    {
        if (!QTest::currentTestFailed())
            return;
        QStringList workers = known;
        if (process.state() != QProcess::NotRunning)
            workers += ChildrenOf(process.processId());
        for (const QString& pid : workers)
            if (!Ended(pid))
                kill(pid.toInt(), SIGKILL);
    }
};

// The first line of a record in the results file, in Windows-1251: "Файл с данными NAME".
QByteArray RecordStart(const QByteArray& name)
{
    return QByteArray("\xD4\xE0\xE9\xEB \xF1 \xE4\xE0\xED\xED\xFB\xEC\xE8 ") + name + "\r\n";
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fit FitHere made: the points, the fit and its automatic ranges.
DataPoints HerePoints;
Fit HereFit;
GraphRanges HereRanges;

// The window's fit of the file at degree 2 or of the exponential model, with the automatic
// ranges, in this process.
bool FitHere(const QString& path, bool exponential)
{
    ClearFloatingPointFlags();  // as a command starts
    const LoadedData loaded = LoadDataFile(path.toStdString());
    if (loaded.outcome != LoadOutcome::Loaded)
        return false;
    HerePoints = loaded.points;
    HereFit = exponential ? FitExponential(HerePoints) : FitPolynomial(HerePoints, 2);
    HereRanges = AutoScale(HerePoints.x, HerePoints.y);
    return true;
}

// What the graph of that fit shows.
GraphContent HereGraph()
{
    return {HerePoints.x, HerePoints.y, HereFit.Function(), HereRanges};
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listing();
    void loadFailures_data();
    void loadFailures();
    void usageErrors_data();
    void usageErrors();
    void polynomialReport();
    void messagesGoToStderrInOrder_data();
    void messagesGoToStderrInOrder();
    void exponentialReport();
    void exponentialNeedsPositiveY();
    void floatingPointErrorEndsTheFit();
    void tableValuesAndSave();
    void tableAndValueErrors_data();
    void tableAndValueErrors();
    void statisticsText_data();
    void statisticsText();
    void jsonStatistics_data();
    void jsonStatistics();
    void jsonWithoutTrustworthyStatistics();
    void degreeTableText();
    void degreeTableJson();
    void fitsOnYText();
    void fitsOnYRefused();
    void fitsOnYJson();
    void inverseText_data();
    void inverseText();
    void inverseJson();
    void gifAfterTheSave_data();
    void gifAfterTheSave();
    void hostileInputInBoundedMemory_data();
    void hostileInputInBoundedMemory();
    void outOfMemoryIsReported();
    void fileSizeLimitIsAWriteError_data();
    void fileSizeLimitIsAWriteError();
    void versionAndDegreeForms();
    void standardInput();
    void severalFiles_data();
    void severalFiles();
    void jsonMembers_data();
    void jsonMembers();
    void jsonSeveralFilesAndVerdict();
    void jsonStandInAndCoefficientDigits();
    void jsonRanges_data();
    void jsonRanges();
    void simultaneousSavesKeepTheirRecords_data();
    void simultaneousSavesKeepTheirRecords();
    void unwritableOutputIsAnError_data();
    void unwritableOutputIsAnError();
    void jsonLineForEveryFile();
    void pointsBeyondTheLimit_data();
    void pointsBeyondTheLimit();
    void strictFailsOnAWarning_data();
    void strictFailsOnAWarning();
    void jobsGiveTheSameOutput_data();
    void jobsGiveTheSameOutput();
    void jobsKeepSharedResultsFilesInOrder();
    void jobsKeepRelatedGraphFilesInOrder();
    void workersOnlyForSeveralFiles();
    void workerEndIsReportedInItsPlace_data();
    void workerEndIsReportedInItsPlace();
    void workersBeginNothingOnceStdoutIsBroken();
    void workersBeginNothingOnceTheirParentEnded();
    void linkedResultsFilesKeepTheirOrder_data();
    void linkedResultsFilesKeepTheirOrder();
    void jobsCappedAtTwiceTheProcessors();
    void graphsOffscreenWhateverThePlatform_data();
    void graphsOffscreenWhateverThePlatform();
    void devicesAreRefused_data();
    void devicesAreRefused();
    void streamsEndAtTheLimit_data();
    void streamsEndAtTheLimit();
    void jsonNamesKeepTheirBytes_data();
    void jsonNamesKeepTheirBytes();

private:
    // A status of -1 means that the process did not start, did not end in time or was killed by a
    // signal. No test expects -1, so a crash cannot pass for an ordinary failure with exit 1.
    struct Result {
        int status;
        QByteArray out;
        QByteArray err;
    };
    // The environment parameter exists for the graph test, which takes the display variables away.
    // The working folder is not changed here, so a relative name in the arguments does not refer
    // to dir_.
    Result Run(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // Runs a shell script in the test's folder with $FIT naming approxia-fit.
    Result Shell(const QString& script);
    Result RunWithInput(const QStringList& arguments, const QByteArray& input);
    QString WriteFile(const QString& name, const std::string& content);
    // Removed with its content when the test object is destroyed. WriteFile puts its files here
    // and Shell uses it as the working folder.
    QTemporaryDir dir_;
};

TestCli::Result TestCli::Run(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // The arguments go to the program as a list without a shell, so an empty argument or one with
    // a space arrives as it is written. The row with an empty TO for --table depends on that.
    process.start(QStringLiteral(APPROXIA_BINARY_DIR "/approxia-fit"), arguments);
    // On a timeout the early return destroys the QProcess, which kills the child, so a hanging run
    // does not outlive its test.
    if (!process.waitForFinished(60000))
        return {-1, {}, {}};
    // QProcess collects both streams while it waits, so a long report cannot block the child on a
    // full pipe. The exit code has a meaning only after a normal exit, hence the test of
    // exitStatus first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

TestCli::Result TestCli::Shell(const QString& script)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FIT", QStringLiteral(APPROXIA_BINARY_DIR "/approxia-fit"));
    QProcess process;
    // Scripts can name the files of WriteFile without a folder. The tool then gets short relative
    // names, which is what makes its messages and the "file" member predictable.
    process.setWorkingDirectory(dir_.path());
    process.setProcessEnvironment(environment);
    // The status is that of the script's last command, and in a pipeline that of its last member.
    // When a signal kills the tool inside a script the shell reports a number above 128, so a
    // comparison with 1 still tells an error exit from a crash.
    process.start("/bin/sh", {"-c", script});
    // Twice the time that Run allows, since a script may stream 200 MB or start many processes.
    if (!process.waitForFinished(120000))
        return {-1, {}, {}};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

TestCli::Result TestCli::RunWithInput(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral(APPROXIA_BINARY_DIR "/approxia-fit"), arguments);
    process.write(input);
    // The channel closes once the written bytes have been passed on. Without this call the child
    // would wait for more input, and the run would end in the timeout with status -1.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {-1, {}, {}};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QString TestCli::WriteFile(const QString& name, const std::string& content)
{
    const QString path = dir_.filePath(name);
    // Binary mode keeps CR LF and missing final line feeds as the test wrote them. The stream is a
    // temporary, so the file is flushed and closed at the end of this statement, before a process
    // opens it. A file of the same name is replaced.
    std::ofstream(path.toStdString(), std::ios::binary) << content;
    return path;
}

// The engine's references in this process on its thread alone: under ThreadSanitizer a
// process that has started children may start no threads of its own afterwards.
void TestCli::initTestCase()
{
    WorkerPool::Instance().SetThreadCount(1);
}

void TestCli::listing()
{
    // The input mixes a heading, CR LF, a semicolon and a space as separators, and a decimal
    // comma. The heading gives no point, so the total is 2. Because the file uses the comma, the
    // listing prints 1,5 and not 1.5, in columns 10 and 12 characters wide.
    const QString path = WriteFile("run1.dat", "X Y\r\n1,5;2,5\r\n3 4\r\n");
    const Result r = Run({path});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("       1,5         2,5\n         3           4\n\xD0\x92\xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE  2\n"));
    QVERIFY(r.err.isEmpty());
}

void TestCli::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // The test passes a full path, but this message and the next name the file without its folder.
    QTest::newRow("no data") << "empty.dat" << QByteArray("text\n")
                             << QString::fromUtf8("approxia-fit: Файл empty.dat не содержит числовых данных\n");
    QTest::newRow("one point") << "one.dat" << QByteArray("1 2\n") << QString::fromUtf8("approxia-fit: Недостаточно данных one.dat\n");
    // 1e999 is above the largest double, about 1.8e308. The good first point does not save the
    // file: the load fails as a whole and nothing is listed.
    QTest::newRow("overflow") << "big.dat" << QByteArray("1 2\n3 1e999\n") << QString("approxia-fit: Floating point overflow\n");
}

void TestCli::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // No model is given, so these failures come from loading alone. An unexpected success would
    // print a listing and fail the check for an empty stdout.
    const Result r = Run({WriteFile(name, content.toStdString())});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromUtf8(r.err), message);

    // This check does not depend on the row and is repeated for each. It looks just for the name,
    // so the wording of the system's reason may vary.
    const Result missing = Run({dir_.filePath("nothing.dat")});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.contains("nothing.dat"));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");  // in the message, where it names an option
    QTest::newRow("nothing") << QStringList{} << QString();
    QTest::newRow("degree not a number") << QStringList{"--degree", "abc", "a.dat"} << QString();
    QTest::newRow("degree a fraction") << QStringList{"--degree", "2.5", "a.dat"} << QString();
    QTest::newRow("degree 0") << QStringList{"--degree=0", "a.dat"} << QString();
    QTest::newRow("degree negative") << QStringList{"--degree", "-3", "a.dat"} << QString();
    QTest::newRow("degree empty") << QStringList{"--degree=", "a.dat"} << QString();
    QTest::newRow("degree with sign") << QStringList{"--degree", "+2", "a.dat"} << QString();
    QTest::newRow("json without model") << QStringList{"--json", "a.dat"} << QString();
    QTest::newRow("json and table") << QStringList{"--json", "--exp", "--table", "0", "1", "2", "a.dat"} << QString();
    QTest::newRow("stdin twice") << QStringList{"--degree", "1", "-", "-"} << QString();
    QTest::newRow("save from stdin") << QStringList{"--degree", "1", "--save", "-"} << QString();
    QTest::newRow("gif from stdin") << QStringList{"--exp", "--gif", "-"} << QString();
    QTest::newRow("unknown option") << QStringList{"--colour", "a.dat"} << QString();
    QTest::newRow("degree without number") << QStringList{"a.dat", "--degree"} << QString();
    QTest::newRow("degree and exp") << QStringList{"--degree", "2", "--exp", "a.dat"} << QString();
    QTest::newRow("table needs three") << QStringList{"--degree", "2", "--table", "0", "1", "a.dat"} << QString();
    QTest::newRow("save without fit") << QStringList{"--save", "a.dat"} << QString();
    QTest::newRow("strict without fit") << QStringList{"--strict", "a.dat"} << "--strict";
    QTest::newRow("value not a number") << QStringList{"--degree", "1", "--value", "1,5", "a.dat"} << "--value";
    QTest::newRow("value beyond the range") << QStringList{"--degree", "1", "--value=1e99999", "a.dat"} << "--value";
    QTest::newRow("value missing") << QStringList{"--degree", "1", "a.dat", "--value"} << "--value";
    QTest::newRow("level 0") << QStringList{"--degree", "1", "--level", "0", "a.dat"} << "--level";
    QTest::newRow("level 1") << QStringList{"--degree", "1", "--level=1", "a.dat"} << "--level";
    QTest::newRow("level 95") << QStringList{"--degree", "1", "--level", "95", "a.dat"} << "--level";
    QTest::newRow("level negative") << QStringList{"--degree", "1", "--level", "-0.5", "a.dat"} << "--level";
    QTest::newRow("level not a number") << QStringList{"--degree", "1", "--level", "0,95", "a.dat"} << "--level";
    QTest::newRow("level missing") << QStringList{"--degree", "1", "a.dat", "--level"} << "--level";
    QTest::newRow("level without fit") << QStringList{"--level", "0.9", "a.dat"} << "--level";
    QTest::newRow("stats without fit") << QStringList{"--stats", "a.dat"} << "--stats";
    QTest::newRow("inverse not a number") << QStringList{"--degree", "1", "--inverse", "1,5", "a.dat"} << "--inverse";
    QTest::newRow("inverse missing") << QStringList{"--degree", "1", "a.dat", "--inverse"} << "--inverse";
    QTest::newRow("inverse without fit") << QStringList{"--inverse", "3", "a.dat"} << "--inverse";
    QTest::newRow("replicates 0") << QStringList{"--exp", "--inverse", "3", "--replicates", "0", "a.dat"} << "--replicates";
    QTest::newRow("replicates a fraction") << QStringList{"--exp", "--inverse=3", "--replicates=2.5", "a.dat"} << "--replicates";
    QTest::newRow("replicates negative") << QStringList{"--exp", "--inverse", "3", "--replicates", "-2", "a.dat"} << "--replicates";
    QTest::newRow("replicates without inverse") << QStringList{"--exp", "--replicates", "3", "a.dat"} << "--replicates";
    QTest::newRow("ambiguous --st") << QStringList{"--exp", "--st", "a.dat"} << "--st is ambiguous";
    QTest::newRow("table FROM not a number") << QStringList{"--exp", "--table", "x", "1", "5", "a.dat"} << "--table FROM";
    QTest::newRow("table TO not a number") << QStringList{"--exp", "--table", "0", "", "5", "a.dat"} << "--table TO";
    QTest::newRow("table COUNT a fraction") << QStringList{"--exp", "--table", "0", "1", "2.5", "a.dat"} << "--table COUNT";
    QTest::newRow("table COUNT 0") << QStringList{"--exp", "--table", "0", "1", "0", "a.dat"} << "--table COUNT";
    QTest::newRow("table COUNT not a number") << QStringList{"--exp", "--table", "0", "1", "abc", "a.dat"} << "--table COUNT";
    QTest::newRow("table with =") << QStringList{"--exp", "--table=0", "1", "5", "a.dat"} << "--table";
    QTest::newRow("jobs 0") << QStringList{"--exp", "-j", "0", "a.dat"} << "--jobs";
    QTest::newRow("jobs not a number") << QStringList{"--exp", "--jobs=many", "a.dat"} << "--jobs";
    QTest::newRow("jobs joined, not a number") << QStringList{"--exp", "-jx", "a.dat"} << "--jobs";
    QTest::newRow("ambiguous abbreviation") << QStringList{"--exp", "--j", "a.dat"} << "--j is ambiguous";
    QTest::newRow("ambiguous --v") << QStringList{"--v", "a.dat"} << "--v is ambiguous";
    QTest::newRow("flag with a value") << QStringList{"--exp=1", "a.dat"} << "--exp";
    QTest::newRow("unknown abbreviation") << QStringList{"--degreex", "2", "a.dat"} << "--degreex";
    QTest::newRow("degrees without degree") << QStringList{"--degrees", "5", "a.dat"} << "--degrees needs --degree";
    QTest::newRow("degrees with exp") << QStringList{"--exp", "--degrees", "5", "a.dat"} << "--degrees needs --degree";
    QTest::newRow("degrees 0") << QStringList{"--degree", "2", "--degrees", "0", "a.dat"} << "--degrees must be";
    QTest::newRow("degrees 31") << QStringList{"--degree", "2", "--degrees=31", "a.dat"} << "--degrees must be";
    QTest::newRow("degrees not a number") << QStringList{"--degree", "2", "--degrees", "ten", "a.dat"} << "--degrees must be";
    QTest::newRow("degrees missing") << QStringList{"--degree", "2", "a.dat", "--degrees"} << "--degrees";
    QTest::newRow("exp-y with degree") << QStringList{"--degree", "2", "--exp-y", "a.dat"} << "--exp-y";
    QTest::newRow("exp-offset with degree") << QStringList{"--exp-offset", "--degree", "2", "a.dat"} << "--exp-offset";
    QTest::newRow("exp-y with a value") << QStringList{"--exp-y=1", "a.dat"} << "--exp-y";
    QTest::newRow("ambiguous --exp-") << QStringList{"--exp-", "a.dat"} << "--exp- is ambiguous";
    QTest::newRow("table with exp-y alone") << QStringList{"--exp-y", "--table", "0", "1", "2", "a.dat"} << "--table";
    QTest::newRow("stats with exp-offset alone") << QStringList{"--exp-offset", "--stats", "a.dat"} << "--stats";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const Result r = Run(arguments);
    // Status 2 is kept apart from 1, which the other tests expect when a file or a calculation
    // fails.
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(named.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty());
    // One line naming the problem, one pointing to --help; not the whole usage.
    QVERIFY(r.err.startsWith("approxia-fit: "));
    // Counting line feeds checks two things at once: the message has not grown into the full usage
    // text, and its last line is complete.
    QCOMPARE(r.err.count('\n'), 2);
    QVERIFY(r.err.contains("approxia-fit --help"));
    // Asked for, the help is a success and goes to stdout; after an error the pointer to it goes
    // to stderr.
    const Result help = Run({"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.startsWith("Usage: approxia-fit"));
}

void TestCli::polynomialReport()
{
    // The means are X = 2 and Y = 1.25, the sums of products 4.5 and 5, so A1 = 4.5 / 5 = 0.9 and
    // A0 = 1.25 - 0.9 * 2 = -0.55. The differences -0.1, -0.2, 0.7 and -0.4 have squares that add
    // up to 0.7; divided by 4 points less 2 coefficients this is 0.35, whose root is 0.591608.
    const QString path = WriteFile("line.dat", "X Y\n0,5 0\n1,5 1\n2,5 1\n3,5 3\n");
    const Result r = Run({"--degree", "1", path});
    QCOMPARE(r.status, 0);
    // The text is compared as a whole, so tabs, empty lines and the decimal comma taken over from
    // the data file are all part of what is checked.
    QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8("Файл с данными line.dat\n"
                                                         "Коэффициенты полинома 1 степени:\n"
                                                         "A0 = -0,55\n"
                                                         "A1 = 0,9\n"
                                                         "CKO(Y) = 0,591608\n"
                                                         "\n"
                                                         " №\tX\tYo\tYp\tYp-Yo\n"
                                                         "1\t0,5\t0\t-0,1\t-0,1\n"
                                                         "2\t1,5\t1\t0,8\t-0,2\n"
                                                         "3\t2,5\t1\t1,7\t0,7\n"
                                                         "4\t3,5\t3\t2,6\t-0,4\n"));
    QVERIFY(r.err.isEmpty());
}

// The degree message, the singular system and the lines after the report all let the fit
// finish, with its report; only the singular system fails the file.
void TestCli::messagesGoToStderrInOrder_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("degree");
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("firstCoefficientLine");
    QTest::addColumn<int>("status");  // a singular system fails the file
    const QString tooHigh = QString::fromUtf8("approxia-fit: Недопустимая степень полинома. \nМаксимально возможное значение 2\n");
    const QString singular = QString::fromUtf8("approxia-fit: Система нормальных уравнений несовместима!\n");
    QTest::newRow("degree too high") << QByteArray("1 1\n2 4\n3 9\n") << "7" << tooHigh
                                     << QString::fromUtf8("Коэффициенты полинома 2 степени:") << 0;
    QTest::newRow("huge degree") << QByteArray("1 1\n2 4\n3 9\n") << "99999999999" << tooHigh
                                 << QString::fromUtf8("Коэффициенты полинома 2 степени:") << 0;
    QTest::newRow("singular") << QByteArray("4 1\n4 2\n4 3\n") << "1" << singular
                              << QString::fromUtf8("Коэффициенты полинома 1 степени:") << 1;
    QTest::newRow("both, in order") << QByteArray("4 1\n4 2\n4 3\n") << "5" << tooHigh + singular
                                    << QString::fromUtf8("Коэффициенты полинома 2 степени:") << 1;
    QTest::newRow("pivot below the threshold") << QByteArray::fromStdString(DataText(MilliScaleX())) << "6"
                                               << QString::fromUtf8("approxia-fit: %1\n").arg(StableStandInText)
                                               << QString::fromUtf8("Коэффициенты полинома 6 степени:") << 0;
    QTest::newRow("coefficients within the fit's error")
        << QByteArray::fromStdString(DataText(ExponentialSeriesWithout({8, 9}))) << "10"
        << QString::fromUtf8("approxia-fit: Коэффициенты A8, A9 не определены: их вклад меньше погрешности подгонки.\n")
        << QString::fromUtf8("Коэффициенты полинома 10 степени:") << 0;
}

void TestCli::messagesGoToStderrInOrder()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, degree);
    QFETCH(QString, messages);
    QFETCH(QString, firstCoefficientLine);
    QFETCH(int, status);
    const Result r = Run({"--degree", degree, WriteFile("m.dat", content.toStdString())});
    QCOMPARE(r.status, status);
    QCOMPARE(QString::fromUtf8(r.err), messages);
    const QStringList lines = QString::fromUtf8(r.out).split('\n');
    QCOMPARE(lines.value(1), firstCoefficientLine);
    QCOMPARE(lines.last(), QString());  // every line ends with LF
}

void TestCli::exponentialReport()
{
    // The Y values are 1.5, 1.5 * e and 1.5 * e squared to 15 digits, so the exact model is A =
    // 1.5 and B = 1.
    const QString path = WriteFile("exp.dat", "0 1,5\n1 4,07742274268857\n2 11,0835841383824\n");
    const Result r = Run({"--exp", path});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    const QStringList lines = QString::fromUtf8(r.out).split('\n');
    // Five lines stand before the points, then come three points, and the split leaves an empty
    // string after the last line feed. Points therefore start at index 5 and lines[6] is the
    // second.
    QCOMPARE(lines.size(), 5 + 3 + 1);
    QCOMPARE(lines[1], QString::fromUtf8("Экспонента Y = A*exp(B*x)"));
    QCOMPARE(lines[2], QString("A = 1.5"));
    QCOMPARE(lines[3], QString("B = 1"));
    QVERIFY(lines[6].startsWith("2\t1\t4.077\t4.077\t"));  // no decimal comma in this report
}

void TestCli::exponentialNeedsPositiveY()
{
    // The model is fitted to ln Y, which does not exist for 0. Points are counted from 1 in the
    // message, and the file is refused before any part of a report is printed.
    const Result r = Run({"--exp", WriteFile("zero.dat", "1 2\n2 0\n3 5\n")});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromUtf8(r.err), QString("approxia-fit: --exp needs every Y above 0, point 2 has Y = 0\n"));
}

void TestCli::floatingPointErrorEndsTheFit()
{
    // Ten points allow degree 9, so no message about the degree comes first. The normal equations
    // of degree 9 need sums up to X to the power 18; for 1e300 that is 1e5400, beyond even an
    // 80-bit long double.
    const Result r = Run({"--degree", "9", WriteFile("huge.dat", "1e300 1\n2e300 2\n3e300 3\n4e300 1\n5e300 1\n"
                                                                 "6e300 1\n7e300 1\n8e300 1\n9e300 1\n1e301 1\n")});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromUtf8(r.err), QString("approxia-fit: Floating point overflow\n"));
}

void TestCli::tableValuesAndSave()
{
    const QString path = WriteFile("line3.dat", "0 1\n1 3\n2 5\n");
    const Result r = Run({"--degree", "1", "--table", "0", "10", "5", "--value", "2.5", "--value", "1e3", "--save", path});
    QCOMPARE(r.status, 0);
    const QByteArray report = QString::fromUtf8("Файл с данными line3.dat\nКоэффициенты полинома 1 степени:\nA0 = 1\nA1 = 2\n"
                                              " №\tX\tY\n1\t0\t1\n2\t2.5\t6\n3\t5\t11\n4\t7.5\t16\n5\t10\t21\n"
                                              "X = 2.5   Y = 6\nX = 1000   Y = 2001\n").toUtf8();
    QCOMPARE(r.out, report);
    QCOMPARE(QString::fromUtf8(r.err), QString::fromUtf8("approxia-fit: Запись произведена. Файл line3.res\n"));
    QFile results(dir_.filePath("line3.res"));
    QVERIFY(results.open(QIODevice::ReadOnly));
    QByteArray expected = "\r\n" + QByteArray(report).replace("\n", "\r\n") + "\r\n";
    expected.replace(QString::fromUtf8("Файл с данными").toUtf8(), QByteArray("\xD4\xE0\xE9\xEB \xF1 \xE4\xE0\xED\xED\xFB\xEC\xE8"));
    expected.replace(QString::fromUtf8("Коэффициенты полинома").toUtf8(),
                     QByteArray("\xCA\xEE\xFD\xF4\xF4\xE8\xF6\xE8\xE5\xED\xF2\xFB \xEF\xEE\xEB\xE8\xED\xEE\xEC\xE0"));
    expected.replace(QString::fromUtf8("степени").toUtf8(), QByteArray("\xF1\xF2\xE5\xEF\xE5\xED\xE8"));
    expected.replace(QString::fromUtf8("№").toUtf8(), QByteArray("\xB9"));
    QCOMPARE(results.readAll(), expected);
}

void TestCli::tableAndValueErrors_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("message");
    // The step is (10 - 0) / (1 - 1), so a table of a single row fails in the calculation, after
    // the arguments have been accepted.
    QTest::newRow("count 1") << QStringList{"--table", "0", "10", "1"} << "Floating point division by zero";
    QTest::newRow("too many rows") << QStringList{"--table", "0", "1", "200000"}
                                   << QString::fromUtf8("Слишком много строк в таблице: не более 100000");
}

void TestCli::tableAndValueErrors()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, message);
    const QString path = WriteFile("errors.dat", "0 1\n1 3\n2 5\n");
    // The extra options stand before --save, but the result does not hang on their place: the fit
    // succeeds, the table fails, and both the printing and the saving are given up.
    const Result r = Run(QStringList{"--degree", "1"} + extra + QStringList{"--save", path});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromUtf8(r.err), "approxia-fit: " + message + "\n");
    QVERIFY(!QFile::exists(dir_.filePath("errors.res")));  // nothing saved after an error
}

// --stats: the report as it is, each --value line followed by the intervals of Y there,
// then the statistics panel's table, all at --level; the results file gets the text area's
// lines alone, as without --stats.
void TestCli::statisticsText_data()
{
    QTest::addColumn<bool>("exponential");
    QTest::addColumn<QString>("level");
    QTest::newRow("polynomial") << false << "";
    QTest::newRow("exponential at 0.9") << true << "0.9";
}

void TestCli::statisticsText()
{
    QFETCH(bool, exponential);
    QFETCH(QString, level);
    const QString path = WriteFile("stats.dat", "0 1,5\n1 4,1\n2 11\n3 30\n4 82\n");
    const QStringList model = exponential ? QStringList{"--exp"} : QStringList{"--degree", "2"};
    const QStringList values{"--value", "2.5", "--value", "7"};
    const QStringList levelOption = level.isEmpty() ? QStringList{} : QStringList{"--level", level};
    QFile::remove(dir_.filePath("stats.res"));
    const Result plain = Run(model + values + QStringList{"--save", path});
    const QByteArray saved = Contents(dir_.filePath("stats.res"));
    QFile::remove(dir_.filePath("stats.res"));
    const Result r = Run(model + values + levelOption + QStringList{"--stats", "--save", path});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, plain.err);
    QCOMPARE(Contents(dir_.filePath("stats.res")), saved);

    QVERIFY(FitHere(path, exponential));
    const StableSolution stable = SolveStable(HereFit.x.data(), HereFit.modelY.data(), 5, exponential ? 2 : 3);
    const FitStatistics statistics = ComputeFitStatistics(HereFit, stable, level.isEmpty() ? 0.95 : level.toDouble());
    QStringList expected = QString::fromUtf8(plain.out).split('\n');
    expected.removeLast();  // after the last line end
    const int values0 = int(expected.size()) - 2;
    expected.insert(values0 + 2, QString::fromStdString(PredictionIntervalsText(PredictAt(statistics, 7), statistics.level)));
    expected.insert(values0 + 1, QString::fromStdString(PredictionIntervalsText(PredictAt(statistics, 2.5L), statistics.level)));
    const QStringList got = QString::fromUtf8(r.out).split('\n');
    QCOMPARE(got.mid(0, expected.size()), expected);
    QVERIFY(got[values0 + 3].endsWith(QString::fromUtf8("X вне диапазона данных")));
    const QStringList table = got.mid(expected.size(), got.size() - expected.size() - 1);
    QCOMPARE(table.size(), 2 + (exponential ? 3 : 3) + 7);
    // The verdict's digits are the run's own; the rest is the engine's table.
    const std::vector<std::string> lines = StatisticsTableLines(MakeStatisticsTable(statistics, std::nullopt));
    for (int i = 0; i + 1 < table.size(); ++i)
        QCOMPARE(table[i], QString::fromStdString(lines[std::size_t(i)]));
    QVERIFY(table.last().startsWith(QString::fromUtf8("Верных цифр коэффициентов\t1")));
    if (!level.isEmpty())
        QVERIFY(table[0].endsWith("0.9"));
}

// --json with --value: the statistics' members, and per X its fitted value, standard
// error, both intervals and whether it lies outside the points, as the engine gives them.
void TestCli::jsonStatistics_data()
{
    QTest::addColumn<bool>("exponential");
    QTest::newRow("polynomial") << false;
    QTest::newRow("exponential") << true;
}

void TestCli::jsonStatistics()
{
    QFETCH(bool, exponential);
    const QString path = WriteFile("jsonstats.dat", "0 1,5\n1 4,1\n2 11\n3 30\n4 82\n");
    const QStringList model = exponential ? QStringList{"--exp"} : QStringList{"--degree", "2"};
    const Result r = Run(model + QStringList{"--json", "--level", "0.99", "--value", "1.5", "--value", "-1", path});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    QVERIFY(FitHere(path, exponential));
    const int m = exponential ? 2 : 3;
    const StableSolution stable = SolveStable(HereFit.x.data(), HereFit.modelY.data(), 5, m);
    const FitStatistics statistics = ComputeFitStatistics(HereFit, stable, 0.99);
    QCOMPARE(json["level"].toDouble(), 0.99);
    QCOMPARE(json["df"].toInt(), 5 - m);
    QCOMPARE(json["adjusted_r_squared"].toDouble(), statistics.adjustedRSquared);
    QCOMPARE(json["f_statistic"].toDouble(), statistics.fStatistic);
    QCOMPARE(json["f_p_value"].toDouble(), statistics.fPValue);
    const QJsonArray intervals = json["confidence_intervals"].toArray();
    QCOMPARE(intervals.size(), m);
    for (int k = 0; k < m; ++k) {
        QCOMPARE(intervals[k].toArray()[0].toDouble(), statistics.coefficients[k].interval.lower);
        QCOMPARE(intervals[k].toArray()[1].toDouble(), statistics.coefficients[k].interval.upper);
    }
    if (exponential) {
        QCOMPARE(json["a_standard_error"].toDouble(), statistics.amplitude.standardError);
        QCOMPARE(json["a_confidence_interval"].toArray()[0].toDouble(), statistics.amplitude.interval.lower);
    }
    const QJsonArray values = json["values"].toArray();
    QCOMPARE(values.size(), 2);
    const long double xs[] = {1.5L, -1.0L};
    for (int j = 0; j < 2; ++j) {
        const QJsonObject value = values[j].toObject();
        QCOMPARE(value.keys(), (QStringList{"confidence", "extrapolated", "prediction", "se_fit", "x", "y"}));
        const Prediction want = PredictAt(statistics, xs[j]);
        QCOMPARE(value["x"].toDouble(), double(xs[j]));
        QCOMPARE(value["y"].toDouble(), want.y);
        QCOMPARE(value["se_fit"].toDouble(), want.standardError);
        QCOMPARE(value["confidence"].toArray()[0].toDouble(), want.confidence.lower);
        QCOMPARE(value["confidence"].toArray()[1].toDouble(), want.confidence.upper);
        QCOMPARE(value["prediction"].toArray()[0].toDouble(), want.prediction.lower);
        QCOMPARE(value["prediction"].toArray()[1].toDouble(), want.prediction.upper);
        QCOMPARE(value["extrapolated"].toBool(), j == 1);
    }
    // Without --value: none.
    const Result none = Run(model + QStringList{"--json", path});
    QCOMPARE(QJsonDocument::fromJson(none.out).object()["values"].toArray(), QJsonArray{});
    QCOMPARE(QJsonDocument::fromJson(none.out).object()["level"].toDouble(), 0.95);
}

// Above degree 30 a stable solution right to fewer than 6 digits: every statistic built
// on it is null, r_squared, standard_errors and stable_cko among them, and the warnings
// say why; the solution and its digits stay.
void TestCli::jsonWithoutTrustworthyStatistics()
{
    std::string text;
    for (int i = 0; i < 1001; ++i)
        text += std::to_string(1000000000 - 1 + 2.0 * i / 1000).substr(0, 20) + " "
                + std::to_string(std::cos(5 * (-1 + 2.0 * i / 1000)) + 0.01 * std::sin(37.0 * i)) + "\n";
    const QString path = WriteFile("far.dat", text);
    const Result r = Run({"--json", "--degree", "40", "--value", "1000000000", path});
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    QVERIFY(json["stable_digits"].toDouble() < 6);
    QVERIFY(json["stable_coefficients"].toArray()[0].isDouble() || json["stable_coefficients"].toArray()[0].isNull());
    for (const char* member : {"r_squared", "stable_cko", "adjusted_r_squared", "f_statistic", "f_p_value"})
        QVERIFY2(json[member].isNull(), member);
    for (const QJsonValue& error : json["standard_errors"].toArray())
        QVERIFY(error.isNull());
    for (const QJsonValue& interval : json["confidence_intervals"].toArray())
        QCOMPARE(interval.toArray(), (QJsonArray{QJsonValue(), QJsonValue()}));
    const QJsonObject value = json["values"].toArray()[0].toObject();
    QVERIFY(value["y"].isNull() && value["se_fit"].isNull());
    QCOMPARE(value["extrapolated"].toBool(), false);
    const QJsonArray warnings = json["warnings"].toArray();
    QVERIFY(!warnings.isEmpty());
    QVERIFY2(warnings.last().toString().startsWith(QString::fromUtf8("Статистика не определена: у устойчивого решения")),
             qPrintable(warnings.last().toString()));
    QVERIFY(r.err.contains(warnings.last().toString().toUtf8()));
}

// --inverse: after the report (and the values) the window's line of X for each Y, with
// --replicates the mean of that many readings; it goes into the results file. With --stats
// the detection limits follow the lines.
void TestCli::inverseText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("model");
    QTest::addColumn<int>("replicates");
    QTest::addColumn<QVector<double>>("ys");
    QTest::newRow("a line, three readings") << APPROXIA_EXAMPLES "/calibration.dat" << QStringList{"--degree", "1"} << 3
                                            << QVector<double>{12.5, 2, 1000};
    QTest::newRow("a cubic, three roots") << APPROXIA_TEST_DATA "/statistics/scurve.dat" << QStringList{"--degree", "3"} << 1
                                          << QVector<double>{10, 11.9};
    QTest::newRow("the exponential") << APPROXIA_EXAMPLES "/decay.dat" << QStringList{"--exp"} << 1 << QVector<double>{3, -1};
}

void TestCli::inverseText()
{
    QFETCH(QString, file);
    QFETCH(QStringList, model);
    QFETCH(int, replicates);
    QFETCH(QVector<double>, ys);
    const QString path = WriteFile("inverse.dat", Contents(file).toStdString());
    QStringList inverse = {"--value", "1"};
    for (double y : ys)
        inverse << "--inverse" << QString::number(y, 'g', 17);
    if (replicates > 1)
        inverse << "--replicates" << QString::number(replicates);
    QFile::remove(dir_.filePath("inverse.res"));
    const Result plain = Run(model + QStringList{"--value", "1", path});
    const Result r = Run(model + inverse + QStringList{"--save", path});
    QCOMPARE(r.status, 0);
    QVERIFY(plain.err.isEmpty());

    const bool exponential = model.first() == "--exp";
    const FitStatistics statistics = StatisticsOf(Load(path.toStdString(), exponential), exponential ? 2 : model[1].toInt() + 1,
                                                  exponential);
    QStringList expected = QString::fromUtf8(plain.out).split('\n');
    expected.removeLast();
    for (double y : ys)
        expected << QString::fromStdString(InverseLine(PredictX(statistics, y, replicates)));
    QCOMPARE(QString::fromUtf8(r.out).split('\n').mid(0, expected.size()), expected);
    QVERIFY(r.out.endsWith(expected.last().toUtf8() + "\n"));
    // The results file holds the printed lines.
    std::vector<std::string> record;
    for (const QString& line : expected)
        record.push_back(line.toStdString());
    QCOMPARE(Contents(dir_.filePath("inverse.res")).toStdString(), ResultsRecord(record));

    // --stats: the limits after the lines, then the statistics' table.
    const Result stats = Run(model + inverse + QStringList{"--stats", path});
    const QStringList got = QString::fromUtf8(stats.out).split('\n');
    const qsizetype last = got.indexOf(expected.last());
    QVERIFY(last > 0);
    QCOMPARE(got.value(last + 1), QString::fromStdString(DetectionLimitsText(DetectionLimitsOf(statistics))));
    QVERIFY(got.value(last + 2).startsWith(QString::fromUtf8("Статистика: ")));
}

// --json with --inverse: per Y its X, pieces (an unbounded end null), Wald intervals, the
// extrapolation and the note, each real as the engine gives it; for a straight line the
// detection and quantification limits, for other models neither.
void TestCli::inverseJson()
{
    const QString line = WriteFile("flat.dat", Contents(APPROXIA_TEST_DATA "/statistics/flat.dat").toStdString());
    const Result r = Run({"--degree", "1", "--json", "--level", "0.9", "--inverse", "3.5", "--inverse", "2.9", "--inverse",
                          "100", "--replicates", "2", line});
    QCOMPARE(r.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    const FitStatistics statistics = StatisticsOf(Load(line.toStdString()), 2, false, 0.9);
    const QJsonArray inverse = json["inverse"].toArray();
    QCOMPARE(inverse.size(), 3);
    const long double ys[] = {3.5L, 2.9L, 100};  // as the option reads them
    bool unbounded = false;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject got = inverse[i].toObject();
        QCOMPARE(got.keys(), (QStringList{"extrapolated", "intervals", "note", "replicates", "wald", "x", "y"}));
        const InversePrediction want = PredictX(statistics, ys[i], 2);
        QCOMPARE(got["y"].toDouble(), double(ys[i]));
        QCOMPARE(got["replicates"].toInt(), 2);
        QCOMPARE(got["extrapolated"].toBool(), want.extrapolated);
        QCOMPARE(got["note"].toString(), QString::fromStdString(want.note));
        QCOMPARE(got["x"].toArray().size(), qsizetype(want.x.size()));
        for (std::size_t k = 0; k < want.x.size(); ++k)
            QCOMPARE(got["x"].toArray()[qsizetype(k)].toDouble(), want.x[k]);
        for (const auto& [member, pieces] : {std::pair{"intervals", want.intervals}, std::pair{"wald", want.wald}}) {
            const QJsonArray list = got[member].toArray();
            QCOMPARE(list.size(), qsizetype(pieces.size()));
            for (std::size_t k = 0; k < pieces.size(); ++k)
                for (const auto& [end, value] : {std::pair{0, pieces[k].lower}, std::pair{1, pieces[k].upper}}) {
                    const QJsonValue bound = list[qsizetype(k)].toArray()[end];
                    unbounded |= bound.isNull();
                    QVERIFY(std::isinf(value) ? bound.isNull() : bound.toDouble() == value);
                }
        }
    }
    QVERIFY(unbounded);
    QVERIFY(inverse[1].toObject()["note"].toString().contains(QString::fromUtf8(SlopeNotSignificantText)));
    const DetectionLimits limits = DetectionLimitsOf(statistics);
    QCOMPARE(json["detection_limit"].toDouble(), limits.detection);
    QCOMPARE(json["quantification_limit"].toDouble(), limits.quantification);

    // A curve: no limits; without --inverse: no calibration members at all.
    const QString cubic = WriteFile("scurve.dat", Contents(APPROXIA_TEST_DATA "/statistics/scurve.dat").toStdString());
    const QJsonObject curve = QJsonDocument::fromJson(Run({"--degree", "3", "--json", "--inverse", "10", cubic}).out).object();
    QCOMPARE(curve["inverse"].toArray()[0].toObject()["x"].toArray().size(), 3);
    QVERIFY(curve["inverse"].toArray()[0].toObject()["note"].isNull());
    QVERIFY(!curve.contains("detection_limit") && !curve.contains("quantification_limit"));
    const QJsonObject none = QJsonDocument::fromJson(Run({"--degree", "1", "--json", line}).out).object();
    QVERIFY(!none.contains("inverse") && !none.contains("detection_limit"));
}

// --gif comes last: the numbered GIF file holds exactly the graph the window would draw
// after the fit, with the default appearance and the automatic ranges. It needs no display.
// --degrees after the report (and after --stats): the table of degrees with the verdict's
// digits of each degree, as the window's verdict gives them, and the advice about the degree
// fitted; the report and the results file as without it; the table only as high as the
// points allow.
void TestCli::degreeTableText()
{
    const QString path = WriteFile("quadratic.dat", "0 0.295\n0.2 0.483\n0.4 1.526\n0.6 2.589\n0.8 4.23\n1 6.309\n"
                                                    "1.2 8.759\n1.4 11.6\n1.6 14.93\n1.8 18.58\n2 22.18\n2.2 26.53\n"
                                                    "2.4 31.29\n2.6 36.56\n2.8 42.2\n3 48.13\n");
    const Result plain = Run({"--degree", "8", "--save", path});
    const QByteArray saved = Contents(dir_.filePath("quadratic.res"));
    const Result r = Run({"--degree", "8", "--degrees", "10", "--save", path});
    QCOMPARE(r.status, 0);
    QVERIFY(!r.err.contains("степен"));  // the results file's notice alone
    QVERIFY(r.out.startsWith(plain.out));
    const LoadedData loaded = LoadDataFile(path.toStdString());
    const DegreeTable table = MakeDegreeTable(loaded.points.x.data(), loaded.points.y.data(), 16, 10, TableDigits::Verdict);
    QByteArray want;
    for (const std::string& line : TextTableLines(DegreeTableText(table, 8)))
        want += QByteArray::fromStdString(line) + '\n';
    QCOMPARE(r.out.mid(plain.out.size()), want);
    QVERIFY(want.startsWith("Выбор степени: степени 1 … 10, N = 16\n"));
    QVERIFY(want.contains("\nПо AICc данные поддерживают степень 2"));
    QVERIFY(want.contains("\nСтарший член степени 8 незначим"));
    // The results file took the report alone, once more.
    QCOMPARE(Contents(dir_.filePath("quadratic.res")), saved + saved);

    // After --stats' table; and no higher than the points allow.
    const Result stats = Run({"--degree", "2", "--stats", "--degrees", "30", path});
    QCOMPARE(stats.status, 0);
    QVERIFY(stats.out.contains("Верных цифр коэффициентов\t"));
    QVERIFY(stats.out.indexOf("Верных цифр коэффициентов\t") < stats.out.indexOf("Выбор степени: степени 1 … 14, N = 16"));
    const Result two = Run({"--degree", "1", "--degrees", "5", WriteFile("two.dat", "1 2\n2 3\n")});
    QCOMPARE(two.status, 0);
    QVERIFY(two.out.endsWith("Выбор степени: нет степеней, N = 2\n"
                             "Степень\ts\tR²\tR² скорр.\tAICc\tBIC\tPRESS\tp (F)\tВерных цифр\n"
                             "Степень не выбрать: нужно не меньше трёх точек.\n"
                             "Точек на коэффициент меньше 3 у степени 1: N/m = 2/2 = 1.\n"));
}

// --json --degrees: degree_table and recommended_degree, every value the engine's with the
// digits measured, as the line's own digits are; null where a value is not defined.
void TestCli::degreeTableJson()
{
    const QString path = WriteFile("cubic.dat", "0 1.1\n1 0.4\n2 2.1\n3 9.2\n4 25\n5 51.3\n6 90.1\n");
    const Result r = Run({"--json", "--degree", "3", "--degrees", "30", path});
    QCOMPARE(r.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    const LoadedData loaded = LoadDataFile(path.toStdString());
    const DegreeTable table = MakeDegreeTable(loaded.points.x.data(), loaded.points.y.data(), 7, 30, TableDigits::ExactVerdict);
    const QJsonArray rows = json["degree_table"].toArray();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(json["recommended_degree"].toInt(), table.recommendedDegree);
    auto same = [](const QJsonValue& got, double want) {
        return std::isfinite(want) ? got.isDouble() && got.toDouble() == want : got.isNull();
    };
    for (int k = 0; k < 5; ++k) {
        const QJsonObject row = rows[k].toObject();
        const DegreeRow& want = table.rows[std::size_t(k)];
        QCOMPARE(row.keys(), (QStringList{"adjusted_r_squared", "aicc", "bic", "degree", "digits", "f_p_value", "press",
                                          "r_squared", "s"}));
        QCOMPARE(row["degree"].toInt(), k + 1);
        QVERIFY(same(row["s"], want.residualSd) && same(row["r_squared"], want.rSquared)
                && same(row["adjusted_r_squared"], want.adjustedRSquared) && same(row["aicc"], want.aicc)
                && same(row["bic"], want.bic) && same(row["press"], want.press) && same(row["f_p_value"], want.fPValue)
                && same(row["digits"], want.digits));
    }
    QVERIFY(rows[3].toObject()["aicc"].isNull());  // degree 4 of 7 points: N - p - 1 = 0
    QCOMPARE(rows[2].toObject()["digits"].toDouble(), json["digits"].toDouble());  // the degree fitted
    // The members that were there stay as they were, in their order.
    const Result plain = Run({"--json", "--degree", "3", path});
    QStringList keys = QJsonDocument::fromJson(plain.out).object().keys();
    QCOMPARE(json.keys(), (keys << "degree_table" << "recommended_degree", keys.sort(), keys));
    QVERIFY(r.out.indexOf("\"coefficient_digits\"") < r.out.indexOf("\"degree_table\""));
    QVERIFY(r.out.indexOf("\"recommended_degree\"") < r.out.indexOf("\"warnings\""));

    const Result few = Run({"--json", "--degree", "1", "--degrees", "3", WriteFile("four.dat", "1 2\n2 3\n3 5\n4 4\n")});
    QVERIFY(QJsonDocument::fromJson(few.out).object()["recommended_degree"].isNull());
}

// --exp-y and --exp-offset after --exp's report, each in its block, and the verdict; alone,
// the blocks only, for data with Y at or below 0 too.
void TestCli::fitsOnYText()
{
    const QString path = WriteFile("decay.dat", "0 9.6574\n0.5 8.2827\n1 6.8041\n1.5 5.7959\n2 4.8912\n2.5 4.1343\n"
                                                "3 3.4757\n3.5 2.9043\n4 2.4453\n4.5 2.0643\n5 1.7352\n");
    const Result plain = Run({"--exp", path});
    const Result r = Run({"--exp", "--exp-offset", "--exp-y", "--level", "0.9", path});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    QVERIFY(r.out.startsWith(plain.out));
    const LoadedData loaded = LoadDataFile(path.toStdString());
    const ExponentialComparison compared = CompareExponentials(loaded.points.x.data(), loaded.points.y.data(), 11, 0.9);
    QByteArray want;
    for (const ExponentialFitOnY* fit : {&compared.scaled, &compared.offset})
        for (const std::string& line : TextTableLines(ExponentialOnYText(*fit)))
            want += QByteArray::fromStdString(line) + '\n';
    want += QByteArray::fromStdString(compared.verdict) + '\n';
    QCOMPARE(r.out.mid(plain.out.size()), want);
    QVERIFY(want.startsWith("Наименьшие квадраты по Y: Y = A*exp(B*x), доверительная вероятность 0.9\n"));

    // Alone: only the block asked for and the verdict, Y below 0 and all.
    const QString below = WriteFile("below.dat", "0 3.02\n1 1.1\n2 0.39\n3 0.1\n4 -0.02\n5 0.03\n6 -0.01\n7 0.0\n");
    const Result alone = Run({"--exp-y", below});
    QCOMPARE(alone.status, 0);
    QVERIFY(alone.out.startsWith("Наименьшие квадраты по Y: Y = A*exp(B*x), доверительная вероятность 0.95\n"));
    QVERIFY(!alone.out.contains("Файл с данными"));
    QVERIFY(!alone.out.contains("Y = A*exp(B*x) + C, доверительная"));
    QVERIFY(alone.out.contains("\nСошёлся\tда\n"));
    QVERIFY(alone.out.contains("\nПо AICc"));
    QCOMPARE(Run({"--exp", "--exp-y", below}).status, 1);  // --exp still needs every Y above 0
}

// A fit on Y without a minimum: its block says so, the message goes to stderr, and the
// file counts as failed; the other blocks stand.
void TestCli::fitsOnYRefused()
{
    const QString line = WriteFile("line.dat", "0 1\n1 3\n2 5\n3 7\n4 9\n5 11\n6 13\n");
    const Result r = Run({"--exp-y", "--exp-offset", line});
    QCOMPARE(r.status, 1);
    const QByteArray message = "Экспонента Y = A*exp(B*x) + C по Y не подобрана: точки лежат на прямой, минимум лишь в "
                               "пределе B = 0 при бесконечных A и C.";
    QCOMPARE(r.err, "approxia-fit: " + message + "\n");
    QVERIFY(r.out.contains("Наименьшие квадраты по Y: Y = A*exp(B*x) + C, доверительная вероятность 0.95\n"
                           "Шагов поиска B\t"));
    QVERIFY(r.out.contains("\nСошёлся\tнет\n" + message + "\n"));
    QVERIFY(r.out.contains("Y = A*exp(B*x), доверительная вероятность 0.95\nПараметр\t"));
    const QJsonObject json = QJsonDocument::fromJson(Run({"--json", "--exp-offset", line}).out).object();
    const QJsonObject fit = json["fits_on_y"].toArray()[0].toObject();
    QCOMPARE(fit["converged"].toBool(true), false);
    QCOMPARE(fit["message"].toString(), QString::fromUtf8(message));
    QVERIFY(fit["a"].isNull() && fit["b"].isNull() && fit["c"].isNull());
    QCOMPARE(fit["standard_errors"].toArray(), QJsonArray{});
    QCOMPARE(json["warnings"].toArray(), QJsonArray{QString::fromUtf8(message)});
}

// --json with the fits on Y: fits_on_y, supported_model and model_verdict after the
// report's members; alone, file, points, those and warnings.
void TestCli::fitsOnYJson()
{
    const QString path = WriteFile("baseline.dat", "0 6.01\n0.5 4.91\n1 4.03\n1.5 3.36\n2 2.86\n2.5 2.43\n3 2.12\n"
                                                   "3.5 1.87\n4 1.66\n4.5 1.51\n5 1.41\n5.5 1.32\n6 1.25\n");
    const LoadedData loaded = LoadDataFile(path.toStdString());
    const ExponentialComparison compared = CompareExponentials(loaded.points.x.data(), loaded.points.y.data(), 13, 0.99);
    const Result r = Run({"--json", "--exp", "--exp-y", "--exp-offset", "--level", "0.99", path});
    QCOMPARE(r.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(json["model"].toString(), QString("exponential"));
    const QJsonArray fits = json["fits_on_y"].toArray();
    QCOMPARE(fits.size(), 2);
    const ExponentialFitOnY* wants[] = {&compared.scaled, &compared.offset};
    for (int k = 0; k < 2; ++k) {
        const QJsonObject fit = fits[k].toObject();
        const ExponentialFitOnY& want = *wants[k];
        QCOMPARE(fit.keys(), (QStringList{"a", "aicc", "b", "c", "confidence_intervals", "converged", "iterations", "level",
                                          "message", "model", "r_squared", "s", "standard_errors"}));
        QCOMPARE(fit["model"].toString(), QString(ModelKey(want.model)));
        QCOMPARE(fit["a"].toDouble(), double(want.a));
        QCOMPARE(fit["b"].toDouble(), double(want.b));
        QCOMPARE(fit["c"].toDouble(), double(want.c));
        QCOMPARE(fit["standard_errors"].toArray().size(), want.parameters);
        for (int p = 0; p < want.parameters; ++p) {
            QCOMPARE(fit["standard_errors"].toArray()[p].toDouble(), want.standardErrors[std::size_t(p)]);
            QCOMPARE(fit["confidence_intervals"].toArray()[p].toArray()[0].toDouble(),
                     want.confidenceIntervals[std::size_t(p)].lower);
            QCOMPARE(fit["confidence_intervals"].toArray()[p].toArray()[1].toDouble(),
                     want.confidenceIntervals[std::size_t(p)].upper);
        }
        QCOMPARE(fit["level"].toDouble(), 0.99);
        QCOMPARE(fit["s"].toDouble(), want.residualSd);
        QCOMPARE(fit["aicc"].toDouble(), want.aicc);
        QCOMPARE(fit["iterations"].toInt(), want.iterations);
        QVERIFY(fit["converged"].toBool() && fit["message"].isNull());
    }
    QCOMPARE(fits[0].toObject()["c"].toDouble(), 0.0);
    QCOMPARE(json["supported_model"].toString(), QString("exponential-offset"));
    QCOMPARE(json["model_verdict"].toString(), QString::fromStdString(compared.verdict));
    QVERIFY(r.out.indexOf("\"fits_on_y\"") > r.out.indexOf("\"coefficient_digits\""));

    const QJsonObject alone = QJsonDocument::fromJson(Run({"--json", "--exp-y", path}).out).object();
    QCOMPARE(alone.keys(), (QStringList{"file", "fits_on_y", "model_verdict", "points", "supported_model", "warnings"}));
    QCOMPARE(alone["points"].toInt(), 13);
    QCOMPARE(alone["fits_on_y"].toArray().size(), 1);
    QCOMPARE(alone["fits_on_y"].toArray()[0].toObject()["model"].toString(), QString("exponential-y"));
}

// --gif comes last: the numbered GIF file holds exactly the graph the window would draw
// after the fit, with the default appearance and the automatic ranges. It needs no display.
void TestCli::gifAfterTheSave_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("exponential");
    QTest::newRow("polynomial") << "--degree" << false;
    QTest::newRow("exponential") << "--exp" << true;
}

void TestCli::gifAfterTheSave()
{
    QFETCH(QString, model);
    QFETCH(bool, exponential);
    const QString path = WriteFile(model.mid(2) + "graph.dat", "1 2\n2 3,5\n3 7\n4 16\n");
    const QString base = dir_.filePath(model.mid(2) + "graph");
    QStringList arguments{model};
    if (!exponential)
        arguments << "2";
    arguments << "--value" << "2" << "--save" << "--gif" << path;
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        noDisplay.remove(name);

    const Result first = Run(arguments, noDisplay);
    QCOMPARE(first.status, 0);
    const QString name = QFileInfo(base).fileName();
    QCOMPARE(QString::fromUtf8(first.err), "approxia-fit: Запись произведена. Файл " + name + ".res\napproxia-fit: Файл " + name + "00.gif сохранен\n");
    QVERIFY(first.out.contains("X = 2   Y = "));  // the text is printed after both files

    // The graph of the same fit, drawn here.
    QVERIFY(FitHere(path, exponential));
    QImage expected(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(expected, GraphAppearance{}, HereGraph());

    QImage saved(base + "00.gif");
    QCOMPARE(saved.size(), QSize(622, 476));
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), expected);

    // The next run appends to the results file and writes the next number.
    const Result second = Run(arguments);
    QCOMPARE(second.status, 0);
    QCOMPARE(QString::fromUtf8(second.err),
             "approxia-fit: Файл " + name + ".res уже существует.\n Записи будут добавлены в этот файл.\napproxia-fit: Файл " + name
                 + "01.gif сохранен\n");
    QCOMPARE(QImage(base + "01.gif").convertToFormat(QImage::Format_RGB32), expected);
}

// 200 MB without a line feed, or in one line between points, streamed through a pipe to a
// process whose data may not grow beyond 64 MiB: the points around it load.
void TestCli::hostileInputInBoundedMemory_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("points");
    // The two points come before the stream of zero bytes, which is one endless line without any
    // number. The loader has to run through it without keeping it and still report 2.
    QTest::newRow("no line feed") << "printf '1 2\\n3 4\\n'; head -c 200000000 /dev/zero" << 2;
    // tr turns the zero bytes into the digit 7, so the long line consists of digits and not of
    // text. It yields no point, reading resumes at the next line, and the last line counts without
    // a line feed: 1 + 2 = 3.
    QTest::newRow("one long line") << "printf '1 2\\n'; head -c 200000000 /dev/zero | tr '\\0' 7; printf '\\n3 4\\n5 6'" << 3;
}

void TestCli::hostileInputInBoundedMemory()
{
#ifdef APPROXIA_SANITIZED
    QSKIP("the sanitizers' own memory does not fit under the limit");
#endif
    QFETCH(QString, input);
    QFETCH(int, points);
    // The braces join both commands into one stream, and the limit applies to the tool and not to
    // the commands that feed it. The name /dev/stdin goes through the ordinary opening of a file,
    // unlike "-".
    const Result r = Shell("{ " + input + "; } | prlimit --data=67108864 \"$FIT\" /dev/stdin");
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.endsWith(QString::fromUtf8("Всего  %1\n").arg(points).toUtf8()));
}

// Memory that runs out during a command ends it with a message, never with an abort. The
// fit itself fits into the limit, its table of 99 999 rows does not.
void TestCli::outOfMemoryIsReported()
{
#ifdef APPROXIA_SANITIZED
    QSKIP("the sanitizers' own memory does not fit under the limit");
#endif
    WriteFile("small.dat", "1 2\n2 3\n3 5\n");
    const QString limited = "prlimit --data=22020096 \"$FIT\" --degree 1 ";
    // This run is the control. Without it a limit too small for the process to start at all could
    // be mistaken for the failure of the table.
    const Result fit = Shell(limited + "small.dat");
    QCOMPARE(fit.status, 0);
    // 99999 rows stay under the tool's own maximum of 100000, so the request passes that check and
    // ends at the memory limit of 21 MiB.
    const Result table = Shell(limited + "--table 0 1 99999 small.dat");
    QCOMPARE(QString::fromUtf8(table.err), QString("approxia-fit: Not enough memory\n"));
    QCOMPARE(table.status, 1);
}

void TestCli::fileSizeLimitIsAWriteError_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("results file") << "--save";
    QTest::newRow("graph file") << "--gif";
}

// A write beyond the file-size limit fails like a write to a full disk: a message, exit 1,
// the results file as it was, no temporary file left; the process is not killed.
void TestCli::fileSizeLimitIsAWriteError()
{
    QFETCH(QString, option);
    // A folder of its own makes the listings before and after comparable, since dir_ holds the
    // files of other tests.
    QTemporaryDir folder;
    std::string points;
    // Two hundred points give a report of two hundred rows, so 15 bytes a row are enough to pass
    // the limit of 3000. The remainder modulo 17 keeps Y between 0 and 16.
    for (int i = 0; i < 200; ++i)
        points += std::to_string(i) + " " + std::to_string(i * i % 17) + "\n";
    std::ofstream(folder.filePath("limit.dat").toStdString(), std::ios::binary) << points;
    const std::string earlier = "\r\nearlier record\r\n\r\n";
    std::ofstream(folder.filePath("limit.res").toStdString(), std::ios::binary) << earlier;
    // Hidden entries are included because a temporary file may have a name that starts with a dot.
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // By default a write beyond this limit raises a signal that ends the process. The message can
    // appear only if the tool lets the write return its error instead. Stdout is a pipe here and
    // not subject to the limit.
    const Result r = Shell("prlimit --fsize=3000 \"$FIT\" --degree 2 " + option + " '" + folder.filePath("limit.dat") + "'");
    QVERIFY2(r.err.contains("File too large"), r.err.constData());
    QCOMPARE(r.status, 1);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    std::ifstream results(folder.filePath("limit.res").toStdString(), std::ios::binary);
    // The bytes are compared and not just the presence of the file: a partly appended or shortened
    // results file would leave the folder listing unchanged.
    QCOMPARE(std::string(std::istreambuf_iterator<char>(results), {}), earlier);
}

void TestCli::versionAndDegreeForms()
{
    const Result version = Run({"--version"});
    QCOMPARE(version.status, 0);
    QVERIFY(QRegularExpression("^approxia-fit \\d+\\.\\d+\n$").match(QString::fromUtf8(version.out)).hasMatch());

    const QString path = WriteFile("forms.dat", "1 1\n2 4\n3 9\n4 15\n");
    const Result spaced = Run({"--degree", "2", path});
    QCOMPARE(spaced.status, 0);
    QVERIFY(spaced.out.contains(QString::fromUtf8("Коэффициенты полинома 2 степени:").toUtf8()));
    const Result joined = Run({"--degree=2", path});
    QCOMPARE(joined.status, 0);
    QCOMPARE(joined.out, spaced.out);

    // Long options shortened while they stay unambiguous.
    QCOMPARE(Run({"--vers"}).out, version.out);
    QVERIFY(Run({"--he"}).out.startsWith("Usage: approxia-fit"));
    for (const QStringList& shortened : {QStringList{"--deg", "2", path}, QStringList{"--d=2", path}, QStringList{"--degree", "2", "--str", path}}) {
        const Result r = Run(shortened);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, spaced.out);
    }
    QCOMPARE(Run({"--e", "--js", path}).out, Run({"--exp", "--json", path}).out);
    // Beside their longer kin (--degrees, --exp-y, --exp-offset) the short ones keep theirs.
    QCOMPARE(Run({"--degr", "2", "--degrees", "1", path}).out, Run({"--degree", "2", "--degrees", "1", path}).out);
    QCOMPARE(Run({"--exp-o", path}).out, Run({"--exp-offset", path}).out);
}

// "-" reads standard input, a pipe included; the report's file line names it "stdin".
void TestCli::standardInput()
{
    const std::string content = "X Y\n0,5 0\n1,5 1\n2,5 1\n3,5 3\n";
    const QString path = WriteFile("piped.dat", content);
    // The run on a file supplies the expected text, so this test holds whatever the report's
    // numbers are and checks that the way of reading makes no difference.
    const Result fromFile = Run({"--degree", "1", path});
    const Result piped = RunWithInput({"--degree", "1", "-"}, QByteArray::fromStdString(content));
    QCOMPARE(piped.status, 0);
    QVERIFY(piped.err.isEmpty());
    QByteArray expected = fromFile.out;
    expected.replace(QString::fromUtf8("Файл с данными piped.dat").toUtf8(), QString::fromUtf8("Файл с данными stdin").toUtf8());
    QCOMPARE(piped.out, expected);

    // After "--" nothing is taken for an option, yet "-" still means standard input. No model is
    // given, so the points are listed.
    const Result listing = RunWithInput({"--", "-"}, "1 2\n3 4\n");
    QCOMPARE(listing.status, 0);
    QVERIFY(listing.out.endsWith(QString::fromUtf8("Всего  2\n").toUtf8()));
}

// Several files in one process: each file's output in order with an empty line between
// two, messages prefixed with the tool and the file, the worst status.
void TestCli::severalFiles_data()
{
    QTest::addColumn<QStringList>("files");  // names below, in order
    QTest::addColumn<QStringList>("model");
    QTest::addColumn<int>("status");
    // A file can be in both lists. The singular system prints its report and also fails, while a
    // file that cannot be loaded prints nothing.
    QTest::addColumn<QStringList>("printed");  // the files whose output appears
    QTest::addColumn<QStringList>("failed");   // the files named on stderr, in order
    QTest::newRow("all done") << QStringList{"a.dat", "b.dat"} << QStringList{"--degree", "1"} << 0
                              << QStringList{"a.dat", "b.dat"} << QStringList{};
    QTest::newRow("listings") << QStringList{"b.dat", "a.dat", "b.dat"} << QStringList{} << 0
                              << QStringList{"b.dat", "a.dat", "b.dat"} << QStringList{};
    QTest::newRow("missing between") << QStringList{"a.dat", "missing.dat", "b.dat"} << QStringList{"--degree", "1"} << 1
                                     << QStringList{"a.dat", "b.dat"} << QStringList{"missing.dat"};
    QTest::newRow("singular last") << QStringList{"a.dat", "singular.dat"} << QStringList{"--degree", "1"} << 1
                                   << QStringList{"a.dat", "singular.dat"} << QStringList{"singular.dat"};
    // a.dat has 4 points, so degree 9 is lowered to 3 and the message names the file, although its
    // fit succeeds. The status 1 comes from huge.dat alone.
    QTest::newRow("overflow first") << QStringList{"huge.dat", "a.dat"} << QStringList{"--degree", "9"} << 1
                                    << QStringList{"a.dat"} << QStringList{"huge.dat", "a.dat"};  // a: the degree message
    QTest::newRow("exp needs Y above 0") << QStringList{"a.dat", "zero.dat"} << QStringList{"--exp"} << 1
                                         << QStringList{"a.dat"} << QStringList{"zero.dat"};
    QTest::newRow("one point") << QStringList{"one.dat", "a.dat"} << QStringList{"--exp"} << 1
                               << QStringList{"a.dat"} << QStringList{"one.dat"};
}

void TestCli::severalFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, model);
    QFETCH(int, status);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, failed);
    WriteFile("a.dat", "1 2\n2 3,5\n3 7\n4 16\n");
    WriteFile("b.dat", "0 1\n1 3\n2 5\n");
    WriteFile("singular.dat", "4 1\n4 2\n4 3\n");
    WriteFile("huge.dat", "1e300 1\n2e300 2\n3e300 3\n4e300 1\n5e300 1\n6e300 1\n7e300 1\n8e300 1\n9e300 1\n1e301 1\n");
    WriteFile("zero.dat", "1 2\n2 0\n3 5\n");
    WriteFile("one.dat", "1 2\n");
    QStringList paths;
    for (const QString& file : files)
        paths << dir_.filePath(file);
    // The paths are absolute because Run does not work inside dir_. They appear unchanged in the
    // message prefixes that are searched for below.
    const Result r = Run(model + paths);
    QCOMPARE(r.status, status);

    QByteArray expected;
    // The expected output is put together from runs on single files. A failed file adds neither
    // text nor a separator, so an empty line stands just between two outputs, never at the start
    // or the end.
    for (const QString& file : printed) {
        if (!expected.isEmpty())
            expected += '\n';
        expected += Run(model + QStringList{dir_.filePath(file)}).out;
    }
    QCOMPARE(r.out, expected);
    const QStringList messages = QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts);
    QStringList named;
    for (const QString& line : messages) {
        if (!line.startsWith("approxia-fit: "))
            continue;  // the second line of a two-line message
        for (const QString& path : paths)
            if (line.startsWith("approxia-fit: " + path + ": ") && !named.contains(QFileInfo(path).fileName()))
                named << QFileInfo(path).fileName();
    }
    QCOMPARE(named, failed);
}

void TestCli::jsonMembers_data()
{
    QTest::addColumn<bool>("exponential");
    QTest::newRow("polynomial") << false;
    QTest::newRow("exponential") << true;
}

// Every member with its type, and the values the window's fit gives, read back exactly.
void TestCli::jsonMembers()
{
    QFETCH(bool, exponential);
    const QString path = WriteFile("json.dat", "0 1,5\n1 4,1\n2 11\n3 30\n4 82\n");
    const QStringList model = exponential ? QStringList{"--exp"} : QStringList{"--degree", "2"};
    const Result r = Run(model + QStringList{"--json", path});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    QVERIFY(r.out.endsWith('\n'));
    QCOMPARE(r.out.count('\n'), 1);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);

    QStringList keys{"file", "points", "model", "degree", "coefficients", "cko", "r_squared", "standard_errors",
                     "stable_coefficients", "stable_digits", "stable_cko", "level", "df", "adjusted_r_squared",
                     "f_statistic", "f_p_value", "confidence_intervals", "values", "digits", "coefficient_digits",
                     "warnings", "ranges", "points_table"};
    if (exponential)
        keys << "a" << "b" << "a_standard_error" << "a_confidence_interval";
    QStringList got = json.keys();
    got.sort();
    keys.sort();
    QCOMPARE(got, keys);

    QVERIFY(FitHere(path, exponential));
    const int m = exponential ? 2 : 3;
    QCOMPARE(json["file"].toString(), path);
    QCOMPARE(json["points"].toInt(), 5);
    QCOMPARE(json["model"].toString(), exponential ? "exponential" : "polynomial");
    QCOMPARE(json["degree"].toInt(), m - 1);
    for (const char* list : {"coefficients", "standard_errors", "stable_coefficients", "coefficient_digits"}) {
        QVERIFY(json[list].isArray());
        QCOMPARE(json[list].toArray().size(), m);
        for (const QJsonValue& value : json[list].toArray())
            QVERIFY(value.isDouble());
    }
    for (int k = 0; k < m; ++k) {
        QCOMPARE(json["coefficients"].toArray()[k].toDouble(), HereFit.coefficients[k]);  // bit for bit
        const double stable = json["stable_coefficients"].toArray()[k].toDouble();
        QVERIFY(std::fabs(stable - HereFit.coefficients[k]) <= 1e-12 * std::fabs(HereFit.coefficients[k]));
    }
    if (exponential) {
        QCOMPARE(json["a"].toDouble(), double(std::exp(static_cast<long double>(HereFit.coefficients[0]))));
        QCOMPARE(json["b"].toDouble(), HereFit.coefficients[1]);
    } else {
        QCOMPARE(json["cko"].toDouble(), double(std::sqrt(HereFit.residualSumSq / 2)));
    }
    QVERIFY(json["cko"].toDouble() > 0);
    QVERIFY(json["stable_digits"].toDouble() >= 15 && json["stable_digits"].toDouble() <= 17);
    // The residual SD of the stable solve: the report's for the polynomial, that of ln Y
    // for the exponential model.
    const double stableCko = json["stable_cko"].toDouble();
    if (exponential)
        QVERIFY(stableCko > 0 && stableCko < json["cko"].toDouble());
    else
        QVERIFY(std::fabs(stableCko - json["cko"].toDouble()) <= 1e-12 * json["cko"].toDouble());
    const double r2 = json["r_squared"].toDouble();
    QVERIFY(r2 > 0.9 && r2 <= 1);
    QVERIFY(json["digits"].toDouble() > 12 && json["digits"].toDouble() <= 17);
    for (const QJsonValue& digits : json["coefficient_digits"].toArray())
        QVERIFY(digits.toDouble() > 12 && digits.toDouble() <= json["stable_digits"].toDouble());
    QVERIFY(json["warnings"].isArray() && json["warnings"].toArray().isEmpty());
    const QJsonObject ranges = json["ranges"].toObject();
    QCOMPARE(ranges.keys(), (QStringList{"x_max", "x_min", "y_max", "y_min"}));
    QCOMPARE(ranges["x_min"].toDouble(), double(HereRanges.xMin));
    QCOMPARE(ranges["x_max"].toDouble(), double(HereRanges.xMax));
    QCOMPARE(ranges["y_min"].toDouble(), double(HereRanges.yMin));
    QCOMPARE(ranges["y_max"].toDouble(), double(HereRanges.yMax));
    const QJsonArray table = json["points_table"].toArray();
    QCOMPARE(table.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QJsonArray row = table[i].toArray();
        QCOMPARE(row.size(), 3);
        QCOMPARE(row[0].toDouble(), HerePoints.x[i]);
        QCOMPARE(row[1].toDouble(), HerePoints.y[i]);
        const double fitted = exponential ? double(std::exp(static_cast<long double>(HereFit.fitted[i]))) : HereFit.fitted[i];
        QCOMPARE(row[2].toDouble(), fitted);
    }
}

// One line per file; the verdict's message is on stderr and among the warnings, and a
// singular system leaves no estimate.
void TestCli::jsonSeveralFilesAndVerdict()
{
    const QString filip = QStringLiteral(APPROXIA_TEST_DATA "/nist/filip.dat");
    const QString singular = WriteFile("jsonsingular.dat", "4 1\n4 2\n4 3\n");
    const QString norris = QStringLiteral(APPROXIA_TEST_DATA "/nist/norris.dat");
    const Result r = Run({"--json", "--degree", "10", filip, singular, norris});
    QCOMPARE(r.status, 1);  // the singular system
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[3].isEmpty());
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    const QString verdict = QString::fromUtf8("Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена "
                                              "(верных значащих цифр: около 0).");
    QCOMPARE(first["warnings"].toArray(), QJsonArray{verdict});
    QVERIFY(first["digits"].toDouble() < 1);
    QVERIFY(r.err.contains(("approxia-fit: " + filip + ": " + verdict + "\n").toUtf8()));
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(second["degree"].toInt(), 2);  // the largest for 3 points
    QVERIFY(second["digits"].isNull());
    // The degree, the singular system and why there are no statistics.
    QCOMPARE(second["warnings"].toArray().size(), 3);
    QVERIFY(second["warnings"].toArray()[2].toString().startsWith(QString::fromUtf8("Статистика не определена")));
    QVERIFY(second["cko"].isNull());
    const QJsonObject third = QJsonDocument::fromJson(lines[2]).object();
    QCOMPARE(third["degree"].toInt(), 10);
    QVERIFY(third["warnings"].toArray().isEmpty());
}

// Where the stable solve stands in, its answer is the fit: coefficients, digits and the
// report's CKO from it, the line that says so among the warnings, exit 0 (--strict too).
// Where coefficients lie within the fit's error, coefficient_digits shows them and the
// warnings name them, while the verdict stays quiet. A singular system has neither.
void TestCli::jsonStandInAndCoefficientDigits()
{
    const QString milli = WriteFile("milli.dat", DataText(MilliScaleX()));
    Result r = Run({"--json", "--strict", "--degree", "6", milli});
    QCOMPARE(r.status, 0);
    QCOMPARE(QString::fromUtf8(r.err), QString::fromUtf8("approxia-fit: %1\n").arg(StableStandInText));
    QJsonObject json = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(json["coefficients"].toArray(), json["stable_coefficients"].toArray());
    const double stableDigits = json["stable_digits"].toDouble();
    QVERIFY(stableDigits >= 15);
    QCOMPARE(json["digits"].toDouble(), stableDigits);
    QCOMPARE(json["coefficient_digits"].toArray(), QJsonArray::fromVariantList(QVariantList(7, stableDigits)));
    QCOMPARE(json["warnings"].toArray(), QJsonArray{QString::fromUtf8(StableStandInText)});
    QVERIFY(std::fabs(json["cko"].toDouble() - json["stable_cko"].toDouble()) <= 1e-9 * json["stable_cko"].toDouble());

    const QString series = WriteFile("series.dat", DataText(ExponentialSeriesWithout({8, 9})));
    r = Run({"--json", "--strict", "--degree", "10", series});
    QCOMPARE(r.status, 0);
    json = QJsonDocument::fromJson(r.out).object();
    QVERIFY(json["digits"].toDouble() >= 3);
    const QJsonArray digits = json["coefficient_digits"].toArray();
    QCOMPARE(digits.size(), 11);
    for (int k = 0; k <= 10; ++k)
        QCOMPARE(digits[k].toDouble() < 1, k == 8 || k == 9);
    QCOMPARE(json["warnings"].toArray(),
             QJsonArray{QString::fromUtf8("Коэффициенты A8, A9 не определены: их вклад меньше погрешности подгонки.")});

    r = Run({"--json", "--degree", "1", WriteFile("singular.dat", "4 1\n4 2\n4 3\n")});
    QCOMPARE(r.status, 1);
    json = QJsonDocument::fromJson(r.out).object();
    QVERIFY(json["digits"].isNull());
    QVERIFY(json["coefficient_digits"].isNull());
    QCOMPARE(json["coefficients"].toArray(), (QJsonArray{0.0, 0.0}));
    QCOMPARE(json["warnings"].toArray(),
             (QJsonArray{QString::fromUtf8("Система нормальных уравнений несовместима!"),
                         QString::fromUtf8("Статистика не определена: различных значений X меньше, чем коэффициентов.")}));
}

// The automatic ranges, as the graph would get them.
void TestCli::jsonRanges_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QList<double>>("ranges");  // x_min, x_max, y_min, y_max
    // Y runs one unit beyond the data on both sides, 0 - 1 = -1 and 10 + 1 = 11. X keeps its start
    // at 0 and ends at 12.
    QTest::newRow("0 .. 10") << "0 0\n4 4\n10 10\n" << QList<double>{0, 12, -1, 11};
    // Whole-number steps up to 2^63: Y keeps the rule's one unit below the data.
    QTest::newRow("0 .. largest below 2^63") << "0 0\n9223372036854774784 9223372036854774784\n"
                                             << QList<double>{0, 0x1p63 - 1024, -1, 0x1p63 - 1024};
}

void TestCli::jsonRanges()
{
    QFETCH(QString, data);
    QFETCH(QList<double>, ranges);
    const Result r = Run({"--json", "--degree", "1", WriteFile("ranges.dat", data.toStdString())});
    QCOMPARE(r.status, 0);
    const QJsonObject got = QJsonDocument::fromJson(r.out).object()["ranges"].toObject();
    QCOMPARE(got["x_min"].toDouble(), ranges[0]);
    QCOMPARE(got["x_max"].toDouble(), ranges[1]);
    QCOMPARE(got["y_min"].toDouble(), ranges[2]);
    QCOMPARE(got["y_max"].toDouble(), ranges[3]);
}

void TestCli::simultaneousSavesKeepTheirRecords_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("10 MB file system") << true;
    QTest::newRow("10 MB file-size limit") << false;
}

// Twenty saves of 1.5 MB records start at once into a space that holds six: those that
// report success keep their whole record, those that fail leave nothing, and no save fails
// because another created the file first.
void TestCli::simultaneousSavesKeepTheirRecords()
{
    QFETCH(bool, fullDisk);
    QTemporaryDir folder;
    // The small space is a folder inside the temporary one. Statuses, outputs and messages are
    // written beside it, so they can be stored even when the space is full.
    const QString place = folder.filePath("space");
    QDir().mkpath(place);
    QString limit;
    if (fullDisk) {
        // Mounting needs rights that an ordinary user lacks. The row is then skipped, and the one
        // with the file-size limit still runs.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=10m", "tmpfs", place}) != 0)
            QSKIP("cannot mount a small file system here");
    } else {
        limit = "prlimit --fsize=10485760 ";
    }
    // A failed check leaves the test function at once, so the unmounting is tied to a destructor.
    // The object is declared after folder and is destroyed before it; the other way round the
    // folder would be removed while the file system is still mounted in it.
    struct Unmount {
        bool mounted;
        QString place;
        ~Unmount()
        {
            if (mounted)
                QProcess::execute("umount", {place});
        }
    } unmount{fullDisk, place};

    std::ofstream(place.toStdString() + "/run.dat", std::ios::binary) << "1 2\n2 3\n3 5\n";
    constexpr int Saves = 20;
    // Each save gets its own number through --value $i, so no two records are alike and each can
    // be found again in the file. The parentheses and "&" start the runs in parallel, and wait
    // keeps the script alive until the last has written its status.
    const Result r = Shell("cd '" + place + "' && for i in $(seq " + QString::number(Saves) + "); do "
                           "( " + limit + "\"$FIT\" --degree 1 --table 0 1 60000 --value $i --save run.dat "
                           ">../out.$i 2>../err.$i; echo $? >../status.$i ) & done; wait");
    // The plain wait returns 0 whatever its jobs did. This shows that the script ran to its end;
    // the results of the saves are in the status files.
    QCOMPARE(r.status, 0);

    std::vector<std::string> records;  // of the saves that succeeded
    int failed = 0;
    for (int i = 1; i <= Saves; ++i) {
        const std::string stem = folder.path().toStdString() + "/";  // beside the full space
        std::ifstream statusFile(stem + "status." + std::to_string(i));
        // The value stays -1 when the status file is missing, and the save then fails the
        // comparison with 1 below instead of counting as a success.
        int status = -1;
        statusFile >> status;
        std::ifstream err(stem + "err." + std::to_string(i));
        const std::string messages(std::istreambuf_iterator<char>(err), {});
        if (status == 0) {
            std::ifstream out(stem + "out." + std::to_string(i));
            std::vector<std::string> lines;
            for (std::string line; std::getline(out, line);)
                lines.push_back(line);
            // A save that succeeds prints the same text that it records. ResultsRecord turns the
            // captured lines into the bytes that have to be in the file.
            records.push_back(ResultsRecord(lines));
        } else {
            QCOMPARE(status, 1);
            QVERIFY2(messages.find(fullDisk ? "No space left" : "File too large") != std::string::npos, messages.c_str());
            ++failed;
        }
    }
    // Both outcomes have to occur. If no save failed the space was not tight, and if none
    // succeeded there would be no record to look for.
    QVERIFY(failed > 0);
    QVERIFY(!records.empty());

    // The file is the records of the successful saves, each whole, in some order.
    std::ifstream resultsFile(place.toStdString() + "/run.res", std::ios::binary);
    const std::string results(std::istreambuf_iterator<char>(resultsFile), {});
    std::size_t at = 0;
    while (at < results.size()) {
        // The file is taken apart from the start: some remaining record has to match at the
        // current position, the position moves past it, and the record is struck off. A torn
        // record, stray bytes or a record written twice leave no match.
        const auto found = std::find_if(records.begin(), records.end(),
                                        [&](const std::string& record) { return results.compare(at, record.size(), record) == 0; });
        QVERIFY2(found != records.end(), qPrintable(QString("bytes at %1 are no record of a successful save").arg(at)));
        at += found->size();
        records.erase(found);
    }
    // What remains was reported as saved but is not in the file.
    QVERIFY2(records.empty(), qPrintable(QString("%1 records of successful saves are lost").arg(records.size())));
}

void TestCli::unwritableOutputIsAnError_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::newRow("report") << "--degree 2 a.dat";
    QTest::newRow("json") << "--json --degree 2 a.dat";
    QTest::newRow("listing") << "a.dat";
    QTest::newRow("help") << "--help";
    QTest::newRow("version") << "--version";
    // Four files and three workers must still give a single message, not one for each file or
    // worker.
    QTest::newRow("several files, in workers") << "--degree 1 -j 3 a.dat a.dat a.dat a.dat";
}

// Output that does not reach stdout is a failure, however small: one message, exit 1.
void TestCli::unwritableOutputIsAnError()
{
    QFETCH(QString, arguments);
    WriteFile("a.dat", "1 2\n2 3,5\n3 7\n4 16\n");
    // Each write to /dev/full fails with "No space left on device". A short text may sit in a
    // buffer until the end, so the tool learns of the failure only if it checks the final flush as
    // well.
    const Result r = Shell("\"$FIT\" " + arguments + " >/dev/full");
    QCOMPARE(r.status, 1);
    QCOMPARE(QString::fromUtf8(r.err), QString("approxia-fit: write error: No space left on device\n"));
}

// With --json, line k belongs to file k: a file that cannot be loaded or fitted has the
// line {"file", "error"}, its message on one line; every warning is one line of text.
void TestCli::jsonLineForEveryFile()
{
    WriteFile("good.dat", "1 2\n2 3,5\n3 7\n4 16\n");
    WriteFile("empty.dat", "text\n");
    WriteFile("huge.dat", "1e300 1\n2e300 2\n3e300 3\n4e300 1\n5e300 1\n6e300 1\n7e300 1\n8e300 1\n9e300 1\n1e301 1\n");
    WriteFile("zero.dat", "1 2\n2 0\n3 5\n");
    struct Line {
        const char* file;
        QString error;  // empty: a report
    };
    const QList<Line> lines{
        {"good.dat", {}},
        {"empty.dat", QString::fromUtf8("Файл empty.dat не содержит числовых данных")},
        {"missing.dat", "Cannot open file missing.dat: No such file or directory"},
        {"huge.dat", "Floating point overflow"},
        {"good.dat", {}},
    };
    QStringList files;
    for (const Line& line : lines)
        files << line.file;
    const Result r = Shell("\"$FIT\" --json --degree 9 " + files.join(' '));
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.endsWith('\n'));
    const QList<QByteArray> got = r.out.chopped(1).split('\n');
    QCOMPARE(got.size(), lines.size());
    for (int k = 0; k < lines.size(); ++k) {
        const QJsonObject json = QJsonDocument::fromJson(got[k]).object();
        QCOMPARE(json["file"].toString(), QString(lines[k].file));
        if (lines[k].error.isEmpty()) {
            // The polynomial through every point has no degrees of freedom left.
            QCOMPARE(json["warnings"].toArray(),
                     (QJsonArray{QString::fromUtf8("Недопустимая степень полинома. Максимально возможное значение 3"),
                                 QString::fromUtf8("Стандартные ошибки, интервалы и F-критерий не определены: точек "
                                                   "столько же, сколько коэффициентов (нет степеней свободы).")}));
        } else {
            QCOMPARE(json.keys(), (QStringList{"error", "file"}));
            QCOMPARE(json["error"].toString(), lines[k].error);
        }
    }

    const Result exponential = Shell("\"$FIT\" --json --exp zero.dat good.dat");
    QCOMPARE(exponential.status, 1);
    const QJsonObject first = QJsonDocument::fromJson(exponential.out.split('\n')[0]).object();
    QCOMPARE(first["error"].toString(), QString("--exp needs every Y above 0, point 2 has Y = 0"));
}

void TestCli::pointsBeyondTheLimit_data()
{
    QTest::addColumn<QByteArray>("after");  // what follows 1001 points
    QTest::addColumn<bool>("more");
    QTest::newRow("1001 points, then the end") << QByteArray() << false;
    // A single number, an empty line and a line of three numbers are no points, so nothing was
    // left out and no remark may appear.
    QTest::newRow("then lines without points") << QByteArray("end\n1\n\n1 2 3\n") << false;
    QTest::newRow("then a point") << QByteArray("5000 1") << true;
    // The comma stands after the limit. It proves that there is a further point but must not
    // switch the loaded ones to the decimal comma.
    QTest::newRow("then text, then a point with a comma") << QByteArray("end\n2,5 1\n") << true;
    // Within the limit a number too large fails the whole file. After it, the line just counts as
    // one more point, and the run still ends with status 0.
    QTest::newRow("then a number too large for a point") << QByteArray("1 1e99999\n") << true;
}

// The tool says when it read only the first 1001 points, on stderr and among the JSON
// warnings; what it loads is what the window loads: not even the decimal comma changes.
void TestCli::pointsBeyondTheLimit()
{
    QFETCH(QByteArray, after);
    QFETCH(bool, more);
    std::string content;
    for (int i = 0; i < 1001; ++i)
        content += std::to_string(i) + ".5 " + std::to_string(i % 7) + "\n";
    const QString path = WriteFile("many.dat", content + after.toStdString());
    const QString remark = "only the first 1001 points were read, the file holds more";

    const Result listing = Run({path});
    QCOMPARE(listing.status, 0);
    QCOMPARE(QString::fromUtf8(listing.err), more ? "approxia-fit: " + remark + "\n" : QString());
    QVERIFY(listing.out.contains("\n    1000.5           6\n"));  // no comma
    QVERIFY(listing.out.endsWith(QString::fromUtf8("Всего  1001\n").toUtf8()));

    const Result json = Run({"--json", "--degree", "1", path});
    QCOMPARE(json.status, 0);
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(report["points"].toInt(), 1001);
    QCOMPARE(report["warnings"].toArray(), more ? QJsonArray{remark} : QJsonArray{});

    // The window's reader stops at the limit.
    const LoadedData loaded = LoadDataFile(path.toStdString());
    QCOMPARE(loaded.outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.points.Count(), 1001);
    QVERIFY(!loaded.points.decimalComma);
    QVERIFY(!loaded.pointsBeyondLimit);  // not looked for
}

void TestCli::strictFailsOnAWarning_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("status");
    const QString filip = QStringLiteral(APPROXIA_TEST_DATA "/nist/filip.dat");
    const QString norris = QStringLiteral(APPROXIA_TEST_DATA "/nist/norris.dat");
    QTest::newRow("warned, not strict") << QStringList{filip} << false << 0;
    // The file with the warning stands last, after one without. The good fit before it must not
    // hide it, and no file failed, so the status is 3.
    QTest::newRow("warned, strict") << QStringList{norris, filip} << true << 3;
    QTest::newRow("not warned, strict") << QStringList{norris} << true << 0;
    // A file that failed outweighs a warning: 1 and not 3, although 3 is the larger number. The
    // name is relative to the folder the test runs in.
    QTest::newRow("warned and failed, strict") << QStringList{filip, "missing.dat"} << true << 1;
}

// --strict: exit 3 when the verdict warns about any fit (and no file failed).
void TestCli::strictFailsOnAWarning()
{
    QFETCH(QStringList, files);
    QFETCH(bool, strict);
    QFETCH(int, status);
    QStringList arguments{"--degree", "10"};
    if (strict)
        arguments << "--strict";
    const Result r = Run(arguments + files);
    QCOMPARE(r.status, status);
    // A warning changes the status and nothing else. The report is printed with --strict as well.
    QVERIFY(!r.out.isEmpty());
}

void TestCli::jobsGiveTheSameOutput_data()
{
    QTest::addColumn<QStringList>("model");
    QTest::newRow("listings") << QStringList{};
    QTest::newRow("text") << QStringList{"--degree", "3"};
    QTest::newRow("json") << QStringList{"--json", "--degree", "3"};
    QTest::newRow("exponential, table and values") << QStringList{"--exp", "--table", "0", "1", "3", "--value", "2"};
    // large.dat has 400 points and so permits degree 300, a fit with 301 coefficients. It takes
    // far longer than the small files around it, so workers finish out of order and the output has
    // to be put back in sequence.
    QTest::newRow("json, large fits") << QStringList{"--json", "--degree", "300"};
}

// Files fitted in worker processes: stdout and stderr byte for byte as with -j 1, each
// file's messages together, the same exit status; also with more workers than files.
void TestCli::jobsGiveTheSameOutput()
{
    QFETCH(QStringList, model);
    WriteFile("a.dat", "1 2\n2 3,5\n3 7\n4 16\n5 20\n");
    WriteFile("singular.dat", "4 1\n4 2\n4 3\n4 5\n4 7\n");
    WriteFile("empty.dat", "text\n");
    WriteFile("zero.dat", "1 2\n2 0\n3 5\n4 4\n5 1\n");
    WriteFile("huge.dat", "1e300 1\n2e300 2\n3e300 3\n4e300 1\n5e300 1\n6e300 1\n7e300 1\n8e300 1\n9e300 1\n1e301 1\n");
    std::string large;
    for (int i = 0; i < 400; ++i)
        large += std::to_string(i * 0.01) + " " + std::to_string(std::exp(i * 0.003)) + "\n";
    WriteFile("large.dat", large);
    QStringList files;
    // Four rounds of seven names make 28 files, fewer than the 64 workers requested below.
    // missing.dat is never written, and good and failing files alternate.
    for (int round = 0; round < 4; ++round)
        files << "a.dat" << "large.dat" << "singular.dat" << "empty.dat" << "missing.dat" << "zero.dat" << "huge.dat";
    QStringList arguments;
    // The quotes protect the arguments from the shell.
    for (const QString& argument : model + files)
        arguments << "'" + argument + "'";
    const QString command = "\"$FIT\" " + arguments.join(' ');
    const Result one = Shell(command + " -j 1");
    QCOMPARE(one.status, 1);
    QVERIFY(!one.out.isEmpty());
    // The empty string leaves the number of workers to the tool, and --jo is the shortened --jobs.
    // None of these may show in the output.
    for (const char* jobs : {" -j 4", " --jobs=64", " --jo 2", ""}) {
        const Result many = Shell(command + jobs);
        QCOMPARE(many.status, one.status);
        QCOMPARE(many.out, one.out);
        QCOMPARE(many.err, one.err);
        // Both streams in one: each file's messages come before its output, as with -j 1.
        QCOMPARE(Shell(command + jobs + " 2>&1").out, Shell(command + " -j 1 2>&1").out);
    }
}

// Files that share a results file are saved one after another in their order, whatever
// the number of workers: a.dat and a.txt both append to a.res.
void TestCli::jobsKeepSharedResultsFilesInOrder()
{
    QByteArray results[2];
    for (int j = 0; j < 2; ++j) {
        // A new folder for each round: a.res would otherwise still hold the records of the run
        // with -j 1, and the second round would append to them.
        QTemporaryDir folder;
        std::ofstream(folder.filePath("a.dat").toStdString()) << "1 2\n2 3\n3 5\n";
        std::ofstream(folder.filePath("a.txt").toStdString()) << "1 1\n2 5\n3 6\n";
        std::ofstream(folder.filePath("b.dat").toStdString()) << "1 7\n2 3\n3 1\n";
        // Three of the files go to a.res, one of them spelled "./a.txt". Different spellings and
        // endings must be recognised as the same results file, or two workers could append in the
        // wrong order.
        const Result r = Shell("cd '" + folder.path() + "' && \"$FIT\" --degree 1 --save " + (j == 0 ? "-j 1" : "-j 3")
                               + " a.dat b.dat ./a.txt a.dat b.dat");
        QCOMPARE(r.status, 0);
        QFile file(folder.filePath("a.res"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        results[j] = file.readAll();
    }
    QCOMPARE(results[1], results[0]);
    QCOMPARE(results[0].count(QString::fromUtf8("Файл с данными a.txt").toLocal8Bit()), 0);  // recorded in Windows-1251
}

// The GIF numbers of "r" count the graph files of "r1" (r100.gif ... r102.gif come after
// r05.gif in name order), and "R" shares them: with workers, as with -j 1, r.dat and R.txt
// save after the three saves of r1.dat.
void TestCli::jobsKeepRelatedGraphFilesInOrder()
{
    QByteArray errors[2];
    QStringList names[2];
    for (int j = 0; j < 2; ++j) {
        QTemporaryDir folder;
        // The two digits are added to the name without a separator, so the saves of r1.dat are
        // r100.gif, r101.gif and r102.gif. From the side of "r" these look like its own graphs
        // with longer numbers.
        std::ofstream(folder.filePath("r1.dat").toStdString()) << "1 2\n2 3\n3 5\n4 4\n";
        std::ofstream(folder.filePath("r.dat").toStdString()) << "1 7\n2 3\n3 1\n4 2\n";
        std::ofstream(folder.filePath("R.txt").toStdString()) << "1 6\n2 3\n3 1\n4 2\n";
        std::ofstream(folder.filePath("r05.gif").toStdString()) << "";
        const Result r = Shell("cd '" + folder.path() + "' && \"$FIT\" --degree 2 --gif " + (j == 0 ? "-j 1" : "-j 3")
                               + " r1.dat r1.dat r1.dat r.dat R.txt");
        QCOMPARE(r.status, 0);
        errors[j] = r.err;
        names[j] = QDir(folder.path()).entryList({"*.gif"}, QDir::Files, QDir::Name);
    }
    // The check pins the result of the run with -j 1. The comparisons below would also hold if
    // both runs were wrong in the same way.
    QVERIFY(errors[0].contains("r.dat: \xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB r00.gif"));  // "Файл r00.gif"
    QCOMPARE(errors[1], errors[0]);
    // The messages could agree while the folder differs, so the sorted names of the files are
    // compared as well.
    QCOMPARE(names[1], names[0]);
}

// A single file is fitted in the process itself; several start at most one worker a file.
void TestCli::workersOnlyForSeveralFiles()
{
#ifdef APPROXIA_SANITIZED
    QSKIP("the sanitizers start threads of their own, and the leak check does not run under strace");
#endif
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    WriteFile("a.dat", "1 2\n2 3,5\n3 7\n4 16\n");
    // Every new process or thread: one call, perhaps in two lines ("<... resumed>").
    const QString trace = "strace -f -qq -e trace=fork,vfork,clone,clone3 \"$FIT\" --degree 2 ";
    // The opening bracket has to follow the name directly. A call that strace splits in two has it
    // in the first part and not in the "resumed" part, so it is counted once.
    const QRegularExpression call("(^|\\s)(v?fork|clone3?)\\(");
    // The order of the redirections matters: stderr first goes to the captured pipe, then stdout
    // alone is dropped. strace writes to stderr, so the trace ends up in the out member.
    const Result one = Shell(trace + "a.dat 2>&1 >/dev/null");
    QCOMPARE(one.status, 0);
    QCOMPARE(QString::fromUtf8(one.out).count(call), 0);
    // Five workers are allowed but two files are given, so exactly two new processes are expected.
    // The -f option lets strace follow them and would also show processes that they start.
    const Result two = Shell(trace + "-j 5 a.dat a.dat 2>&1 >/dev/null");
    QCOMPARE(two.status, 0);
    QCOMPARE(QString::fromUtf8(two.out).count(call), 2);
}


void TestCli::workerEndIsReportedInItsPlace_data()
{
    QTest::addColumn<QString>("hook");     // the test hook's value
    QTest::addColumn<QString>("command");  // run in a folder of a.dat, a.txt, b.dat, c.dat
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("lost");  // the file whose worker ends
    QTest::addColumn<QString>("why");
    const QString points = "seq 40 | awk '{print $1, 2*$1+1}' | ";
    QTest::newRow("killed after its save and graph")
        << "after:1" << "\"$FIT\" -j 2 --degree 1 --save --gif a.dat b.dat c.dat" << QStringList{"a.dat", "b.dat", "c.dat"}
        << 1 << "signal 9";
    QTest::newRow("killed after its save, JSON")
        << "after:1" << "\"$FIT\" -j 2 --json --degree 1 --save a.dat b.dat c.dat" << QStringList{"a.dat", "b.dat", "c.dat"}
        << 1 << "signal 9";
    QTest::newRow("ended with a status after its save")
        << "exit:2" << "\"$FIT\" -j 3 --degree 1 --save a.dat b.dat c.dat" << QStringList{"a.dat", "b.dat", "c.dat"} << 2
        << "exit status 3";
    QTest::newRow("killed before reading standard input")
        << "before:0" << points + "\"$FIT\" -j 2 --json --degree 1 - b.dat" << QStringList{"-", "b.dat"} << 0 << "signal 9";
    QTest::newRow("killed before its file, text") << "before:1" << points + "\"$FIT\" -j 2 --degree 1 a.dat - c.dat"
                                                  << QStringList{"a.dat", "-", "c.dat"} << 1 << "signal 9";
    // a.txt shares a.res with a.dat: the worker had it too, and it is done all the same.
    QTest::newRow("killed with more of its task to do")
        << "after:0" << "\"$FIT\" -j 2 --degree 1 --save a.dat a.txt b.dat" << QStringList{"a.dat", "a.txt", "b.dat"} << 0
        << "signal 9";
}

// A file whose worker ended before reporting it is not done again (the worker may have
// saved it, or read its input): it fails in its place with a message saying so, and every
// other file is done once, as with -j 1.
void TestCli::workerEndIsReportedInItsPlace()
{
    QFETCH(QString, hook);
    QFETCH(QString, command);
    QFETCH(QStringList, files);
    QFETCH(int, lost);
    QFETCH(QString, why);
    QTemporaryDir folder;
    for (const char* name : {"a.dat", "a.txt", "b.dat", "c.dat"})
        std::ofstream(folder.filePath(name).toStdString()) << "1 2\n2 3\n3 5\n4 4\n";
    const QString in = "cd '" + folder.path() + "' && ";
    const Result r = Shell(in + QString(command).replace("\"$FIT\"", QString(WorkerEndTestHook) + "=" + hook + " \"$FIT\""));
    QCOMPARE(r.status, 1);
    const QString message = "the worker fitting it ended unexpectedly (" + why + ")";
    const QByteArray line = ("approxia-fit: " + files[lost] + ": " + message + "\n").toUtf8();
    QVERIFY2(r.err.contains(line), r.err.constData());
    QCOMPARE(r.err.count(line), 1);

    // Every other file as it prints alone.
    const bool json = command.contains("--json");
    QByteArrayList expected;
    for (int k = 0; k < files.size(); ++k) {
        if (k == lost)
            expected << (json ? ("{\"file\":\"" + files[k] + "\",\"error\":\"" + message + "\"}\n").toUtf8() : QByteArray());
        else
            expected << Shell(in + "\"$FIT\" " + (json ? "--json " : "") + "--degree 1 " + files[k]).out;
    }
    expected.removeAll(QByteArray());
    QCOMPARE(r.out, expected.join(json ? "" : "\n"));

    // Each save and graph once: the lost file's too when its worker ended after it.
    const bool before = hook.startsWith("before");
    for (const QString& name : files) {
        if (name == "-")
            continue;
        const bool done = name != files[lost] || !before;
        const QString stem = QFileInfo(name).completeBaseName();
        if (command.contains("--save")) {
            const QByteArray results = Contents(folder.filePath(stem + ".res"));
            QCOMPARE(results.count(RecordStart(name.toUtf8())), done ? 1 : 0);
        }
        if (command.contains("--gif"))
            QCOMPARE(QDir(folder.path()).entryList({stem + "*.gif"}), done ? QStringList{stem + "00.gif"} : QStringList{});
    }
    if (files.contains("a.txt"))  // after a.dat's record, as with -j 1
        QVERIFY(Contents(folder.filePath("a.res")).indexOf(RecordStart("a.dat")) < Contents(folder.filePath("a.res")).indexOf(RecordStart("a.txt")));
}

// A worker begins no file once nothing reads stdout: the files saved are at most those -j 1
// saves before the broken pipe ends it (its first), however many workers there are.
void TestCli::workersBeginNothingOnceStdoutIsBroken()
{
    for (const char* jobs : {"1", "3"}) {
        QTemporaryDir folder;
        QStringList arguments{"-j", jobs, "--degree", "1", "--save"};
        for (int k = 0; k < 12; ++k) {
            const QString name = QString("r%1.dat").arg(k);
            std::ofstream(folder.filePath(name).toStdString()) << "1 2\n2 3\n3 5\n";
            arguments << name;
        }
        int ends[2];
        QVERIFY(pipe2(ends, O_CLOEXEC) == 0);
        close(ends[0]);  // nothing will read it
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.setChildProcessModifier([out = ends[1]] { dup2(out, STDOUT_FILENO); });
        process.start(APPROXIA_BINARY_DIR "/approxia-fit", arguments);
        const bool finished = process.waitForFinished(60000);
        close(ends[1]);
        QVERIFY(finished);
        // Ended by SIGPIPE, or where that is ignored, by the write error.
        QVERIFY(process.exitStatus() == QProcess::CrashExit || process.exitCode() == 1);
        const QStringList saved = QDir(folder.path()).entryList({"*.res"});
        if (QByteArray(jobs) == "1")
            QCOMPARE(saved, QStringList{"r0.res"});
        else
            QVERIFY2(saved.size() <= 1, qPrintable(saved.join(' ')));
    }
}

// Once the parent has ended, its workers finish the files they are fitting and begin no other.
void TestCli::workersBeginNothingOnceTheirParentEnded()
{
    QTemporaryDir folder;
    QStringList arguments{"-j", "2", "--degree", "1", "--save", "p0.dat", "p1.dat"};
    for (const char* pipe : {"p0.dat", "p1.dat"})
        QCOMPARE(mkfifo(folder.filePath(pipe).toLocal8Bit().constData(), 0600), 0);
    for (int k = 2; k < 8; ++k) {
        const QString name = QString("r%1.dat").arg(k);
        std::ofstream(folder.filePath(name).toStdString()) << "1 2\n2 3\n3 5\n";
        arguments << name;
    }
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(APPROXIA_BINARY_DIR "/approxia-fit", arguments);
    EndWorkersOfAFailure end{process, {}};
    // Each worker waits in the open of its pipe.
    const int pipes[] = {OpenPipeForWriting(folder.filePath("p0.dat")), OpenPipeForWriting(folder.filePath("p1.dat"))};
    QVERIFY(pipes[0] >= 0 && pipes[1] >= 0);
    const QStringList workers = ChildrenOf(process.processId());
    end.known = workers;
    QCOMPARE(workers.size(), 2);
    process.kill();
    QVERIFY(process.waitForFinished(30000));
    for (int fd : pipes)
        QVERIFY(WriteAndClose(fd, "1 2\n2 3\n3 5\n"));
    QDeadlineTimer deadline(30000);
    while (!(Ended(workers[0]) && Ended(workers[1])) && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(Ended(workers[0]) && Ended(workers[1]));
    QCOMPARE(QDir(folder.path()).entryList({"*.res"}), (QStringList{"p0.res", "p1.res"}));
}

void TestCli::linkedResultsFilesKeepTheirOrder_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("link to a results file") << true;
    QTest::newRow("link to none yet") << false;  // b.dat's save makes it, a.dat's then appends
}

// a.res is a link to b.res: a.dat and b.dat share one results file and are saved in their
// order, as with -j 1, though b.dat is a named pipe whose writer takes its time.
void TestCli::linkedResultsFilesKeepTheirOrder()
{
    QFETCH(bool, existing);
    QTemporaryDir folder;
    QCOMPARE(mkfifo(folder.filePath("b.dat").toLocal8Bit().constData(), 0600), 0);
    std::ofstream(folder.filePath("a.dat").toStdString()) << "1 2\n2 3\n3 5\n";
    QCOMPARE(symlink("b.res", folder.filePath("a.res").toLocal8Bit().constData()), 0);
    const QByteArray earlier = "\r\nearlier record\r\n\r\n";
    if (existing)
        std::ofstream(folder.filePath("b.res").toStdString(), std::ios::binary) << earlier.toStdString();
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(APPROXIA_BINARY_DIR "/approxia-fit", {"-j", "2", "--degree", "1", "--save", "b.dat", "a.dat"});
    EndWorkersOfAFailure end{process, {}};
    const int pipe = OpenPipeForWriting(folder.filePath("b.dat"));
    QThread::msleep(300);  // time enough for a.dat, were it done beside b.dat
    QVERIFY(WriteAndClose(pipe, "1 7\n2 3\n3 1\n"));
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QByteArray results = Contents(folder.filePath("b.res"));
    QVERIFY(results.startsWith(existing ? earlier : QByteArray("\r\n")));
    QCOMPARE(results.count(RecordStart("b.dat")), 1);
    QCOMPARE(results.count(RecordStart("a.dat")), 1);
    QVERIFY(results.indexOf(RecordStart("b.dat")) < results.indexOf(RecordStart("a.dat")));
}

// On one usable processor -j 6 starts two workers, each waiting in the open of a pipe.
void TestCli::jobsCappedAtTwiceTheProcessors()
{
    if (QStandardPaths::findExecutable("taskset").isEmpty())
        QSKIP("taskset is not installed");
    if (!QFile::exists(QString("/proc/%1/task/%1/children").arg(QCoreApplication::applicationPid())))
        QSKIP("the kernel lists no children in /proc");
    QTemporaryDir folder;
    QStringList arguments{"-c", "0", APPROXIA_BINARY_DIR "/approxia-fit", "-j", "6"};
    for (int k = 0; k < 6; ++k) {
        const QString pipe = folder.filePath(QString("p%1.dat").arg(k));
        QCOMPARE(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
        arguments << pipe;
    }
    QProcess process;
    process.start("taskset", arguments);
    EndWorkersOfAFailure end{process, {}};
    QVERIFY(process.waitForStarted());
    QDeadlineTimer deadline(30000);
    while (ChildrenOf(process.processId()).size() < 2 && !deadline.hasExpired())
        QThread::msleep(10);
    QThread::msleep(300);  // time enough for more, were more started
    QCOMPARE(ChildrenOf(process.processId()).size(), 2);
    for (int k = 0; k < 6; ++k)
        QVERIFY(WriteAndClose(OpenPipeForWriting(folder.filePath(QString("p%1.dat").arg(k))), "1 2\n2 3\n"));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput().count(QString::fromUtf8("Всего  2\n").toUtf8()), 6);
}

void TestCli::graphsOffscreenWhateverThePlatform_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("one file") << QStringList{"a.dat"};
    QTest::newRow("three files, in workers") << QStringList{"a.dat", "b.dat", "c.dat"};
}

// A session whose Qt platform cannot start here (X without a display) changes nothing:
// the graph is drawn off screen, every file saved once.
void TestCli::graphsOffscreenWhateverThePlatform()
{
    QFETCH(QStringList, files);
    QTemporaryDir folder;
    for (const QString& name : files)
        std::ofstream(folder.filePath(name).toStdString()) << "1 2\n2 3,5\n3 7\n4 16\n";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(APPROXIA_BINARY_DIR "/approxia-fit", QStringList{"-j", "3", "--degree", "2", "--save", "--gif"} + files);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(process.readAllStandardOutput().count(QString::fromUtf8("Файл с данными").toUtf8()), files.size());
    for (const QString& name : files) {
        const QString stem = QFileInfo(name).completeBaseName();
        QCOMPARE(Contents(folder.filePath(stem + ".res")).count(RecordStart(name.toUtf8())), 1);
        QCOMPARE(QDir(folder.path()).entryList({stem + "*.gif"}), QStringList{stem + "00.gif"});
        QCOMPARE(QImage(folder.filePath(stem + "00.gif")).size(), QSize(622, 476));
    }
}

void TestCli::devicesAreRefused_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("data without end") << "/dev/zero";
    QTest::newRow("no data") << "/dev/null";
}

// A device named as FILE is refused before it is read, as the window refuses it.
void TestCli::devicesAreRefused()
{
    QFETCH(QString, device);
    WriteFile("a.dat", "1 2\n2 3\n3 5\n");
    const QString message = "Cannot open file " + device + ": not a regular file (a named pipe, a socket or a device)";
    const Result alone = Shell("timeout 20 \"$FIT\" " + device);
    QCOMPARE(alone.status, 1);
    QVERIFY(alone.out.isEmpty());
    QCOMPARE(QString::fromUtf8(alone.err), "approxia-fit: " + message + "\n");
    const Result json = Shell("timeout 20 \"$FIT\" -j 2 --json --degree 1 " + device + " a.dat");
    QCOMPARE(json.status, 1);
    QCOMPARE(QString::fromUtf8(json.out.split('\n')[0]), "{\"file\":\"" + device + "\",\"error\":\"" + message + "\"}");
    QVERIFY(json.out.split('\n')[1].startsWith("{\"file\":\"a.dat\",\"points\":3,"));
}

void TestCli::streamsEndAtTheLimit_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("more");  // the note on points beyond the limit
    const QString points = "seq 0 1000 | awk '{print $1 \".5\", $1 % 7}'";
    const QString fit = "timeout 20 \"$FIT\" --json --degree 1 ";
    QTest::newRow("pipe, then text without end") << "{ " + points + "; yes text; } | " + fit + "-" << false;
    QTest::newRow("pipe, then more points") << "{ " + points + "; echo 5000 1; } | " + fit + "-" << false;
    QTest::newRow("named pipe, then text without end")
        << "rm -f s.dat; mkfifo s.dat; { " + points + "; yes text; } >s.dat & " + fit + "s.dat; s=$?; wait; exit $s" << false;
    QTest::newRow("standard input from a file, then more points")
        << "{ " + points + "; echo 5000 1; } >many.dat; " + fit + "- <many.dat" << true;
}

// A stream is read up to its 1001st point and no further: what follows may never end. Only
// of a regular file does the tool tell whether it holds more.
void TestCli::streamsEndAtTheLimit()
{
    QFETCH(QString, script);
    QFETCH(bool, more);
    const Result r = Shell(script);
    QVERIFY2(r.status == 0, r.err.constData());
    const QJsonObject report = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(report["points"].toInt(), 1001);
    const QString remark = "only the first 1001 points were read, the file holds more";
    QCOMPARE(report["warnings"].toArray(), more ? QJsonArray{remark} : QJsonArray{});
}

void TestCli::jsonNamesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("written");  // as the JSON string holds it
    QTest::newRow("Windows-1251") << QByteArray("\xC4\xE0\xED\xED\xFB\xE5.dat")
                                  << QByteArray("\\udcc4\\udce0\\udced\\udced\\udcfb\\udce5.dat");
    QTest::newRow("UTF-8 and a stray byte") << QByteArray("d\xC3\xA9\xFF.dat") << QByteArray("d\xC3\xA9\\udcff.dat");
    QTest::newRow("a character cut short") << QByteArray("x\xE2\x82.dat") << QByteArray("x\\udce2\\udc82.dat");
    QTest::newRow("quote, backslash, control characters")
        << QByteArray("q\"\\\x01\x7F\t.dat") << QByteArray("q\\\"\\\\\\u0001\x7F\\t.dat");
}

// A file name in JSON keeps every byte: one that is not part of valid UTF-8 is written as
// the escape of U+DC80 + byte, which Python's "surrogateescape" reads back as that byte.
void TestCli::jsonNamesKeepTheirBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, written);
    // Removed here: QTemporaryDir finds no file by a name that is not UTF-8.
    struct Remove {
        std::string path;
        ~Remove() { unlink(path.c_str()); }
    } file{dir_.path().toStdString() + "/" + name.toStdString()};
    std::ofstream(file.path) << "1 2\n2 3\n3 5\n";
    std::ofstream(dir_.path().toStdString() + "/name.txt") << name.toStdString();
    const Result r = Shell("\"$FIT\" --json --degree 1 \"$(cat name.txt)\" \"$(cat name.txt)x\"");
    QCOMPARE(r.status, 1);
    const QList<QByteArray> lines = r.out.split('\n');
    QVERIFY2(lines[0].startsWith("{\"file\":\"" + written + "\",\"points\":3,"), lines[0].constData());
    QCOMPARE(lines[1], "{\"file\":\"" + written + "x\",\"error\":\"Cannot open file " + written + "x: No such file or directory\"}");
}

// Defines main, which creates the application object and one TestCli and runs its slots in the
// order of their declaration. The class with Q_OBJECT is in a .cpp file, so its generated code has
// to be included below it.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
