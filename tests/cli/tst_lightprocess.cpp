// approxia-fit as a light process: a fit without --gif maps no Qt library at all; --gif
// loads the graph export module, and Qt with it, only then.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestLightProcess : public QObject {
    Q_OBJECT

private slots:
    void librariesLoaded_data();
    void librariesLoaded();
};

void TestLightProcess::librariesLoaded_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("graph");
    QTest::newRow("listing") << QStringList{} << false;
    QTest::newRow("polynomial fit") << QStringList{"--degree", "2"} << false;
    QTest::newRow("fit, table, value, results file") << QStringList{"--exp", "--table", "1", "2", "3", "--value", "1", "--save"} << false;
    QTest::newRow("graph file") << QStringList{"--degree", "2", "--gif"} << true;
}

void TestLightProcess::librariesLoaded()
{
    QFETCH(QStringList, options);
    QFETCH(bool, graph);
    QTemporaryDir folder;
    const QString file = folder.filePath("points.dat");
    QVERIFY(QFile::copy(APPROXIA_BINARY_DIR "/decay.dat", file));  // an example beside the programs
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_DEBUG", "libs");  // the dynamic loader names every library it maps
    process.setProcessEnvironment(environment);
    process.start(APPROXIA_BINARY_DIR "/approxia-fit", options << file);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray loads = process.readAllStandardError();
    QVERIFY(loads.contains("libc.so"));  // the loader did report
    QCOMPARE(loads.contains("libQt6"), graph);
    QCOMPARE(loads.contains("approxia-fit-graph.so"), graph);
    QCOMPARE(QFile::exists(folder.filePath("points00.gif")), graph);
}

QTEST_APPLESS_MAIN(TestLightProcess)
#include "tst_lightprocess.moc"
