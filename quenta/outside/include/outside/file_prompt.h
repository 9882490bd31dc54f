#pragma once
// Every file dialog of Quenta goes through this one interface, as the message boxes do
// (message_prompt.h): the window shows the desktop's dialogs, tests script the chosen paths.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace outside {

enum class FileAccess {
    Save, // asks before an existing file is replaced
    Open, // only an existing file can be chosen
};

struct FileRequest {
    FileAccess access = FileAccess::Open;
    std::string filter;        // "Text files (*.txt);;All files (*)"
    std::string defaultSuffix; // added to a name typed without one, e.g. "txt"
};

class FilePrompt {
  public:
    virtual ~FilePrompt() = default;
    // The chosen path, or none when the user cancelled; called on the user-interface thread.
    virtual std::optional<std::string> choose(const FileRequest& request) = 0;
};

// The prompt in use; without one installed, every request is cancelled.
FilePrompt& filePrompt();
// Installs a prompt (not owned); nullptr puts the cancelling one back.
void installFilePrompt(FilePrompt* prompt);

// A prompt for tests: records every request and gives the queued paths in turn, then cancels.
class ScriptedFilePrompt : public FilePrompt {
  public:
    std::optional<std::string> choose(const FileRequest& request) override;
    void queuePath(const std::string& path);
    std::vector<FileRequest> requests() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::string> paths_;
    std::vector<FileRequest> requests_;
};

} // namespace outside
