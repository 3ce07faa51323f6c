#include "graph/GraphFileName.h"

#include "base/PathText.h"
#include "base/ProgramState.h"
#include "base/UserInterface.h"
#include "base/Utf8Text.h"
#include "input/WholeNumber.h"

#include <filesystem>
#include <system_error>

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string NextGraphFileName(const std::string& dataFileName)
{
    const std::string basePath = WithoutExtension(dataFileName);
    const std::string baseName = FileNameOf(basePath);
    // Names are compared in small letters, as a file system that ignores case matches
    // them; the number is read from the small-letter form too, which keeps its digits
    // and hexadecimal prefixes, between the folded base name and ".gif".
    const std::string foldedBase = ToSmallLetters(baseName);
    const std::string folder = FolderOf(basePath);

    std::string last;        // the last matching name so far
    std::string lastFolded;  // and its folded form
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const std::string folded = ToSmallLetters(name);
        if (folded.size() < foldedBase.size() + 4 || folded.compare(0, foldedBase.size(), foldedBase) != 0
            || !EndsWith(folded, ".gif"))
            continue;
        if (last.empty() || folded > lastFolded || (folded == lastFolded && name > last)) {
            last = name;
            lastFolded = folded;
        }
    }
    if (last.empty())
        return basePath + "00.gif";

    const std::string_view numberText =
        std::string_view(lastFolded).substr(foldedBase.size(), lastFolded.size() - foldedBase.size() - 4);
    const int n = WholeNumberFromText(numberText).value_or(-1);
    long long next = static_cast<long long>(n) + 1;
    if (next > 99)
        next = 0;
    const std::string digits = std::to_string(next);
    return basePath + (digits.size() == 1 ? "0" : "") + digits + ".gif";
}

bool SaveGraphAsGif(const PixelView& image, bool useSaveDialog)
{
    const auto target = PathToSave(NextGraphFileName(Program.DataFileName), useSaveDialog);
    if (!target)
        return false;
    WriteGifFile(*target, image);
    if (!useSaveDialog)
        Dialogs().ShowMessage("Файл " + FileNameOf(*target) + " сохранен", "График");
    return true;
}
