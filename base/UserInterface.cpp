#include "base/UserInterface.h"

#include <cstdio>

namespace {

StderrUserInterface defaultUi;
UserInterface* currentUi = &defaultUi;

} // namespace

UserInterface& Dialogs()
{
    return *currentUi;
}

UserInterface* SetDialogs(UserInterface* ui)
{
    UserInterface* previous = currentUi;
    currentUi = ui ? ui : &defaultUi;
    return previous;
}

void StderrUserInterface::ShowMessage(const std::string& text, const std::string&)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

std::optional<std::string> StderrUserInterface::ChooseFileToOpen(const std::string&, const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> StderrUserInterface::ChooseFileToSave(const std::string&)
{
    return std::nullopt;
}

bool StderrUserInterface::OpenDocument(const std::string&)
{
    return false;
}

std::optional<std::string> PathToSave(const std::string& presetPath, bool askUser)
{
    if (!askUser)
        return presetPath;
    return Dialogs().ChooseFileToSave(presetPath);
}
