#pragma once
// An INI-style text that people edit by hand: "[section]" lines, "name=value" lines,
// comments starting with ';' or '#'. Edits change only the lines they concern, so a
// file keeps its comments and layout when a program writes a value into it.
// Section and value names compare without regard to case; lines that are neither a
// section, a value nor a comment are ignored; a repeated name yields its last value.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace outside {

class IniDocument {
  public:
    // How two section names are compared: exact text by default.
    using SectionKey = std::function<std::string(const std::string&)>;

    IniDocument() = default;
    // sectionKey maps a section name to the form in which names compare
    // (e.g. a registry path with its separators normalised).
    static IniDocument parse(const std::string& text, SectionKey sectionKey = {});
    std::string text() const;

    bool hasSection(const std::string& section) const;
    std::optional<std::string> value(const std::string& section, const std::string& name) const;

    // Appends an empty section unless it exists.
    void addSection(const std::string& section);
    // Replaces the value in place, or adds it at the end of the section (created when missing).
    // Names must be non-empty and hold no '=', '[' or line break; values no line break.
    bool setValue(const std::string& section, const std::string& name, const std::string& value);

  private:
    std::string keyOf(const std::string& section) const;
    // Index of the section's header lines (a section may appear more than once).
    std::vector<std::size_t> headersOf(const std::string& section) const;
    // Index one past the last line that belongs to the section starting at header.
    std::size_t endOfSection(std::size_t header) const;

    std::vector<std::string> lines_;
    SectionKey sectionKey_;
};

// The store's reading of a number: decimal with optional sign, or "0x" hexadecimal up to
// 0xFFFFFFFF (taken as a 32-bit pattern). Anything else, or a value out of range, is none.
std::optional<int> parseStoredNumber(const std::string& text);

} // namespace outside
