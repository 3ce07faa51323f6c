#include "base/ProgramState.h"
#include "app/UpDown.h"
#include "app/MainWindow.h"
#include "app/ProgramValues.h"
#include "browser/FileBrowserWindow.h"
#include "common/NamedPipe.h"
#include "common/NormalEquationsFaults.h"
#include "common/ScriptedUi.h"
#include "FormTesting.h"
#include "graph/DrawGraph.h"
#include "input/DataFileReader.h"
#include "regression/FitCommand.h"

#include <QtTest>
#include <QtWidgets>

#include <cfenv>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

enum class State { NoData, DataLoaded, Fitted };

const char* const FittedCommands[] = {"saveResultsButton", "saveResultsAction", "saveGifButton",
                                      "saveGifAction",     "copyGraphButton",   "copyGraphAction",
                                      "setRangesButton",   "setRangesAction",   "autoRangesButton",
                                      "autoRangesAction",  "valueTableAction",  "singleValueAction",
                                      "inverseAction",     "statisticsAction"};
const char* const Panels[] = {"rangesPanel",      "valueTablePanel", "statisticsPanel", "singleValuePanel",
                              "inversePanel",     "appearancePanel", "settingsPanel",   "aboutPanel"};

// The window's layout as the program documents it, not as the form file holds it: each
// control's parent, its left and top, its width and height where they are given (0: not
// given), and its caption or start text where one is given (nullptr: none to check).
// Where Qt's controls need other numbers than the classic ones, the row says why.
struct ControlPlace {
    const char* name;
    const char* parent;
    int x, y, width, height;
    const char* text;
};

const ControlPlace Layout[] = {
    // The left panel.
    {"leftPanel", "ClientArea", 8, 8, 297, 569, nullptr},
    {"textArea", "leftPanel", 8, 8, 281, 441, nullptr},
    {"openButton", "leftPanel", 8, 464, 161, 25, "Открыть файл с данными"},
    {"exponentialCheckBox", "leftPanel", 184, 468, 97, 17, "Экспонента"},
    {"degreeLabel", "leftPanel", 8, 504, 0, 0, "Cтепень полинома:"},
    {"degreeBox", "leftPanel", 112, 502, 33, 21, "1"},
    {"degreeSpinner", "leftPanel", 145, 502, 15, 21, nullptr},
    {"fitButton", "leftPanel", 176, 500, 113, 25, "Рассчитать "},
    {"saveResultsButton", "leftPanel", 8, 536, 281, 25, "Сохранить результаты в текстовом файле"},
    // The right panel.
    {"rightPanel", "ClientArea", 312, 8, 645, 569, nullptr},
    {"graphFrame", "rightPanel", 8, 8, 628, 481, nullptr},
    // At 0, 0 inside the frame's border, which Qt counts in the places of its children.
    {"graphBox", "graphFrame", 1, 1, 622, 476, nullptr},
    {"rangesGroup", "rightPanel", 8, 496, 289, 65, " Масштаб "},
    {"setRangesButton", "rangesGroup", 16, 24, 121, 25, "Задать масштаб... "},
    {"autoRangesButton", "rangesGroup", 144, 24, 121, 25, "Автоматически"},
    {"saveGraphGroup", "rightPanel", 320, 496, 313, 65, " Сохранить график "},
    {"saveGifButton", "saveGraphGroup", 16, 24, 137, 25, "Сохранить как GIF"},
    {"copyGraphButton", "saveGraphGroup", 176, 24, 121, 25, "Копировать в буфер"},
    // The ranges panel.
    {"rangesPanel", "ClientArea", 400, 104, 201, 209, " Задать диапазоны "},
    {"yMaxLabel", "rangesPanel", 16, 32, 0, 0, "Ymax"},
    {"yMinLabel", "rangesPanel", 16, 56, 0, 0, "Ymin"},
    {"xMaxLabel", "rangesPanel", 16, 96, 0, 0, "Xmax"},
    {"xMinLabel", "rangesPanel", 16, 120, 0, 0, "Xmin"},
    {"yMaxBox", "rangesPanel", 88, 30, 97, 21, nullptr},
    {"yMinBox", "rangesPanel", 88, 54, 97, 21, nullptr},
    {"xMaxBox", "rangesPanel", 88, 94, 97, 21, nullptr},
    {"xMinBox", "rangesPanel", 88, 118, 97, 21, nullptr},
    {"rangesOkButton", "rangesPanel", 64, 160, 75, 25, "Ok"},
    // The value-table panel.
    {"valueTablePanel", "ClientArea", 384, 152, 225, 193, "Задайте значения для расчета: "},
    {"tableFromLabel", "valueTablePanel", 16, 24, 0, 0, "Начальное значение X"},
    {"tableFromBox", "valueTablePanel", 152, 22, 49, 21, nullptr},
    {"tableToLabel", "valueTablePanel", 16, 56, 0, 0, "Конечное значение X"},
    {"tableToBox", "valueTablePanel", 152, 54, 49, 21, nullptr},
    {"tableStepLabel", "valueTablePanel", 16, 88, 0, 0, "Шаг по X "},
    {"tableStepBox", "valueTablePanel", 152, 86, 49, 21, nullptr},
    {"tableOrLabel", "valueTablePanel", 16, 104, 0, 0, "или"},
    {"tableCountLabel", "valueTablePanel", 16, 120, 0, 0, "Количество точек "},
    {"tableCountBox", "valueTablePanel", 152, 118, 49, 21, nullptr},
    {"tableOkButton", "valueTablePanel", 72, 152, 75, 25, "ОК"},
    // The statistics panel, over the graph below the single-value panel.
    {"statisticsPanel", "ClientArea", 336, 32, 600, 465, " Статистика подгонки "},
    {"statisticsLevelLabel", "statisticsPanel", 16, 24, 0, 0, "Доверительная вероятность"},
    {"statisticsLevelBox", "statisticsPanel", 168, 20, 57, 21, "0.95"},
    {"statisticsCopyButton", "statisticsPanel", 440, 18, 145, 25, "Копировать таблицу"},
    {"statisticsTitleLabel", "statisticsPanel", 16, 52, 568, 14, ""},
    {"statisticsTabs", "statisticsPanel", 8, 72, 584, 320, nullptr},
    {"statisticsWarningLabel", "statisticsPanel", 16, 396, 568, 30, ""},
    {"statisticsOkButton", "statisticsPanel", 262, 432, 75, 25, "OK"},
    // The single-value panel, 32 higher for the intervals below the box.
    {"singleValuePanel", "ClientArea", 320, 176, 337, 89, " Расчет значения Y "},
    {"singleValueLabel", "singleValuePanel", 16, 24, 0, 0, "Задайте значение X и нажмите Enter"},
    {"singleValueBox", "singleValuePanel", 224, 22, 97, 21, ""},
    {"singleValueIntervalsLabel", "singleValuePanel", 16, 52, 305, 30, ""},
    // X from a measured Y, below the single value's panel.
    {"inversePanel", "ClientArea", 320, 272, 337, 145, " Расчет значения X "},
    {"inverseYLabel", "inversePanel", 16, 24, 0, 0, "Задайте значение Y и нажмите Enter"},
    {"inverseYBox", "inversePanel", 224, 22, 97, 21, ""},
    {"inverseReplicatesLabel", "inversePanel", 16, 52, 0, 0, "Число параллельных измерений"},
    {"inverseReplicatesBox", "inversePanel", 224, 50, 97, 21, "1"},
    {"inverseLimitsLabel", "inversePanel", 16, 78, 305, 30, ""},
    {"inverseOkButton", "inversePanel", 131, 112, 75, 25, "OK"},
    // The appearance panel, 48 higher for the two bands in the curve's group.
    {"appearancePanel", "ClientArea", 384, 32, 249, 529, " Оформление графика "},
    {"appearanceFrame", "appearancePanel", 8, 16, 233, 385, nullptr},
    {"markersGroup", "appearanceFrame", 8, 8, 217, 145, " Экспериментальные точки "},
    {"noMarkersCheckBox", "markersGroup", 64, 24, 0, 0, "Не рисовать"},
    {"markerKindLabel", "markersGroup", 16, 56, 0, 0, "Оформление"},
    // The three drop-down lists: 120 and 89 wide classically; Qt's arrow needs 10 more.
    {"markerKindBox", "markersGroup", 110, 52, 99, 0, nullptr},
    {"markerSizeLabel", "markersGroup", 16, 80, 0, 0, "Размер, пикселов"},
    {"markerSizeBox", "markersGroup", 136, 80, 57, 21, "6"},
    {"markerSizeSpinner", "markersGroup", 193, 80, 0, 0, nullptr},
    {"markerColourLabel", "markersGroup", 16, 120, 0, 0, "Цвет"},
    {"markerColourBox", "markersGroup", 110, 112, 99, 22, nullptr},
    {"curveGroup", "appearanceFrame", 8, 160, 217, 177, " Расчетная кривая "},
    {"noCurveCheckBox", "curveGroup", 64, 24, 0, 0, "Не рисовать"},
    {"curveWidthLabel", "curveGroup", 16, 56, 0, 0, "Толщина, пикселов"},
    {"curveWidthBox", "curveGroup", 144, 56, 49, 21, "2"},
    {"curveWidthSpinner", "curveGroup", 193, 56, 0, 0, nullptr},
    {"curveColourLabel", "curveGroup", 16, 96, 0, 0, "Цвет"},
    {"curveColourBox", "curveGroup", 110, 88, 99, 22, nullptr},
    {"confidenceBandCheckBox", "curveGroup", 16, 124, 193, 17, "Доверительная полоса"},
    {"predictionBandCheckBox", "curveGroup", 16, 148, 193, 17, "Полоса предсказания"},
    {"savePreferencesCheckBox", "appearanceFrame", 32, 352, 0, 0, "Сохранять установки"},
    {"axisNamesGroup", "appearancePanel", 8, 408, 233, 81, "Обозначения осей "},
    {"yAxisNameLabel", "axisNamesGroup", 16, 24, 0, 0, "Обозначение оси Y"},
    {"yAxisNameBox", "axisNamesGroup", 136, 22, 49, 21, nullptr},
    {"xAxisNameLabel", "axisNamesGroup", 16, 56, 0, 0, "Обозначение оси X"},
    {"xAxisNameBox", "axisNamesGroup", 136, 54, 49, 21, nullptr},
    {"appearanceOkButton", "appearancePanel", 88, 496, 75, 25, "OK"},
    // The settings panel.
    {"settingsPanel", "ClientArea", 368, 152, 273, 177, " Настройки открытия и сохранения файлов "},
    // 241 and 233 wide classically: Qt's check boxes need 249 for the whole caption.
    {"standardOpenDialogCheckBox", "settingsPanel", 16, 24, 249, 17, "Открывать через обычный диалог Windows"},
    {"saveDialogCheckBox", "settingsPanel", 16, 56, 249, 17, "Вызывать диалог при сохранении файлов"},
    {"filterCheckBox", "settingsPanel", 24, 88, 217, 17, "При открытии использовать фильтр:"},
    {"filterBox", "settingsPanel", 24, 112, 225, 21, "*.dat; *.txt"},
    {"settingsOkButton", "settingsPanel", 104, 144, 75, 25, "OK"},
    // The about panel: the heading, the author, the address and the credit line.
    {"aboutPanel", "ClientArea", 368, 104, 265, 161, nullptr},
    {"aboutHeadingLabel", "aboutPanel", 24, 16, 0, 0, "Автор программы"},
    {"authorLabel", "aboutPanel", 24, 40, 0, 0, nullptr},
    {"addressBox", "aboutPanel", 24, 64, 145, 24, nullptr},
    {"creditLabel", "aboutPanel", 24, 104, 0, 0, nullptr},
};

} // namespace

