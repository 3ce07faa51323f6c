#include "app/Unit1.h"

#include "ui_Unit1.h"

#include "base/CommandErrors.h"
#include "base/DriveCheck.h"
#include "base/ExecutablePath.h"
#include "base/ProgramFiles.h"
#include "base/PathText.h"
#include "base/ProgramState.h"
#include "app/EndSignals.h"
#include "app/SettingsFile.h"
#include "base/UserInterface.h"
#include "browser/FileOpen.h"
#include "browser/WindowCentring.h"
#include "graph/AutoScale.h"
#include "graph/DrawGraph.h"
#include "graph/AppearanceRules.h"
#include "graph/GraphFileName.h"
#include "input/Ariphm.h"
#include "input/DataFileReader.h"
#include "outputs/ResultsFile.h"
#include "outputs/SingleValue.h"
#include "outputs/ValueTable.h"
#include "regression/FitCommand.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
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
void TForm1::RunCommand(Command&& command)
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

TForm1::TForm1(QWidget* parent) : TForm1(RunningProgramPlace(), parent) {}

TForm1::TForm1(ProgramPlace place, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui_TForm1>()), place_(std::move(place))
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    SetProgramIcon();
    // The client area is 963 x 588 below the menu bar; the window cannot be resized.
    ui->ClientArea->setFixedSize(963, 588);
    setFixedSize(963, 588 + ui->MainMenu1->sizeHint().height());
    CentreWithFrame(this);

    ApplyClassicLook();
    ui->UpDown1->SetAssociate(ui->Edit1);
    ui->UpDown2->SetAssociate(ui->Edit6);
    ui->UpDown3->SetAssociate(ui->Edit7);
    // The listing pads its columns with spaces and the report separates them with tabs:
    // a fixed-width face, a little smaller than the window's so that the five columns of
    // the report fit, with tab stops every eight characters keeps both aligned.
    QFont memoFont = ui->Memo1->font();
    memoFont.setPointSizeF(7.5);
    ui->Memo1->setFont(memoFont);
    ui->Memo1->setTabStopDistance(8 * ui->Memo1->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    FillColourPickers();
    ConnectCommands();
    FillCommandTable();
    FillBoxTable();
    ui->Panel5->installEventFilter(this);
    // Every key press reaches the window before the focused control.
    qApp->installEventFilter(this);
    // A data file dropped anywhere on the window is opened.
    setAcceptDrops(true);
    FormCreate();
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    // The browser window lives as long as the main window.
    if (Form2 && Form2->parent() == this) {
        delete Form2;
        Form2 = nullptr;
    }
}

void TForm1::ApplyClassicLook()
{
    // Group boxes with their caption on the frame line, as the layout expects.
    static QStyle* const groupBoxStyle = QStyleFactory::create(QStringLiteral("Windows"));
    if (groupBoxStyle)
        for (QGroupBox* box : findChildren<QGroupBox*>())
            box->setStyle(groupBoxStyle);
    // The graph's panel is white around the picture.
    QPalette white = ui->Panel3->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->Panel3->setPalette(white);
    ui->Panel3->setAutoFillBackground(true);
    // The contact address: navy on the window's face, without a frame.
    QPalette address = ui->Edit16->palette();
    address.setColor(QPalette::Text, QColor(0, 0, 128));
    address.setColor(QPalette::Base, address.color(QPalette::Button));
    ui->Edit16->setPalette(address);
    // The about panel names the program with its version, and the help page (F1) where
    // an address would stand: the project has no public one.
    ui->Label21->setText(QStringLiteral("Approxia " APPROXIA_VERSION ", 2026"));
    // The about panel's texts are as wide as they are, so that a click beside one hides
    // the panel.
    for (QLabel* label : {ui->Label15, ui->Label16, ui->Label21})
        label->resize(label->sizeHint().width(), label->height());
}

