/*
 * Adds rows for files found by reading the folder directly after the file system model's own rows,
 * and turns a chosen row back into a real path. ListFolder rebuilds the rows whenever the source
 * model's root path changes. An added row is recognised by its index's internal pointer into
 * added_; such rows are answered here, while other indexes go on to the base class. The dialog
 * helper must be created after the model is installed, since it looks for the views that show it.
 * ChosenPathBytes keeps no link to the rows: it scans the folder again with the same name test.
 */
#include "app/Windows1251Names.h"

#include "base/CodePage.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Whether the name is one that Qt leaves out: not UTF-8, so that it shows otherwise.
bool LeftOutByQt(const std::string& name)
{
    // The bytes C4 E0 ".dat" show as "Да.dat", which differs, so the name counts. Where the system
    // lacks the conversion, ShownText gives the bytes back unchanged and no file qualifies.
    return ShownText(name) != name;
}

// What the dialog's own rows say in their Type column: the file's kind by its name and
// its first bytes.
QString TypeOf(const fs::path& file, const QString& shownName)
{
    char head[512];
    std::ifstream in(file, std::ios::binary);
    in.read(head, sizeof head);
    // Only the bytes actually read are passed on; for an empty or unreadable file that is none,
    // and the name alone decides the type.
    const QByteArray data(head, static_cast<qsizetype>(in.gcount()));
    return QMimeDatabase().mimeTypeForFileNameAndData(shownName, data).comment();
}

} // namespace

void Windows1251NamesModel::setSourceModel(QAbstractItemModel* source)
{
    // Done while sourceModel() still returns the old model; left connected, its root changes would
    // go on rebuilding the rows.
    if (auto* old = qobject_cast<QFileSystemModel*>(sourceModel()))
        disconnect(old, nullptr, this, nullptr);
    QIdentityProxyModel::setSourceModel(source);
    if (auto* files = qobject_cast<QFileSystemModel*>(source)) {
        connect(files, &QFileSystemModel::rootPathChanged, this, &Windows1251NamesModel::ListFolder);
        // The signal reports only later changes, so a root path that is already set is listed
        // here.
        ListFolder(files->rootPath());
    }
}