class TestMainWindow : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndMenu();
    void programIcon();
    void controlPlaces_data();
    void controlPlaces();
    void panelsHiddenAndStacked();
    void captionsFit();
    void textAreaAndAddressShowNoCursor();
    void keyboardOrder();
    void degreeSpinner();
    void commandStates();
    void shortcutsFollowTheStates();
    void disabledShortcutsDoNothing_data();
    void disabledShortcutsDoNothing();
    void escapeLeavesTheMenuBarFirst();
    void escapeHidesEveryPanel();
    void escapeKeepsUnacceptedRanges();
    void helpPage();
    void enterInDegreeBoxFits();
    void degreeLimits();
    void unreliableCoefficientsAfterTheReport();
    void linesAfterTheReport_data();
    void linesAfterTheReport();
    void boxInTheMiddleOfAFit_data();
    void boxInTheMiddleOfAFit();
    void exponentialCheckBox();
    void exponentialRuleOnLoad();
    void openFitDraw();
    void openFileNamedOnCommandLine();
    void openDialogFilterAndFolder();
    void rangesPanel();
    void rangesPanelRejects_data();
    void rangesPanelRejects();
    void enterWalksThroughPanelBoxes();
    void errorsEndTheCommand();
    void onlyRegularFilesOpen_data();
    void onlyRegularFilesOpen();
    void outOfMemoryEndsTheCommand();
    void settingsPanel();
    void aboutPanel();
    void aboutTextsAreAsWideAsTheyRead_data();
    void aboutTextsAreAsWideAsTheyRead();
    void appearanceFeedsTheGraph();

private:
    template <typename T = QWidget>
    T* Get(const char* name)
    {
        return Control<T>(form_.get(), name);
    }
    QAction* Item(const char* name) { return Get<QAction>(name); }
    bool Enabled(const char* name)
    {
        QObject* object = form_->findChild<QObject*>(QString::fromLatin1(name));
        if (auto* action = qobject_cast<QAction*>(object))
            return action->isEnabled();
        return qobject_cast<QWidget*>(object)->isEnabled();
    }
    QString TextAreaText() { return Get<QPlainTextEdit>("textArea")->toPlainText(); }
    QStringList TextAreaLines() { return TextAreaText().split(QLatin1Char('\n')); }
    QWidget* Focused() { return QApplication::focusWidget(); }

    std::string WriteData(const std::string& name, const std::string& content);
    void Open(const std::string& path);
    void OpenData(const std::string& content) { Open(WriteData("data.dat", content)); }
    void VerifyState(State state);
    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
    }

    QTemporaryDir dir_;
};

void TestMainWindow::init()
{
    // No settings file: the defaults, with the current folder left where the test started;
    // the files come from the standard open dialog.
    QVERIFY(ShowWindow(dir_.path().toStdString()));
}

void TestMainWindow::cleanup()
{
    CloseWindow();
}

std::string TestMainWindow::WriteData(const std::string& name, const std::string& content)
{
    const std::string path = dir_.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

void TestMainWindow::Open(const std::string& path)
{
    ui_->openAnswers.push_back(path);
    Get<QPushButton>("openButton")->click();
}

void TestMainWindow::VerifyState(State state)
{
    for (const char* always :
         {"openButton", "openAction", "settingsAction", "appearanceAction", "helpAction", "aboutAction"})
        QVERIFY2(Enabled(always), always);
    const bool data = state != State::NoData;
    QCOMPARE(Enabled("fitButton"), data);
    QCOMPARE(Enabled("fitAction"), data);
    if (!data)
        QVERIFY(!Enabled("exponentialCheckBox"));
    const bool degree = data && !Get<QCheckBox>("exponentialCheckBox")->isChecked();
    for (const char* control : {"degreeLabel", "degreeBox", "degreeSpinner"})
        QVERIFY2(Enabled(control) == degree, control);
    for (const char* command : FittedCommands)
        QVERIFY2(Enabled(command) == (state == State::Fitted), command);
}

// ---- The form -----------------------------------------------------------------------

// Both windows carry the program's icon, drawn from the program itself.
void TestMainWindow::programIcon()
{
    QVERIFY(!form_->windowIcon().pixmap(32).isNull());
    const QImage icon = form_->BrowserWindow().windowIcon().pixmap(32).toImage();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.pixelColor(16, 16).alpha() > 0 || icon.pixelColor(8, 8).alpha() > 0);
}

