#include "common/ScriptedUi.h"

ScriptedUi::ScriptedUi() : previous_(SetDialogs(this)) {}

void ScriptedUi::Shown()
{
    if (whileShown)
        whileShown();
}

ScriptedUi::~ScriptedUi()
{
    SetDialogs(previous_);
}

void ScriptedUi::ShowMessage(const std::string& text, const std::string& caption)
{
    messages.push_back({text, caption});
    Shown();
}

std::optional<std::string> ScriptedUi::ChooseFileToOpen(const std::string& folder, const std::string& filter)
{
    if (whenOpenDialogAsked)
        whenOpenDialogAsked();
    Shown();
    openDialogFolders.push_back(folder);
    openDialogFilters.push_back(filter);
    if (openAnswers.empty())
        return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedUi::ChooseFileToSave(const std::string& presetPath)
{
    Shown();
    saveDialogPresets.push_back(presetPath);
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

bool ScriptedUi::OpenDocument(const std::string& path)
{
    Shown();
    openedDocuments.push_back(path);
    return documentsOpen;
}
