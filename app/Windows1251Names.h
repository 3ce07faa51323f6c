// Files named in Windows-1251 in the standard open dialog. Qt lists no directory entry
// whose name is not UTF-8, and the files of the Windows program are named in Windows-1251,
// so the dialog would not show them at all. Over the dialog's file system model, a model of
// its own adds a row for each such file of the folder shown, under its name read as
// Windows-1251; the dialog offers and returns it by that name, which ChosenPathBytes turns
// back into the file's own bytes.
#pragma once

#include <QIdentityProxyModel>
#include <QPersistentModelIndex>

#include <string>
#include <vector>

class QFileDialog;

class Windows1251NamesModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // `source` is the dialog's QFileSystemModel; the rows follow its root path.
    void setSourceModel(QAbstractItemModel* source) override;

    // Whether `index` is one of the rows added here.
    bool IsAdded(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QItemSelection mapSelectionToSource(const QItemSelection& selection) const override;
    // Over every row, the added ones too (typing a name's first letters in the list).
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

private:
    struct AddedFile {
        QString shown;      // the name read as Windows-1251
        QString type;       // the kind of file, from its name and first bytes
        qint64 size = 0;
        qint64 changed = 0;  // seconds since 1970
    };
    // The rows for the files of `folder` (the source model's root path) that the source
    // model leaves out: regular files whose name is not UTF-8, not hidden, passing the
    // source model's name filters.
    void ListFolder(const QString& folder);
    int SourceRows() const;
    const AddedFile* Added(const QModelIndex& index) const;

    QPersistentModelIndex folder_;  // the source model's index of the folder shown
    std::vector<AddedFile> added_;
};

// Installs the model in a dialog that draws its own widgets (a native dialog lists the
// folder itself), so that choosing one of its rows, by a click, the keys or a double click,
// names it in the file name box as the dialog's own rows do.
void OfferFilesNamedInWindows1251(QFileDialog& dialog);

// The bytes of a path the dialog returned: as Qt encodes it when that names an entry;
// otherwise, when its folder holds a file whose name is not UTF-8 and reads as the path's
// last component in Windows-1251, that file's path.
std::string ChosenPathBytes(const QString& path);
