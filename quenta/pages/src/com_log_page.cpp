/*
 * A page that shows the link's communication log, one list row per log line, with buttons to clear
 * the log and to save it as a text file. getCurrentValues rebuilds the list from link()->log().
 * Clearing empties the link's log and then rebuilds the list. Saving writes the rows the list
 * currently holds.
 */
#include "pages/com_log_page.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "outside/file_prompt.h"
#include "outside/message_prompt.h"
#include "outside/replacing_file.h"

namespace quenta {

ComLogPage::ComLogPage(QWidget* parent) : SensorPage(parent) {
    setObjectName("DLG_QUENTA_COMLOG_PAGE");
    list_ = new QListWidget;
    // Uniform item sizes let the list skip measuring every row.
    list_->setUniformItemSizes(true); // the log grows long
    clear_ = new QPushButton("Clear");
    save_ = new QPushButton("Save To Disk");
    setControlId(list_, kListId);
    setControlId(clear_, kClearId);
    setControlId(save_, kSaveId);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(clear_);
    buttons->addWidget(save_);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(clear_, &QPushButton::clicked, this, &ComLogPage::clearLog);
    connect(save_, &QPushButton::clicked, this, &ComLogPage::saveToDisk);
}

void ComLogPage::setupTranslationMap() {
    addToTranslationMap(kClearId, 189);
    addToTranslationMap(kSaveId, 190);
    setCaptionString(188);
}

void ComLogPage::onInitDialog() {
    SensorPage::onInitDialog();
    translate();
}

void ComLogPage::getCurrentValues() {
    // Repainting is paused while the list is rebuilt so it redraws once. Without a link the list
    // stays empty.
    list_->setUpdatesEnabled(false);
    list_->clear();
    if (link()) {
        for (const std::string& line : link()->log())
            list_->addItem(QString::fromStdString(line));
    }
    list_->setUpdatesEnabled(true);
    // Keeps the newest log line in view.
    list_->scrollToBottom();
}

void ComLogPage::clearLog() {
    if (link()) link()->clearLog();
    // The rebuild shows the emptied log, or an empty list when there is no link.
    getCurrentValues();
}

void ComLogPage::saveToDisk() {
    outside::FileRequest request;
    request.access = outside::FileAccess::Save;
    request.filter = localText(191).toStdString();
    request.defaultSuffix = "txt";
    const auto path = outside::filePrompt().choose(request);
    // A cancelled file prompt gives no path, and nothing is written.
    if (!path) return;

    std::string text;
    // Every row, the last one included, ends with "\n".
    for (int row = 0; row < list_->count(); ++row)
        text += list_->item(row)->text().toStdString() + "\n";
    outside::ReplacingFile file(*path);
    // A failed open reports string 192 and a failed commit reports string 248. Both messages carry
    // the path and the error code.
    if (const int error = file.open(); error != 0) {
        outside::showMessage(localText(192, {*path, std::to_string(error)}).toStdString());
        return;
    }
    if (const int error = file.commit(text); error != 0)
        outside::showMessage(localText(248, {*path, std::to_string(error)}).toStdString());
}

} // namespace quenta
