// The window's message boxes: caption, text, one OK button, and no icon anywhere, also
// under a style that puts icons on dialog buttons.
#include "app/MainWindow.h"
#include "app/QtUserInterface.h"
#include "base/ProgramState.h"
#include "base/UserInterface.h"
#include "FormTesting.h"
#include "common/TemporaryFolder.h"

#include <QtTest>
#include <QtWidgets>

#include <fstream>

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
    void openDialogListsWindows1251Names_data();
    void openDialogListsWindows1251Names();
    void saveDialogKeepsThePresetName();
    void focusFrameAfterAMessageBox();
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

namespace {

void Touch(const std::string& path)
{
    std::ofstream(path, std::ios::binary) << "0 1\n1 2\n";
}

// Runs `answer` on the file dialog once it is shown.
void WhenDialogShows(const std::function<void(QFileDialog*)>& answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(dialog);
    });
}

} // namespace

// Qt lists no name that is not UTF-8; the files of the Windows program, named in
// Windows-1251, are listed all the same under their letters (where the filter takes
// them), and choosing one in any way gives its own bytes.
void TestDialogs::openDialogListsWindows1251Names_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("selected, then Open") << "open button";
    QTest::newRow("Enter in the list") << "enter";
    QTest::newRow("double click") << "double click";
    QTest::newRow("name typed") << "typed";
}

void TestDialogs::openDialogListsWindows1251Names()
{
    QFETCH(QString, how);
    const TemporaryFolder folder;
    const std::string data = folder.Path() + "/\xC4\xE0\xED\xED\xFB\xE5.dat";  // "Данные.dat"
    Touch(data);
    Touch(folder.Path() + "/plain.dat");
    Touch(folder.Path() + "/\xDF.txt");      // "Я.txt": not for the filter
    Touch(folder.Path() + "/.\xDF.dat");     // hidden
    QStringList rows;
    QString nameBoxText;
    WhenDialogShows([&](QFileDialog* dialog) {
        // The list or the details, whichever the dialog shows.
        QAbstractItemView* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (!view->isVisible())
            view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(view && view->isVisible() && nameBox);
        QAbstractItemModel* model = view->model();
        QVERIFY(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }));
        QModelIndex added;
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            rows << index.data().toString();
            if (index.data().toString() == QString("Данные.dat"))
                added = index;
        }
        QVERIFY(added.isValid());
        if (how == "typed") {
            nameBox->insert(QString("Данные.dat"));
            QTest::keyClick(nameBox, Qt::Key_Return);
            return;
        }
        view->setFocus();
        view->setCurrentIndex(added);
        nameBoxText = nameBox->text();
        if (how == "open button") {
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        } else if (how == "enter") {
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            const QPoint centre = view->visualRect(added).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
        }
    });
    QtUserInterface ui;
    const std::optional<std::string> chosen = ui.ChooseFileToOpen(folder.Path(), "*.dat");
    rows.sort();
    QCOMPARE(rows, (QStringList{"plain.dat", "Данные.dat"}));
    if (how != "typed")
        QCOMPARE(nameBoxText, QString("Данные.dat"));
    QVERIFY(chosen);
    QCOMPARE(*chosen, data);
}

// The save dialog shows a preset name that is not UTF-8 in its letters and, taken as it
// is, gives it back byte for byte.
void TestDialogs::saveDialogKeepsThePresetName()
{
    const TemporaryFolder folder;
    const std::string preset = folder.Path() + "/\xC4\xE0\xED\xED\xFB\xE5.res";
    QString shown;
    WhenDialogShows([&](QFileDialog* dialog) {
        shown = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        static_cast<QDialog*>(dialog)->accept();
    });
    QtUserInterface ui;
    const std::optional<std::string> chosen = ui.ChooseFileToSave(preset);
    QCOMPARE(shown, QString("Данные.res"));
    QVERIFY(chosen);
    QCOMPARE(*chosen, preset);
}

// A fit whose degree is too high shows a box and goes on; afterwards the fit moves the
// focus to the save button, which shows its focus frame: the user answered the box and
// goes on from the keyboard (Space saves).
void TestDialogs::focusFrameAfterAMessageBox()
{
    QApplication::setStyle(QStringLiteral("Fusion"));  // a style that draws the frame only after keys
    const TemporaryFolder folder;
    const std::string data = folder.Path() + "/line.dat";
    std::ofstream(data, std::ios::binary) << "0 1\n1 3\n2 5\n3 7\n";
    QtUserInterface ui;
    UserInterface* const kept = SetDialogs(&ui);
    const auto restore = qScopeGuard([kept] { SetDialogs(kept); });
    ResetProgramState();
    MainWindow form(TestPlace(folder.Path(), folder.Path()));
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.OpenDataFile(data);
    auto* degree = Control<QLineEdit>(&form, "degreeBox");
    auto* save = Control<QPushButton>(&form, "saveResultsButton");
    QVERIFY(!form.testAttribute(Qt::WA_KeyboardFocusChange));
    degree->setText("13");
    bool boxShown = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxShown = true;
            box->accept();
        }
    });
    answer.start(10);
    QTest::keyClick(degree, Qt::Key_Return);
    QVERIFY(boxShown);
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), save);
    const QImage framed = save->grab().toImage();
    form.setAttribute(Qt::WA_KeyboardFocusChange, false);
    QVERIFY2(framed != save->grab().toImage(), "the save button shows no focus frame");
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
