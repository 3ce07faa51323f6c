// Approxia: least-squares curves through two-column data, in one window.

#include "app/EndSignals.h"
#include "app/QtUserInterface.h"
#include "app/Unit1.h"
#include "base/PathText.h"
#include "base/SafeFile.h"
#include "browser/FileOpen.h"
#include "graph/DrawGraph.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    QApplication application(argc, argv);
    // The window's face for every dialog and menu as well.
    QFont font = GraphFont(false);
    font.setStyleStrategy(QFont::PreferDefault);
    QApplication::setFont(font);

    // The interface is Russian, and so are Qt's own dialogs where their translation is
    // installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // A file named on the command line (the desktop's "Open with") is opened once the
    // window shows; its path is taken before the start-up changes the current folder.
    const QStringList arguments = QCoreApplication::arguments();
    const std::string startFile =
        arguments.size() > 1 ? AbsolutePath(QFile::encodeName(arguments[1]).toStdString()) : std::string();

    QtUserInterface userInterface;
    SetDialogs(&userInterface);
    // The main window first: its creation checks the drive, reads the settings file and
    // sets the current folder, which the browser window, created hidden, then lists.
    TForm1 Form1;
    Form2 = new TForm2(&Form1);
    int status = EXIT_FAILURE;
    if (!Form1.Terminated()) {
        // Logging out ends the program as the close button does.
        const EndSignals endSignals(&Form1);
        Form1.show();
        if (!startFile.empty())
            QTimer::singleShot(0, &Form1, [&] { Form1.OpenDataFile(startFile); });
        status = application.exec();
    }
    SetDialogs(nullptr);
    return status;
}