void TestMainWindow::windowAndMenu()
{
    QCOMPARE(form_->windowTitle(), QString("Approxia"));
    QCOMPARE(Get("ClientArea")->size(), QSize(963, 588));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));

    struct MenuItem {
        const char* name;
        const char* text;
        const char* shortcut;
        bool enabled;
    };
    const MenuItem items[] = {
        {"openAction", "Открыть", "Ctrl+O", true},
        {"fitAction", "Рассчитать", "Ctrl+R", false},
        {"saveResultsAction", "Сохранить результаты", "Ctrl+S", false},
        {"settingsAction", "Настройки", "Ctrl+D", true},
        {"setRangesAction", "Задать масштаб...", "Ctrl+M", false},
        {"autoRangesAction", "Автоматически", "Alt+Backspace", false},
        {"saveGifAction", "Сохранить график, как GIF", "Ctrl+Alt+S", false},
        {"copyGraphAction", "Копировать график в буфер", "Ctrl+Alt+C", false},
        {"appearanceAction", "Оформление графика...", "Ctrl+G", true},
        {"valueTableAction", "Рассчитать таблицу...", "Ctrl+T", false},
        {"singleValueAction", "Рассчитать значение Y...", "Ctrl+Y", false},
        {"inverseAction", "Рассчитать X по значению Y...", "Ctrl+Shift+Y", false},
        {"statisticsAction", "Статистика...", "Ctrl+I", false},
        {"helpAction", "Справка", "F1", true},
        {"aboutAction", "О программе", "Ctrl+F1", true},
    };
    for (const MenuItem& item : items) {
        QAction* action = Item(item.name);
        QCOMPARE(action->text(), QString::fromUtf8(item.text));
        QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut)));
        QVERIFY2(action->isEnabled() == item.enabled, item.name);
    }
    // The menus in their order, with the separators where they belong; help and about
    // are items of the bar itself.
    auto names = [](const QList<QAction*>& actions) {
        QStringList list;
        for (QAction* action : actions)
            list << (action->isSeparator() ? QString("-") : action->menu() ? action->menu()->objectName() : action->objectName());
        return list;
    };
    QCOMPARE(names(Get<QMenuBar>("menuBar")->actions()), (QStringList{"fileMenu", "graphMenu", "toolsMenu", "helpAction", "aboutAction"}));
    QCOMPARE(names(Get<QMenu>("fileMenu")->actions()), (QStringList{"openAction", "-", "fitAction", "-", "saveResultsAction", "-", "settingsAction"}));
    QCOMPARE(names(Get<QMenu>("graphMenu")->actions()), (QStringList{"setRangesAction", "autoRangesAction", "-", "saveGifAction", "copyGraphAction", "-", "appearanceAction"}));
    QCOMPARE(names(Get<QMenu>("toolsMenu")->actions()), (QStringList{"valueTableAction", "singleValueAction", "inverseAction", "statisticsAction"}));
    QCOMPARE(Get<QMenu>("toolsMenu")->title(), QString("Дополнительно"));

    const std::pair<const char*, const char*> hints[] = {{"openButton", "Ctrl-0"},
                                                         {"fitButton", "Ctrl-R"},
                                                         {"saveResultsButton", "Ctrl-S"},
                                                         {"setRangesButton", "Ctrl-M"},
                                                         {"autoRangesButton", "Alt-Backspace"},
                                                         {"saveGifButton", "Ctrl-Alt-S"},
                                                         {"copyGraphButton", "Ctrl-Alt-C"}};
    for (const auto& [name, hint] : hints)
        QCOMPARE(Get(name)->toolTip(), QString(hint));
}

void TestMainWindow::controlPlaces_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(Layout)); ++row)
        QTest::newRow(Layout[row].name) << row;
}

void TestMainWindow::controlPlaces()
{
    QFETCH(int, row);
    const ControlPlace& place = Layout[row];
    QWidget* widget = Get(place.name);
    QCOMPARE(widget->parentWidget()->objectName(), QString(place.parent));
    QCOMPARE(widget->pos(), QPoint(place.x, place.y));
    if (place.width)
        QCOMPARE(widget->width(), place.width);
    if (place.height)
        QCOMPARE(widget->height(), place.height);
    if (!place.text)
        return;
    const QString text = QString::fromUtf8(place.text);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(box->title(), text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->text(), text);
    else
        QFAIL("a control without a text of its own");
}

void TestMainWindow::panelsHiddenAndStacked()
{
    // Children of the window's client area, hidden, each later one above the earlier.
    QWidget* client = Get("ClientArea");
    const QObjectList children = client->children();
    qsizetype previous = -1;
    for (const char* name : Panels) {
        QWidget* panel = Get(name);
        QCOMPARE(panel->parentWidget(), client);
        QVERIFY2(panel->isHidden(), name);
        const qsizetype index = children.indexOf(panel);
        QVERIFY2(index > previous, name);
        previous = index;
    }
    QVERIFY(children.indexOf(Get("rightPanel")) < children.indexOf(Get("rangesPanel")));
    QCOMPARE(Get<QComboBox>("markerKindBox")->count(), 4);
    QCOMPARE(Get<QComboBox>("markerKindBox")->currentText(), QString("Кружочки"));
    for (const char* picker : {"markerColourBox", "curveColourBox"}) {
        auto* box = Get<QComboBox>(picker);
        QCOMPARE(box->count(), 16);
        QCOMPARE(box->itemText(15), QString("clWhite"));
        QCOMPARE(box->itemData(4).toUInt(), 8388608u);  // clNavy
        QVERIFY(!box->itemIcon(9).isNull());
    }
    QCOMPARE(Get<QComboBox>("markerColourBox")->currentText(), QString("clBlack"));
    QCOMPARE(Get<QComboBox>("curveColourBox")->currentText(), QString("clRed"));
    QVERIFY(Get<QCheckBox>("savePreferencesCheckBox")->isChecked());
    QVERIFY(Get<QCheckBox>("filterCheckBox")->isChecked());
    QVERIFY(Get<QLineEdit>("yMaxBox")->font().bold());
    QVERIFY(Get<QGroupBox>("appearancePanel")->font().bold());
    QVERIFY(!Get<QLabel>("markerSizeLabel")->font().bold());
}

void TestMainWindow::captionsFit()
{
    // Under the window's font every caption fits its control.
    for (QWidget* widget : form_->findChildren<QWidget*>()) {
        int needed = 0;
        if (auto* label = qobject_cast<QLabel*>(widget))
            needed = label->sizeHint().width();
        else if (auto* check = qobject_cast<QCheckBox*>(widget))
            needed = check->sizeHint().width();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            needed = box->fontMetrics().horizontalAdvance(box->title()) + 16;
        else if (auto* list = qobject_cast<QComboBox*>(widget))
            needed = list->sizeHint().width();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->objectName() == "addressBox")
            needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 4;
        else
            continue;
        QVERIFY2(needed <= widget->width(),
                 qPrintable(QString("%1 needs %2 of %3").arg(widget->objectName()).arg(needed).arg(widget->width())));
        QVERIFY2(widget->font().family() == QFontInfo(widget->font()).family(), qPrintable(widget->objectName()));
    }
}

