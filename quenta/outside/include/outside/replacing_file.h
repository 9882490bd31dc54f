#pragma once
// A file that is replaced only once its new text is complete: the text goes to a temporary
// file beside it, which takes the file's place in one rename. Until then, and whenever
// something fails, the file at the path stays exactly as it was (or absent, if it was).
#include <string>

namespace outside {

class ReplacingFile {
  public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile(); // a file that was not committed is discarded
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Checks that the path may be written (an existing file must be writable) and creates the
    // temporary file beside it. 0, or the system error number.
    int open();
    // Writes the whole text and puts it in the path's place (after open). 0, or the system
    // error number; on failure the temporary file is removed.
    int commit(const std::string& text);
    // Removes the temporary file; the path keeps its old file.
    void discard();

  private:
    std::string path_;
    std::string target_; // the file behind the path, once open
    std::string temporary_;
    int fd_ = -1;
};

} // namespace outside
