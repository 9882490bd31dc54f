/*
 * Prompter implementation whose questions and file choices appear in message boxes, owned by the
 * widget held in parent_.
 */
#pragma once
// Prompter that shows real message boxes.
#include "tarvex/prompter.h"

class QWidget;

namespace tarvex {

class QtPrompter : public Prompter {
  public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    // Prompts asked after this call use the new parent; null is accepted, as the constructor's
    // default shows.
    void setParent(QWidget* parent) { parent_ = parent; }
    PromptAnswer ask(const Prompt& prompt) override;
    std::optional<std::string> chooseFile(const FileQuestion& question) override;

  private:
    QWidget* parent_;
};

} // namespace tarvex