// Creation handling: the drive check, the start values, then the settings file, which
// also chooses the current folder.
void TForm1::FormCreate()
{
    if (!place_.OnFixedDisk) {
        // The start-up goes on, but the window is never shown and the settings file is
        // left alone (Terminated()).
        Dialogs().ShowMessage(DriveRefusalText, DriveRefusalCaption);
        terminated_ = true;
    }
    SetStartupValues();
    ApplySettings(ReadSettings(place_.SettingsPath, place_.ExecutableFolder));
}

void TForm1::ApplySettings(const AppSettings& settings)
{
    ui->CheckBox4->setChecked(settings.UseWindowsOpenDialog);
    ui->CheckBox6->setChecked(settings.UseSaveDialog);
    ui->CheckBox5->setChecked(settings.UseFilter);
    CheckBox5Click();
    ui->Edit15->setText(FromText(settings.FilterStr));
    Program.BrowseFilter = OpenFilter();
    EnterLastDir(settings.LastDir, place_.ExecutableFolder);

    // The sizes go into their boxes as stored; leaving a box checks it.
    const GraphAppearance& a = settings.Appearance;
    const GraphAppearance defaults;
    ui->CheckBox1->setChecked(a.NoDots);
    ui->ComboBox1->setCurrentIndex(a.DotsKind >= 0 && a.DotsKind < ui->ComboBox1->count() ? a.DotsKind : 0);
    ui->Edit6->setText(FromText(a.DotsSizeText));
    SelectColour(ui->ColorBox1, StandardColorIndex(a.DotsColor) >= 0 ? a.DotsColor : defaults.DotsColor);
    ui->CheckBox2->setChecked(a.NoCurve);
    ui->Edit7->setText(FromText(a.CurveWidthText));
    SelectColour(ui->ColorBox2, StandardColorIndex(a.CurveColor) >= 0 ? a.CurveColor : defaults.CurveColor);
    ui->CheckBox3->setChecked(settings.SavePreferences);
}

