#pragma once
// The firmware pages in the real window (factory mode), with a prompter that also answers file
// questions and can act while a question is open, as a user could.
#include <QTabWidget>
#include <functional>
#include <optional>

#include "tarvex/firmware/firmware_pages.h"
#include "window_fixture.h"

namespace tarvex_test {

class PagePrompter : public ScriptedPrompter {
  public:
    tarvex::PromptAnswer ask(const tarvex::Prompt& prompt) override {
        if (onAsk) onAsk(prompt);
        return ScriptedPrompter::ask(prompt);
    }
    std::optional<std::string> chooseFile(const tarvex::FileQuestion& question) override {
        fileQuestions.push_back(question);
        return file;
    }
    std::function<void(const tarvex::Prompt&)> onAsk;
    std::optional<std::string> file;
    std::vector<tarvex::FileQuestion> fileQuestions;
};

class FirmwarePageTest : public WindowTest {
  protected:
    static constexpr int kSerialSlot = 8;
    static constexpr int kUsbSlot = 9;

    void openFactoryWindow() {
        profile_->writeString("Settings", "Factory", "1");
        tarvex::SetupOptions options;
        options.profilePath = profile_->path();
        options.prompter = &pages_;
        options.inputs = &inputs_;
        options.firmwarePages = tarvex::firmware::firmwarePageFactories();
        dlg_ = std::make_unique<tarvex::CSetupDlg>(options);
        dlg_->OnInitDialog();
        dlg_->show();
    }

    // Shows the page of `slot` and returns it.
    template <class Page> Page* showPage(int slot) {
        auto* page = dynamic_cast<Page*>(dlg_->page(slot));
        EXPECT_NE(page, nullptr) << "no firmware page in slot " << slot;
        if (page) control<QTabWidget>(1049)->setCurrentWidget(page);
        return page;
    }

    template <class T = QWidget> T* pageControl(int slot, int id) const {
        T* found = tarvex::findControl<T>(dlg_->page(slot), id);
        EXPECT_NE(found, nullptr) << "no control " << id << " on the page of slot " << slot;
        return found;
    }

    PagePrompter pages_;
};

} // namespace tarvex_test
