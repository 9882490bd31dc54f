/*
 * Gives the process one file chooser, reached through filePrompt(), which returns the installed
 * prompt or a fallback that always cancels. ScriptedFilePrompt answers from a queue of paths and
 * records every request, so callers can be driven without a dialog.
 */
#include "outside/file_prompt.h"

#include <atomic>

namespace outside {
namespace {

class CancellingPrompt : public FilePrompt {
  public:
    std::optional<std::string> choose(const FileRequest&) override { return std::nullopt; }
};

CancellingPrompt cancellingPrompt;
// The caller keeps ownership of an installed prompt, which must outlive its installation;
// installing nullptr brings back the cancelling fallback.
std::atomic<FilePrompt*> installed{nullptr};

} // namespace

FilePrompt& filePrompt() {
    FilePrompt* prompt = installed.load();
    return prompt ? *prompt : cancellingPrompt;
}

void installFilePrompt(FilePrompt* prompt) {
    installed.store(prompt);
}

std::optional<std::string> ScriptedFilePrompt::choose(const FileRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    // With the queue empty the answer is a cancel, but the request is still recorded.
    if (paths_.empty()) return std::nullopt;
    std::string path = paths_.front();
    paths_.pop_front();
    return path;
}

void ScriptedFilePrompt::queuePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(path);
}

std::vector<FileRequest> ScriptedFilePrompt::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

} // namespace outside
