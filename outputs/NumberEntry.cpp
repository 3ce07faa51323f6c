#include "outputs/NumberEntry.h"

#include "base/UserInterface.h"
#include "input/NumberText.h"
#include "input/WholeNumber.h"

void ShowNotANumber()
{
    Dialogs().ShowMessage(NotANumberText, "Error");
}

bool ReadNumberEntry(std::string_view text, long double& value)
{
    long double read = 0;
    if (!TextToReal(text, read)) {
        ShowNotANumber();
        return false;
    }
    value = read;
    return true;
}

bool ReadReplicatesEntry(std::string_view text, int& count)
{
    const std::optional<int> read = WholeNumberFromText(text, DegreeSyntax);
    if (read && *read >= 1) {
        count = *read;
        return true;
    }
    long double number = 0;
    if (read || TextToReal(text, number))
        Dialogs().ShowMessage(ReplicatesText, "Error");
    else
        ShowNotANumber();
    return false;
}
