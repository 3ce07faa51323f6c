// The main window: the text area with the listing and the report, the graph, the menu, the
// buttons, the seven in-window panels and the rules that enable the commands.
#pragma once

#include "app/CurrentModelChoice.h"
#include "app/CurrentStatistics.h"
#include "app/ProgramPlace.h"
#include "graph/GraphAppearance.h"
#include "outputs/ModelChoiceText.h"
#include "regression/FittedFunction.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QCloseEvent;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QImage;

class FileBrowserWindow;
class Ui_MainWindow;  // the controls of MainWindow.ui
struct AppSettings;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Start-up: the drive check, the start values and the settings file of `place`
    // (by default the running executable's), which also sets the current folder.
    explicit MainWindow(QWidget* parent = nullptr);
    explicit MainWindow(ProgramPlace place, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The drive check refused to run: the program ends without showing the window, and
    // closing it writes no settings.
    bool Terminated() const { return terminated_; }

    // The open command for the file at the absolute `path` (bytes), as if it had been
    // chosen (a file named on the command line or dropped on the window): the next open
    // command starts in its folder, in the browser and in the standard dialog alike.
    void OpenDataFile(const std::string& path);

    // The program's one file browser window, created hidden with the main window.
    FileBrowserWindow& BrowserWindow() const { return *browserWindow_; }

    // The graph appearance as the appearance panel's controls hold it.
    GraphAppearance AppearanceFromControls() const;
    // The picture of graphBox, as DrawGraph last painted it.
    const QImage& GraphImage() const;

    // A color picker's color; the default when nothing is selected.
    static GraphColor ColorOf(const QComboBox* picker, GraphColor fallback);
    // Selects the standard color `color`, or nothing when it is none of the sixteen.
    static void SelectColor(QComboBox* picker, GraphColor color);

public slots:
    // Commands. Each clears the floating-point flags first and ends with a message box
    // (caption "Error") when a floating-point or file error stops it.
    void OnOpenClicked();         // openButton, "Открыть", Ctrl+O
    void OnFitClicked();          // fitButton, "Рассчитать", Ctrl+R, Enter in degreeBox
    void OnExponentialClicked();  // "Экспонента"
    void OnSaveResultsClicked();  // saveResultsButton, "Сохранить результаты", Ctrl+S
    void OnSaveGifClicked();      // saveGifButton, "Сохранить график, как GIF", Ctrl+Alt+S
    void OnCopyGraphClicked();    // copyGraphButton, "Копировать график в буфер", Ctrl+Alt+C
    void OnSetRangesClicked();    // setRangesButton, "Задать масштаб...", Ctrl+M
    void OnAutoRangesClicked();   // autoRangesButton, "Автоматически", Alt+Backspace
    void OnRangesOkClicked();     // "Ok" of the ranges panel
    void OnValueTableClicked();   // "Рассчитать таблицу...", Ctrl+T
    void OnTableBoxLeft(QLineEdit* box);  // any value-table box, when the focus leaves it
    void OnTableOkClicked();       // "ОК" of the value-table panel
    void OnSingleValueClicked();   // "Рассчитать значение Y...", Ctrl+Y
    void OnSingleValueEnter();     // Enter in the single-value box
    void OnInverseClicked();       // "Рассчитать X по значению Y...", Ctrl+Shift+Y
    void OnInverseOkClicked();     // "OK" of the calibration panel, Enter in its boxes
    void OnStatisticsClicked();    // "Статистика...", Ctrl+I
    void OnStatisticsCopyClicked();  // "Копировать таблицу" of the statistics panel
    void OnStatisticsOkClicked();  // "OK" of the statistics panel
    void OnAppearanceClicked();    // "Оформление графика...", Ctrl+G
    void OnAppearanceOkClicked();  // "OK" of the appearance panel
    void OnSettingsClicked();      // "Настройки", Ctrl+D
    void OnFilterClicked();        // "При открытии использовать фильтр:"
    void OnSettingsOkClicked();    // "OK" of the settings panel
    void OnAboutClicked();         // "О программе", Ctrl+F1
    void OnHelpClicked();          // "Справка", F1

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Close handling: the settings file is written, then the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyClassicLook();
    void OnCreate();
    void ConnectCommands();
    void FillColorPickers();
    // The settings file's values into the controls, and the controls' values for it.
    void ApplySettings(const AppSettings& settings);
    AppSettings SettingsFromControls() const;
    // False when the settings file could not be written (the box has told so).
    bool OnClose();

    // The appearance panel's boxes, when the focus leaves them.
    void OnMarkerSizeBoxLeft();
    void OnCurveWidthBoxLeft();
    void OnXAxisNameBoxLeft();
    void OnYAxisNameBoxLeft();

    // The statistics panel's level box, when the focus leaves it: a number strictly
    // between 0 and 1 becomes the level of the statistics, the bands and the intervals.
    void OnStatisticsLevelBoxLeft();
    // The statistics panel from the current fit's statistics (or what says there are none).
    void FillStatisticsPanel();
    // The statistics panel's choice of model, while it is the panel's current tab: the
    // table of degrees after a polynomial fit, the fits on Y beside the fit of ln Y after an
    // exponential one, with what they recommend; the tab's title names which.
    void FillModelChoice();
    // What that tab shows, as tables: the table of degrees, or the three exponential fits
    // compared and then each fit on Y in its own block; none without a fit.
    std::vector<TextTable> ModelChoiceTables();
    // The single-value panel's intervals at the X of its box, as it is typed.
    void ShowSingleValueIntervals();
    // The calibration panel's detection limits of the current fit, while it is shown.
    void ShowDetectionLimits();
    // The current fit's statistics where they belong to the model that "Экспонента"
    // chooses (the graph and the single value take the coefficients under it); else null.
    const FitStatistics* StatisticsOfChosenModel();

    // Esc: hides every in-window panel and focuses openButton.
    void HidePanels();
    // Enter in a panel's edit box: the focus moves on as with Tab.
    void OnPanelBoxEnter();
    // Focus into an edit box with its text selected.
    static void FocusBox(QLineEdit* box);

    // The three command states, and the rows of commands and controls whose enabled
    // state follows them.
    enum class CommandState { NoData, DataLoaded, Fitted };
    enum class EnabledIn {
        Always,
        Data,                     // data loaded or fitted
        DataAllowingExponential,  // with data whose every Y is above 0
        DataWithPolynomial,       // with data, while "Экспонента" is unchecked
        Fitted,
    };
    struct CommandRow {
        EnabledIn when;
        std::vector<QObject*> controls;  // widgets and menu items
    };
    void FillCommandTable();
    // Every row enabled or disabled for `state`.
    void EnterCommandState(CommandState state);
    void ApplyCommandState();

    // What the window does with an edit box of its own: the handler that runs when the
    // focus leaves it, the one that Enter in it runs, and whether it shows its text
    // unselected when it gets the focus.
    struct BoxRules {
        std::function<void()> exit;
        void (MainWindow::*enter)() = nullptr;
        bool unselected = false;
    };
    void FillBoxTable();
    const BoxRules* RulesOf(const QObject* control) const;

    // The open command's steps.
    std::optional<std::string> ChooseDataFile();
    // The pattern for choosing data files: filterBox when filterCheckBox is checked, else
    // none.
    std::string OpenFilter() const;
    void LoadChosenFile(const std::string& path);
    void ResetForLoading();
    void ShowLoadedData();
    // The end of every fit: the commands that need a fit, automatic ranges, the graph.
    void FinishFit();
    // The model that "Экспонента" chooses: the graph, the value table and the single value
    // take the current coefficients under it.
    Model ChosenModel() const;
    // DrawGraph into graphBox with the current appearance and model.
    void Redraw();

    void SetTextAreaLines(const std::vector<std::string>& lines);
    std::vector<std::string> TextAreaLines() const;

    // The menu command whose shortcut `key` is, enabled or not.
    const QAction* CommandOfShortcut(const QKeyEvent* key) const;

    // The focus moving into or out of a control, and the press of a click: runs the
    // exit handler of the box being left. Returns true when the event is used up here.
    bool LeavingControl(QObject* watched, QEvent* event);
    // A value-table box whose text did not read takes the focus back, unless Escape
    // has hidden the panel meanwhile.
    void BackToTableBox(QLineEdit* box);
    // The focus to the degree box, or to the fit button when the degree is disabled.
    void FocusDegreeOrFit();

    // A data file dragged over the window or dropped on it, whatever control lies under
    // the pointer: returns true when the event is used up here.
    bool DropOfFile(QEvent* event);

    template <typename Command>
    void RunCommand(Command&& command);

    std::unique_ptr<Ui_MainWindow> ui;
    CurrentStatistics statistics_;
    CurrentModelChoice modelChoice_;
    // A child of the main window, which deletes it.
    FileBrowserWindow* browserWindow_ = nullptr;
    std::vector<CommandRow> commandRows_;
    CommandState commandState_ = CommandState::NoData;
    std::unordered_map<const QObject*, BoxRules> boxRules_;
    // The control the focus was last moved into; its exit handler runs when it leaves.
    QPointer<QWidget> enteredControl_;
    // An exit handler is running: what it does to the focus starts no other exit.
    bool leavingBox_ = false;
    // A click's focus change was refused (the box took the focus back): the click that
    // follows is dropped, so that the control clicked is not pressed.
    bool dropClick_ = false;
    ProgramPlace place_;
    bool terminated_ = false;
    bool closing_ = false;  // inside the close handling
    bool settingsWriteFailed_ = false;  // a close has found the settings file unwritable
};
