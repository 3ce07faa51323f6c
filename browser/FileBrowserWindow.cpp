#include "browser/FileBrowserWindow.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/DriveCheck.h"
#include "base/UserInterface.h"
#include "base/Utf8Text.h"
#include "browser/WindowCentring.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_FileBrowserWindow.h"

namespace {

const QColor Navy(0, 0, 128);
const QColor Aqua(0, 255, 255);
constexpr int RowHeight = 13;
constexpr int IsFolderRole = Qt::UserRole;

QFont ConsoleFont()
{
    QFont font("Liberation Mono");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// A name or a path as text: a component that is not UTF-8 read as Windows-1251.
QString Text(const std::string& bytes)
{
    return QString::fromStdString(ShownText(bytes));
}

// A row's text in the monospace cells of the list's font: runs of characters as the font
// draws them, each replacement character (which the font may lack, and another font
// draws at another width) centred in one cell of its own. Returns the width drawn; with
// no painter it only measures.
qreal DrawRowText(QPainter* painter, const QFont& font, qreal x, qreal baseline, const QString& text)
{
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    qreal width = 0;
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        const QString run = text.mid(runStart, end - runStart);
        if (painter && !run.isEmpty())
            painter->drawText(QPointF(x + width, baseline), run);
        width += metrics.horizontalAdvance(run);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QChar::ReplacementCharacter)
            continue;
        flush(i);
        if (painter) {
            // A glyph wider than the cell is drawn smaller, and nothing of it leaves the cell.
            QFont face = font;
            const qreal glyph = metrics.horizontalAdvance(QChar::ReplacementCharacter);
            if (glyph > cell && font.pixelSize() > 0)
                face.setPixelSize(std::max(1, qFloor(font.pixelSize() * cell / glyph)));
            const QRectF box(x + width, baseline - metrics.ascent(), cell, metrics.height());
            painter->save();
            painter->setClipRect(box, Qt::IntersectClip);
            painter->setFont(face);
            painter->drawText(box, Qt::AlignCenter, QString(QChar::ReplacementCharacter));
            painter->restore();
        }
        width += cell;
        runStart = i + 1;
    }
    flush(text.size());
    return width;
}

// One row of the list: navy, folders aqua and files white; the selected row in the
// selection colour with its text on white, navy for a folder and black for a file.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const bool folder = index.data(IsFolderRole).toBool();
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->save();
        painter->setClipRect(option.rect);
        painter->fillRect(option.rect, selected ? option.palette.highlight().color() : Navy);
        const QFontMetrics metrics(option.font);
        const int width = qCeil(DrawRowText(nullptr, option.font, 0, 0, text));
        const QRect textArea(option.rect.left() + 2, option.rect.top(), width, option.rect.height());
        painter->fillRect(textArea, selected ? QColor(Qt::white) : Navy);
        painter->setFont(option.font);
        painter->setPen(selected ? (folder ? Navy : QColor(Qt::black)) : (folder ? Aqua : QColor(Qt::white)));
        DrawRowText(painter, option.font, textArea.left(), textArea.top() + metrics.ascent() - 1, text);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(QColor(Qt::white), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), RowHeight);
    }
};

void MakeInfoBox(QLineEdit* box)
{
    box->setFont(ConsoleFont());
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Navy);
    palette.setColor(QPalette::Text, Qt::white);
    box->setPalette(palette);
}

void ShowError(const CommandError& error)
{
    Dialogs().ShowMessage(error.what(), "Error");
}

} // namespace

FileBrowserWindow::FileBrowserWindow(const std::string& filter, QWidget* parent)
    : FileBrowserWindow(SystemFixedDiskMountPoints(), filter, parent)
{
}

FileBrowserWindow::FileBrowserWindow(std::vector<std::string> drives, const std::string& filter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui_FileBrowserWindow>()),
      browser_(std::move(drives), filter)
{
    ui_->setupUi(this);
    CentreWithFrame(this);
    OnCreate();
}

