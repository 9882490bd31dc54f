/*
 * Test doubles for the prompter and the setup inputs. ScriptedPrompter records every prompt and
 * answers from a queue the test fills. When the queue runs dry it answers Yes to Yes/No boxes and
 * Ok to everything else. ScriptedInputs logs each question as one "kind:prompt=initial" string and
 * returns whichever optional the test preset, so a test sets answers first, drives the window,
 * then checks `prompts`, `count` or `asked`.
 */
#pragma once
// Prompter and input boxes for tests: answers come from scripts, texts are recorded.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tarvex/prompter.h"
#include "tarvex/setup_inputs.h"

namespace tarvex_test {

class ScriptedPrompter : public tarvex::Prompter {
  public:
    // The prompt is recorded before it is answered, so `prompts` also holds the ones answered by
    // the fallback.
    tarvex::PromptAnswer ask(const tarvex::Prompt& prompt) override {
        prompts.push_back(prompt);
        if (!answers.empty()) {
            // Answers are used front first, one per prompt, in the order the code asks.
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return prompt.buttons == tarvex::PromptButtons::YesNo ? tarvex::PromptAnswer::Yes
                                                              : tarvex::PromptAnswer::Ok;
    }
    // Counts exact, whole-text matches only: a prompt that merely contains `text` is not counted.
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& p : prompts)
            n += p.text == text;
        return n;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& p : prompts)
            out.push_back(p.text);
        return out;
    }
    std::vector<tarvex::Prompt> prompts;
    std::deque<tarvex::PromptAnswer> answers;
};

class ScriptedInputs : public tarvex::SetupInputs {
  public:
    // Every call returns the same preset `text`; with nothing preset the empty optional comes back
    // each time.
    std::optional<std::string> inputText(const std::string& prompt, const std::string& initial) override {
        asked.push_back("text:" + prompt + "=" + initial);
        return text;
    }
    std::optional<bool> chooseYesNo(const std::string& prompt, bool yesPreselected) override {
        asked.push_back(std::string("yesno:") + prompt + (yesPreselected ? "=Yes" : "=No"));
        return yesNo;
    }
    // The word is logged in decimal, so a test compares against std::to_string of the value.
    std::optional<std::uint32_t> editConfiguration(std::uint32_t word) override {
        asked.push_back("configuration:" + std::to_string(word));
        return configuration;
    }
    std::optional<int> askNewAddress(int current) override {
        asked.push_back("address:" + std::to_string(current));
        return newAddress;
    }
    // Each optional stays as set for the whole test; the inputs never consume or reset it.
    std::optional<std::string> text;
    std::optional<bool> yesNo;
    std::optional<std::uint32_t> configuration;
    std::optional<int> newAddress;
    // One entry per call in call order, prefixed by its kind ("text:", "yesno:", "configuration:",
    // "address:").
    std::vector<std::string> asked;
};

} // namespace tarvex_test
