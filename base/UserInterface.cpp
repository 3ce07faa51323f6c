#include "base/UserInterface.h"

#include "base/CommandErrors.h"

#include <cstdio>

namespace {

StderrUserInterface defaultUi;
UserInterface* currentUi = &defaultUi;

// What Dialogs() hands out: the installed interface, each call inside a kept
// floating-point environment.
class KeepingFloatingPoint final : public UserInterface {
public:
    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        const KeptFloatingPointEnvironment kept;
        currentUi->ShowMessage(text, caption);
    }
    std::optional<std::string> ChooseFileToOpen(const std::string& folder, const std::string& filter) override
    {
        const KeptFloatingPointEnvironment kept;
        return currentUi->ChooseFileToOpen(folder, filter);
    }
    std::optional<std::string> ChooseFileToSave(const std::string& presetPath) override
    {
        const KeptFloatingPointEnvironment kept;
        return currentUi->ChooseFileToSave(presetPath);
    }
    bool OpenDocument(const std::string& path) override
    {
        const KeptFloatingPointEnvironment kept;
        return currentUi->OpenDocument(path);
    }
};

KeepingFloatingPoint keepingUi;

} // namespace

UserInterface& Dialogs()
{
    return keepingUi;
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
