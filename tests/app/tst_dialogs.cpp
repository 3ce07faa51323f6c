// The window's message boxes: caption, text, one OK button, and no icon anywhere, also
// under a style that puts icons on dialog buttons.
#include "app/QtUserInterface.h"

#include <QtTest>
#include <QtWidgets>

namespace {

class IconsOnButtons : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    QIcon standardIcon(StandardPixmap, const QStyleOption*, const QWidget*) const override
    {
        QPixmap tick(16, 16);
        tick.fill(Qt::green);
        return QIcon(tick);
    }
};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void messageBoxHasNoIcon();
};

void TestDialogs::messageBoxHasNoIcon()
{
    QApplication::setStyle(new IconsOnButtons);
    QString caption, text;
    bool iconless = false;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        buttons = int(box->buttons().size());
        iconless = box->icon() == QMessageBox::NoIcon && box->button(QMessageBox::Ok)->icon().isNull();
        box->accept();
    });
    QtUserInterface ui;
    ui.ShowMessage("Нечисловое значение", "Error");
    QCOMPARE(caption, QString("Error"));
    QCOMPARE(text, QString("Нечисловое значение"));
    QCOMPARE(buttons, 1);
    QVERIFY(iconless);

    // A file named in Windows-1251 shows its letters.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        box->accept();
    });
    ui.ShowMessage("Недостаточно данных \xC4\xE0\xED\xED\xFB\xE5.dat", "Error");
    QCOMPARE(text, QString("Недостаточно данных Данные.dat"));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