FileBrowserWindow::~FileBrowserWindow() = default;

// Creation: the list's console font and navy background, the three read-only info boxes,
// the drive panel hidden; then the browser lists the current folder and the drive list
// shows the mount points with the current folder's drive selected.
void FileBrowserWindow::OnCreate()
{
    ui_->entryList->setFont(ConsoleFont());
    ui_->entryList->setItemDelegate(new RowDelegate(ui_->entryList));
    QPalette listPalette = ui_->entryList->palette();
    listPalette.setColor(QPalette::Base, Navy);
    ui_->entryList->setPalette(listPalette);
    for (QLineEdit* box : {ui_->entryNameBox, ui_->entryKindBox, ui_->entryDateBox})
        MakeInfoBox(box);
    QPalette panelPalette = ui_->drivePanel->palette();
    panelPalette.setColor(QPalette::WindowText, Qt::black);
    ui_->drivePanel->setPalette(panelPalette);
    ui_->drivePanel->hide();

    connect(ui_->entryList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_)
            browser_.Select(row);
    });
    connect(ui_->entryList, &QListWidget::itemDoubleClicked, this, [this] { OnEntryListDoubleClicked(); });
    connect(ui_->changeDriveAction, &QAction::triggered, this, [this] { OnChangeDriveClicked(); });
    connect(ui_->driveList, &DriveComboBox::closedUp, this, [this] { OnDriveListClosedUp(); });
    ui_->entryList->installEventFilter(this);
    ui_->entryList->viewport()->installEventFilter(this);
    ui_->driveList->installEventFilter(this);

    browser_.Create();
    for (const std::string& drive : browser_.Drives())
        ui_->driveList->addItem(Text(drive));
    ui_->driveList->setCurrentIndex(browser_.StartDrive());
    ShowFolder();
    ui_->entryList->setFocus();
}

bool FileBrowserWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (OnWindowKeyDown(key))
            return true;
        if (watched == ui_->entryList && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            OnEntryListKeyDown(key);
            return true;
        }
        if (watched == ui_->driveList)
            return OnDriveListKeyDown(key);
    } else if (event->type() == QEvent::KeyRelease && watched == ui_->entryList) {
        OnEntryListKeyUp(static_cast<QKeyEvent*>(event));
    } else if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
               && watched == ui_->entryList->viewport()) {
        // A click below the entries leaves the selection, and its highlight, as they are.
        const auto* click = static_cast<QMouseEvent*>(event);
        if (!ui_->entryList->indexAt(click->position().toPoint()).isValid())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FileBrowserWindow::keyPressEvent(QKeyEvent* event)
{
    if (!OnWindowKeyDown(event))
        QDialog::keyPressEvent(event);
}

// Keys of the whole window: Alt+F1 opens the drive panel; Escape hides the panel, or
// else closes the window without a choice.
bool FileBrowserWindow::OnWindowKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && (event->modifiers() & Qt::AltModifier)) {
        OnChangeDriveClicked();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        if (ui_->drivePanel->isVisible())
            ui_->drivePanel->hide();
        else
            reject();
        return true;
    }
    return false;
}

// Enter on the list: the selected entry is entered or chosen, as a double click does.
void FileBrowserWindow::OnEntryListKeyDown(QKeyEvent*)
{
    ActivateSelected();
}

void FileBrowserWindow::OnEntryListKeyUp(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter)
        ShowEntryInfo();
}

void FileBrowserWindow::OnEntryListDoubleClicked()
{
    ActivateSelected();
}

void FileBrowserWindow::ActivateSelected()
{
    try {
        if (browser_.Activate()) {
            accept();
            return;
        }
        ShowFolder();
    } catch (const CommandError& error) {
        ShowError(error);
    }
}

// Every way of closing (a choice, Escape, the close button) tells the file chosen, or
// that there is none.
void FileBrowserWindow::done(int result)
{
    const std::string chosen = browser_.Close();
    chosen_ = chosen.empty() ? std::nullopt : std::optional<std::string>(chosen);
    QDialog::done(result);
}

