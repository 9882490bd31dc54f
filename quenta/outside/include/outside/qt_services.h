#pragma once
// The services that need the desktop: message boxes for the message prompt and the
// desktop's document viewer for the help files. A Quenta program calls
// installQtServices() once, after creating its QApplication.
#include <QString>

#include <string>

#include "outside/file_prompt.h"
#include "outside/message_prompt.h"

namespace outside {

// Shows prompts as QMessageBox over the active window; the caption defaults to the
// application's title (string 119). Asked from another thread, it cannot show a box:
// the text goes to the Qt log and the answer is the cautious one.
class QtMessagePrompt : public MessagePrompt {
  public:
    PromptAnswer ask(const PromptRequest& request) override;
};

// Shows the desktop's file dialog over the active window.
class QtFilePrompt : public FilePrompt {
  public:
    std::optional<std::string> choose(const FileRequest& request) override;
};

// Opens the document with the desktop's viewer (a file URL, no shell involved).
bool openWithDesktop(const std::string& path, int& error);

// Installs a QtMessagePrompt as the message prompt, a QtFilePrompt as the file prompt and
// openWithDesktop as the language manager's document opener.
void installQtServices();

// The text of a string number in the current language.
QString languageText(int stringNumber);

} // namespace outside
