#include "app/MainWindow.h"

#include "ui_MainWindow.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/DriveCheck.h"
#include "base/ExecutablePath.h"
#include "base/ProgramFiles.h"
#include "base/PathText.h"
#include "base/ProgramState.h"
#include "app/EndSignals.h"
#include "app/ProgramValues.h"
#include "app/SettingsFile.h"
#include "base/UserInterface.h"
#include "browser/FileBrowserWindow.h"
#include "browser/WindowCentring.h"
#include "graph/DrawGraph.h"
#include "graph/AppearanceRules.h"
#include "graph/GraphFileName.h"
#include "input/NumberText.h"
#include "input/DataFileReader.h"
#include "outputs/ResultsFile.h"
#include "outputs/CalibrationText.h"
#include "outputs/SingleValue.h"
#include "outputs/NumberEntry.h"
#include "outputs/ModelChoiceText.h"
#include "outputs/StatisticsText.h"
#include "outputs/ValueTable.h"
#include "regression/FitCommand.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QStyleFactory>

#include <filesystem>
#include <new>

namespace {

QString FromText(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string ToText(const QString& text)
{
    return text.toStdString();
}

// F1 when the help page is there but no program takes it; the page's path follows.
constexpr const char* HelpViewerMissingPrefix = "Нет программы для просмотра справки: ";

bool IsEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

template <typename Command>
void MainWindow::RunCommand(Command&& command)
{
    const RunningCommand running;
    // A command run inside another one (a box left as the other moves the focus) counts
    // its own flags; the other one's come back after it.
    const KeptFloatingPointEnvironment outer;
    ClearFloatingPointFlags();
    try {
        command();
    } catch (const CommandError& error) {
        Dialogs().ShowMessage(error.what(), "Error");
    } catch (const std::bad_alloc&) {
        Dialogs().ShowMessage(OutOfMemoryText, "Error");
    }
}

// The program's icon, for every window of the program.
static void SetProgramIcon()
{
    Q_INIT_RESOURCE(approxia);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/approxia.svg")));
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(RunningProgramPlace(), parent) {}

MainWindow::MainWindow(ProgramPlace place, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui_MainWindow>()), place_(std::move(place))
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    SetProgramIcon();
    // The client area is 963 x 588 below the menu bar; the window cannot be resized.
    ui->ClientArea->setFixedSize(963, 588);
    setFixedSize(963, 588 + ui->menuBar->sizeHint().height());
    CentreWithFrame(this);

    ApplyClassicLook();
    ui->degreeSpinner->SetAssociate(ui->degreeBox);
    ui->markerSizeSpinner->SetAssociate(ui->markerSizeBox);
    ui->curveWidthSpinner->SetAssociate(ui->curveWidthBox);
    // The listing pads its columns with spaces and the report separates them with tabs:
    // a fixed-width face, a little smaller than the window's so that the five columns of
    // the report fit, with tab stops every eight characters keeps both aligned.
    QFont textAreaFont = ui->textArea->font();
    textAreaFont.setPointSizeF(7.5);
    ui->textArea->setFont(textAreaFont);
    ui->textArea->setTabStopDistance(8 * ui->textArea->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    FillColorPickers();
    ConnectCommands();
    FillCommandTable();
    FillBoxTable();
    ui->aboutPanel->installEventFilter(this);
    // Every key press reaches the window before the focused control.
    qApp->installEventFilter(this);
    // A data file dropped anywhere on the window is opened.
    setAcceptDrops(true);
    OnCreate();
    // The browser window lists the current folder that the settings have chosen.
    browserWindow_ = place_.BrowserDrives ? new FileBrowserWindow(*place_.BrowserDrives, OpenFilter(), this)
                                          : new FileBrowserWindow(OpenFilter(), this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

void MainWindow::ApplyClassicLook()
{
    // Group boxes with their caption on the frame line, as the layout expects.
    static QStyle* const groupBoxStyle = QStyleFactory::create(QStringLiteral("Windows"));
    if (groupBoxStyle)
        for (QGroupBox* box : findChildren<QGroupBox*>())
            box->setStyle(groupBoxStyle);
    // The graph's panel is white around the picture.
    QPalette white = ui->graphFrame->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->graphFrame->setPalette(white);
    ui->graphFrame->setAutoFillBackground(true);
    // The contact address: navy on the window's face, without a frame.
    QPalette address = ui->addressBox->palette();
    address.setColor(QPalette::Text, QColor(0, 0, 128));
    address.setColor(QPalette::Base, address.color(QPalette::Button));
    ui->addressBox->setPalette(address);
    // The about panel names the program with its version, and the help page (F1) where
    // an address would stand: the project has no public one.
    ui->creditLabel->setText(QStringLiteral("Approxia " APPROXIA_VERSION ", 2026"));
    // The about panel's texts are as wide as they are, so that a click beside one hides
    // the panel.
    for (QLabel* label : {ui->aboutHeadingLabel, ui->authorLabel, ui->creditLabel})
        label->resize(label->sizeHint().width(), label->height());
}

// Creation handling: the drive check, the start values, then the settings file, which
// also chooses the current folder.
void MainWindow::OnCreate()
{
    if (!place_.OnFixedDisk) {
        // The start-up goes on, but the window is never shown and the settings file is
        // left alone (Terminated()).
        Dialogs().ShowMessage(DriveRefusalText, DriveRefusalCaption);
        terminated_ = true;
    }
    SetStartupValues();
    ApplySettings(ReadSettings(place_.SettingsPath, place_.ExecutableFolder, place_.SettingsStart));
}

void MainWindow::ApplySettings(const AppSettings& settings)
{
    ui->standardOpenDialogCheckBox->setChecked(settings.UseWindowsOpenDialog);
    ui->saveDialogCheckBox->setChecked(settings.UseSaveDialog);
    ui->filterCheckBox->setChecked(settings.UseFilter);
    OnFilterClicked();
    ui->filterBox->setText(FromText(settings.FilterStr));
    EnterLastDir(settings.LastDir, place_.ExecutableFolder);

    // The sizes go into their boxes as stored; leaving a box checks it.
    const GraphAppearance& a = settings.Appearance;
    const GraphAppearance defaults;
    ui->noMarkersCheckBox->setChecked(a.NoDots);
    ui->markerKindBox->setCurrentIndex(a.DotsKind >= 0 && a.DotsKind < ui->markerKindBox->count() ? a.DotsKind : 0);
    ui->markerSizeBox->setText(FromText(a.DotsSizeText));
    SelectColor(ui->markerColourBox, StandardColorIndex(a.DotsColor) >= 0 ? a.DotsColor : defaults.DotsColor);
    ui->noCurveCheckBox->setChecked(a.NoCurve);
    ui->curveWidthBox->setText(FromText(a.CurveWidthText));
    SelectColor(ui->curveColourBox, StandardColorIndex(a.CurveColor) >= 0 ? a.CurveColor : defaults.CurveColor);
    ui->confidenceBandCheckBox->setChecked(a.ConfidenceBand);
    ui->predictionBandCheckBox->setChecked(a.PredictionBand);
    ui->savePreferencesCheckBox->setChecked(settings.SavePreferences);
}

AppSettings MainWindow::SettingsFromControls() const
{
    AppSettings settings;
    settings.UseWindowsOpenDialog = ui->standardOpenDialogCheckBox->isChecked();
    settings.UseSaveDialog = ui->saveDialogCheckBox->isChecked();
    settings.UseFilter = ui->filterCheckBox->isChecked();
    settings.FilterStr = ToText(ui->filterBox->text());
    settings.LastDir = LastDirOf(Program.DataFileName);
    settings.Appearance = AppearanceFromControls();
    settings.SavePreferences = ui->savePreferencesCheckBox->isChecked();
    return settings;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A settings file that cannot be written keeps the window open, once: the box has told
    // the user, who may put it right and close again. The next close ends the program
    // whatever happens to the settings, and so does a signal.
    if (OnClose() || settingsWriteFailed_ || EndingBySignal()) {
        event->accept();
        return;
    }
    settingsWriteFailed_ = true;
    event->ignore();
}

// Close handling. A settings file that cannot be written is reported. When a signal ends
// the program, the window's dialogs put the report on stderr instead of into a box.
bool MainWindow::OnClose()
{
    // A close while the close handling waits in its box (a signal) writes nothing more.
    if (terminated_ || closing_)
        return true;
    const QScopedValueRollback<bool> closing(closing_, true);
    if (WriteSettings(place_.SettingsPath, SettingsFromControls(), place_.SettingsStart))
        return true;
    Dialogs().ShowMessage(SettingsWriteFailurePrefix + place_.SettingsPath, "Error");
    return false;
}

void MainWindow::ConnectCommands()
{
    auto both = [this](auto* button, QAction* item, void (MainWindow::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, handler);
        connect(item, &QAction::triggered, this, handler);
    };
    both(ui->openButton, ui->openAction, &MainWindow::OnOpenClicked);
    both(ui->fitButton, ui->fitAction, &MainWindow::OnFitClicked);
    both(ui->saveResultsButton, ui->saveResultsAction, &MainWindow::OnSaveResultsClicked);
    both(ui->setRangesButton, ui->setRangesAction, &MainWindow::OnSetRangesClicked);
    both(ui->autoRangesButton, ui->autoRangesAction, &MainWindow::OnAutoRangesClicked);
    both(ui->saveGifButton, ui->saveGifAction, &MainWindow::OnSaveGifClicked);
    both(ui->copyGraphButton, ui->copyGraphAction, &MainWindow::OnCopyGraphClicked);
    connect(ui->settingsAction, &QAction::triggered, this, &MainWindow::OnSettingsClicked);
    connect(ui->appearanceAction, &QAction::triggered, this, &MainWindow::OnAppearanceClicked);
    connect(ui->valueTableAction, &QAction::triggered, this, &MainWindow::OnValueTableClicked);
    connect(ui->singleValueAction, &QAction::triggered, this, &MainWindow::OnSingleValueClicked);
    connect(ui->inverseAction, &QAction::triggered, this, &MainWindow::OnInverseClicked);
    connect(ui->inverseOkButton, &QPushButton::clicked, this, &MainWindow::OnInverseOkClicked);
    connect(ui->statisticsAction, &QAction::triggered, this, &MainWindow::OnStatisticsClicked);
    connect(ui->statisticsCopyButton, &QPushButton::clicked, this, &MainWindow::OnStatisticsCopyClicked);
    connect(ui->statisticsOkButton, &QPushButton::clicked, this, &MainWindow::OnStatisticsOkClicked);
    connect(ui->statisticsTabs, &QTabWidget::currentChanged, this, [this] { RunCommand([this] { FillModelChoice(); }); });
    connect(ui->singleValueBox, &QLineEdit::textChanged, this, &MainWindow::ShowSingleValueIntervals);
    connect(ui->helpAction, &QAction::triggered, this, &MainWindow::OnHelpClicked);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::OnAboutClicked);
    // Like the classic check box, a change made by the program runs the handler too.
    connect(ui->exponentialCheckBox, &QCheckBox::toggled, this, &MainWindow::OnExponentialClicked);
    connect(ui->filterCheckBox, &QCheckBox::toggled, this, &MainWindow::OnFilterClicked);
    connect(ui->rangesOkButton, &QPushButton::clicked, this, &MainWindow::OnRangesOkClicked);
    connect(ui->appearanceOkButton, &QPushButton::clicked, this, &MainWindow::OnAppearanceOkClicked);
    connect(ui->tableOkButton, &QPushButton::clicked, this, &MainWindow::OnTableOkClicked);
    connect(ui->settingsOkButton, &QPushButton::clicked, this, &MainWindow::OnSettingsOkClicked);
}

// ---- Command states -----------------------------------------------------------------

void MainWindow::FillCommandTable()
{
    // The commands and controls of each row, in the order in which a fit enables them.
    commandRows_ = {
        {EnabledIn::Always, {ui->openButton, ui->openAction}},
        {EnabledIn::Always, {ui->settingsAction, ui->appearanceAction, ui->helpAction, ui->aboutAction}},
        {EnabledIn::Data, {ui->fitButton, ui->fitAction}},
        {EnabledIn::DataAllowingExponential, {ui->exponentialCheckBox}},
        {EnabledIn::DataWithPolynomial, {ui->degreeLabel, ui->degreeBox, ui->degreeSpinner}},
        {EnabledIn::Fitted, {ui->saveResultsButton, ui->saveResultsAction}},
        {EnabledIn::Fitted, {ui->saveGifButton, ui->saveGifAction}},
        {EnabledIn::Fitted, {ui->copyGraphButton, ui->copyGraphAction}},
        {EnabledIn::Fitted, {ui->setRangesButton, ui->setRangesAction}},
        {EnabledIn::Fitted, {ui->autoRangesButton, ui->autoRangesAction}},
        {EnabledIn::Fitted, {ui->valueTableAction}},
        {EnabledIn::Fitted, {ui->singleValueAction}},
        {EnabledIn::Fitted, {ui->inverseAction}},
        {EnabledIn::Fitted, {ui->statisticsAction}},
    };
}

void MainWindow::EnterCommandState(CommandState state)
{
    commandState_ = state;
    ApplyCommandState();
}

void MainWindow::ApplyCommandState()
{
    const bool data = commandState_ != CommandState::NoData;
    // With data that the exponential model cannot take, its check box is unchecked
    // (which runs its handler) before it is disabled.
    const bool exponentialAllowed = data && FirstPointWithoutPositiveY(ProgramY()) < 0;
    if (data && !exponentialAllowed)
        ui->exponentialCheckBox->setChecked(false);
    for (const CommandRow& row : commandRows_) {
        bool enabled = false;
        switch (row.when) {
        case EnabledIn::Always: enabled = true; break;
        case EnabledIn::Data: enabled = data; break;
        case EnabledIn::DataAllowingExponential: enabled = exponentialAllowed; break;
        case EnabledIn::DataWithPolynomial: enabled = data && !ui->exponentialCheckBox->isChecked(); break;
        case EnabledIn::Fitted: enabled = commandState_ == CommandState::Fitted; break;
        }
        for (QObject* control : row.controls) {
            if (auto* item = qobject_cast<QAction*>(control))
                item->setEnabled(enabled);
            else
                static_cast<QWidget*>(control)->setEnabled(enabled);
        }
    }
}

void MainWindow::FillColorPickers()
{
    for (QComboBox* picker : {ui->markerColourBox, ui->curveColourBox}) {
        picker->setIconSize(QSize(16, 10));
        for (const NamedColor& color : StandardColors) {
            QPixmap swatch(16, 10);
            swatch.fill(QColor(color.Value & 0xFF, (color.Value >> 8) & 0xFF, (color.Value >> 16) & 0xFF));
            QPainter border(&swatch);
            border.setPen(Qt::black);
            border.drawRect(0, 0, 15, 9);
            border.end();
            picker->addItem(QIcon(swatch), QString::fromLatin1(color.Name), static_cast<uint>(color.Value));
        }
    }
    const GraphAppearance defaults;
    SelectColor(ui->markerColourBox, defaults.DotsColor);
    SelectColor(ui->curveColourBox, defaults.CurveColor);
}

GraphColor MainWindow::ColorOf(const QComboBox* picker, GraphColor fallback)
{
    if (picker->currentIndex() < 0)
        return fallback;
    return picker->currentData().toUInt();
}

void MainWindow::SelectColor(QComboBox* picker, GraphColor color)
{
    picker->setCurrentIndex(StandardColorIndex(color));
}

GraphAppearance MainWindow::AppearanceFromControls() const
{
    const GraphAppearance defaults;
    GraphAppearance appearance;
    appearance.NoDots = ui->noMarkersCheckBox->isChecked();
    appearance.DotsKind = ui->markerKindBox->currentIndex();
    appearance.DotsSizeText = ToText(ui->markerSizeBox->text());
    appearance.DotsColor = ColorOf(ui->markerColourBox, defaults.DotsColor);
    appearance.NoCurve = ui->noCurveCheckBox->isChecked();
    appearance.CurveWidthText = ToText(ui->curveWidthBox->text());
    appearance.CurveColor = ColorOf(ui->curveColourBox, defaults.CurveColor);
    appearance.ConfidenceBand = ui->confidenceBandCheckBox->isChecked();
    appearance.PredictionBand = ui->predictionBandCheckBox->isChecked();
    return appearance;
}

const QImage& MainWindow::GraphImage() const
{
    return ui->graphBox->Canvas();
}

Model MainWindow::ChosenModel() const
{
    return ui->exponentialCheckBox->isChecked() ? Model::Exponential : Model::Polynomial;
}

void MainWindow::Redraw()
{
    const GraphAppearance appearance = AppearanceFromControls();
    GraphContent content = ProgramGraphContent(ChosenModel());
    // The bands are made only where they are drawn.
    if ((appearance.ConfidenceBand || appearance.PredictionBand) && commandState_ == CommandState::Fitted)
        content.statistics = StatisticsOfChosenModel();
    ui->graphBox->Paint([&](QImage& image) { DrawGraph(image, appearance, content); });
}

void MainWindow::SetTextAreaLines(const std::vector<std::string>& lines)
{
    QStringList text;
    text.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        text.append(FromText(line));
    ui->textArea->setPlainText(text.join(QLatin1Char('\n')));
}

std::vector<std::string> MainWindow::TextAreaLines() const
{
    std::vector<std::string> lines;
    for (const QString& line : ui->textArea->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(ToText(line));
    return lines;
}

// ---- Window keys --------------------------------------------------------------------

void MainWindow::FillBoxTable()
{
    // The value-table boxes and the appearance panel's boxes take their value when the
    // focus leaves them.
    const std::pair<QLineEdit*, void (MainWindow::*)()> exits[] = {
        {ui->markerSizeBox, &MainWindow::OnMarkerSizeBoxLeft}, {ui->curveWidthBox, &MainWindow::OnCurveWidthBoxLeft},
        {ui->xAxisNameBox, &MainWindow::OnXAxisNameBoxLeft}, {ui->yAxisNameBox, &MainWindow::OnYAxisNameBoxLeft}};
    for (const auto& [box, exit] : exits)
        boxRules_[box].exit = [this, exit = exit] { (this->*exit)(); };
    for (QLineEdit* box : {ui->tableFromBox, ui->tableToBox, ui->tableStepBox, ui->tableCountBox})
        boxRules_[box].exit = [this, box] { OnTableBoxLeft(box); };
    // Enter fits in the degree box, computes in the single-value box, and moves on as Tab
    // does in the boxes of the other panels.
    boxRules_[ui->degreeBox].enter = &MainWindow::OnFitClicked;
    boxRules_[ui->singleValueBox].enter = &MainWindow::OnSingleValueEnter;
    boxRules_[ui->inverseYBox].enter = &MainWindow::OnInverseOkClicked;
    boxRules_[ui->inverseReplicatesBox].enter = &MainWindow::OnInverseOkClicked;
    boxRules_[ui->statisticsLevelBox].exit = [this] { OnStatisticsLevelBoxLeft(); };
    boxRules_[ui->statisticsLevelBox].enter = &MainWindow::OnPanelBoxEnter;
    for (QLineEdit* box : {ui->yMaxBox, ui->yMinBox, ui->xMaxBox, ui->xMinBox, ui->xAxisNameBox, ui->yAxisNameBox,
                           ui->tableFromBox, ui->tableToBox, ui->tableStepBox, ui->tableCountBox})
        boxRules_[box].enter = &MainWindow::OnPanelBoxEnter;
    boxRules_[ui->tableCountBox].unselected = true;
    boxRules_[ui->singleValueBox].unselected = true;
    boxRules_[ui->inverseYBox].unselected = true;
}

const MainWindow::BoxRules* MainWindow::RulesOf(const QObject* control) const
{
    const auto rules = boxRules_.find(control);
    return rules == boxRules_.end() ? nullptr : &rules->second;
}


bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this && DropOfFile(event))
        return true;
    if (LeavingControl(watched, event))
        return true;
    if (watched == ui->aboutPanel && event->type() == QEvent::MouseButtonPress) {
        // A click on the panel itself, not on its texts, hides it.
        const auto* click = static_cast<QMouseEvent*>(event);
        if (!ui->aboutPanel->childAt(click->position().toPoint()))
            ui->aboutPanel->hide();
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;

    if (event->type() == QEvent::ShortcutOverride) {
        // Menu shortcuts come before the focused control, even where an edit box would
        // take the key for itself.
        const QAction* command = CommandOfShortcut(static_cast<QKeyEvent*>(event));
        return command && command->isEnabled();
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The shortcut of a disabled command does nothing at all: it does not reach the
    // focused control as a key of its own (Alt+Backspace as Backspace in an edit box).
    if (const QAction* command = CommandOfShortcut(key); command && !command->isEnabled())
        return true;
    // In the menu bar's keyboard navigation the keys are the menu bar's: Esc leaves it.
    if (qobject_cast<QMenuBar*>(widget))
        return false;
    if (key->key() == Qt::Key_Escape) {
        HidePanels();
        return true;
    }
    if (!IsEnter(key))
        return false;
    if (const BoxRules* rules = RulesOf(widget); rules && rules->enter) {
        (this->*rules->enter)();
        return true;
    }
    // Enter on a focused button presses it.
    if (auto* button = qobject_cast<QPushButton*>(widget); button && button->hasFocus()) {
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
    return false;
}

const QAction* MainWindow::CommandOfShortcut(const QKeyEvent* key) const
{
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : findChildren<QAction*>())
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return action;
    return nullptr;
}

bool MainWindow::LeavingControl(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::Wheel) {
        const bool drop = dropClick_ && type == QEvent::MouseButtonPress;
        dropClick_ = false;
        return drop;
    }
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    // A box is left when the focus moves to another control of the window, not while
    // another window, a drop-down list or the menu bar holds it for a while.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
        return false;
    if (type == QEvent::FocusIn) {
        if (!leavingBox_)
            enteredControl_ = widget;
        if (const BoxRules* rules = RulesOf(widget); rules && rules->unselected) {
            // Such a box shows its text unselected also when Tab or Enter reaches it,
            // where an edit box would select it.
            auto* box = static_cast<QLineEdit*>(widget);
            box->event(event);
            box->deselect();
            return true;
        }
        return false;
    }
    if (reason == Qt::ActiveWindowFocusReason || leavingBox_ || widget != enteredControl_)
        return false;
    const BoxRules* rules = RulesOf(widget);
    if (!rules || !rules->exit)
        return false;
    {
        // The control the focus is going to has not got it yet; when the handler puts
        // the focus back, it never will, and must not see an exit of its own.
        const QScopedValueRollback<bool> leaving(leavingBox_, true);
        rules->exit();
    }
    enteredControl_ = focusWidget();
    // The press that is taking the focus reaches its control after this; it must not
    // press a button once the box has kept the focus.
    dropClick_ = reason == Qt::MouseFocusReason && enteredControl_ == widget;
    // A box that took the focus back has not lost it: its own handling of a lost focus,
    // which would drop the selection and hide the text cursor, does not run.
    return enteredControl_ == widget;
}

void MainWindow::HidePanels()
{
    for (QWidget* panel : {static_cast<QWidget*>(ui->rangesPanel), static_cast<QWidget*>(ui->appearancePanel),
                           static_cast<QWidget*>(ui->valueTablePanel), static_cast<QWidget*>(ui->statisticsPanel),
                           static_cast<QWidget*>(ui->singleValuePanel), static_cast<QWidget*>(ui->inversePanel),
                           static_cast<QWidget*>(ui->settingsPanel), static_cast<QWidget*>(ui->aboutPanel)})
        panel->hide();
    ui->openButton->setFocus();
}

void MainWindow::FocusBox(QLineEdit* box)
{
    // An edit box that gets the focus shows its text selected, so typing replaces it.
    box->setFocus();
    box->selectAll();
}

void MainWindow::OnPanelBoxEnter()
{
    focusNextChild();
}

// ---- Open command -------------------------------------------------------------------

std::string MainWindow::OpenFilter() const
{
    return ui->filterCheckBox->isChecked() ? ToText(ui->filterBox->text()) : std::string();
}

std::optional<std::string> MainWindow::ChooseDataFile()
{
    const std::string filter = OpenFilter();
    if (!ui->standardOpenDialogCheckBox->isChecked()) {
        // The program's own browser window, with the folder and selection of its last use.
        EndSignals::EndIfSignalled();
        // The browser's event loop is not the command's arithmetic.
        const KeptFloatingPointEnvironment kept;
        return browserWindow_->Choose(filter);
    }
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    const auto chosen = Dialogs().ChooseFileToOpen(folder, filter);
    if (!chosen)
        return std::nullopt;
    const std::string path = AbsolutePath(*chosen);
    // The next open dialog starts in the chosen file's folder.
    std::filesystem::current_path(FolderOf(path), error);
    return path;
}

void MainWindow::ResetForLoading()
{
    setWindowTitle(QStringLiteral("Approxia"));
    ui->graphBox->Clear();
    ui->textArea->clear();
    ui->degreeBox->setText(QStringLiteral("1"));
    ui->degreeSpinner->setPosition(1);
    EnterCommandState(CommandState::NoData);
    Program.DecimalComma = false;
    statistics_.Clear();
    modelChoice_.Clear();
    FillStatisticsPanel();
    ShowSingleValueIntervals();
    ShowDetectionLimits();
}

void MainWindow::ShowLoadedData()
{
    ui->degreeSpinner->setMaximum(MaxDegree(Program.PointCount));
    setWindowTitle(QStringLiteral("Approxia  ") + FromText(ShownText(Program.DataFileName)));
    SetTextAreaLines(DataListing(ProgramPoints()));

    EnterCommandState(CommandState::DataLoaded);
    // Show the listing and the enabled controls before the focus moves; input waits.
    {
        const KeptFloatingPointEnvironment kept;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    FocusDegreeOrFit();
}

void MainWindow::OnOpenClicked()
{
    RunCommand([this] {
        if (const auto path = ChooseDataFile())
            LoadChosenFile(*path);
    });
}

void MainWindow::OpenDataFile(const std::string& path)
{
    RunCommand([&] {
        // Where the browser and the standard dialog would have left it had they chosen it.
        browserWindow_->SetFilter(OpenFilter());
        browserWindow_->Reveal(path);
        std::error_code error;
        std::filesystem::current_path(FolderOf(path), error);
        LoadChosenFile(path);
    });
}

namespace {

// The one local file that a drag carries, as the bytes of its path; nothing for several
// files, a folder or anything else.
std::optional<std::string> DraggedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile())
        return std::nullopt;
    // The path's bytes as the URL carries them, also where they are not UTF-8.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const std::string path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error))
        return std::nullopt;
    return path;
}

} // namespace

bool MainWindow::DropOfFile(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drag = static_cast<QDropEvent*>(event);
    const std::optional<std::string> path = DraggedFile(drag->mimeData());
    if (!path)
        return false;
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (type == QEvent::Drop) {
        // Opened once the drop is over, so that a message box of the open command does
        // not hold up the program that the file came from.
        const std::string file = AbsolutePath(*path);
        QTimer::singleShot(0, this, [this, file] { OpenDataFile(file); });
    }
    return true;
}

void MainWindow::LoadChosenFile(const std::string& path)
{
    Program.DataFileName = path;
    ResetForLoading();
    if (LoadIntoProgram(DataFileKinds::RegularOnly) == LoadOutcome::Loaded)
        ShowLoadedData();
}

// ---- Fit command --------------------------------------------------------------------

void MainWindow::OnFitClicked()
{
    RunCommand([this] {
        // A fit that ends early leaves no statistics, nor those of the fit before.
        statistics_.Clear();
        modelChoice_.Clear();
        const DataPoints points = ProgramPoints();
        Fit fit;
        try {
            fit = FitIntoProgram([&](Fit& into) {
                if (ChosenModel() == Model::Exponential) {
                    FitExponential(points, into);
                } else {
                    const int degree = DegreeFromText(ToText(ui->degreeBox->text()), ui->degreeSpinner->Maximum());
                    ui->degreeBox->setText(QString::number(degree));
                    FitPolynomial(points, degree, into);
                }
            });
        } catch (...) {
            FillStatisticsPanel();
            ShowSingleValueIntervals();
            ShowDetectionLimits();
            throw;
        }
        SetTextAreaLines(FitReportLines(points, fit, Program.DataFileName));
        statistics_.Start(fit, StableSolveOf(fit));
        modelChoice_.Start(fit, points);
        FinishFit();
        // After the report and the graph are shown; the statistics take its digits.
        const AccuracyVerdict verdict = WarnIfUnreliable(fit, statistics_.Stable());
        statistics_.SetVerdictDigits(verdict.estimated ? std::optional<double>(verdict.digits) : std::nullopt);
        FillStatisticsPanel();
        ShowSingleValueIntervals();
        ShowDetectionLimits();
    });
}

void MainWindow::FinishFit()
{
    EnterCommandState(CommandState::Fitted);
    ui->saveResultsButton->setFocus();
    SetAutomaticRanges();
    Redraw();
}

void MainWindow::OnExponentialClicked()
{
    RunCommand([this] {
        const bool exponential = ui->exponentialCheckBox->isChecked();
        if (exponential) {
            ui->degreeBox->setText(QStringLiteral("1"));
            ui->degreeSpinner->setPosition(1);
        }
        ApplyCommandState();
        FocusDegreeOrFit();
    });
}

// ---- Ranges -------------------------------------------------------------------------

void MainWindow::OnAutoRangesClicked()
{
    RunCommand([this] {
        SetAutomaticRanges();
        Redraw();
    });
}

void MainWindow::OnSetRangesClicked()
{
    RunCommand([this] {
        ui->rangesPanel->show();
        ui->yMaxBox->setText(FromText(RealToText(3, 3, Program.YMax)));
        ui->yMinBox->setText(FromText(RealToText(3, 3, Program.YMin)));
        ui->xMaxBox->setText(FromText(RealToText(3, 3, Program.XMax)));
        ui->xMinBox->setText(FromText(RealToText(3, 3, Program.XMin)));
        FocusBox(ui->yMaxBox);
    });
}

void MainWindow::OnRangesOkClicked()
{
    RunCommand([this] {
        struct End {
            QLineEdit* box;
            long double* value;
            const char* name;
        };
        const End ends[] = {{ui->yMaxBox, &Program.YMax, "Ymax"},
                            {ui->yMinBox, &Program.YMin, "Ymin"},
                            {ui->xMaxBox, &Program.XMax, "Xmax"},
                            {ui->xMinBox, &Program.XMin, "Xmin"}};
        for (const End& end : ends) {
            // An end that does not read keeps its previous value.
            long double value;
            if (!TextToReal(ToText(end.box->text()), value)) {
                Dialogs().ShowMessage(std::string("Нечисловое значение: ") + end.name, "Error");
                FocusBox(end.box);
                return;
            }
            *end.value = value;
        }
        ui->rangesPanel->hide();
        Redraw();
    });
}

// ---- Results file, graph export ----------------------------------------------------

void MainWindow::OnSaveResultsClicked()
{
    RunCommand([this] {
        // Its notices come before the record is written, and say that it is: a signal
        // under one lets the record be written.
        const FinishingCommand finishing;
        if (SaveResults(TextAreaLines(), Program.DataFileName, ui->saveDialogCheckBox->isChecked()))
            FocusDegreeOrFit();
    });
}

void MainWindow::FocusDegreeOrFit()
{
    if (ui->exponentialCheckBox->isChecked())
        ui->fitButton->setFocus();
    else
        FocusBox(ui->degreeBox);
}

void MainWindow::OnSaveGifClicked()
{
    RunCommand([this] {
        const QImage image = GraphImage().convertToFormat(QImage::Format_RGB32);
        SaveGraphAsGif(PixelsOf(image), Program.DataFileName, ui->saveDialogCheckBox->isChecked());
    });
}

void MainWindow::OnCopyGraphClicked()
{
    RunCommand([this] { QGuiApplication::clipboard()->setImage(GraphImage()); });
}

// ---- Value table ----------------------------------------------------------------------

void MainWindow::OnValueTableClicked()
{
    RunCommand([this] {
        const TableBoxTexts texts = ChangeProgramTableInputs(
            [](TableInputs& inputs) { return OpenValueTable(inputs, Program.XMin, Program.XMax); });
        ui->valueTablePanel->show();
        ui->tableFromBox->setText(FromText(texts.xFrom));
        ui->tableToBox->setText(FromText(texts.xTo));
        ui->tableStepBox->setText(FromText(texts.step));
        ui->tableCountBox->setText(FromText(texts.count));
        FocusBox(ui->tableFromBox);
    });
}

void MainWindow::BackToTableBox(QLineEdit* box)
{
    if (ui->valueTablePanel->isHidden())
        return;
    if (box == ui->tableCountBox)
        box->setFocus();
    else
        FocusBox(box);
}

void MainWindow::OnTableBoxLeft(QLineEdit* box)
{
    RunCommand([this, box] {
        const std::string text = ToText(box->text());
        const bool read = ChangeProgramTableInputs([&](TableInputs& inputs) {
            if (box == ui->tableStepBox || box == ui->tableCountBox) {
                // The step and the number of points follow each other.
                const bool step = box == ui->tableStepBox;
                const auto other = step ? LeaveTableStep(inputs, text) : LeaveTableCount(inputs, text);
                if (other)
                    (step ? ui->tableCountBox : ui->tableStepBox)->setText(FromText(*other));
                return other.has_value();
            }
            return box == ui->tableFromBox ? LeaveTableXFrom(inputs, text) : LeaveTableXTo(inputs, text);
        });
        if (!read)
            BackToTableBox(box);
    });
}

void MainWindow::OnTableOkClicked()
{
    RunCommand([this] {
        // The button takes the focus first, as a click gives it: the box being left reads
        // its text, and one whose text does not read keeps the focus and the panel.
        ui->tableOkButton->setFocus();
        if (focusWidget() != ui->tableOkButton)
            return;
        std::vector<std::string> lines;
        bool built = false;
        try {
            built = ValueTable(ProgramFunction(ChosenModel()), ProgramTableInputs(), ProgramTableHeading(), lines);
        } catch (const CommandError&) {
            // The rows before the one that failed stay.
            ui->valueTablePanel->hide();
            SetTextAreaLines(lines);
            throw;
        }
        if (!built) {
            // Too many rows: the panel stays for a smaller count or a larger step.
            ui->tableCountBox->setFocus();
            return;
        }
        ui->valueTablePanel->hide();
        SetTextAreaLines(lines);
    });
}

// ---- Single value ---------------------------------------------------------------------

void MainWindow::OnSingleValueClicked()
{
    RunCommand([this] {
        ui->singleValuePanel->show();
        ui->singleValueBox->setFocus();
        ShowSingleValueIntervals();
    });
}

void MainWindow::OnSingleValueEnter()
{
    RunCommand([this] {
        long double x = 0;
        if (!ReadNumberEntry(ToText(ui->singleValueBox->text()), x)) {
            ui->singleValueBox->setFocus();
            return;
        }
        ui->singleValuePanel->hide();
        ui->textArea->appendPlainText(FromText(SingleValueLine(ProgramFunction(ChosenModel()), x)));
    });
}

// ---- X from a measured Y -----------------------------------------------------------

void MainWindow::OnInverseClicked()
{
    RunCommand([this] {
        ui->inversePanel->show();
        ShowDetectionLimits();
        ui->inverseYBox->setFocus();
    });
}

void MainWindow::ShowDetectionLimits()
{
    if (ui->inversePanel->isHidden())
        return;
    const FitStatistics* statistics = StatisticsOfChosenModel();
    ui->inverseLimitsLabel->setText(statistics ? FromText(DetectionLimitsText(DetectionLimitsOf(*statistics))) : QString());
}

void MainWindow::OnInverseOkClicked()
{
    RunCommand([this] {
        long double y = 0;
        if (!ReadNumberEntry(ToText(ui->inverseYBox->text()), y)) {
            ui->inverseYBox->setFocus();
            return;
        }
        int replicates = 1;
        if (!ReadReplicatesEntry(ToText(ui->inverseReplicatesBox->text()), replicates)) {
            FocusBox(ui->inverseReplicatesBox);
            return;
        }
        ui->inversePanel->hide();
        // X is read off the fit whose statistics stand under the chosen model.
        const FitStatistics* statistics = StatisticsOfChosenModel();
        InversePrediction inverse;
        inverse.y = y;
        inverse.replicates = replicates;
        inverse.note = NoStatisticsOfModelText;
        if (statistics)
            inverse = PredictX(*statistics, y, replicates);
        ui->textArea->appendPlainText(FromText(InverseLine(inverse)));
    });
}

// ---- Statistics panel and the single value's intervals -----------------------------

namespace {

// What the panel shows before any fit of the loaded data.
constexpr const char* NoFitText = "Статистика появится после расчета.";

void FillTable(QTableWidget* table, const std::vector<std::vector<std::string>>& rows)
{
    table->clearContents();
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row)
        for (int column = 0; column < int(rows[std::size_t(row)].size()) && column < table->columnCount(); ++column)
            table->setItem(row, column, new QTableWidgetItem(FromText(rows[std::size_t(row)][std::size_t(column)])));
    table->resizeColumnsToContents();
}

} // namespace

const FitStatistics* MainWindow::StatisticsOfChosenModel()
{
    if (!statistics_.HasFit() || statistics_.Exponential() != (ChosenModel() == Model::Exponential))
        return nullptr;
    return statistics_.Statistics();
}

void MainWindow::OnStatisticsClicked()
{
    RunCommand([this] {
        ui->statisticsPanel->show();
        FillStatisticsPanel();
        FocusBox(ui->statisticsLevelBox);
    });
}

void MainWindow::FillStatisticsPanel()
{
    // Made only for a panel that shows them; opening it fills it.
    if (ui->statisticsPanel->isHidden())
        return;
    QTableWidget* coefficients = ui->coefficientTable;
    QTableWidget* summary = ui->summaryTable;
    const FitStatistics* statistics = statistics_.Statistics();
    if (!statistics) {
        ui->statisticsTitleLabel->clear();
        coefficients->setRowCount(0);
        summary->setRowCount(0);
        ui->statisticsWarningLabel->setText(FromText(NoFitText));
        ui->statisticsCopyButton->setEnabled(false);
        FillModelChoice();
        return;
    }
    const StatisticsTable table = MakeStatisticsTable(*statistics, statistics_.VerdictDigits());
    ui->statisticsTitleLabel->setText(FromText(table.title));
    coefficients->setColumnCount(int(table.header.size()));
    QStringList header;
    for (const std::string& caption : table.header)
        header << FromText(caption);
    coefficients->setHorizontalHeaderLabels(header);
    FillTable(coefficients, table.coefficients);
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, value] : table.summary)
        rows.push_back({name, value});
    FillTable(summary, rows);
    ui->statisticsWarningLabel->setText(FromText(table.warning));
    ui->statisticsCopyButton->setEnabled(true);
    FillModelChoice();
}

