/*
 * Gives the process one message prompt, reached through messagePrompt() and showMessage(), which
 * uses the installed prompt or a fallback that prints to standard error. cautiousAnswer() picks
 * the least committing answer for each button set and is used whenever no one can answer.
 * ScriptedMessagePrompt plays back queued answers, records each request and answers cautiously
 * once its queue runs out.
 */
#include "outside/message_prompt.h"

#include <atomic>
#include <cstdio>

namespace outside {
namespace {

class StandardErrorPrompt : public MessagePrompt {
  public:
    PromptAnswer ask(const PromptRequest& request) override {
        // The caption is followed by ": " only when it is not empty, as in "Save: Disk full".
        std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                     request.text.c_str());
        return cautiousAnswer(request.buttons);
    }
};

StandardErrorPrompt standardErrorPrompt;
// The caller keeps ownership of an installed prompt; installing nullptr brings back the
// standard-error fallback.
std::atomic<MessagePrompt*> installed{nullptr};

} // namespace

// A cancel is preferred wherever one is offered; otherwise the answer is No for YesNo, Abort for
// AbortRetryIgnore and Ok for Ok alone.
PromptAnswer cautiousAnswer(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::AbortRetryIgnore:
        return PromptAnswer::Abort;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
    case PromptButtons::RetryCancel:
        return PromptAnswer::Cancel;
    }
    // Reached only for a value outside the listed buttons.
    return PromptAnswer::Cancel;
}

MessagePrompt& messagePrompt() {
    MessagePrompt* prompt = installed.load();
    return prompt ? *prompt : standardErrorPrompt;
}

void installMessagePrompt(MessagePrompt* prompt) {
    installed.store(prompt);
}

PromptAnswer showMessage(const std::string& text, PromptButtons buttons, PromptIcon icon,
                         const std::string& caption) {
    return messagePrompt().ask(PromptRequest{text, caption, buttons, icon});
}

PromptAnswer ScriptedMessagePrompt::ask(const PromptRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    // The request is recorded even when the queue is empty.
    if (answers_.empty()) return cautiousAnswer(request.buttons);
    const PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ScriptedMessagePrompt::queueAnswer(PromptAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

std::vector<PromptRequest> ScriptedMessagePrompt::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// The texts come back in the order they were asked.
std::vector<std::string> ScriptedMessagePrompt::texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& request : requests_)
        texts.push_back(request.text);
    return texts;
}

} // namespace outside
