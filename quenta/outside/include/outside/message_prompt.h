#pragma once
// Every message box of Quenta goes through this one interface, so that the window
// shows real boxes while tests script the answers and read back the texts.
// The link reports port failures through it too, hence no Qt here: the Qt library
// installs the box-showing prompt (outside/qt_services.h).
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace outside {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class PromptIcon { None, Information, Question, Warning, Error };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct PromptRequest {
    std::string text;    // UTF-8
    std::string caption; // empty: the application's title
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
};

class MessagePrompt {
  public:
    virtual ~MessagePrompt() = default;
    // Shows the message and returns the user's choice; called on the user-interface thread.
    virtual PromptAnswer ask(const PromptRequest& request) = 0;
};

// The answer that leaves things as they are: Ok, Cancel, No or Abort.
PromptAnswer cautiousAnswer(PromptButtons buttons);

// The prompt in use. Without one installed, messages go to the standard error stream
// and get the cautious answer, so that nothing waits for a user who is not there.
MessagePrompt& messagePrompt();
// Installs a prompt (not owned); nullptr puts the standard-error one back.
void installMessagePrompt(MessagePrompt* prompt);

// Shorthand for messagePrompt().ask(...).
PromptAnswer showMessage(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                         PromptIcon icon = PromptIcon::None, const std::string& caption = {});

// A prompt for tests: records every request and gives the queued answers in turn,
// then the cautious answer. Safe to use from several threads.
class ScriptedMessagePrompt : public MessagePrompt {
  public:
    PromptAnswer ask(const PromptRequest& request) override;
    void queueAnswer(PromptAnswer answer);
    std::vector<PromptRequest> requests() const;
    std::vector<std::string> texts() const;

  private:
    mutable std::mutex mutex_;
    std::deque<PromptAnswer> answers_;
    std::vector<PromptRequest> requests_;
};

} // namespace outside