std::vector<TextTable> MainWindow::ModelChoiceTables()
{
    if (const DegreeTable* degrees = modelChoice_.Degrees())
        return {DegreeTableText(*degrees, modelChoice_.FittedDegree())};
    if (const ExponentialComparison* compared = modelChoice_.Exponentials(statistics_.Level()))
        return {ExponentialComparisonText(*compared), ExponentialOnYText(compared->scaled),
                ExponentialOnYText(compared->offset)};
    return {};
}

void MainWindow::FillModelChoice()
{
    QTabWidget* tabs = ui->statisticsTabs;
    tabs->setTabText(tabs->indexOf(ui->modelChoiceTab),
                     modelChoice_.Exponential() ? QStringLiteral("Экспонента по Y") : QStringLiteral("Выбор степени"));
    if (ui->statisticsPanel->isHidden() || tabs->currentWidget() != ui->modelChoiceTab)
        return;
    QTableWidget* main = ui->choiceTable;
    QTableWidget* detail = ui->choiceDetailTable;
    const std::vector<TextTable> tables = ModelChoiceTables();
    auto headed = [](QTableWidget* table, const std::vector<std::string>& header) {
        table->setColumnCount(int(header.size()));
        QStringList labels;
        for (const std::string& caption : header)
            labels << FromText(caption);
        table->setHorizontalHeaderLabels(labels);
    };
    QStringList notes;
    if (tables.empty()) {
        main->setRowCount(0);
        detail->setRowCount(0);
        detail->hide();
        ui->choiceAdviceLabel->setText(FromText(NoFitText));
        return;
    }
    for (const TextTable& table : tables)
        for (const std::string& note : table.notes)
            notes << FromText(note);
    headed(main, tables[0].header);
    FillTable(main, tables[0].rows);
    // The row recommended: the degree, or the model that the data support.
    int recommended = -1;
    if (const DegreeTable* degrees = modelChoice_.Degrees())
        recommended = degrees->recommendedDegree - 1;
    else if (const ExponentialComparison* compared = modelChoice_.Exponentials(statistics_.Level()))
        recommended = int(compared->supported) - int(ExponentialChoice::Linearised);
    if (recommended >= 0 && recommended < main->rowCount())
        for (int column = 0; column < main->columnCount(); ++column)
            if (QTableWidgetItem* item = main->item(recommended, column)) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
    // The comparison as high as its rows, the table of degrees as high as there is room.
    const int frame = 2 * main->frameWidth();
    main->setMaximumHeight(tables.size() > 1 ? frame + main->horizontalHeader()->sizeHint().height()
                                                   + main->rowCount() * main->verticalHeader()->defaultSectionSize()
                                             : QWIDGETSIZE_MAX);
    // Under the comparison the fits on Y, each under its title, every parameter with its
    // error and interval.
    detail->setVisible(tables.size() > 1);
    if (tables.size() > 1) {
        std::vector<std::string> header;
        for (std::size_t t = 1; t < tables.size() && header.empty(); ++t)
            header = tables[t].header;
        headed(detail, header.empty() ? std::vector<std::string>(2) : header);
        std::vector<std::vector<std::string>> rows;
        std::vector<std::pair<int, std::string>> titles;  // row, title
        for (std::size_t t = 1; t < tables.size(); ++t) {
            titles.emplace_back(int(rows.size()), tables[t].title);
            rows.emplace_back();
            rows.insert(rows.end(), tables[t].rows.begin(), tables[t].rows.end());
        }
        FillTable(detail, rows);
        detail->clearSpans();
        for (const auto& [row, title] : titles) {
            auto* item = new QTableWidgetItem(FromText(title));
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            detail->setItem(row, 0, item);
            detail->setSpan(row, 0, 1, detail->columnCount());
        }
    }
    ui->choiceAdviceLabel->setText(notes.join(QLatin1Char('\n')));
}

