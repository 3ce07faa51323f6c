// Approxia: least-squares curves through two-column data, in one window.

#include "app/QtUserInterface.h"
#include "app/Unit1.h"
#include "graph/DrawGraph.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The window's face for every dialog and menu as well.
    QFont font = GraphFont(false);
    font.setStyleStrategy(QFont::PreferDefault);
    QApplication::setFont(font);

    QtUserInterface userInterface;
    SetUi(&userInterface);
    TForm1 Form1;
    Form1.show();
    const int status = application.exec();
    SetUi(nullptr);
    return status;
}
