/*
 * Tests the message prompt hook. An installed ScriptedMessagePrompt returns its queued answer
 * first. After that it gives the cautious answer for each button set (Abort, No, Ok) and records
 * every request. With no prompt installed, showMessage returns Cancel for OkCancel and the
 * scripted prompt sees nothing more.
 */
#include "outside/message_prompt.h"

#include <gtest/gtest.h>

using namespace outside;

TEST(MessagePrompt, ScriptedAnswersThenTheCautiousOne) {
    ScriptedMessagePrompt scripted;
    installMessagePrompt(&scripted);
    scripted.queueAnswer(PromptAnswer::Retry);
    EXPECT_EQ(showMessage("Unable to open COM3.", PromptButtons::AbortRetryIgnore, PromptIcon::Warning),
              PromptAnswer::Retry);
    EXPECT_EQ(showMessage("again", PromptButtons::AbortRetryIgnore), PromptAnswer::Abort);
    EXPECT_EQ(showMessage("sure?", PromptButtons::YesNo), PromptAnswer::No);
    EXPECT_EQ(showMessage("note"), PromptAnswer::Ok);
    EXPECT_EQ(scripted.texts(), (std::vector<std::string>{"Unable to open COM3.", "again", "sure?", "note"}));
    EXPECT_EQ(scripted.requests()[0].icon, PromptIcon::Warning);

    installMessagePrompt(nullptr);
    EXPECT_EQ(showMessage("to the error stream", PromptButtons::OkCancel), PromptAnswer::Cancel);
    EXPECT_EQ(scripted.requests().size(), 4u);
}