void MainWindow::OnStatisticsCopyClicked()
{
    RunCommand([this] {
        const FitStatistics* statistics = statistics_.Statistics();
        if (!statistics)
            return;
        // The table of the tab shown.
        std::vector<std::string> lines;
        if (ui->statisticsTabs->currentWidget() == ui->modelChoiceTab) {
            for (const TextTable& table : ModelChoiceTables())
                for (std::string& line : TextTableLines(table))
                    lines.push_back(std::move(line));
        } else {
            lines = StatisticsTableLines(MakeStatisticsTable(*statistics, statistics_.VerdictDigits()));
        }
        QString text;
        for (const std::string& line : lines)
            text += FromText(line) + QLatin1Char('\n');
        QGuiApplication::clipboard()->setText(text);
    });
}

void MainWindow::OnStatisticsOkClicked()
{
    RunCommand([this] { ui->statisticsPanel->hide(); });
}

void MainWindow::OnStatisticsLevelBoxLeft()
{
    RunCommand([this] {
        long double level = 0;
        const bool number = ReadNumberEntry(ui->statisticsLevelBox->text().toStdString(), level);
        if (number && !IsConfidenceLevel(static_cast<double>(level)))
            Dialogs().ShowMessage(ConfidenceLevelText, "Error");
        if (!number || !IsConfidenceLevel(static_cast<double>(level))) {
            // Unless Esc has hidden the panel meanwhile, the box takes the focus back.
            if (!ui->statisticsPanel->isHidden())
                FocusBox(ui->statisticsLevelBox);
            return;
        }
        if (static_cast<double>(level) == statistics_.Level())
            return;
        statistics_.SetLevel(static_cast<double>(level));
        FillStatisticsPanel();
        ShowSingleValueIntervals();
        ShowDetectionLimits();
        const GraphAppearance appearance = AppearanceFromControls();
        if ((appearance.ConfidenceBand || appearance.PredictionBand) && commandState_ == CommandState::Fitted)
            Redraw();
    });
}

