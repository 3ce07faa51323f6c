// The file browser window: a keyboard-driven list of one folder in a console look, for
// choosing a data file. The main window creates its one browser window once, after it
// has set the current folder, and the open command shows it modally as often as it likes
// (Choose); every showing finds the folder, list and selection the last one left.
#pragma once

#include "browser/FileBrowser.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Ui_FileBrowserWindow;
class QKeyEvent;

class FileBrowserWindow : public QDialog {
    Q_OBJECT
public:
    // The list shows the files that `filter` names (empty: every file); the drive panel
    // lists the system's fixed local disks.
    explicit FileBrowserWindow(const std::string& filter, QWidget* parent = nullptr);
    // The drive panel lists `drives` (mount points, in this order).
    FileBrowserWindow(std::vector<std::string> drives, const std::string& filter, QWidget* parent = nullptr);
    ~FileBrowserWindow() override;

    // The open command's showing: modal, with `filter` for the rebuilds of the list from now
    // on (the list shown stays as it is). Returns the full path of the file chosen, or
    // nothing when the window closed without a choice.
    std::optional<std::string> Choose(const std::string& filter);
    // What the window's last closing chose (every way of closing tells: a choice, Escape,
    // the close button).
    const std::optional<std::string>& Chosen() const { return chosen_; }

    const FileBrowser& Browser() const { return browser_; }
    // The file pattern of the rebuilds to come.
    void SetFilter(const std::string& filter) { browser_.SetFilter(filter); }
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
    std::optional<std::string> chosen_;
    bool filling_ = false;
};
