// Shared pieces of the main window's tests: finding a control by its name, a program
// place in a folder of the test's own (so that no test reads or writes the settings file
// beside the test program), and the fixture of a fresh window for each test.
#pragma once

#include "app/ProgramPlace.h"
#include "base/ProgramState.h"
#include "app/MainWindow.h"
#include "common/ScriptedUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <QtTest>

#include <filesystem>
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
    return ProgramPlace{settingsFolder + "/approxia.ini", executableFolder, onFixedDisk, {}, {}};
}

// The main window created at `place` and shown as the active window; with
// `standardDialog` the open command uses the standard dialog (which ScriptedUi answers)
// instead of the browser window.
inline std::unique_ptr<MainWindow> ShownWindow(ProgramPlace place, bool standardDialog)
{
    auto form = std::make_unique<MainWindow>(std::move(place));
    if (standardDialog)
        Control<QCheckBox>(form.get(), "standardOpenDialogCheckBox")->setChecked(true);
    form->show();
    QApplication::setActiveWindow(form.get());
    return form;
}

// The fixture of the window tests: a fresh main window for each test, with its (missing)
// settings file in `settingsFolder`, a ScriptedUi answering its message boxes and the
// standard open dialog, and the process's current folder put back afterwards.
class WindowTest : public QObject {
protected:
    bool ShowWindow(const std::string& settingsFolder)
    {
        ResetProgramState();
        ui_ = std::make_unique<ScriptedUi>();
        form_ = ShownWindow(TestPlace(settingsFolder, startFolder_.string()), true);
        return QTest::qWaitForWindowActive(form_.get());
    }
    void CloseWindow()
    {
        form_.reset();
        ui_.reset();
        std::filesystem::current_path(startFolder_);
    }

    const std::filesystem::path startFolder_ = std::filesystem::current_path();
    std::unique_ptr<ScriptedUi> ui_;
    std::unique_ptr<MainWindow> form_;
};