void MainWindow::ShowSingleValueIntervals()
{
    QLabel* label = ui->singleValueIntervalsLabel;
    if (ui->singleValuePanel->isHidden()) {
        label->clear();
        return;
    }
    // Read as it is typed: no message, and what the reading flags is not the command's.
    const KeptFloatingPointEnvironment kept;
    long double x = 0;
    bool number = false;
    try {
        number = TextToReal(ui->singleValueBox->text().toStdString(), x);
    } catch (const FloatingPointError&) {
        number = false;  // beyond the extended range
    }
    const FitStatistics* statistics = number ? StatisticsOfChosenModel() : nullptr;
    if (!statistics) {
        label->clear();
        return;
    }
    QString text = FromText(PredictionIntervalsText(PredictAt(*statistics, x), statistics->level));
    if (!statistics->warning.empty())
        text += QLatin1Char('\n') + FromText(statistics->warning);
    label->setText(text);
}

// ---- Appearance panel ---------------------------------------------------------------

void MainWindow::OnAppearanceClicked()
{
    RunCommand([this] {
        ui->appearancePanel->show();
        ui->xAxisNameBox->setText(FromText(Program.XAxisName));
        ui->yAxisNameBox->setText(FromText(Program.YAxisName));
        FocusBox(ui->yAxisNameBox);
    });
}

