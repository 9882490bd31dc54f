/*
 * Keeps an INI text as its raw lines, so an edit changes only the lines it touches and comments
 * and layout survive a round trip. Section names are matched through an optional key function and
 * then lowercased, and entry names are compared case-insensitively. A section may appear under
 * several headers: value() scans all of them and the last matching entry wins, and setValue()
 * rewrites that same line or appends to the last header. parseStoredNumber turns stored numeric
 * text into an int.
 */
#include "outside/ini_document.h"

#include <cctype>
#include <cstdint>
#include <sstream>

namespace outside {
namespace {

std::string trimmed(const std::string& text) {
    // Only spaces, tabs and carriage returns are trimmed; a line of nothing else gives an empty
    // string.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isComment(const std::string& line) {
    // Callers pass trimmed lines, so an indented ';' or '#' still counts as a comment, and blank
    // lines are treated as comments too.
    return line.empty() || line[0] == ';' || line[0] == '#';
}

// The section a trimmed line opens, if it is a header.
std::optional<std::string> headerName(const std::string& line) {
    // "[ Main ]" gives "Main"; "[]" gives an empty name, and a lone "[" is not a header.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return trimmed(line.substr(1, line.size() - 2));
}

struct Entry {
    std::string name;
    std::string value;
};

std::optional<Entry> entryOf(const std::string& line) {
    if (isComment(line) || headerName(line)) return std::nullopt;
    // The split is at the first '=', so "a=b=c" gives name "a" and value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    Entry entry{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
    if (entry.name.empty()) return std::nullopt;
    // Quotes keep spaces at either end of a value.
    if (entry.value.size() >= 2 && entry.value.front() == '"' && entry.value.back() == '"')
        entry.value = entry.value.substr(1, entry.value.size() - 2);
    return entry;
}

std::string entryLine(const std::string& name, const std::string& value) {
    // Values with whitespace at either end, or already wrapped in quotes, are quoted so that
    // entryOf reads back the same value; "\"x\"" is written as ""x"" and read back with its
    // quotes.
    const bool needsQuotes =
        !value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                           value.back() == '\t' || (value.front() == '"' && value.back() == '"'));
    return name + "=" + (needsQuotes ? "\"" + value + "\"" : value);
}

} // namespace

IniDocument IniDocument::parse(const std::string& text, SectionKey sectionKey) {
    IniDocument document;
    document.sectionKey_ = std::move(sectionKey);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return is dropped so CRLF files parse; text() then writes every line with a
        // bare "\n", including the last.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        document.lines_.push_back(line);
    }
    return document;
}

std::string IniDocument::text() const {
    std::string out;
    for (const auto& line : lines_)
        out += line + "\n";
    return out;
}

std::string IniDocument::keyOf(const std::string& section) const {
    // The key function is applied before lowercasing, so it sees the name as written.
    return lowered(sectionKey_ ? sectionKey_(section) : section);
}

std::vector<std::size_t> IniDocument::headersOf(const std::string& section) const {
    const std::string wanted = keyOf(trimmed(section));
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = headerName(trimmed(lines_[i]));
        if (name && keyOf(*name) == wanted) headers.push_back(i);
    }
    return headers;
}

std::size_t IniDocument::endOfSection(std::size_t header) const {
    std::size_t end = header + 1;
    // The result is one past the section's last line: the index of the next header, or the line
    // count.
    while (end < lines_.size() && !headerName(trimmed(lines_[end])))
        ++end;
    return end;
}

bool IniDocument::hasSection(const std::string& section) const {
    return !headersOf(section).empty();
}

std::optional<std::string> IniDocument::value(const std::string& section, const std::string& name) const {
    const std::string wanted = lowered(trimmed(name));
    std::optional<std::string> found;
    for (const std::size_t header : headersOf(section)) {
        for (std::size_t i = header + 1; i < endOfSection(header); ++i) {
            const auto entry = entryOf(trimmed(lines_[i]));
            // Later matches overwrite earlier ones, so the last entry across all headers of the
            // section is returned.
            if (entry && lowered(entry->name) == wanted) found = entry->value;
        }
    }
    return found;
}

void IniDocument::addSection(const std::string& section) {
    if (hasSection(section)) return;
    // A blank separator line goes before the new header unless the document is empty or already
    // ends in a blank line.
    if (!lines_.empty() && !trimmed(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + trimmed(section) + "]");
}

bool IniDocument::setValue(const std::string& section, const std::string& name, const std::string& value) {
    const std::string cleanName = trimmed(name);
    // Names and values that would not read back as the same entry are refused: an '=' would split
    // differently, a leading ';' or '#' would make a comment, a '[' could make a header, and a
    // line break would split the line.
    if (cleanName.empty() || cleanName.find_first_of("=[\r\n") != std::string::npos || cleanName[0] == ';' ||
        cleanName[0] == '#' || value.find_first_of("\r\n") != std::string::npos)
        return false;
    addSection(section);
    // After addSection this list holds at least one header, which the append below relies on.
    const auto headers = headersOf(section);
    // Replace the line that getValue would read: the last one of that name.
    std::optional<std::size_t> target;
    for (const std::size_t header : headers) {
        for (std::size_t i = header + 1; i < endOfSection(header); ++i) {
            const auto entry = entryOf(trimmed(lines_[i]));
            if (entry && lowered(entry->name) == lowered(cleanName)) target = i;
        }
    }
    if (target) {
        lines_[*target] = entryLine(cleanName, value);
        return true;
    }
    // Append after the last value line of the last header, before trailing blank lines.
    const std::size_t header = headers.back();
    std::size_t insertAt = endOfSection(header);
    // Backing over blank lines keeps the new entry beside the section's values; with the header at
    // 3, values at 4 and 5, a blank at 6 and the next header at 7, endOfSection gives 7 and the
    // entry is inserted at 6.
    while (insertAt > header + 1 && trimmed(lines_[insertAt - 1]).empty())
        --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), entryLine(cleanName, value));
    return true;
}

std::optional<int> parseStoredNumber(const std::string& raw) {
    const std::string text = trimmed(raw);
    // Hex takes "0x" followed by digits; more than 8 digits are refused, and the 32 bits are read
    // as signed, so "0xFFFFFFFF" gives -1.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() > 10) return std::nullopt;
        uint32_t value = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return static_cast<int>(static_cast<int32_t>(value));
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps the 64-bit sum from overflowing and caps the magnitude
        // at 4294967295.
        if (value > 0xFFFFFFFFLL) return std::nullopt;
    }
    if (negative) {
        // Negative values reach down to -2147483648; "-2147483649" is refused.
        if (value > 0x80000000LL) return std::nullopt;
        return static_cast<int>(-value);
    }
    // Positive values above the int range wrap through 32 bits: "4294967295" gives -1 and
    // "3000000000" gives -1294967296.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

} // namespace outside
