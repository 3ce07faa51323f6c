// The main window: the memo with the listing and the report, the graph, the menu, the
// buttons, the six in-window panels and the rules that enable the commands.
#pragma once

#include "graph/GraphAppearance.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QImage;

class Ui_TForm1;  // the controls of Unit1.ui

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The graph appearance as the appearance panel's controls hold it.
    GraphAppearance AppearanceFromControls() const;
    // The picture of Image1, as DrawGraph last painted it.
    const QImage& GraphImage() const;

    // A colour picker's colour; the default when nothing is selected.
    static GraphColor ColourOf(const QComboBox* picker, GraphColor fallback);
    // Selects the standard colour `colour`, or nothing when it is none of the sixteen.
    static void SelectColour(QComboBox* picker, GraphColor colour);

public slots:
    // Commands. Each clears the floating-point flags first and ends with a message box
    // (caption "Error") when a floating-point or file error stops it.
    void Open1Click();      // Button1, "Открыть", Ctrl+O
    void Button2Click();    // Button2, "Рассчитать", Ctrl+R, Enter in Edit1
    void CheckBox7Click();  // "Экспонента"
    void Button3Click();    // Button3, "Сохранить результаты", Ctrl+S
    void Button4Click();    // Button4, "Сохранить график, как GIF", Ctrl+Alt+S
    void Button5Click();    // Button5, "Копировать график в буфер", Ctrl+Alt+C
    void Scale1Click();     // Button6, "Задать масштаб...", Ctrl+M
    void ScaleAClick();     // Button7, "Автоматически", Alt+Backspace
    void Button8Click();    // "Ok" of the ranges panel
    void TableClick();      // "Рассчитать таблицу...", Ctrl+T
    void Button10Click();   // "ОК" of the value-table panel
    void CalcYClick();      // "Рассчитать значение Y...", Ctrl+Y
    void Edit14KeyDown();   // Enter in the single-value box
    void SetGrClick();      // "Оформление графика...", Ctrl+G
    void Button9Click();    // "OK" of the appearance panel
    void Set1Click();       // "Настройки", Ctrl+D
    void CheckBox5Click();  // "При открытии использовать фильтр:"
    void Button11Click();   // "OK" of the settings panel
    void about1Click();     // "О программе", Ctrl+F1
    void Help1Click();      // "Справка", F1

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyClassicLook();
    void FormCreate();
    void ConnectCommands();
    void FillColourPickers();

    // Esc: hides every in-window panel and focuses Button1.
    void HidePanels();
    // Enter in a panel's edit box: the focus moves on as with Tab.
    void Edit2KeyDown();
    // Focus into an edit box with its text selected.
    static void FocusBox(QLineEdit* box);

    // The open command's steps.
    std::optional<std::string> ChooseDataFile();
    void ResetForLoading();
    void ShowLoadedData();
    // The end of every fit: the commands that need a fit, automatic ranges, the graph.
    void FinishFit();
    // DrawGraph into Image1 with the current appearance and model.
    void Redraw();

    void SetMemoLines(const std::vector<std::string>& lines);

    template <typename Command>
    void RunCommand(Command&& command);

    std::unique_ptr<Ui_TForm1> ui;
};
