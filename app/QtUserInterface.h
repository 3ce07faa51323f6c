// The window's UserInterface: Qt message boxes, file dialogs and the desktop's viewer.
#pragma once

#include "base/UserInterface.h"

#include <QString>

class QtUserInterface : public UserInterface {
public:
    void ShowMessage(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFileToOpen(const std::string& folder, const std::string& filter) override;
    std::optional<std::string> ChooseFileToSave(const std::string& presetPath) override;
    bool OpenDocument(const std::string& path) override;
};

// A file name filter such as "*.dat; *.txt" as the one entry of a Qt file dialog, shown as
// typed: "*.dat; *.txt (*.dat *.txt)". Empty: every file.
QString DialogNameFilter(const std::string& filter);
