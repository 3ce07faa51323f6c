// Everything that needs a person: message boxes, the open and save dialogs and handing a
// document to the desktop. The window installs its Qt implementation, the command-line
// tool one that writes messages to stderr, and tests one that answers from a script.
#pragma once

#include <optional>
#include <string>

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A modal message box with one OK button, no icon, and the given caption.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;

    // The standard open dialog, starting in `folder`, with `filter` as its one pattern
    // entry (empty: every file). Returns the chosen full path, or nothing on cancel.
    virtual std::optional<std::string> ChooseFileToOpen(const std::string& folder,
                                                        const std::string& filter) = 0;

    // The standard save dialog with its file name preset to `presetPath`. Returns the
    // chosen full path, or nothing on cancel.
    virtual std::optional<std::string> ChooseFileToSave(const std::string& presetPath) = 0;

    // Hands a document to the desktop's default viewer. False when no program could
    // be started for it; what the viewer then does is not checked.
    virtual bool OpenDocument(const std::string& path) = 0;
};

// The process-wide instance; by default the stderr one. Each of its calls keeps the
// floating-point environment of the command that makes it, whatever the installed
// interface does meanwhile (KeptFloatingPointEnvironment).
UserInterface& Dialogs();
// Installs `ui` (nullptr: the default) and returns the one it replaces.
UserInterface* SetDialogs(UserInterface* ui);

// Messages on stderr, every dialog cancelled, nothing opened.
class StderrUserInterface : public UserInterface {
public:
    void ShowMessage(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFileToOpen(const std::string&, const std::string&) override;
    std::optional<std::string> ChooseFileToSave(const std::string&) override;
    bool OpenDocument(const std::string&) override;
};

// Where a save goes: `presetPath` itself, or when `askUser` the path chosen in the save
// dialog preset to it (nothing on Cancel).
std::optional<std::string> PathToSave(const std::string& presetPath, bool askUser);
