#include "graph/GraphFileName.h"

#include "base/PathText.h"
#include "base/SafeFile.h"
#include "base/UserInterface.h"
#include "base/Utf8Text.h"
#include "input/WholeNumber.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

GraphFileChoice ChooseGraphFile(const std::string& dataFileName)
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
    std::set<std::string> seen;  // the folded names of the graph files there
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const std::string folded = ToSmallLetters(name);
        if (folded.size() < foldedBase.size() + 4 || folded.compare(0, foldedBase.size(), foldedBase) != 0
            || !EndsWith(folded, ".gif"))
            continue;
        seen.insert(folded);
        if (last.empty() || folded > lastFolded || (folded == lastFolded && name > last)) {
            last = name;
            lastFolded = folded;
        }
    }
    GraphFileChoice choice{basePath};
    if (!last.empty()) {
        const std::string_view numberText =
            std::string_view(lastFolded).substr(foldedBase.size(), lastFolded.size() - foldedBase.size() - 4);
        const int n = WholeNumberFromText(numberText).value_or(-1);
        const long long next = static_cast<long long>(n) + 1;
        choice.number = next > 99 ? 0 : static_cast<int>(next);
    }
    // Only what the search found counts: a file that another save puts there meanwhile
    // is not replaced (PlaceGraphFile).
    // (A negative number text, "run-5.gif", gives a negative number: "run-4.gif".)
    choice.taken = seen.count(foldedBase + FileNameOf(choice.Path()).substr(baseName.size())) > 0;
    return choice;
}

std::string GraphFileChoice::Path(int otherNumber) const
{
    const std::string digits = std::to_string(otherNumber);
    return basePath + (digits.size() == 1 ? "0" : "") + digits + ".gif";
}

std::string NextGraphFileName(const std::string& dataFileName)
{
    return ChooseGraphFile(dataFileName).Path();
}

std::string PlaceGraphFile(FileReplacement& file, const GraphFileChoice& choice)
{
    int number = choice.number;
    if (!choice.taken) {
        for (; number <= 99; ++number) {
            const std::string path = choice.Path(number);
            if (file.CommitAsNew(path) != FileReplacement::Placement::NameTaken)
                return path;
        }
        number = 0;
    }
    const std::string path = choice.Path(number);
    file.CommitOver(path);
    return path;
}

bool SaveGraphAsGif(const PixelView& image, const std::string& dataFileName, bool useSaveDialog)
{
    const GraphFileChoice choice = ChooseGraphFile(dataFileName);
    if (useSaveDialog) {
        const auto target = PathToSave(choice.Path(), true);
        if (!target)
            return false;
        WriteGifFile(*target, image);
        return true;
    }
    const std::string saved = WriteGifFile(choice.Path(), image, [&choice](FileReplacement& file) {
        return PlaceGraphFile(file, choice);
    });
    Dialogs().ShowMessage("Файл " + FileNameOf(saved) + " сохранен", "График");
    return true;
}
