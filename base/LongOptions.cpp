#include "base/LongOptions.h"

#include <algorithm>

std::optional<std::size_t> MatchLongOption(std::string_view given, const std::vector<std::string_view>& names,
                                           std::string& problem)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (given == names[i])
            return i;
        if (!given.empty() && names[i].starts_with(given))
            found.push_back(i);
    }
    if (found.size() == 1)
        return found.front();
    // Of an option and its longer kin ("--degree" and "--degrees", "--exp" and "--exp-y"),
    // the beginnings they share name the short one, as they did before the others came.
    for (std::size_t i : found)
        if (std::all_of(found.begin(), found.end(), [&](std::size_t j) { return names[j].starts_with(names[i]); }))
            return i;
    if (found.empty()) {
        problem = "unknown option --" + std::string(given);
    } else {
        problem = "option --" + std::string(given) + " is ambiguous; possibilities:";
        for (std::size_t i : found)
            problem += " --" + std::string(names[i]);
    }
    return std::nullopt;
}
