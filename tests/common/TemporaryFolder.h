// A temporary folder for one test, removed whole when it goes, whatever its entries are
// named: QTemporaryDir removes through the toolkit, which skips every name that is not
// UTF-8, and so left such a folder behind in the system's temporary folder. Folders the
// test locked are opened for their owner first.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

class TemporaryFolder {
public:
    // "<temporary folder>/<test name>-XXXXXX"
    TemporaryFolder()
    {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        std::string pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/')
                                                + (name.isEmpty() ? QStringLiteral("test") : name))
                                  .toStdString()
            + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TemporaryFolder()
    {
        if (path_.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code error;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        for (auto entry = fs::recursive_directory_iterator(path_, error); !error && entry != fs::end(entry);
             entry.increment(error)) {
            std::error_code kindError;
            if (entry->is_directory(kindError) && !entry->is_symlink(kindError))
                fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, kindError);
        }
        fs::remove_all(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool isValid() const { return !path_.empty(); }
    // The folder's path; QTemporaryDir's names, so that the one can stand for the other.
    QString path() const { return QFile::decodeName(QByteArray::fromStdString(path_)); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