void TestMainWindow::textAreaAndAddressShowNoCursor()
{
    auto* textArea = Get<QPlainTextEdit>("textArea");
    QVERIFY(textArea->isReadOnly());
    QVERIFY(!(textArea->focusPolicy() & Qt::TabFocus));
    QVERIFY(!(textArea->textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByKeyboard)));
    QCOMPARE(textArea->cursorWidth(), 0);
    QVERIFY(!(Get("exponentialCheckBox")->focusPolicy() & Qt::TabFocus));
    auto* address = Get<QLineEdit>("addressBox");
    QVERIFY(address->isReadOnly());
    QVERIFY(!address->hasFrame());
    QCOMPARE(address->cursor().shape(), Qt::IBeamCursor);
}

void TestMainWindow::keyboardOrder()
{
    OpenData("1 2\n2 3\n3 5\n");
    Get<QPushButton>("fitButton")->click();
    Get("openButton")->setFocus();
    const char* order[] = {"degreeBox", "fitButton", "saveResultsButton", "setRangesButton"};
    for (const char* next : order) {
        Key(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused()->objectName(), QString(next));
    }
}

void TestMainWindow::degreeSpinner()
{
    OpenData("0 1\n1 2\n2 2\n3 5\n4 4\n");  // degree at most 4
    auto* edit = Get<QLineEdit>("degreeBox");
    auto* spinner = Get<UpDown>("degreeSpinner");
    QCOMPARE(spinner->Maximum(), 4);
    QCOMPARE(spinner->Associate(), edit);
    const QList<QToolButton*> arrows = spinner->findChildren<QToolButton*>();
    QCOMPARE(arrows.size(), 2);

    // Any text goes in; the arrows and the Up and Down keys step the number shown.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "abc");
    QCOMPARE(edit->text(), QString("abc"));
    QTest::mouseClick(arrows[0], Qt::LeftButton);  // from the position, 1
    QCOMPARE(edit->text(), QString("2"));
    Key(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QString("3"));
    edit->setText("4");
    Key(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QString("4"));  // at the maximum
    QCOMPARE(spinner->Position(), 4);
    Key(edit, Qt::Key_Down);
    QTest::mouseClick(arrows[1], Qt::LeftButton);
    QCOMPARE(edit->text(), QString("2"));
    edit->setText("0");
    Key(edit, Qt::Key_Down);
    QCOMPARE(edit->text(), QString("1"));  // at the minimum
    spinner->setPosition(3);
    QCOMPARE(edit->text(), QString("3"));

    // The appearance panel's pairs work the same way, within their own ranges.
    auto* size = Get<QLineEdit>("markerSizeBox");
    auto* sizeSpinner = Get<UpDown>("markerSizeSpinner");
    QCOMPARE(sizeSpinner->Associate(), size);
    QCOMPARE(sizeSpinner->Minimum(), 2);
    QCOMPARE(sizeSpinner->Maximum(), 50);
    QCOMPARE(sizeSpinner->Position(), 6);
    size->setText("50");
    sizeSpinner->Step(+1);
    QCOMPARE(size->text(), QString("50"));
    QCOMPARE(Get<UpDown>("curveWidthSpinner")->Maximum(), 10);
    QCOMPARE(Get<UpDown>("curveWidthSpinner")->Associate(), Get<QLineEdit>("curveWidthBox"));

    // A disabled spinner does nothing.
    Get<QCheckBox>("exponentialCheckBox")->click();
    QTest::mouseClick(arrows[0], Qt::LeftButton);
    QCOMPARE(edit->text(), QString("1"));
}

// ---- Command states -----------------------------------------------------------------

void TestMainWindow::commandStates()
{
    VerifyState(State::NoData);
    QVERIFY(!Get<QCheckBox>("exponentialCheckBox")->isChecked());

    // Cancelling the choice changes nothing.
    Get<QPushButton>("openButton")->click();
    VerifyState(State::NoData);
    QCOMPARE(ui_->openDialogFilters.size(), std::size_t(1));

    const std::string first = WriteData("first.dat", "1 2\n2 4\n3 5\n");
    Open(first);
    VerifyState(State::DataLoaded);
    QVERIFY(Enabled("exponentialCheckBox"));
    QCOMPARE(Focused(), Get("degreeBox"));

    Get<QPushButton>("fitButton")->click();
    VerifyState(State::Fitted);
    QCOMPARE(Focused(), Get("saveResultsButton"));
    Item("fitAction")->trigger();
    VerifyState(State::Fitted);

    const QString report = TextAreaText();
    const QString title = form_->windowTitle();
    Get<QPushButton>("openButton")->click();  // cancelled
    VerifyState(State::Fitted);
    QCOMPARE(TextAreaText(), report);
    QCOMPARE(form_->windowTitle(), title);

    // A new file needs a new fit, although the earlier one is still in memory.
    Open(WriteData("second.dat", "0 1\n5 6\n"));
    VerifyState(State::DataLoaded);
    QCOMPARE(Program.TermCount, 2);

    // Failed loads leave every data command disabled, with the reset window.
    Get<QPushButton>("fitButton")->click();
    Open(WriteData("empty.dat", "x y\n"));
    VerifyState(State::NoData);
    QCOMPARE(ui_->messages.back().text, std::string("Файл empty.dat не содержит числовых данных"));
    QCOMPARE(ui_->messages.back().caption, std::string("Error"));
    QCOMPARE(form_->windowTitle(), QString("Approxia"));
    QCOMPARE(TextAreaText(), QString());
    QCOMPARE(form_->GraphImage().pixel(300, 200), qRgb(255, 255, 255));

    Open(WriteData("single.dat", "1 2\n"));
    VerifyState(State::NoData);
    QCOMPARE(ui_->messages.back().text, std::string("Недостаточно данных single.dat"));

    Open(first);
    VerifyState(State::DataLoaded);
}

