#pragma once
// Every message box and modal question of Tarvex goes through a Prompter, so that the
// window shows real message boxes while tests script the answers and record the texts.
// Free of any toolkit: the firmware loader and its command-line front end use it too.
#include <string>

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

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows the prompt and returns the answer; blocks until the user answers.
    virtual PromptAnswer ask(const Prompt& prompt) = 0;
};

} // namespace tarvex
