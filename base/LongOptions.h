// Long options on the command lines of both programs: given in full, or shortened to a
// beginning that only one of them has ("--deg" for "--degree", "--he" for "--help"), or
// that names an option beside its longer kin ("--deg" beside "--degrees").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The index in `names` of the option that `given` (what follows "--", up to any '=')
// names: the one it equals, else the only one it begins, or of those it begins the one
// whose name every other begins with ("--deg" names "--degree" beside "--degrees").
// Nothing when none or several otherwise begin so, with the usage error in `problem`:
// "unknown option --x", or "option --j is ambiguous; possibilities: --json --jobs".
std::optional<std::size_t> MatchLongOption(std::string_view given, const std::vector<std::string_view>& names,
                                           std::string& problem);