void Windows1251NamesModel::ListFolder(const QString& folder)
{
    // The old rows go first, while folder_ still names their parent. With 5 source rows and 2
    // added ones, rows 5 to 6 are removed.
    const QModelIndex oldFolder = mapFromSource(folder_);
    if (!added_.empty()) {
        const int first = SourceRows();
        beginRemoveRows(oldFolder, first, first + static_cast<int>(added_.size()) - 1);
        added_.clear();
        endRemoveRows();
    }
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Without a file system model or a folder, folder_ is invalid and no rows are added.
    folder_ = files && !folder.isEmpty() ? files->index(folder) : QModelIndex();
    if (!folder_.isValid())
        return;

    std::vector<QRegularExpression> patterns;
    for (const QString& filter : files->nameFilters())
        patterns.push_back(QRegularExpression::fromWildcard(filter, Qt::CaseInsensitive));
    const bool hidden = files->filter() & QDir::Hidden;
    std::vector<AddedFile> found;
    std::error_code error;
    // With the error code, a folder that can't be read, or a failure midway, ends the loop without
    // an exception; the files found so far are kept.
    for (fs::directory_iterator entry(Bytes(folder), error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!LeftOutByQt(name) || (name[0] == '.' && !hidden))
            continue;
        struct stat status {};
        // stat follows links, so a link to a regular file is listed, while folders and broken
        // links are not. It takes the entry's raw bytes, because the shown name doesn't exist on
        // disk.
        if (::stat(entry->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        AddedFile file{QString::fromStdString(ShownText(name)), QString(), status.st_size, status.st_mtime};
        // The filters are tested on the shown name, and one match is enough; an empty filter list
        // lets every name through.
        if (!patterns.empty() && std::none_of(patterns.begin(), patterns.end(), [&](const QRegularExpression& p) {
                return p.match(file.shown).hasMatch();
            }))
            continue;
        // Comes after the filters because it opens the file.
        file.type = TypeOf(entry->path(), file.shown);
        found.push_back(std::move(file));
    }
    if (found.empty())
        return;
    // Sorted before the rows are announced: indexes point at the elements of added_, so their
    // order must not change afterwards. The added rows are sorted among themselves, not merged
    // with the source rows.
    std::sort(found.begin(), found.end(), [](const AddedFile& a, const AddedFile& b) {
        return QString::localeAwareCompare(a.shown, b.shown) < 0;
    });
    const int first = SourceRows();
    beginInsertRows(mapFromSource(folder_), first, first + static_cast<int>(found.size()) - 1);
    added_ = std::move(found);
    endInsertRows();
}

int Windows1251NamesModel::SourceRows() const
{
    return folder_.isValid() ? sourceModel()->rowCount(folder_) : 0;
}

const Windows1251NamesModel::AddedFile* Windows1251NamesModel::Added(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || added_.empty())
        return nullptr;
    const auto* file = static_cast<const AddedFile*>(index.internalPointer());
    // Indexes made by the base class carry the source model's pointer, which lies outside this
    // array. A pointer inside it is an added row, whatever its row number.
    return file >= added_.data() && file < added_.data() + added_.size() ? file : nullptr;
}

bool Windows1251NamesModel::IsAdded(const QModelIndex& index) const
{
    return Added(index) != nullptr;
}

QModelIndex Windows1251NamesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (Added(parent) || row < 0 || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    const int sourceRows = sourceModel() ? sourceModel()->rowCount(mapToSource(parent)) : 0;
    // The validity test matters: an invalid folder_ would equal the mapped top level, and the
    // added rows would be looked for there.
    if (row < sourceRows || !folder_.isValid() || mapToSource(parent) != folder_)
        return QIdentityProxyModel::index(row, column, parent);
    // The source count is read afresh on each call, so added rows move down when the source model
    // loads more. With 5 source rows, row 6 gives added_[1].
    const std::size_t added = static_cast<std::size_t>(row - sourceRows);
    if (added >= added_.size())
        return QModelIndex();
    return createIndex(row, column, const_cast<AddedFile*>(&added_[added]));
}

QModelIndex Windows1251NamesModel::parent(const QModelIndex& child) const
{
    if (Added(child))
        return mapFromSource(folder_);
    return QIdentityProxyModel::parent(child);
}

QModelIndex Windows1251NamesModel::sibling(int row, int column, const QModelIndex& index) const
{
    // The base class looks for siblings in the source model, which has no added rows. Stepping
    // from source row 4 to added row 5 therefore goes through index() too.
    if (Added(index) || (folder_.isValid() && index.isValid() && mapToSource(index).parent() == folder_))
        return this->index(row, column, parent(index));
    return QIdentityProxyModel::sibling(row, column, index);
}

int Windows1251NamesModel::rowCount(const QModelIndex& parent) const
{
    if (Added(parent))
        return 0;
    const int rows = QIdentityProxyModel::rowCount(parent);
    return folder_.isValid() && mapToSource(parent) == folder_ ? rows + static_cast<int>(added_.size()) : rows;
}

int Windows1251NamesModel::columnCount(const QModelIndex& parent) const
{
    return QIdentityProxyModel::columnCount(Added(parent) ? QModelIndex() : parent);
}

bool Windows1251NamesModel::hasChildren(const QModelIndex& parent) const
{
    if (Added(parent))
        return false;
    // A folder whose only rows are added ones must still count as having children.
    return QIdentityProxyModel::hasChildren(parent) || rowCount(parent) > 0;
}

bool Windows1251NamesModel::canFetchMore(const QModelIndex& parent) const
{
    return !Added(parent) && QIdentityProxyModel::canFetchMore(parent);
}

void Windows1251NamesModel::fetchMore(const QModelIndex& parent)
{
    if (!Added(parent))
        QIdentityProxyModel::fetchMore(parent);
}

QVariant Windows1251NamesModel::data(const QModelIndex& index, int role) const
{
    const AddedFile* file = Added(index);
    if (!file)
        return QIdentityProxyModel::data(index, role);
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Root "/lab" gives "/lab/Да.dat", and root "/" gives "/Да.dat" without a double slash. This
    // path holds the shown name, so it must go through ChosenPathBytes before the file is opened.
    const QString path = files->rootPath() + (files->rootPath().endsWith(QLatin1Char('/')) ? "" : "/") + file->shown;
    switch (role) {
    case QFileSystemModel::FilePathRole:
        return path;
    case QFileSystemModel::FileNameRole:
        return file->shown;
    case Qt::DecorationRole:
        if (index.column() == 0 && files->iconProvider())
            return files->iconProvider()->icon(QAbstractFileIconProvider::File);
        return QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignTrailing | Qt::AlignVCenter) : QVariant();
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0: return file->shown;
        case 1: return QLocale::system().formattedDataSize(file->size);
        case 2: return file->type;
        case 3: return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(file->changed), QLocale::ShortFormat);
        default: return QVariant();
        }
    default:
        return QVariant();
    }
}

