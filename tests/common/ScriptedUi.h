// A UserInterface for tests: records every message box and answers the dialogs from
// queues that the test fills beforehand (an empty queue answers Cancel).
#pragma once

#include "base/UserInterface.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct ShownMessage {
    std::string text;
    std::string caption;
};

class ScriptedUi : public UserInterface {
public:
    ScriptedUi();   // installs itself
    ~ScriptedUi() override;  // puts the previous one back

    void ShowMessage(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFileToOpen(const std::string& folder, const std::string& filter) override;
    std::optional<std::string> ChooseFileToSave(const std::string& presetPath) override;
    bool OpenDocument(const std::string& path) override;

    std::vector<ShownMessage> messages;
    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::vector<std::string> openDialogFolders;
    std::vector<std::string> openDialogFilters;
    std::vector<std::string> saveDialogPresets;
    std::vector<std::string> openedDocuments;
    // Runs first when the open dialog is asked for: lets a test make the command fail there.
    std::function<void()> whenOpenDialogAsked;
    // Runs inside every message box, dialog and hand-over: lets a test do there what the
    // toolkit does meanwhile.
    std::function<void()> whileShown;
    bool documentsOpen = true;  // whether a program takes the documents handed over

private:
    void Shown();

    UserInterface* previous_;
};
