#include "graph/GraphFileName.h"

#include "base/PathText.h"
#include "base/ProgramState.h"
#include "base/UserInterface.h"
#include "input/WholeNumber.h"

#include <filesystem>
#include <system_error>

namespace {

char32_t LowerCase(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)   // Latin
        || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)                          // Greek
        || (c >= 0x410 && c <= 0x42F))                                       // Cyrillic А .. Я
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)  // Ѐ .. Џ
        return c + 0x50;
    if (c >= 0x460 && c <= 0x4BF && c % 2 == 0 && (c < 0x482 || c >= 0x48A))  // Ѡ .. Ҿ, Ґ
        return c + 1;
    return c;
}

// The UTF-8 name with its letters in lower case, for comparing names as the file system
// of the Windows program does. Keeps the byte length: every letter folded here has the
// same UTF-8 length in both cases. Bytes that are not UTF-8 stay as they are.
std::string FoldCase(const std::string& name)
{
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x80) {
            folded += static_cast<char>(LowerCase(lead));
            ++i;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < name.size()
                   && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
            const char32_t c = LowerCase(char32_t(lead & 0x1F) << 6 | (name[i + 1] & 0x3F));
            folded += static_cast<char>(0xC0 | (c >> 6));
            folded += static_cast<char>(0x80 | (c & 0x3F));
            i += 2;
        } else {
            folded += name[i++];
        }
    }
    return folded;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string NextGraphFileName(const std::string& dataFileName)
{
    const std::string basePath = WithoutExtension(dataFileName);
    const std::string baseName = FileNameOf(basePath);
    const std::string foldedBase = FoldCase(baseName);
    const std::string folder = FolderOf(basePath);

    std::string last;        // the last matching name so far
    std::string lastFolded;  // and its folded form
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.size() < baseName.size() + 4)
            continue;
        const std::string folded = FoldCase(name);
        if (folded.compare(0, foldedBase.size(), foldedBase) != 0 || !EndsWith(folded, ".gif"))
            continue;
        if (last.empty() || folded > lastFolded || (folded == lastFolded && name > last)) {
            last = name;
            lastFolded = folded;
        }
    }
    if (last.empty())
        return basePath + "00.gif";

    const int n = WholeNumberFromText(std::string_view(last).substr(baseName.size(), last.size() - baseName.size() - 4))
                      .value_or(-1);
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