AppSettings TForm1::SettingsFromControls() const
{
    AppSettings settings;
    settings.UseWindowsOpenDialog = ui->CheckBox4->isChecked();
    settings.UseSaveDialog = ui->CheckBox6->isChecked();
    settings.UseFilter = ui->CheckBox5->isChecked();
    settings.FilterStr = ToText(ui->Edit15->text());
    settings.LastDir = LastDirOf(Program.DataFileName);
    settings.Appearance = AppearanceFromControls();
    settings.SavePreferences = ui->CheckBox3->isChecked();
    return settings;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// Close handling. A settings file that cannot be written is reported, and the window
// closes all the same: the user must always be able to end the program. When a signal
// ends the program, the window's dialogs put the report on stderr instead of into a box.
void TForm1::FormClose()
{
    // A close while the close handling waits in its box (a signal) writes nothing more.
    if (terminated_ || closing_)
        return;
    const QScopedValueRollback<bool> closing(closing_, true);
    if (!WriteSettings(place_.SettingsPath, SettingsFromControls()))
        Dialogs().ShowMessage(SettingsWriteFailurePrefix + place_.SettingsPath, "Error");
}

void TForm1::ConnectCommands()
{
    auto both = [this](auto* button, QAction* item, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, handler);
        connect(item, &QAction::triggered, this, handler);
    };
    both(ui->Button1, ui->Open1, &TForm1::Open1Click);
    both(ui->Button2, ui->CalcPolynom, &TForm1::Button2Click);
    both(ui->Button3, ui->SaveRes, &TForm1::Button3Click);
    both(ui->Button6, ui->Scale1, &TForm1::Scale1Click);
    both(ui->Button7, ui->ScaleA, &TForm1::ScaleAClick);
    both(ui->Button4, ui->SaveRis, &TForm1::Button4Click);
    both(ui->Button5, ui->CtrlC1, &TForm1::Button5Click);
    connect(ui->Set1, &QAction::triggered, this, &TForm1::Set1Click);
    connect(ui->SetGr, &QAction::triggered, this, &TForm1::SetGrClick);
    connect(ui->Table, &QAction::triggered, this, &TForm1::TableClick);
    connect(ui->CalcY, &QAction::triggered, this, &TForm1::CalcYClick);
    connect(ui->Help1, &QAction::triggered, this, &TForm1::Help1Click);
    connect(ui->about1, &QAction::triggered, this, &TForm1::about1Click);
    // Like the classic check box, a change made by the program runs the handler too.
    connect(ui->CheckBox7, &QCheckBox::toggled, this, &TForm1::CheckBox7Click);
    connect(ui->CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
    connect(ui->Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(ui->Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
    connect(ui->Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
    connect(ui->Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
}

// ---- Command states -----------------------------------------------------------------

void TForm1::FillCommandTable()
{
    // The commands and controls of each row, in the order in which a fit enables them.
    commandRows_ = {
        {EnabledIn::Always, {ui->Button1, ui->Open1}},
        {EnabledIn::Always, {ui->Set1, ui->SetGr, ui->Help1, ui->about1}},
        {EnabledIn::Data, {ui->Button2, ui->CalcPolynom}},
        {EnabledIn::DataAllowingExponential, {ui->CheckBox7}},
        {EnabledIn::DataWithPolynomial, {ui->Label1, ui->Edit1, ui->UpDown1}},
        {EnabledIn::Fitted, {ui->Button3, ui->SaveRes}},
        {EnabledIn::Fitted, {ui->Button4, ui->SaveRis}},
        {EnabledIn::Fitted, {ui->Button5, ui->CtrlC1}},
        {EnabledIn::Fitted, {ui->Button6, ui->Scale1}},
        {EnabledIn::Fitted, {ui->Button7, ui->ScaleA}},
        {EnabledIn::Fitted, {ui->Table}},
        {EnabledIn::Fitted, {ui->CalcY}},
    };
}

void TForm1::EnterCommandState(CommandState state)
{
    commandState_ = state;
    ApplyCommandState();
}

void TForm1::ApplyCommandState()
{
    const bool data = commandState_ != CommandState::NoData;
    // With data that the exponential model cannot take, its check box is unchecked
    // (which runs its handler) before it is disabled.
    const bool exponentialAllowed = data && FirstPointWithoutPositiveY() < 0;
    if (data && !exponentialAllowed)
        ui->CheckBox7->setChecked(false);
    for (const CommandRow& row : commandRows_) {
        bool enabled = false;
        switch (row.when) {
        case EnabledIn::Always: enabled = true; break;
        case EnabledIn::Data: enabled = data; break;
        case EnabledIn::DataAllowingExponential: enabled = exponentialAllowed; break;
        case EnabledIn::DataWithPolynomial: enabled = data && !ui->CheckBox7->isChecked(); break;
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

void TForm1::FillColourPickers()
{
    for (QComboBox* picker : {ui->ColorBox1, ui->ColorBox2}) {
        picker->setIconSize(QSize(16, 10));
        for (const NamedColor& colour : StandardColors) {
            QPixmap swatch(16, 10);
            swatch.fill(QColor(colour.Value & 0xFF, (colour.Value >> 8) & 0xFF, (colour.Value >> 16) & 0xFF));
            QPainter border(&swatch);
            border.setPen(Qt::black);
            border.drawRect(0, 0, 15, 9);
            border.end();
            picker->addItem(QIcon(swatch), QString::fromLatin1(colour.Name), static_cast<uint>(colour.Value));
        }
    }
    const GraphAppearance defaults;
    SelectColour(ui->ColorBox1, defaults.DotsColor);
    SelectColour(ui->ColorBox2, defaults.CurveColor);
}

GraphColor TForm1::ColourOf(const QComboBox* picker, GraphColor fallback)
{
    if (picker->currentIndex() < 0)
        return fallback;
    return picker->currentData().toUInt();
}

void TForm1::SelectColour(QComboBox* picker, GraphColor colour)
{
    picker->setCurrentIndex(StandardColorIndex(colour));
}

GraphAppearance TForm1::AppearanceFromControls() const
{
    const GraphAppearance defaults;
    GraphAppearance appearance;
    appearance.NoDots = ui->CheckBox1->isChecked();
    appearance.DotsKind = ui->ComboBox1->currentIndex();
    appearance.DotsSizeText = ToText(ui->Edit6->text());
    appearance.DotsColor = ColourOf(ui->ColorBox1, defaults.DotsColor);
    appearance.NoCurve = ui->CheckBox2->isChecked();
    appearance.CurveWidthText = ToText(ui->Edit7->text());
    appearance.CurveColor = ColourOf(ui->ColorBox2, defaults.CurveColor);
    return appearance;
}

const QImage& TForm1::GraphImage() const
{
    return ui->Image1->Canvas();
}

void TForm1::Redraw()
{
    const GraphAppearance appearance = AppearanceFromControls();
    const bool exponential = ui->CheckBox7->isChecked();
    ui->Image1->Paint([&](QImage& image) { DrawGraph(image, appearance, exponential); });
}

void TForm1::SetMemoLines(const std::vector<std::string>& lines)
{
    QStringList text;
    text.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        text.append(FromText(line));
    ui->Memo1->setPlainText(text.join(QLatin1Char('\n')));
}

std::vector<std::string> TForm1::MemoLines() const
{
    std::vector<std::string> lines;
    for (const QString& line : ui->Memo1->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(ToText(line));
    return lines;
}

// ---- Window keys --------------------------------------------------------------------

void TForm1::FillBoxTable()
{
    // The value-table boxes and the appearance panel's boxes take their value when the
    // focus leaves them.
    const std::pair<QLineEdit*, void (TForm1::*)()> exits[] = {
        {ui->Edit6, &TForm1::Edit6Exit}, {ui->Edit7, &TForm1::Edit7Exit},
        {ui->Edit8, &TForm1::Edit8Exit}, {ui->Edit9, &TForm1::Edit9Exit}};
    for (const auto& [box, exit] : exits)
        boxRules_[box].exit = [this, exit = exit] { (this->*exit)(); };
    for (QLineEdit* box : {ui->Edit10, ui->Edit11, ui->Edit12, ui->Edit13})
        boxRules_[box].exit = [this, box] { TableBoxExit(box); };
    // Enter fits in the degree box, computes in the single-value box, and moves on as Tab
    // does in the boxes of the other panels.
    boxRules_[ui->Edit1].enter = &TForm1::Button2Click;
    boxRules_[ui->Edit14].enter = &TForm1::Edit14KeyDown;
    for (QLineEdit* box : {ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit8, ui->Edit9, ui->Edit10, ui->Edit11,
                           ui->Edit12, ui->Edit13})
        boxRules_[box].enter = &TForm1::Edit2KeyDown;
    boxRules_[ui->Edit13].unselected = true;
    boxRules_[ui->Edit14].unselected = true;
}

const TForm1::BoxRules* TForm1::RulesOf(const QObject* control) const
{
    const auto rules = boxRules_.find(control);
    return rules == boxRules_.end() ? nullptr : &rules->second;
}


bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this && DropOfFile(event))
        return true;
    if (LeavingControl(watched, event))
        return true;
    if (watched == ui->Panel5 && event->type() == QEvent::MouseButtonPress) {
        // A click on the panel itself, not on its texts, hides it.
        const auto* click = static_cast<QMouseEvent*>(event);
        if (!ui->Panel5->childAt(click->position().toPoint()))
            ui->Panel5->hide();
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

const QAction* TForm1::CommandOfShortcut(const QKeyEvent* key) const
{
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : findChildren<QAction*>())
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return action;
    return nullptr;
}

bool TForm1::LeavingControl(QObject* watched, QEvent* event)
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

void TForm1::HidePanels()
{
    for (QWidget* panel : {static_cast<QWidget*>(ui->GroupBox2), static_cast<QWidget*>(ui->GroupBox4),
                           static_cast<QWidget*>(ui->GroupBox8), static_cast<QWidget*>(ui->GroupBox9),
                           static_cast<QWidget*>(ui->GroupBox10), static_cast<QWidget*>(ui->Panel5)})
        panel->hide();
    ui->Button1->setFocus();
}

void TForm1::FocusBox(QLineEdit* box)
{
    // An edit box that gets the focus shows its text selected, so typing replaces it.
    box->setFocus();
    box->selectAll();
}

void TForm1::Edit2KeyDown()
{
    focusNextChild();
}

// ---- Open command -------------------------------------------------------------------

std::string TForm1::OpenFilter() const
{
    return ui->CheckBox5->isChecked() ? ToText(ui->Edit15->text()) : std::string();
}

std::optional<std::string> TForm1::ChooseDataFile()
{
    const std::string filter = OpenFilter();
    if (!ui->CheckBox4->isChecked()) {
        // The program's own browser window, with the folder and selection of its last use.
        Program.BrowseFilter = filter;
        if (!Form2)
            Form2 = new TForm2(this);
        EndSignals::EndIfSignalled();
        {
            // The browser's event loop is not the command's arithmetic.
            const KeptFloatingPointEnvironment kept;
            Form2->exec();
        }
        if (Program.BrowseFileName.empty())
            return std::nullopt;
        return Program.BrowseFileName;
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

void TForm1::ResetForLoading()
{
    setWindowTitle(QStringLiteral("Approxia"));
    ui->Image1->Clear();
    ui->Memo1->clear();
    ui->Edit1->setText(QStringLiteral("1"));
    ui->UpDown1->setPosition(1);
    EnterCommandState(CommandState::NoData);
    Program.DecimalComma = false;
}

void TForm1::ShowLoadedData()
{
    ui->UpDown1->setMaximum(MaxDegree());
    setWindowTitle(QStringLiteral("Approxia  ") + FromText(Program.DataFileName));
    SetMemoLines(DataListing());

    EnterCommandState(CommandState::DataLoaded);
    // Show the listing and the enabled controls before the focus moves; input waits.
    {
        const KeptFloatingPointEnvironment kept;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    FocusDegreeOrFit();
}

void TForm1::Open1Click()
{
    RunCommand([this] {
        if (const auto path = ChooseDataFile())
            LoadChosenFile(*path);
    });
}

void TForm1::OpenDataFile(const std::string& path)
{
    RunCommand([&] {
        // Where the browser and the standard dialog would have left it had they chosen it.
        Program.BrowseFilter = OpenFilter();
        if (Form2)
            Form2->Reveal(path);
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

bool TForm1::DropOfFile(QEvent* event)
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

void TForm1::LoadChosenFile(const std::string& path)
{
    Program.DataFileName = path;
    ResetForLoading();
    if (LoadDataFile(DataFileKinds::RegularOnly) == LoadOutcome::Loaded)
        ShowLoadedData();
}

// ---- Fit command --------------------------------------------------------------------

void TForm1::Button2Click()
{
    RunCommand([this] {
        std::vector<std::string> report;
        if (ui->CheckBox7->isChecked()) {
            report = FitExponential();
        } else {
            const int degree = DegreeFromText(ToText(ui->Edit1->text()), ui->UpDown1->Maximum());
            ui->Edit1->setText(QString::number(degree));
            report = FitPolynomial(degree);
        }
        SetMemoLines(report);
        FinishFit();
        WarnIfUnreliable();  // after the report and the graph are shown
    });
}

void TForm1::FinishFit()
{
    EnterCommandState(CommandState::Fitted);
    ui->Button3->setFocus();
    AutoScale();
    Redraw();
}

void TForm1::CheckBox7Click()
{
    RunCommand([this] {
        const bool exponential = ui->CheckBox7->isChecked();
        if (exponential) {
            ui->Edit1->setText(QStringLiteral("1"));
            ui->UpDown1->setPosition(1);
        }
        ApplyCommandState();
        FocusDegreeOrFit();
    });
}

// ---- Ranges -------------------------------------------------------------------------

void TForm1::ScaleAClick()
{
    RunCommand([this] {
        AutoScale();
        Redraw();
    });
}

void TForm1::Scale1Click()
{
    RunCommand([this] {
        ui->GroupBox2->show();
        ui->Edit2->setText(FromText(RealToText(3, 3, Program.YMax)));
        ui->Edit3->setText(FromText(RealToText(3, 3, Program.YMin)));
        ui->Edit4->setText(FromText(RealToText(3, 3, Program.XMax)));
        ui->Edit5->setText(FromText(RealToText(3, 3, Program.XMin)));
        FocusBox(ui->Edit2);
    });
}

void TForm1::Button8Click()
{
    RunCommand([this] {
        struct End {
            QLineEdit* box;
            long double* value;
            const char* name;
        };
        const End ends[] = {{ui->Edit2, &Program.YMax, "Ymax"},
                            {ui->Edit3, &Program.YMin, "Ymin"},
                            {ui->Edit4, &Program.XMax, "Xmax"},
                            {ui->Edit5, &Program.XMin, "Xmin"}};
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
        ui->GroupBox2->hide();
        Redraw();
    });
}

// ---- Results file, graph export ----------------------------------------------------

void TForm1::Button3Click()
{
    RunCommand([this] {
        // Its notices come before the record is written, and say that it is: a signal
        // under one lets the record be written.
        const FinishingCommand finishing;
        if (SaveResults(MemoLines(), ui->CheckBox6->isChecked()))
            FocusDegreeOrFit();
    });
}

void TForm1::FocusDegreeOrFit()
{
    if (ui->CheckBox7->isChecked())
        ui->Button2->setFocus();
    else
        FocusBox(ui->Edit1);
}

void TForm1::Button4Click()
{
    RunCommand([this] {
        const QImage image = GraphImage().convertToFormat(QImage::Format_RGB32);
        SaveGraphAsGif(PixelsOf(image), ui->CheckBox6->isChecked());
    });
}

void TForm1::Button5Click()
{
    RunCommand([this] { QGuiApplication::clipboard()->setImage(GraphImage()); });
}

// ---- Value table ----------------------------------------------------------------------

void TForm1::TableClick()
{
    RunCommand([this] {
        const TableBoxTexts texts = OpenValueTable();
        ui->GroupBox8->show();
        ui->Edit10->setText(FromText(texts.xFrom));
        ui->Edit11->setText(FromText(texts.xTo));
        ui->Edit12->setText(FromText(texts.step));
        ui->Edit13->setText(FromText(texts.count));
        FocusBox(ui->Edit10);
    });
}

void TForm1::BackToTableBox(QLineEdit* box)
{
    if (ui->GroupBox8->isHidden())
        return;
    if (box == ui->Edit13)
        box->setFocus();
    else
        FocusBox(box);
}

void TForm1::TableBoxExit(QLineEdit* box)
{
    RunCommand([this, box] {
        const std::string text = ToText(box->text());
        bool read;
        if (box == ui->Edit12 || box == ui->Edit13) {
            // The step and the number of points follow each other.
            const bool step = box == ui->Edit12;
            const auto other = step ? LeaveTableStep(text) : LeaveTableCount(text);
            if (other)
                (step ? ui->Edit13 : ui->Edit12)->setText(FromText(*other));
            read = other.has_value();
        } else {
            read = box == ui->Edit10 ? LeaveTableXFrom(text) : LeaveTableXTo(text);
        }
        if (!read)
            BackToTableBox(box);
    });
}

void TForm1::Button10Click()
{
    RunCommand([this] {
        // The button takes the focus first, as a click gives it: the box being left reads
        // its text, and one whose text does not read keeps the focus and the panel.
        ui->Button10->setFocus();
        if (focusWidget() != ui->Button10)
            return;
        std::vector<std::string> lines;
        bool built = false;
        try {
            built = BuildValueTable(ui->CheckBox7->isChecked(), lines);
        } catch (const CommandError&) {
            // The rows before the one that failed stay.
            ui->GroupBox8->hide();
            SetMemoLines(lines);
            throw;
        }
        if (!built) {
            // Too many rows: the panel stays for a smaller count or a larger step.
            ui->Edit13->setFocus();
            return;
        }
        ui->GroupBox8->hide();
        SetMemoLines(lines);
    });
}

// ---- Single value ---------------------------------------------------------------------

void TForm1::CalcYClick()
{
    RunCommand([this] {
        ui->GroupBox9->show();
        ui->Edit14->setFocus();
    });
}

void TForm1::Edit14KeyDown()
{
    RunCommand([this] {
        long double x = 0;
        if (!ReadNumberEntry(ToText(ui->Edit14->text()), x)) {
            ui->Edit14->setFocus();
            return;
        }
        ui->GroupBox9->hide();
        ui->Memo1->appendPlainText(FromText(SingleValueLine(x, ui->CheckBox7->isChecked())));
    });
}

// ---- Appearance panel ---------------------------------------------------------------

void TForm1::SetGrClick()
{
    RunCommand([this] {
        ui->GroupBox4->show();
        ui->Edit8->setText(FromText(Program.XAxisName));
        ui->Edit9->setText(FromText(Program.YAxisName));
        FocusBox(ui->Edit9);
    });
}

void TForm1::Edit6Exit()
{
    const SpinnerValue size = ClampMarkerSize(ToText(ui->Edit6->text()));
    ui->UpDown2->setPosition(size.Position);
    ui->Edit6->setText(FromText(size.Text));
}

void TForm1::Edit7Exit()
{
    const SpinnerValue width = ClampCurveWidth(ToText(ui->Edit7->text()));
    ui->UpDown3->setPosition(width.Position);
    ui->Edit7->setText(FromText(width.Text));
}

void TForm1::Edit8Exit()
{
    Program.XAxisName = CutXAxisName(ToText(ui->Edit8->text()));
    ui->Edit8->setText(FromText(Program.XAxisName));
}

void TForm1::Edit9Exit()
{
    Program.YAxisName = CutYAxisName(ToText(ui->Edit9->text()));
    ui->Edit9->setText(FromText(Program.YAxisName));
}

void TForm1::Button9Click()
{
    RunCommand([this] {
        ui->GroupBox4->hide();
        // Redraw only a graph that belongs to the loaded data: before the first fit of
        // a file there is none (the ranges and the curve would be those of another file).
        if (commandState_ == CommandState::Fitted)
            Redraw();
    });
}

// ---- Settings, about, help ----------------------------------------------------------

void TForm1::Set1Click()
{
    RunCommand([this] {
        ui->Edit15->setEnabled(ui->CheckBox5->isChecked());
        ui->GroupBox10->show();
        ui->Button11->setFocus();
    });
}

void TForm1::CheckBox5Click()
{
    RunCommand([this] { ui->Edit15->setEnabled(ui->CheckBox5->isChecked()); });
}

void TForm1::Button11Click()
{
    RunCommand([this] { ui->GroupBox10->hide(); });
}

void TForm1::about1Click()
{
    RunCommand([this] { ui->Panel5->show(); });
}

void TForm1::Help1Click()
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
