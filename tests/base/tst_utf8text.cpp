#include "base/Utf8Text.h"

#include <QtTest>

class TestUtf8Text : public QObject {
    Q_OBJECT

private slots:
    void decoder_data();
    void decoder();
    void letterCase();
    void compareIgnoringCase();
};

void TestUtf8Text::decoder_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("code");
    QTest::newRow("ascii") << QByteArray("a") << 0 << 1 << uint('a');
    QTest::newRow("NUL") << QByteArray("\0", 1) << 0 << 1 << 0u;
    QTest::newRow("two bytes") << QByteArray("xЖ") << 1 << 2 << 0x416u;
    QTest::newRow("three bytes") << QByteArray("€") << 0 << 3 << 0x20ACu;
    QTest::newRow("four bytes") << QByteArray("😀") << 0 << 4 << 0x1F600u;
    QTest::newRow("largest") << QByteArray("\xF4\x8F\xBF\xBF") << 0 << 4 << 0x10FFFFu;
    QTest::newRow("continuation byte alone") << QByteArray("\x80") << 0 << 0 << 0u;
    QTest::newRow("inside a character") << QByteArray("Ж") << 1 << 0 << 0u;
    QTest::newRow("overlong '/'") << QByteArray("\xC0\xAF") << 0 << 0 << 0u;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << 0 << 0 << 0u;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << 0 << 0 << 0u;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 0 << 0 << 0u;
    QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << 0 << 0 << 0u;
    QTest::newRow("cut at the end") << QByteArray("\xE2\x82") << 0 << 0 << 0u;
    QTest::newRow("ASCII in place of a continuation") << QByteArray("\xE2\x82x") << 0 << 0 << 0u;
    QTest::newRow("Windows-1251 text") << QByteArray("\xC4\xE0\xF2\xE0") << 0 << 0 << 0u;
}

void TestUtf8Text::decoder()
{
    QFETCH(QByteArray, text);
    QFETCH(int, at);
    QFETCH(int, length);
    QFETCH(uint, code);
    char32_t decoded = 0;
    const std::string_view view(text.constData(), std::size_t(text.size()));
    QCOMPARE(int(Utf8CharacterAt(view, std::size_t(at), decoded)), length);
    if (length > 0)
        QCOMPARE(uint(decoded), code);
}

void TestUtf8Text::letterCase()
{
    QCOMPARE(ToCapitals("Run1.dat"), std::string("RUN1.DAT"));
    QCOMPARE(ToCapitals("Данные ёжик"), std::string("ДАННЫЕ ЁЖИК"));
    QCOMPARE(ToSmallLetters("ДАННЫЕ ЁЖИК Run1.DAT"), std::string("данные ёжик run1.dat"));
    QCOMPARE(ToCapitals("ђћ їє ґ"), std::string("ЂЋ ЇЄ Ґ"));              // Serbian, Ukrainian
    QCOMPARE(ToCapitals("éàüÿ ąłž"), std::string("ÉÀÜŸ ĄŁŽ"));
    QCOMPARE(ToSmallLetters("ÉÀÜŸ ĄŁŽ ΑΒΓ"), std::string("éàüÿ ąłž αβγ"));
    QCOMPARE(ToCapitals("straße × ÷ 5€"), std::string("STRAßE × ÷ 5€"));  // no single capital ß
    // Bytes that are no UTF-8 stay as they are, the letters around them convert.
    QCOMPARE(ToCapitals("a\xff\xd0z"), std::string("A\xff\xd0Z"));
    QCOMPARE(ToSmallLetters("\xc0\xafX"), std::string("\xc0\xafx"));   // an overlong '/'
    QCOMPARE(CharacterCount("Дата\xff"), std::size_t(5));
    QCOMPARE(FirstCharacters("Дата", 2), std::string("Да"));
}

void TestUtf8Text::compareIgnoringCase()
{
    QVERIFY(CompareIgnoringCase("arch", "Data") < 0);
    QVERIFY(CompareIgnoringCase("Data", "arch") > 0);
    QVERIFY(CompareIgnoringCase("notes.txt", "Run1.DAT") < 0);
    QVERIFY(CompareIgnoringCase("..", "0") < 0);
    QVERIFY(CompareIgnoringCase("ёлка", "Ёлка") != 0);     // distinct names stay distinct
    QCOMPARE(CompareIgnoringCase("data", "data"), 0);
    QCOMPARE(CompareIgnoringCase("DATA", "data") < 0, !(CompareIgnoringCase("data", "DATA") < 0));
}

QTEST_APPLESS_MAIN(TestUtf8Text)
#include "tst_utf8text.moc"
