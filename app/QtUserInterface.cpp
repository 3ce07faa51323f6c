#include "app/QtUserInterface.h"

#include "app/EndSignals.h"
#include "app/Windows1251Names.h"
#include "base/CodePage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {

QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

QString FromPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}


// Once a signal has come, no box or dialog waits for a person who may have gone: the
// program ends, or a finishing command goes on without it.
bool NobodyToAnswer()
{
    if (!EndingBySignal())
        return false;
    EndSignals::EndIfSignalled();
    return true;
}

// The chosen path's bytes; the path shown for `presetPath` (a name that is not UTF-8
// shown in Windows-1251) gives back its own bytes.
std::optional<std::string> RunFileDialog(QFileDialog& dialog, const std::string& presetPath = std::string())
{
    if (NobodyToAnswer() || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (!presetPath.empty() && chosen == QString::fromStdString(ShownText(presetPath)))
        return presetPath;
    return ChosenPathBytes(chosen);
}

} // namespace

QString DialogNameFilter(const std::string& filter)
{
    const QString text = QString::fromStdString(filter);
    QStringList patterns;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns.append(part.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (patterns.isEmpty())
        return QString();
    return text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void QtUserInterface::ShowMessage(const std::string& text, const std::string& caption)
{
    if (EndingBySignal())
        StderrUserInterface().ShowMessage(text, caption);
    if (NobodyToAnswer())
        return;
    const QPointer<QWidget> parent = DialogParent();
    // A file's name in a message is its bytes; one that is not UTF-8 shows its letters.
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(ShownText(text)),
                    QMessageBox::Ok, parent);
    // No icon on the button either, where the style would give it one.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
    // The window goes on from the keyboard: its focused control, now and wherever the
    // command moves the focus next, shows its focus frame, which the style otherwise
    // draws only after the focus has been moved by Tab.
    if (parent) {
        QWidget* window = parent->window();
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        if (QWidget* focused = window->focusWidget())
            focused->update();
    }
}

std::optional<std::string> QtUserInterface::ChooseFileToOpen(const std::string& folder, const std::string& filter)
{
    // Like the classic open dialog, a typed name need not exist: opening it then fails
    // with the reader's message.
    QFileDialog dialog(DialogParent(), QString(), FromPath(folder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QString nameFilter = DialogNameFilter(filter);
    if (!nameFilter.isEmpty())
        dialog.setNameFilter(nameFilter);
    OfferFilesNamedInWindows1251(dialog);
    return RunFileDialog(dialog);
}

std::optional<std::string> QtUserInterface::ChooseFileToSave(const std::string& presetPath)
{
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString::fromStdString(ShownText(presetPath)));
    return RunFileDialog(dialog, presetPath);
}

bool QtUserInterface::OpenDocument(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(FromPath(path)));
}
