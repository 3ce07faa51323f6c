// Shared pieces of the main window's tests: finding a control by its name, and a program
// place in a folder of the test's own, so that no test reads or writes the settings file
// beside the test program.
#pragma once

#include "app/ProgramPlace.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>

template <typename T>
T* Control(const QObject* form, const char* name)
{
    T* control = form->findChild<T*>(QString::fromLatin1(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// The settings file "approxia.ini" in `settingsFolder`; `executableFolder` is where a
// missing or unusable LastDir leads.
inline ProgramPlace TestPlace(const std::string& settingsFolder, const std::string& executableFolder, bool onFixedDisk = true)
{
    return ProgramPlace{settingsFolder + "/approxia.ini", executableFolder, onFixedDisk};
}

// The main window created at `place` and shown as the active window; with
// `standardDialog` the open command uses the standard dialog (which ScriptedUi answers)
// instead of the browser window.
inline std::unique_ptr<TForm1> ShownWindow(ProgramPlace place, bool standardDialog)
{
    auto form = std::make_unique<TForm1>(std::move(place));
    if (standardDialog)
        Control<QCheckBox>(form.get(), "CheckBox4")->setChecked(true);
    form->show();
    QApplication::setActiveWindow(form.get());
    return form;
}
