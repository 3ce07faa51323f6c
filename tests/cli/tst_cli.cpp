// approxia-fit as a user runs it: the process, its output, its exit status.
#include <QtTest>

#include <fstream>

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void listing();
    void loadFailures_data();
    void loadFailures();
    void usageErrors_data();
    void usageErrors();

private:
    struct Result {
        int status;
        QByteArray out;
        QByteArray err;
    };
    Result Run(const QStringList& arguments);
    QString WriteFile(const QString& name, const std::string& content);
    QTemporaryDir dir_;
};

TestCli::Result TestCli::Run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(APPROXIA_BINARY_DIR "/approxia-fit"), arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, {}};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QString TestCli::WriteFile(const QString& name, const std::string& content)
{
    const QString path = dir_.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << content;
    return path;
}

void TestCli::listing()
{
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
    QTest::newRow("no data") << "empty.dat" << QByteArray("text\n") << QString::fromUtf8("Файл empty.dat не содержит числовых данных\n");
    QTest::newRow("one point") << "one.dat" << QByteArray("1 2\n") << QString::fromUtf8("Недостаточно данных one.dat\n");
    QTest::newRow("overflow") << "big.dat" << QByteArray("1 2\n3 1e999\n") << QString("Floating point overflow\n");
}

void TestCli::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const Result r = Run({WriteFile(name, content.toStdString())});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromUtf8(r.err), message);

    const Result missing = Run({dir_.filePath("nothing.dat")});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.contains("nothing.dat"));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("two files") << QStringList{"a.dat", "b.dat"};
    QTest::newRow("unknown option") << QStringList{"--colour", "a.dat"};
    QTest::newRow("degree without number") << QStringList{"a.dat", "--degree"};
    QTest::newRow("degree and exp") << QStringList{"--degree", "2", "--exp", "a.dat"};
    QTest::newRow("table needs three") << QStringList{"--degree", "2", "--table", "0", "1", "a.dat"};
    QTest::newRow("save without fit") << QStringList{"--save", "a.dat"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Result r = Run(arguments);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains("Usage: approxia-fit"));
    const Result help = Run({"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.startsWith("Usage: approxia-fit"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