void TestMainWindow::shortcutsFollowTheStates()
{
    OpenData("1 2\n2 4\n3 5\n");
    QWidget* edit = Get("degreeBox");
    QCOMPARE(Focused(), edit);
    // Before a fit the commands that need one do nothing.
    Key(edit, Qt::Key_M, Qt::ControlModifier);
    Key(edit, Qt::Key_T, Qt::ControlModifier);
    Key(edit, Qt::Key_Y, Qt::ControlModifier);
    Key(edit, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    for (const char* panel : Panels)
        QVERIFY2(Get(panel)->isHidden(), panel);
    const double xMax = static_cast<double>(Program.XMax);
    Key(edit, Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(static_cast<double>(Program.XMax), xMax);

    // Ctrl+R fits, even with the focus in the degree box.
    Key(edit, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(TextAreaText().startsWith("Файл с данными data.dat"));
    VerifyState(State::Fitted);
    edit->setFocus();
    Key(edit, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(Get("singleValuePanel")->isVisible());
    Key(Focused(), Qt::Key_M, Qt::ControlModifier);
    QVERIFY(Get("rangesPanel")->isVisible());
    Key(Focused(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(Get("valueTablePanel")->isVisible());
    Key(Focused(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(Get("appearancePanel")->isVisible());
    Key(Focused(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(Get("settingsPanel")->isVisible());
    Key(Focused(), Qt::Key_F1, Qt::ControlModifier);
    QVERIFY(Get("aboutPanel")->isVisible());
}

// The shortcut of a disabled command reaches no control as a key of its own.
void TestMainWindow::disabledShortcutsDoNothing_data()
{
    QTest::addColumn<bool>("data");
    QTest::addColumn<QString>("box");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("afterUndo");
    QTest::newRow("no data, Alt+Backspace in the pattern box")
        << false << "filterBox" << Qt::Key_Backspace << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("data loaded, Alt+Backspace in the degree box")
        << true << "degreeBox" << Qt::Key_Backspace << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("no data, Ctrl+Y after an undo")
        << false << "filterBox" << Qt::Key_Y << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("data loaded, Ctrl+Y after an undo")
        << true << "degreeBox" << Qt::Key_Y << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
}

void TestMainWindow::disabledShortcutsDoNothing()
{
    QFETCH(bool, data);
    QFETCH(QString, box);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, afterUndo);
    if (data)
        OpenData("1 2\n2 4\n3 5\n");
    else
        Item("settingsAction")->trigger();
    auto* edit = Get<QLineEdit>(box.toLatin1().constData());
    edit->setFocus();
    edit->setText("2");
    edit->end(false);
    Key(edit, Qt::Key_3);
    if (afterUndo)
        Key(edit, Qt::Key_Z, Qt::ControlModifier);
    const QString before = edit->text();
    Key(edit, key, modifiers);
    QCOMPARE(edit->text(), before);
    QCOMPARE(Focused(), edit);
    VerifyState(data ? State::DataLoaded : State::NoData);
}

// With the menu bar in keyboard navigation on an item without a menu, Esc leaves the
// menu bar and does nothing else; the next Esc is the window's.
void TestMainWindow::escapeLeavesTheMenuBarFirst()
{
    Item("settingsAction")->trigger();
    QWidget* edit = Get("filterBox");
    edit->setFocus();
    auto* bar = Get<QMenuBar>("menuBar");
    QTest::keyClick(edit, Qt::Key_Alt);
    QCOMPARE(Focused(), bar);
    for (int i = 0; i < 3; ++i)
        Key(bar, Qt::Key_Right);
    QCOMPARE(bar->activeAction(), Item("helpAction"));
    Key(bar, Qt::Key_Escape);
    QCOMPARE(Focused(), edit);
    QVERIFY(Get("settingsPanel")->isVisible());
    Key(edit, Qt::Key_Return);
    QVERIFY(ui_->openDialogFolders.empty());
    Key(edit, Qt::Key_Escape);
    QVERIFY(Get("settingsPanel")->isHidden());
    QCOMPARE(Focused(), Get("openButton"));
}

void TestMainWindow::escapeHidesEveryPanel()
{
    // With no panel visible Esc only moves the focus.
    Get("filterBox")->setFocus();
    Key(Focused(), Qt::Key_Escape);
    QCOMPARE(Focused(), Get("openButton"));

    OpenData("1 2\n2 4\n3 5\n");
    Get<QPushButton>("fitButton")->click();
    Item("setRangesAction")->trigger();
    Item("valueTableAction")->trigger();
    Item("statisticsAction")->trigger();
    Item("singleValueAction")->trigger();
    Item("inverseAction")->trigger();
    Item("appearanceAction")->trigger();
    Item("settingsAction")->trigger();
    Item("aboutAction")->trigger();
    for (const char* panel : Panels)
        QVERIFY2(Get(panel)->isVisible(), panel);
    Key(Get("settingsOkButton"), Qt::Key_Escape);
    for (const char* panel : Panels)
        QVERIFY2(Get(panel)->isHidden(), panel);
    QCOMPARE(Focused(), Get("openButton"));
}

void TestMainWindow::escapeKeepsUnacceptedRanges()
{
    OpenData("1 2\n2 4\n3 5\n");
    Get<QPushButton>("fitButton")->click();
    const long double yMax = Program.YMax;
    Get<QPushButton>("setRangesButton")->click();
    auto* box = Get<QLineEdit>("yMaxBox");
    QCOMPARE(Focused(), box);
    QTest::keyClicks(box, "99");
    Key(box, Qt::Key_Escape);
    QVERIFY(Get("rangesPanel")->isHidden());
    QCOMPARE(Program.YMax, yMax);
}

void TestMainWindow::helpPage()
{
    const QString page = QCoreApplication::applicationDirPath() + "/Approxia.htm";
    QFile::remove(page);
    Key(Get("openButton"), Qt::Key_F1);
    QVERIFY(ui_->openedDocuments.empty());
    QVERIFY(ui_->messages.empty());

    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    Key(Get("openButton"), Qt::Key_F1);
    QCOMPARE(ui_->openedDocuments, std::vector<std::string>{page.toStdString()});
    QVERIFY(ui_->messages.empty());

    // A page that no program takes is reported, with its path.
    ui_->documentsOpen = false;
    Key(Get("openButton"), Qt::Key_F1);
    QFile::remove(page);
    QCOMPARE(ui_->openedDocuments.size(), std::size_t(2));
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(ui_->messages[0].text, "Нет программы для просмотра справки: " + page.toStdString());
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
}

// ---- Fit command --------------------------------------------------------------------

void TestMainWindow::enterInDegreeBoxFits()
{
    OpenData("0 1\n1 2\n2 5\n3 10\n4 17\n");
    auto* edit = Get<QLineEdit>("degreeBox");
    edit->setText("2");
    Key(edit, Qt::Key_Return);
    QCOMPARE(TextAreaLines().value(1), QString("Коэффициенты полинома 2 степени:"));
    QCOMPARE(TextAreaLines().value(2), QString("A0 = 1"));
    QCOMPARE(Focused(), Get("saveResultsButton"));
    VerifyState(State::Fitted);

    edit->setText("abc");
    Key(edit, Qt::Key_Enter);
    QCOMPARE(edit->text(), QString("1"));
    QCOMPARE(TextAreaLines().value(1), QString("Коэффициенты полинома 1 степени:"));
}

// 1 + x^2 through four points at degree 3: after the report, A1 and A3 (0 in truth, a
// rounding's worth in the report) are named.
void TestMainWindow::degreeLimits()
{
    OpenData("0 1\n1 2\n2 5\n3 10\n");
    auto* edit = Get<QLineEdit>("degreeBox");
    edit->setText("12");
    Get<QPushButton>("fitButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(2));
    QCOMPARE(ui_->messages[0].text, std::string("Недопустимая степень полинома. \nМаксимально возможное значение 3"));
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    QCOMPARE(ui_->messages[1].text, std::string("Коэффициенты A1, A3 не определены: их вклад меньше погрешности подгонки."));
    QCOMPARE(edit->text(), QString("3"));
    QVERIFY(TextAreaText().contains("A3 = "));
    QVERIFY(TextAreaText().contains("CKO(Y) =  не определено"));
}

// NIST Filip at degree 10: the report, the graph and the commands of a finished fit as
// ever, then the verdict's message.
void TestMainWindow::unreliableCoefficientsAfterTheReport()
{
    Open(APPROXIA_TEST_DATA "/nist/filip.dat");
    Get<QLineEdit>("degreeBox")->setText("10");
    Get<QPushButton>("fitButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(ui_->messages[0].text),
             QString::fromUtf8("Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных значащих "
                               "цифр: около 0)."));
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    QVERIFY(TextAreaText().contains("A10 = "));
    VerifyState(State::Fitted);

    Get<QLineEdit>("degreeBox")->setText("1");  // a straight line is well within reach
    Get<QPushButton>("fitButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(1));
}

void TestMainWindow::linesAfterTheReport_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("degree");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("coefficientLine");
    QTest::newRow("pivot below the threshold: the stable solve's answer")
        << QString::fromStdString(DataText(MilliScaleX())) << "6" << QString::fromUtf8(StableStandInText)
        << "A0 = 0.99968469";
    QTest::newRow("coefficients within the fit's error")
        << QString::fromStdString(DataText(ExponentialSeriesWithout({8, 9}))) << "10"
        << QString::fromUtf8("Коэффициенты A8, A9 не определены: их вклад меньше погрешности подгонки.") << "A0 = 1";
    QFile filip(APPROXIA_TEST_DATA "/nist/filip.dat");
    QVERIFY(filip.open(QIODevice::ReadOnly));
    QTest::newRow("unreliable coefficients") << QString::fromLatin1(filip.readAll()) << "10"
                                             << QString::fromUtf8("Коэффициенты ненадёжны: система нормальных "
                                                                  "уравнений плохо обусловлена (верных значащих цифр: "
                                                                  "около 0).")
                                             << "A0 = -4390.4845";
}

// The one box of such a fit comes once its report is in the text area and its graph is drawn
// (where only the solver's threshold found the system singular, no box comes before them);
// after its OK the window is that of a finished fit.
void TestMainWindow::linesAfterTheReport()
{
    QFETCH(QString, data);
    QFETCH(QString, degree);
    QFETCH(QString, message);
    QFETCH(QString, coefficientLine);
    OpenData(data.toStdString());
    const QImage before = form_->GraphImage();
    QString textAtTheBox;
    bool drawnAtTheBox = false;
    ui_->whileShown = [&] {
        textAtTheBox = TextAreaText();
        drawnAtTheBox = form_->GraphImage() != before;
    };
    Get<QLineEdit>("degreeBox")->setText(degree);
    Get<QPushButton>("fitButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(ui_->messages[0].text), message);
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    QCOMPARE(textAtTheBox.split('\n').value(2), coefficientLine);
    QVERIFY(drawnAtTheBox);
    QCOMPARE(TextAreaText(), textAtTheBox);
    VerifyState(State::Fitted);
    QCOMPARE(Focused(), Get("saveResultsButton"));
}

void TestMainWindow::boxInTheMiddleOfAFit_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("firstDegree");  // a fit before, or none
    QTest::addColumn<bool>("exponential");
    QTest::addColumn<QString>("degree");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("degreeShown");
    QTest::addColumn<QStringList>("report");  // lines from the second on
    const QString line10 = "0 1\n1 3\n2 5\n3 7\n4 9\n5 11\n6 13\n7 15\n8 17\n9 19\n";
    const QString comma = "0;100,004\n10;103,870\n20;107,842\n30;111,642\n40;115,548\n50;119,414\n60;123,250\n"
                          "70;127,088\n80;130,938\n90;134,701\n100;138,462\n";
    const QString degreeMessage = "Недопустимая степень полинома. \nМаксимально возможное значение ";
    const QString singular = "Система нормальных уравнений несовместима!";
    QTest::newRow("degree message, data loaded") << line10 << "" << false << "13" << degreeMessage + "9" << "9"
                                                 << QStringList{"Коэффициенты полинома 9 степени:", "A0 = 1", "A1 = 2"};
    QTest::newRow("degree message, fitted") << comma << "1" << false << "50" << degreeMessage + "10" << "10"
                                            << QStringList{"Коэффициенты полинома 10 степени:", "A0 = 100,004"};
    QTest::newRow("singular system") << "4 1\n4 2\n4 3\n" << "" << false << "1" << singular << "1"
                                     << QStringList{"Коэффициенты полинома 1 степени:", "A0 = 0", "A1 = 0", "CKO(Y) = 0",
                                                    "", " №\tX\tYo\tYp\tYp-Yo", "1\t4\t1\t0\t0"};
    QTest::newRow("singular system, exponential") << "4 1\n4 2\n4 3\n" << "" << true << "1" << singular << "1"
                                                  << QStringList{"Экспонента Y = A*exp(B*x)", "A = 1", "B = 0",
                                                                 " №\tX\tYo\tYp\tYp-Yo", "1\t4\t1\t1\t0"};
}

// A message box in the middle of a fit runs the toolkit's event loop and drawing, which
// raise floating-point flags of their own (the stand-in raises every error flag): after its
// OK the fit goes on to its report, the commands of a finished fit, the ranges and the graph.
void TestMainWindow::boxInTheMiddleOfAFit()
{
    QFETCH(QString, data);
    QFETCH(QString, firstDegree);
    QFETCH(bool, exponential);
    QFETCH(QString, degree);
    QFETCH(QString, message);
    QFETCH(QString, degreeShown);
    QFETCH(QStringList, report);
    OpenData(data.toStdString());
    auto* edit = Get<QLineEdit>("degreeBox");
    if (!firstDegree.isEmpty()) {
        edit->setText(firstDegree);
        Key(edit, Qt::Key_Return);
    }
    if (exponential)
        Get<QCheckBox>("exponentialCheckBox")->click();
    ui_->whileShown = [] {
        volatile long double zero = 0, r = zero / zero;
        (void)r;
        std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    };
    Program.XMin = Program.XMax = -12345;
    const QImage before = form_->GraphImage();
    edit->setText(degree);
    Get<QPushButton>("fitButton")->click();

    QVERIFY(!ui_->messages.empty());
    QCOMPARE(QString::fromStdString(ui_->messages[0].text), message);
    for (const ShownMessage& shown : ui_->messages)
        QVERIFY2(shown.text.find("Floating point") == std::string::npos && shown.text.find("floating point") == std::string::npos,
                 shown.text.c_str());
    QCOMPARE(TextAreaLines().mid(1, report.size()), report);
    QCOMPARE(edit->text(), degreeShown);
    VerifyState(State::Fitted);
    QCOMPARE(Focused(), Get("saveResultsButton"));
    QVERIFY(Program.XMin != -12345 && Program.XMax != -12345);  // the ranges were set
    QVERIFY(form_->GraphImage() != before);  // and the graph drawn
}

void TestMainWindow::exponentialCheckBox()
{
    OpenData("0 2\n1 3.2974425414\n2 5.4365636569\n3 8.9633781407\n");
    auto* exponential = Get<QCheckBox>("exponentialCheckBox");
    auto* edit = Get<QLineEdit>("degreeBox");
    edit->setText("3");
    exponential->click();
    QCOMPARE(edit->text(), QString("1"));
    QCOMPARE(Get<UpDown>("degreeSpinner")->Position(), 1);
    for (const char* control : {"degreeBox", "degreeSpinner", "degreeLabel"})
        QVERIFY2(!Enabled(control), control);
    QCOMPARE(Focused(), Get("fitButton"));
    QVERIFY(TextAreaText().endsWith("Всего  4"));  // neither fits nor redraws

    Get<QPushButton>("fitButton")->click();
    QCOMPARE(TextAreaLines().value(1), QString("Экспонента Y = A*exp(B*x)"));
    QCOMPARE(TextAreaLines().value(2), QString("A = 2"));
    QCOMPARE(TextAreaLines().value(3), QString("B = 0.5"));
    VerifyState(State::Fitted);

    exponential->click();
    for (const char* control : {"degreeBox", "degreeSpinner", "degreeLabel"})
        QVERIFY2(Enabled(control), control);
    QCOMPARE(Focused(), Get("degreeBox"));
    QCOMPARE(TextAreaLines().value(1), QString("Экспонента Y = A*exp(B*x)"));
}

void TestMainWindow::exponentialRuleOnLoad()
{
    auto* exponential = Get<QCheckBox>("exponentialCheckBox");
    OpenData("1 2\n2 3\n3 4\n");
    exponential->click();
    QVERIFY(exponential->isChecked());

    // All Y above 0: the box stays checked, the degree stays disabled, the focus goes to
    // the fit button.
    Open(WriteData("positive.dat", "1 5\n2 6\n"));
    QVERIFY(exponential->isEnabled());
    QVERIFY(exponential->isChecked());
    QVERIFY(!Enabled("degreeBox"));
    QCOMPARE(Focused(), Get("fitButton"));

    // One Y of 0 unchecks and disables it, and the degree comes back.
    Open(WriteData("zero.dat", "1 5\n2 0\n3 7\n"));
    QVERIFY(!exponential->isEnabled());
    QVERIFY(!exponential->isChecked());
    VerifyState(State::DataLoaded);
    QCOMPARE(Focused(), Get("degreeBox"));
}

// The start-up opens a file named on the command line as the open command does.
void TestMainWindow::openFileNamedOnCommandLine()
{
    const std::string path = WriteData("named.dat", "1 2\n2 4\n3 5\n");
    form_->OpenDataFile(path);
    QCOMPARE(form_->windowTitle(), QString::fromStdString("Approxia  " + path));
    QCOMPARE(Program.PointCount, 3);
    VerifyState(State::DataLoaded);
    QCOMPARE(Focused(), Get("degreeBox"));
    QVERIFY(ui_->openDialogFolders.empty());

    form_->OpenDataFile(dir_.path().toStdString() + "/missing.dat");
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    VerifyState(State::NoData);
}

void TestMainWindow::openFitDraw()
{
    const std::string path = WriteData("line.dat", "# X Y\n1 1\n2 2,5\n3 3\n4 4\n5 5\n");
    Open(path);
    QCOMPARE(form_->windowTitle(), QString::fromStdString("Approxia  " + path));
    QCOMPARE(Program.DataFileName, path);
    QCOMPARE(Program.PointCount, 5);
    QStringList listing;
    for (const std::string& line : DataListing(ProgramPoints()))
        listing << QString::fromStdString(line);
    QCOMPARE(TextAreaLines(), listing);
    QCOMPARE(TextAreaLines().value(1), QString("         2         2,5"));
    QCOMPARE(Get<UpDown>("degreeSpinner")->Maximum(), 4);
    QCOMPARE(Get<QLineEdit>("degreeBox")->text(), QString("1"));
    QCOMPARE(Focused(), Get("degreeBox"));
    QCOMPARE(Get<QLineEdit>("degreeBox")->selectedText(), QString("1"));  // typing replaces it

    Get<QPushButton>("fitButton")->click();
    QCOMPARE(TextAreaLines().value(0), QString("Файл с данными line.dat"));
    // Automatic ranges of X = 1 ... 5 and Y = 1 ... 5.
    QCOMPARE(static_cast<double>(Program.XMin), 1.0);
    QCOMPARE(static_cast<double>(Program.XMax), 5.4);
    QCOMPARE(static_cast<double>(Program.YMin), 0.9);
    QCOMPARE(static_cast<double>(Program.YMax), 5.3);
    QImage expected(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(expected, GraphAppearance{}, ProgramGraphContent(Model::Polynomial));
    QCOMPARE(form_->GraphImage(), expected);
    QVERIFY(form_->GraphImage().pixelColor(295 + 3, 240) == Qt::black);  // the marker of (3, 3)

    // A larger file: the degree spinner never goes above 999.
    std::string many;
    for (int i = 0; i < 1001; ++i)
        many += std::to_string(i) + " " + std::to_string(i % 7 + 1) + "\n";
    Open(WriteData("many.dat", many));
    QCOMPARE(Get<UpDown>("degreeSpinner")->Maximum(), 999);
}

void TestMainWindow::openDialogFilterAndFolder()
{
    const std::string path = WriteData("run.dat", "1 2\n2 3\n");
    const std::string start = std::filesystem::current_path().string();
    Open(path);
    QCOMPARE(ui_->openDialogFolders.back(), start);
    QCOMPARE(ui_->openDialogFilters.back(), std::string("*.dat; *.txt"));
    // The next dialog starts in the chosen file's folder.
    QCOMPARE(std::filesystem::current_path(), std::filesystem::path(dir_.path().toStdString()));

    Get<QCheckBox>("standardOpenDialogCheckBox")->setChecked(true);
    Get<QLineEdit>("filterBox")->setText("*.csv");
    Get<QPushButton>("openButton")->click();
    QCOMPARE(ui_->openDialogFilters.back(), std::string("*.csv"));
    QCOMPARE(ui_->openDialogFolders.back(), dir_.path().toStdString());
    Get<QCheckBox>("filterCheckBox")->setChecked(false);
    Get<QPushButton>("openButton")->click();
    QCOMPARE(ui_->openDialogFilters.back(), std::string());
}

// ---- Ranges -------------------------------------------------------------------------

void TestMainWindow::rangesPanel()
{
    OpenData("1 1\n2 2\n3 3\n4 4\n5 5\n");
    Get<QPushButton>("fitButton")->click();
    Item("setRangesAction")->trigger();
    QVERIFY(Get("rangesPanel")->isVisible());
    auto* yMax = Get<QLineEdit>("yMaxBox");
    QCOMPARE(yMax->text(), QString("5.3"));
    QCOMPARE(Get<QLineEdit>("yMinBox")->text(), QString("0.9"));
    QCOMPARE(Get<QLineEdit>("xMaxBox")->text(), QString("5.4"));
    QCOMPARE(Get<QLineEdit>("xMinBox")->text(), QString("1"));
    QCOMPARE(Focused(), yMax);
    QCOMPARE(yMax->selectedText(), QString("5.3"));

    // Enter walks through the four boxes to "Ok" and then applies them.
    QTest::keyClicks(yMax, "12.34");
    Key(yMax, Qt::Key_Return);
    Get<QLineEdit>("yMinBox")->setText(" 0");
    Key(Focused(), Qt::Key_Return);
    Get<QLineEdit>("xMaxBox")->setText("1.24E003");
    Key(Focused(), Qt::Key_Return);
    QCOMPARE(Focused(), Get("xMinBox"));
    Key(Focused(), Qt::Key_Return);
    QCOMPARE(Focused(), Get("rangesOkButton"));
    Key(Focused(), Qt::Key_Return);
    QVERIFY(Get("rangesPanel")->isHidden());
    QCOMPARE(static_cast<double>(Program.YMax), 12.34);
    QCOMPARE(static_cast<double>(Program.YMin), 0.0);
    QCOMPARE(static_cast<double>(Program.XMax), 1240.0);
    QCOMPARE(static_cast<double>(Program.XMin), 1.0);
    QImage expected(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(expected, GraphAppearance{}, ProgramGraphContent(Model::Polynomial));
    QCOMPARE(form_->GraphImage(), expected);

    // Reopening shows three digits; "Автоматически" brings the automatic ranges back.
    Get<QPushButton>("setRangesButton")->click();
    QCOMPARE(yMax->text(), QString("12.3"));
    QCOMPARE(Get<QLineEdit>("xMaxBox")->text(), QString("1.24E003"));
    Get<QPushButton>("autoRangesButton")->click();
    QCOMPARE(static_cast<double>(Program.XMax), 5.4);
    QCOMPARE(static_cast<double>(Program.YMax), 5.3);
    QVERIFY(Get("rangesPanel")->isVisible());  // "Автоматически" does not close the panel
}

void TestMainWindow::rangesPanelRejects_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("comma in Ymax") << "yMaxBox" << "1,5" << "Нечисловое значение: Ymax";
    QTest::newRow("trailing blank in Ymin") << "yMinBox" << "1.5 " << "Нечисловое значение: Ymin";
    QTest::newRow("empty Xmax") << "xMaxBox" << "" << "Нечисловое значение: Xmax";
    QTest::newRow("letters in Xmin") << "xMinBox" << "abc" << "Нечисловое значение: Xmin";
}

void TestMainWindow::rangesPanelRejects()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    OpenData("1 1\n2 2\n3 3\n4 4\n5 5\n");
    Get<QPushButton>("fitButton")->click();
    const QImage graph = form_->GraphImage();
    const long double xMin = Program.XMin;
    Item("setRangesAction")->trigger();
    for (const char* name : {"yMaxBox", "yMinBox", "xMaxBox", "xMinBox"})
        Get<QLineEdit>(name)->setText("7");
    Get<QLineEdit>(box.toLatin1().constData())->setText(text);
    Get<QPushButton>("rangesOkButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(ui_->messages[0].text), message);
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    QCOMPARE(Focused()->objectName(), box);
    QVERIFY(Get("rangesPanel")->isVisible());
    QCOMPARE(form_->GraphImage(), graph);  // nothing redrawn
    // The ends before the failing one are in force; the failing one keeps its value.
    if (box != "yMaxBox")
        QCOMPARE(static_cast<double>(Program.YMax), 7.0);
    if (box == "xMinBox")
        QCOMPARE(Program.XMin, xMin);
}

void TestMainWindow::enterWalksThroughPanelBoxes()
{
    // The appearance panel: Y name, X name, "OK".
    Item("appearanceAction")->trigger();
    QCOMPARE(Focused(), Get("yAxisNameBox"));
    Key(Focused(), Qt::Key_Return);
    QCOMPARE(Focused(), Get("xAxisNameBox"));
    Key(Focused(), Qt::Key_Return);
    QCOMPARE(Focused(), Get("appearanceOkButton"));
    Key(Focused(), Qt::Key_Return);
    QVERIFY(Get("appearancePanel")->isHidden());

    // The value-table panel: the four boxes, then "ОК".
    OpenData("1 1\n2 2\n3 3\n");
    Get<QPushButton>("fitButton")->click();
    Item("valueTableAction")->trigger();
    QCOMPARE(Focused(), Get("tableFromBox"));
    for (const char* next : {"tableToBox", "tableStepBox", "tableCountBox", "tableOkButton"}) {
        Key(Focused(), Qt::Key_Return);
        QCOMPARE(Focused()->objectName(), QString(next));
    }
}

// ---- Errors -------------------------------------------------------------------------

void TestMainWindow::errorsEndTheCommand()
{
    OpenData("1 2\n2 3\n");
    Get<QPushButton>("fitButton")->click();

    Open(dir_.path().toStdString() + "/missing.dat");
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QVERIFY(ui_->messages[0].text.rfind("Cannot open file", 0) == 0);
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    VerifyState(State::NoData);

    Open(WriteData("huge.dat", "1 2\n1e400 3\n"));
    QCOMPARE(ui_->messages.size(), std::size_t(2));
    QCOMPARE(ui_->messages[1].text, std::string("Floating point overflow"));
    QCOMPARE(ui_->messages[1].caption, std::string("Error"));
    VerifyState(State::NoData);

    // The window goes on working.
    OpenData("1 2\n2 3\n3 3\n");
    VerifyState(State::DataLoaded);
    Get<QPushButton>("fitButton")->click();
    VerifyState(State::Fitted);
    QCOMPARE(ui_->messages.size(), std::size_t(2));
}

void TestMainWindow::onlyRegularFilesOpen_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("named pipe") << true;
    QTest::newRow("device") << false;
}

// A named pipe or a device chosen in the open dialog could keep the window waiting for ever:
// it is refused with a message, and the window goes on working.
void TestMainWindow::onlyRegularFilesOpen()
{
    QFETCH(bool, pipe);
    NamedPipe fifo(dir_.path().toStdString() + "/pipe.dat");
    QVERIFY(fifo.made());
    OpenData("1 2\n2 3\n");
    Open(pipe ? fifo.path() : "/dev/null");
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QVERIFY2(ui_->messages[0].text.find("not a regular file") != std::string::npos, ui_->messages[0].text.c_str());
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    VerifyState(State::NoData);
    OpenData("1 2\n2 3\n");
    VerifyState(State::DataLoaded);
}

void TestMainWindow::outOfMemoryEndsTheCommand()
{
    OpenData("1 2\n2 3\n");
    ui_->whenOpenDialogAsked = [] { throw std::bad_alloc(); };
    Open(WriteData("other.dat", "1 2\n2 3\n3 4\n"));
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(ui_->messages[0].text, std::string("Not enough memory"));
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    ui_->whenOpenDialogAsked = nullptr;
    ui_->openAnswers.clear();
    VerifyState(State::DataLoaded);  // nothing was chosen, so nothing changed
    Open(WriteData("other.dat", "1 2\n2 3\n3 4\n"));
    QCOMPARE(Program.PointCount, 3);
}

// ---- Settings, about, appearance ----------------------------------------------------

void TestMainWindow::settingsPanel()
{
    auto* filter = Get<QCheckBox>("filterCheckBox");
    auto* pattern = Get("filterBox");
    Item("settingsAction")->trigger();
    QVERIFY(Get("settingsPanel")->isVisible());
    QCOMPARE(Focused(), Get("settingsOkButton"));
    QVERIFY(pattern->isEnabled());
    filter->click();
    QVERIFY(!pattern->isEnabled());
    filter->click();
    QVERIFY(pattern->isEnabled());
    Get<QPushButton>("settingsOkButton")->click();
    QVERIFY(Get("settingsPanel")->isHidden());
    QVERIFY(Get<QCheckBox>("standardOpenDialogCheckBox")->isChecked());   // as init() left it
    QVERIFY(!Get<QCheckBox>("saveDialogCheckBox")->isChecked());
}

void TestMainWindow::aboutPanel()
{
    QWidget* panel = Get("aboutPanel");
    Item("aboutAction")->trigger();
    QVERIFY(panel->isVisible());
    QCOMPARE(Get<QLabel>("authorLabel")->text(), QString("Разработчики Approxia"));
    QCOMPARE(Get<QLabel>("creditLabel")->text(), QString("Approxia " APPROXIA_VERSION ", 2026"));
    // No address that nobody answers: the help page stands in its place.
    QCOMPARE(Get<QLineEdit>("addressBox")->text(), QString("Approxia.htm"));
    // A click on a text of the panel leaves it; a click on the panel hides it.
    QTest::mouseClick(Get("aboutHeadingLabel"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QTest::mouseClick(Get("addressBox"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(200, 140));
    QVERIFY(panel->isHidden());
}

// A click just beside one of the about panel's texts is a click on the panel.
void TestMainWindow::aboutTextsAreAsWideAsTheyRead_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("heading") << "aboutHeadingLabel";
    QTest::newRow("name") << "authorLabel";
    QTest::newRow("credit line") << "creditLabel";
}

void TestMainWindow::aboutTextsAreAsWideAsTheyRead()
{
    QFETCH(QString, label);
    QWidget* panel = Get("aboutPanel");
    auto* text = Get<QLabel>(label.toLatin1().constData());
    Item("aboutAction")->trigger();
    QCOMPARE(text->width(), text->sizeHint().width());
    QTest::mouseClick(panel, Qt::LeftButton, {}, text->pos() + QPoint(text->sizeHint().width() + 4, text->height() / 2));
    QVERIFY(panel->isHidden());
}

void TestMainWindow::appearanceFeedsTheGraph()
{
    Get<QCheckBox>("noMarkersCheckBox")->setChecked(true);
    Get<QComboBox>("markerKindBox")->setCurrentIndex(2);
    Get<QLineEdit>("markerSizeBox")->setText("9");
    Get<QComboBox>("markerColourBox")->setCurrentIndex(12);  // clBlue
    Get<QCheckBox>("noCurveCheckBox")->setChecked(true);
    Get<QLineEdit>("curveWidthBox")->setText("abc");
    Get<QComboBox>("curveColourBox")->setCurrentIndex(2);  // clGreen
    GraphAppearance a = form_->AppearanceFromControls();
    QVERIFY(a.NoDots);
    QCOMPARE(a.DotsKind, 2);
    QCOMPARE(a.DotsSizeText, std::string("9"));
    QCOMPARE(a.DotsColor, GraphColor(0xFF0000));
    QVERIFY(a.NoCurve);
    QCOMPARE(a.CurveWidthText, std::string("abc"));
    QCOMPARE(a.CurveColor, GraphColor(0x008000));
    Get<QComboBox>("curveColourBox")->setCurrentIndex(-1);
    QCOMPARE(form_->AppearanceFromControls().CurveColor, GraphAppearance{}.CurveColor);

    // "OK" before any fit only hides the panel; after a fit it redraws with the controls.
    Item("appearanceAction")->trigger();
    Get<QPushButton>("appearanceOkButton")->click();
    QCOMPARE(form_->GraphImage().pixel(300, 200), qRgb(255, 255, 255));
    OpenData("1 1\n2 2\n3 3\n");
    Get<QPushButton>("fitButton")->click();
    Get<QCheckBox>("noMarkersCheckBox")->setChecked(false);
    Item("appearanceAction")->trigger();
    Get<QPushButton>("appearanceOkButton")->click();
    QImage expected(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(expected, form_->AppearanceFromControls(), ProgramGraphContent(Model::Polynomial));
    QCOMPARE(form_->GraphImage(), expected);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