std::optional<std::string> FileBrowserWindow::Choose(const std::string& filter)
{
    SetFilter(filter);
    chosen_.reset();
    exec();
    return chosen_;
}

void FileBrowserWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The window asks for no minimise button, but a window manager may offer one anyway
    // and then hide the main window with it: while the browser is open the program would
    // have no window left to come back to. Both come back at once.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
                main->showNormal();
            showNormal();
            raise();
            activateWindow();
        });
    }
}

// Opening the drive panel (Alt+F1 or its menu item): the current folder is remembered
// for its drive and the drive list takes the focus.
void FileBrowserWindow::OnChangeDriveClicked()
{
    browser_.OpenDrivePanel();
    ui_->drivePanel->show();
    ui_->drivePanel->raise();
    ui_->driveList->setFocus();
}

// In the drive list: Enter confirms the drive; typing a letter selects the next drive
// whose name (the last component of its mount point) begins with it and drops the list.
bool FileBrowserWindow::OnDriveListKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ConfirmDrive();
        return true;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || !typed.at(0).isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const std::string letter = ToCapitals(typed.toStdString());
    const std::vector<std::string>& drives = browser_.Drives();
    const int count = static_cast<int>(drives.size());
    for (int step = 1; step <= count; ++step) {
        const int i = (ui_->driveList->currentIndex() + step + count) % count;
        const std::string name = drives[i] == "/" ? "/" : ShownText(LastComponent(drives[i]));
        if (ToCapitals(name).rfind(letter, 0) == 0) {
            ui_->driveList->setCurrentIndex(i);
            break;
        }
    }
    ui_->driveList->showPopup();
    return true;
}

void FileBrowserWindow::OnDriveListClosedUp()
{
    ConfirmDrive();
}

// Confirming a drive (Enter in the drive list, or the list closing up): the panel
// hides and the browser goes to the folder last visited on that drive; a folder that
// cannot be entered is reported and the list stays as it was.
void FileBrowserWindow::ConfirmDrive()
{
    ui_->drivePanel->hide();
    try {
        browser_.ConfirmDrive(ui_->driveList->currentIndex());
        ShowFolder();
    } catch (const CommandError& error) {
        ShowError(error);
    }
    ui_->entryList->setFocus();
}

void FileBrowserWindow::Reveal(const std::string& filePath)
{
    browser_.Reveal(filePath);
    ShowFolder();
}

void FileBrowserWindow::ShowFolder()
{
    setWindowTitle(Text(browser_.CurrentPath()));
    FillFileList();
}

// Fills the list from the folder the browser has read (folders first, drawn as such),
// selects the browser's entry and shows its info.
void FileBrowserWindow::FillFileList()
{
    filling_ = true;
    QListWidget* list = ui_->entryList;
    list->clear();
    const FolderListing& listing = browser_.Listing();
    for (std::size_t i = 0; i < listing.Entries.size(); ++i) {
        auto* item = new QListWidgetItem(Text(listing.Entries[i].Shown), list);
        item->setData(IsFolderRole, static_cast<int>(i) <= listing.LastFolderIndex);
    }
    if (browser_.Selected() >= 0)
        list->setCurrentRow(browser_.Selected());
    filling_ = false;
    ShowEntryInfo();
}

// The info boxes show the selected entry's name, kind (folder or size) and date; an
// entry that cannot be found any more leaves the boxes as they are.
void FileBrowserWindow::ShowEntryInfo()
{
    const std::optional<EntryInfo> info = browser_.SelectedInfo();
    if (!info)
        return;
    // A text wider than its box shows its beginning.
    for (auto [box, text] : {std::pair{ui_->entryNameBox, &info->Name}, std::pair{ui_->entryKindBox, &info->Kind},
                             std::pair{ui_->entryDateBox, &info->Date}}) {
        box->setText(Text(*text));
        box->setCursorPosition(0);
    }
}
