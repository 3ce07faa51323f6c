// Approxia: least-squares curves through two-column data, in one window.

#include "app/QtUserInterface.h"
#include "app/Unit1.h"
#include "graph/DrawGraph.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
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

    QtUserInterface userInterface;
    SetUi(&userInterface);
    TForm1 Form1;
    Form1.show();
    const int status = application.exec();
    SetUi(nullptr);
    return status;
}