Qt::ItemFlags Windows1251NamesModel::flags(const QModelIndex& index) const
{
    if (Added(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return QIdentityProxyModel::flags(index);
}

QModelIndex Windows1251NamesModel::mapToSource(const QModelIndex& proxyIndex) const
{
    // An added row has no source counterpart; callers get an invalid index.
    if (Added(proxyIndex))
        return QModelIndex();
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

QItemSelection Windows1251NamesModel::mapSelectionToSource(const QItemSelection& selection) const
{
    QItemSelection source;
    for (const QItemSelectionRange& range : selection) {
        // A range in the shown folder is cut at the last source row. With 5 source rows, a
        // selection of rows 3 to 6 maps to 3 to 4, and one of rows 5 to 6 is dropped.
        const int lastSourceRow = std::min(range.bottom(), SourceRows() - 1);
        if (range.parent() == mapFromSource(folder_) && range.top() > lastSourceRow)
            continue;
        if (range.parent() == mapFromSource(folder_) && range.bottom() > lastSourceRow)
            source.append(QItemSelectionRange(mapToSource(range.topLeft()),
                                              mapToSource(index(lastSourceRow, range.right(), range.parent()))));
        else
            source.append(QItemSelectionRange(mapToSource(range.topLeft()), mapToSource(range.bottomRight())));
    }
    return source;
}

QModelIndexList Windows1251NamesModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                            Qt::MatchFlags flags) const
{
    // Skips the identity proxy's version, which searches the source model, and walks this model's
    // rows instead.
    return QAbstractItemModel::match(start, role, value, hits, flags);
}

namespace {

// The dialog's handling of the added rows where its own would take them for a folder (it
// asks the file system model about each row): a row selected names its file in the file
// name box, and a double click or Enter on it opens it.
class AddedRowsInDialog : public QObject {
public:
    AddedRowsInDialog(QFileDialog& dialog, Windows1251NamesModel& model) : QObject(&dialog), dialog_(dialog), model_(model)
    {
        nameBox_ = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
            // Views on other models are left alone.
            if (view->model() != &model)
                continue;
            view->installEventFilter(this);
            // Mouse events reach the viewport and key presses the view itself, so both are
            // watched.
            view->viewport()->installEventFilter(this);
            views_.push_back(view);
        }
        if (!views_.empty() && views_.front()->selectionModel())
            connect(views_.front()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this] { NameSelected(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        for (QAbstractItemView* view : views_) {
            QModelIndex row;
            if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick)
                row = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            else if (watched == view && event->type() == QEvent::KeyPress)
                if (const int key = static_cast<QKeyEvent*>(event)->key(); key == Qt::Key_Return || key == Qt::Key_Enter)
                    row = view->currentIndex();
            // For other events, and for clicks outside the rows, row stays invalid and the event
            // passes on to the dialog.
            if (model_.IsAdded(row)) {
                // The click may land in any column, but the name is in column 0. It must be in the
                // box before accept, which takes the file from there.
                if (nameBox_)
                    nameBox_->setText(row.siblingAtColumn(0).data().toString());
                // accept is protected in QFileDialog but public in QDialog; the virtual call still
                // reaches the override.
                static_cast<QDialog&>(dialog_).accept();  // QFileDialog::accept, as the Open button
                return true;
            }
        }
        return false;
    }

private:
    void NameSelected()
    {
        // A selection change must not overwrite the name while the user is typing in the box.
        if (!nameBox_ || nameBox_->hasFocus() || !nameBox_->isVisible())
            return;
        const QModelIndexList rows = views_.front()->selectionModel()->selectedRows();
        // With several rows selected, the box is left as it is.
        if (rows.size() == 1 && model_.IsAdded(rows.front()))
            nameBox_->setText(rows.front().data().toString());
    }

    QFileDialog& dialog_;
    Windows1251NamesModel& model_;
    QLineEdit* nameBox_ = nullptr;
    std::vector<QAbstractItemView*> views_;
};

} // namespace

void OfferFilesNamedInWindows1251(QFileDialog& dialog)
{
    auto* model = new Windows1251NamesModel(&dialog);
    dialog.setProxyModel(model);
    // The model was really installed, so the helper can find its views; the dialog owns both
    // objects and deletes them with itself.
    if (dialog.proxyModel() == model)
        new AddedRowsInDialog(dialog, *model);
    else
        delete model;  // a native dialog, which takes no model
}

std::string ChosenPathBytes(const QString& path)
{
    const std::string bytes = Bytes(path);
    std::error_code error;
    // symlink_status doesn't follow links, so even a broken link counts as an existing entry and
    // its path is returned as it is.
    if (fs::exists(fs::symlink_status(bytes, error)))
        return bytes;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return bytes;
    // "/lab/Да.dat" splits into "/lab" and "Да.dat". For a file directly under the root, left(0)
    // would be empty, so "/" is given instead.
    const std::string folder = Bytes(slash == 0 ? QStringLiteral("/") : path.left(slash));
    const std::string shown = path.mid(slash + 1).toStdString();
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The first matching entry wins, and its path keeps the raw bytes from the disk.
        if (LeftOutByQt(name) && ShownText(name) == shown)
            return entry->path().string();
    }
    // Nothing matched, as with a new file's name or an unreadable folder: the path stays as Qt
    // encodes it.
    return bytes;
}
