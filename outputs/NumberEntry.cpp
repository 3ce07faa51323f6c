#include "outputs/NumberEntry.h"

#include "base/UserInterface.h"
#include "input/NumberText.h"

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
