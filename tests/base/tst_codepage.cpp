#include "base/CodePage.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::string)

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void encoding_data();
    void encoding();
    void decoding_data();
    void decoding();
    void shownText_data();
    void shownText();
    void shownNames_data();
    void shownNames();
};

void TestCodePage::encoding_data()
{
    QTest::addColumn<std::string>("utf8");
    QTest::addColumn<std::string>("cp1251");
    QTest::newRow("ascii") << std::string("X = 1.5\tY") << std::string("X = 1.5\tY");
    QTest::newRow("cyrillic") << std::string("АЯаяЁё") << std::string("\xC0\xDF\xE0\xFF\xA8\xB8");
    QTest::newRow("number sign, euro") << std::string("№€") << std::string("\xB9\x88");
    QTest::newRow("outside: e acute, emoji, CJK") << std::string("é😀中x") << std::string("???x");
    QTest::newRow("bytes that are not UTF-8") << std::string("a\xFF" "b\xD0") << std::string("a?b?");
    QTest::newRow("overlong form and surrogate: each byte") << std::string("\xC0\xAF" "\xED\xA0\x80" "Я")
                                                            << std::string("?????\xDF");
    QTest::newRow("cut character before ASCII") << std::string("\xE2\x82x") << std::string("??x");
    QTest::newRow("empty") << std::string() << std::string();
}

void TestCodePage::encoding()
{
    QFETCH(std::string, utf8);
    QFETCH(std::string, cp1251);
    QCOMPARE(ToWindows1251(utf8), cp1251);
}

void TestCodePage::decoding_data()
{
    QTest::addColumn<std::string>("cp1251");
    QTest::addColumn<std::string>("utf8");
    QTest::newRow("ascii") << std::string("*.dat; *.txt") << std::string("*.dat; *.txt");
    QTest::newRow("cyrillic") << std::string("\xC0\xDF\xE0\xFF\xA8\xB8") << std::string("АЯаяЁё");
    QTest::newRow("number sign, euro") << std::string("\xB9\x88") << std::string("№€");
    QTest::newRow("the undefined byte") << std::string("a\x98z") << std::string("a\uFFFDz");
    QTest::newRow("NUL") << std::string("a\0b", 3) << std::string("a\0b", 3);
    QTest::newRow("empty") << std::string() << std::string();
}

void TestCodePage::decoding()
{
    QFETCH(std::string, cp1251);
    QFETCH(std::string, utf8);
    QCOMPARE(FromWindows1251(cp1251), utf8);
}

void TestCodePage::shownText_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("shown");
    QTest::newRow("UTF-8 stays") << std::string("Данные") << std::string("Данные");
    QTest::newRow("Windows-1251") << std::string("\xC4\xE0\xED\xED\xFB\xE5") << std::string("Данные");
    // One byte that is no UTF-8 makes the whole text Windows-1251.
    QTest::newRow("mixed") << std::string("Д\xE0") << std::string("Р”а");
    QTest::newRow("ascii") << std::string("12") << std::string("12");
}

void TestCodePage::shownText()
{
    QFETCH(std::string, bytes);
    QFETCH(std::string, shown);
    QCOMPARE(Utf8OrWindows1251(bytes), shown);
}

// Each word of a text on its own (between '/', blanks, tabs and line ends): a folder named
// in UTF-8 stays as it is beside a file named in Windows-1251, and so do a message's words.
void TestCodePage::shownNames_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("shown");
    QTest::newRow("UTF-8 stays") << std::string("/lab/Данные/run1.dat") << std::string("/lab/Данные/run1.dat");
    QTest::newRow("file in Windows-1251") << std::string("/lab/Данные/\xC4\xE0\xED\xED\xFB\xE5.dat")
                                          << std::string("/lab/Данные/Данные.dat");
    QTest::newRow("folder in Windows-1251") << std::string("/\xC4\xE0/\xE0.dat") << std::string("/Да/а.dat");
    QTest::newRow("a name alone") << std::string("\xC4\xE0.dat") << std::string("Да.dat");
    QTest::newRow("the undefined byte") << std::string("/a\x98.dat") << std::string("/a\uFFFD.dat");
    QTest::newRow("root, empty, slashes") << std::string("//\xE0//") << std::string("//а//");
    QTest::newRow("a message") << std::string("Cannot open file /lab/\xCC\xEE\xE8 \xE4\xE0.dat: No such file")
                               << std::string("Cannot open file /lab/Мои да.dat: No such file");
    QTest::newRow("a notice on two lines")
        << std::string("Файл \xC4\xE0.res уже существует.\n Записи будут добавлены в этот файл.")
        << std::string("Файл Да.res уже существует.\n Записи будут добавлены в этот файл.");
    QTest::newRow("empty") << std::string() << std::string();
}

void TestCodePage::shownNames()
{
    QFETCH(std::string, bytes);
    QFETCH(std::string, shown);
    QCOMPARE(ShownText(bytes), shown);
}

QTEST_APPLESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