void MainWindow::OnMarkerSizeBoxLeft()
{
    const SpinnerValue size = ClampMarkerSize(ToText(ui->markerSizeBox->text()));
    ui->markerSizeSpinner->setPosition(size.Position);
    ui->markerSizeBox->setText(FromText(size.Text));
}

void MainWindow::OnCurveWidthBoxLeft()
{
    const SpinnerValue width = ClampCurveWidth(ToText(ui->curveWidthBox->text()));
    ui->curveWidthSpinner->setPosition(width.Position);
    ui->curveWidthBox->setText(FromText(width.Text));
}

void MainWindow::OnXAxisNameBoxLeft()
{
    Program.XAxisName = CutXAxisName(ToText(ui->xAxisNameBox->text()));
    ui->xAxisNameBox->setText(FromText(Program.XAxisName));
}

void MainWindow::OnYAxisNameBoxLeft()
{
    Program.YAxisName = CutYAxisName(ToText(ui->yAxisNameBox->text()));
    ui->yAxisNameBox->setText(FromText(Program.YAxisName));
}

void MainWindow::OnAppearanceOkClicked()
{
    RunCommand([this] {
        ui->appearancePanel->hide();
        // Redraw only a graph that belongs to the loaded data: before the first fit of
        // a file there is none (the ranges and the curve would be those of another file).
        if (commandState_ == CommandState::Fitted)
            Redraw();
    });
}

// ---- Settings, about, help ----------------------------------------------------------

void MainWindow::OnSettingsClicked()
{
    RunCommand([this] {
        ui->filterBox->setEnabled(ui->filterCheckBox->isChecked());
        ui->settingsPanel->show();
        ui->settingsOkButton->setFocus();
    });
}

void MainWindow::OnFilterClicked()
{
    RunCommand([this] { ui->filterBox->setEnabled(ui->filterCheckBox->isChecked()); });
}

void MainWindow::OnSettingsOkClicked()
{
    RunCommand([this] { ui->settingsPanel->hide(); });
}

void MainWindow::OnAboutClicked()
{
    RunCommand([this] { ui->aboutPanel->show(); });
}

void MainWindow::OnHelpClicked()
{
    RunCommand([] {
        // Beside the executable, or where the system's installation keeps it.
        const std::string path = HelpPagePath(ExecutableFolder());
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return;
        if (!Dialogs().OpenDocument(path))
            Dialogs().ShowMessage(HelpViewerMissingPrefix + path, "Error");
    });
}
