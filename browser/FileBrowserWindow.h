// The file browser window BrowserWindow: a keyboard-driven list of one folder in a
// console look, for choosing a data file. Created once, after the main window has set the
// current folder and Program.BrowseFilter, and shown modally by the open command as often
// as it likes; every showing finds the folder, list and selection the last one left.
//
// Exchange: the open command sets Program.BrowseFilter, calls exec(), and afterwards
// reads Program.BrowseFileName (the chosen file's full path, empty when cancelled).
#pragma once

#include "browser/FileBrowser.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class Ui_FileBrowserWindow;
class QKeyEvent;

class FileBrowserWindow : public QDialog {
    Q_OBJECT
public:
    // The drive panel lists the system's fixed local disks.
    explicit FileBrowserWindow(QWidget* parent = nullptr);
    // The drive panel lists `drives` (mount points, in this order).
    explicit FileBrowserWindow(std::vector<std::string> drives, QWidget* parent = nullptr);
    ~FileBrowserWindow() override;

    const FileBrowser& Browser() const { return browser_; }
    // The next showing lists the folder of `filePath` with that file selected (a file
    // chosen outside the browser).
    void Reveal(const std::string& filePath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    void changeEvent(QEvent* event) override;

private:
    void OnCreate();
    bool OnWindowKeyDown(QKeyEvent* event);
    void OnEntryListKeyDown(QKeyEvent* event);
    void OnEntryListKeyUp(QKeyEvent* event);
    void OnEntryListDoubleClicked();
    void OnChangeDriveClicked();
    bool OnDriveListKeyDown(QKeyEvent* event);
    void OnDriveListClosedUp();

    void ActivateSelected();
    void ConfirmDrive();
    // Shows the browser's folder: title, list (FillFileList) and info boxes.
    void ShowFolder();
    void FillFileList();
    void ShowEntryInfo();

    std::unique_ptr<Ui_FileBrowserWindow> ui_;
    FileBrowser browser_;
    bool filling_ = false;
};

// The one browser window of the program, created at start-up right after the main window.
extern FileBrowserWindow* BrowserWindow;
