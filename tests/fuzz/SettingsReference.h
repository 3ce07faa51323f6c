// A plain reference for the settings fuzzer: the settings file's grammar transcribed step
// by step from its description, the whole file held as a list of lines and edited one key
// at a time. Written for clarity, not speed or memory; it shares no code with the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

inline bool IsIniBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

inline std::string Trim(const std::string& text)
{
    std::size_t first = 0, end = text.size();
    while (first < end && IsIniBlank(text[first]))
        ++first;
    while (end > first && IsIniBlank(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

inline bool SameIniName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The value of the text after '=': blanks around it removed, then one pair of quotes.
inline std::string IniValue(const std::string& afterEquals)
{
    std::string value = Trim(afterEquals);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// What is written after '=' for a value: a line feed becomes a space; when the result
// would not read back as itself it is put in quotes.
inline std::string IniWritten(std::string value)
{
    for (char& c : value)
        if (c == '\n')
            c = ' ';
    if (IniValue(value) != value)
        value = "\"" + value + "\"";
    return value;
}

class IniFile {
public:
    struct Line {
        std::string bytes;             // without its line feed
        std::optional<std::size_t> from;  // the line of the file it is, unchanged
    };

    // 1. The file is cut at every line feed; bytes after the last one make a last line.
    IniFile(std::string_view text, std::size_t longestLine) : longest_(longestLine)
    {
        std::size_t index = 0;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            lines_.push_back({std::string(text.substr(0, end)), index++});
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    }

    // 2. A section line: its content (the line without a byte order mark when it is the
    // first, without blanks around it) starts with '[' and has a ']'; the name is what
    // stands between '[' and the first ']', without blanks around it.
    std::optional<std::string> SectionName(std::size_t i) const
    {
        const std::optional<std::string> content = Content(i);
        if (!content || content->empty() || (*content)[0] != '[')
            return std::nullopt;
        const std::size_t close = content->find(']');
        if (close == std::string::npos)
            return std::nullopt;
        return Trim(content->substr(1, close - 1));
    }

    // 3. A key line: any other content with a '=' after a name that does not start with
    // ';', '#' or '['. The name is the text before the first '=', without blanks.
    std::optional<std::string> KeyName(std::size_t i) const
    {
        const std::optional<std::string> content = Content(i);
        if (!content || content->empty() || (*content)[0] == ';' || (*content)[0] == '#' || (*content)[0] == '[')
            return std::nullopt;
        const std::size_t equals = content->find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        const std::string name = Trim(content->substr(0, equals));
        if (name.empty())
            return std::nullopt;
        return name;
    }

    // 4. A key's line: in the first section line of that name, the first key line of that
    // name before the next section line.
    std::optional<std::size_t> KeyLine(const std::string& section, const std::string& key) const
    {
        const std::optional<std::size_t> start = SectionLine(section);
        if (!start)
            return std::nullopt;
        for (std::size_t i = *start + 1; i < lines_.size() && !SectionName(i); ++i)
            if (const auto name = KeyName(i); name && SameIniName(*name, key))
                return i;
        return std::nullopt;
    }

    std::optional<std::string> Get(const std::string& section, const std::string& key) const
    {
        const std::optional<std::size_t> line = KeyLine(section, key);
        if (!line)
            return std::nullopt;
        const std::string content = *Content(*line);
        return IniValue(content.substr(content.find('=') + 1));
    }

    // 5. Writing a key. Its line, when there is one, becomes name (as the file spells it)
    // '=' the written value, and keeps a carriage return at its end; a text that is
    // written as it reads keeps its line as it is. Without the key, a line "key=value"
    // goes after the last key line of the section (or after the section line); without
    // the section, an empty line (unless the file is empty or its last line is blank),
    // the section line and the key line go at the end. New lines end with a carriage
    // return when the file's first line does.
    void Set(const std::string& section, const std::string& key, const std::string& value, bool text)
    {
        const std::string cr = !lines_.empty() && !lines_[0].bytes.empty() && lines_[0].bytes.back() == '\r' ? "\r" : "";
        if (const std::optional<std::size_t> line = KeyLine(section, key)) {
            if (text && Get(section, key) == value)
                return;
            const bool endsWithCr = !lines_[*line].bytes.empty() && lines_[*line].bytes.back() == '\r';
            lines_[*line] = {*KeyName(*line) + "=" + IniWritten(value) + (endsWithCr ? "\r" : ""), std::nullopt};
            return;
        }
        const Line newKey{key + "=" + IniWritten(value) + cr, std::nullopt};
        if (const std::optional<std::size_t> start = SectionLine(section)) {
            std::size_t after = *start;
            for (std::size_t i = *start + 1; i < lines_.size() && !SectionName(i); ++i)
                if (KeyName(i))
                    after = i;
            lines_.insert(lines_.begin() + std::ptrdiff_t(after + 1), newKey);
            return;
        }
        if (!lines_.empty() && !Trim(lines_.back().bytes).empty())
            lines_.push_back({cr, std::nullopt});
        lines_.push_back({"[" + section + "]" + cr, std::nullopt});
        lines_.push_back(newKey);
    }

    // 6. The file written: every line followed by a line feed.
    std::string Text() const
    {
        std::string text;
        for (const Line& line : lines_)
            text += line.bytes + "\n";
        return text;
    }

    const std::vector<Line>& Lines() const { return lines_; }

private:
    // A line longer than the longest setting has no content: it is no section or key.
    std::optional<std::string> Content(std::size_t i) const
    {
        if (lines_[i].bytes.size() > longest_)
            return std::nullopt;
        std::string line = lines_[i].bytes;
        if (lines_[i].from == std::size_t(0) && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        return Trim(line);
    }

    std::optional<std::size_t> SectionLine(const std::string& section) const
    {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (const auto name = SectionName(i); name && SameIniName(*name, section))
                return i;
        return std::nullopt;
    }

    std::vector<Line> lines_;
    std::size_t longest_;
};

} // namespace reference
