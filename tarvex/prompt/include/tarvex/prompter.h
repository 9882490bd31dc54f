#pragma once
// Every message box and modal question of Tarvex goes through a Prompter, so that the
// window shows real message boxes while tests script the answers and record the texts.
// Free of any toolkit: the firmware loader and its command-line front end use it too.
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

struct Prompt {
    std::string text;    // "\r" or "\n" inside the text is a line break on screen
    std::string caption; // empty: no caption
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    bool topmost = false;
};

// An open-file question: which file to read.
struct FileQuestion {
    struct Filter {
        std::string name;    // "Firmware Files (*.s19)"
        std::string pattern; // "*.s19"
    };
    std::string title; // empty: the toolkit's own
    std::vector<Filter> filters;
    std::string defaultSuffix; // added to a typed name without one ("bin"); empty: none
    bool mustExist = false;
    std::string initialPath;
};

class Prompter {
  public:
    virtual ~Prompter() = default;
    // Shows the prompt and returns the answer; blocks until the user answers.
    virtual PromptAnswer ask(const Prompt& prompt) = 0;
    // Asks for a file to open: its path, or nothing when the user cancelled. A prompter that
    // cannot show a file dialog (a terminal) answers as if cancelled.
    virtual std::optional<std::string> chooseFile(const FileQuestion& question) {
        (void)question;
        return std::nullopt;
    }
};

} // namespace tarvex
