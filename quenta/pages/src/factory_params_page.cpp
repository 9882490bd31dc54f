/*
 * A page that lists the sensor's factory parameters in a ParameterList, edits them in place and
 * writes them back. getCurrentValues sets how many rows are editable from ssiType and starts
 * reading kReadCodes. decode fills rows from each reply and keeps the flag bits, the output word
 * tail and the resolution for writing. A line edit laid over a value cell edits one row at a time;
 * committing it enables Apply. apply validates the rows, stores the stroke and U value, and writes
 * kWriteCodes. setData builds each code's data from the row texts and the values kept from
 * reading, so a write needs a completed read.
 */
#include "pages/factory_params_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "codes/parameter_codes.h"
#include "outside/message_prompt.h"
#include "outside/platform.h"
#include "pages/parameter_list.h"

namespace quenta {
namespace {

// A comes before N, so the resolution is known when N's reply is decoded. Indices 6 and 7 (N and
// M) are where readingEndsAfter stops sensor types 0 and 1.
const std::vector<char> kReadCodes = {'F', 'D', 'L', 'U', 'P', 'A', 'N', 'M', 'J', 'O'};
// S and Z are never read. Their data comes from uValue_, resolutionMm_ and strokeMm_. A is read
// but not written, so the resolution read stays in use.
const std::vector<char> kWriteCodes = {'F', 'L', 'U', 'S', 'Z', 'P', 'D', 'N', 'M', 'J', 'O'};

// Row indices in the order of kRows. The first editableRows_ of them can be edited.
enum Row { SerialNumber, SensorType, Stroke, Gradient, Multiplier, ProductionCode, Offset, MSetting, J, O };

// Each entry holds the caption's string number and a second string number, which is 0 for the two
// rows without a unit.
const ParameterList::Row kRows[FactoryParamsPage::kRowCount] = {
    {138, 0},   {215, 0},   {142, 141}, {143, 144}, {133, 219},
    {147, 146}, {149, 141}, {216, 146}, {151, 146}, {154, 146},
};

// Row J takes 0, 1 or 2 (when the sensor has it).
constexpr int kLargestJ = 2;

double number(const std::string& text) {
    return outside::Platform::instance().intlAtof(text);
}

uint32_t hexNumber(const std::string& text) {
    return uint32_t(outside::Platform::instance().hexToInt(text));
}

} // namespace

FactoryParamsPage::FactoryParamsPage(QWidget* parent) : SensorPage(parent) {
    setObjectName("DLG_QUENTA_FACTORYPARAMS");
    list_ = new ParameterList(std::vector<ParameterList::Row>(std::begin(kRows), std::end(kRows)));
    apply_ = new QPushButton("Apply Changes");
    unknownSensorNote_ = new QLabel;
    unknownSensorNote_->setWordWrap(true);
    // The hidden note keeps its space so the Apply button does not move when the note appears.
    QSizePolicy keepPlace = unknownSensorNote_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    unknownSensorNote_->setSizePolicy(keepPlace);
    unknownSensorNote_->hide();
    setControlId(list_, kListId);
    setControlId(apply_, kApplyId);
    setControlId(unknownSensorNote_, kNoteId);

    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(unknownSensorNote_, 1);
    applyRow->addWidget(apply_, 0, Qt::AlignRight | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addLayout(applyRow);

    // Mouse clicks arrive at the viewport and keys at the list itself, so both are filtered.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    connect(apply_, &QPushButton::clicked, this, &FactoryParamsPage::apply);
}

void FactoryParamsPage::setupTranslationMap() {
    addToTranslationMap(kApplyId, 180);
    addToTranslationMap(kNoteId, 244);
    setCaptionString(214);
}

void FactoryParamsPage::onInitDialog() {
    SensorPage::onInitDialog();
    apply_->setEnabled(false);
    translate();
}

void FactoryParamsPage::translate() {
    SensorPage::translate();
    list_->translate();
    list_->setAccessibleName(localText(214));
}

// ---- In-place editing ----

bool FactoryParamsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Any click first commits an open editor. Only a click in the value column opens a new
        // one.
        closeEditor();
        const QModelIndex index = list_->indexAt(static_cast<QMouseEvent*>(event)->pos());
        if (index.isValid() && index.column() == 1) editRow(index.row());
    } else if (watched == list_ && event->type() == QEvent::KeyPress) {
        // The keyboard's way in: F2 or Return edits the selected row.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            list_->currentRow() >= 0) {
            editRow(list_->currentRow());
            // The key is consumed so the list does not also act on it.
            return true;
        }
    } else if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            closeEditor();
            list_->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape) { // leaves the cell as it was
            discardEditor();
            list_->setFocus();
            return true;
        }
    }
    // Every other event goes to the base filter.
    return SensorPage::eventFilter(watched, event);
}

void FactoryParamsPage::editRow(int row) {
    // Rows at or past editableRows_ are read-only. An unknown sensor has 0 editable rows, so none
    // opens.
    if (row < 0 || row >= editableRows_) return;
    closeEditor();
    editRow_ = row;
    // The editor is a child of the viewport, placed over the row's value cell and named after its
    // caption.
    editor_ = new QLineEdit(list_->viewport());
    setControlId(editor_, kEditorId);
    editor_->setFont(font());
    editor_->setFrame(true);
    editor_->setAccessibleName(list_->item(row, 0)->text());
    editor_->setGeometry(list_->valueRect(row));
    editor_->setText(list_->value(row));
    // The filter is needed for Return and Escape to reach eventFilter.
    editor_->installEventFilter(this);
    editor_->show();
    editor_->setFocus();
    editor_->selectAll();
}

void FactoryParamsPage::closeEditor() {
    if (!editor_) return;
    // The text is committed even when unchanged, and Apply is enabled whenever writing is offered.
    list_->setValue(editRow_, editor_->text());
    discardEditor();
    if (writingOffered()) apply_->setEnabled(true);
}

void FactoryParamsPage::discardEditor() {
    if (!editor_) return;
    editor_->removeEventFilter(this);
    editor_->hide();
    // deleteLater is used because this runs inside the editor's own key event; deleting it at once
    // would destroy the object whose event is still being delivered.
    editor_->deleteLater();
    editor_ = nullptr;
    editRow_ = -1;
}

void FactoryParamsPage::setNewValues() {
    // A pending edit is committed before the base class takes over.
    closeEditor();
    SensorPage::setNewValues();
}

// ---- Reading ----

void FactoryParamsPage::getCurrentValues() {
    // Type 0 can edit rows through Offset (7 rows), type 1 adds MSetting (8), and type 2 can edit
    // all 10.
    switch (ssiType()) {
    case 0:
        editableRows_ = 7;
        break;
    case 1:
        editableRows_ = 8;
        break;
    case 2:
        editableRows_ = 10;
        break;
    default:
        editableRows_ = 0; // an unknown sensor is only read
        break;
    }
    // Stays false until readingComplete, so validate refuses to write in the meantime.
    readComplete_ = false;
    startReading();
}

std::vector<char> FactoryParamsPage::readCodes() const {
    return kReadCodes;
}

// step indexes kReadCodes. Type 0 reads 7 codes, type 1 reads 8, and every other type reads all
// 10.
bool FactoryParamsPage::readingEndsAfter(int step) const {
    switch (ssiType()) {
    case 0:
        return step >= 6; // N
    case 1:
        return step >= 7; // M
    default:
        return false;
    }
}

void FactoryParamsPage::clearValues() {
    // An open edit is dropped without being committed.
    discardEditor();
    list_->clearValues();
    unknownSensorNote_->setVisible(!writingOffered());
    apply_->setEnabled(false);
}

void FactoryParamsPage::decode(int, char code, const std::string& reply) {
    auto show = [this](int row, const std::string& text) {
        list_->setValue(row, QString::fromStdString(text));
    };
    switch (code) {
    case 'F':
        show(SerialNumber, reply);
        break;
    case 'D': {
        // The low flag bits and the first four characters of the tail are kept to be written back.
        // The high bits appear as a multiplier: 0xC0 is 8, 0x80 is 4, 0x40 is 2, and anything else
        // is 0.
        const uint8_t flags = readOutputWord(reply).flags;
        lowFlags_ = flags & uint8_t(~kHighBitsMask);
        highBits_ = flags & kHighBitsMask;
        outputWordTail_ = outputWordTail(reply).substr(0, 4);
        show(Multiplier, highBits_ == 0xC0 ? "8" : highBits_ == 0x80 ? "4" : highBits_ == 0x40 ? "2" : "0");
        break;
    }
    case 'L': {
        const LengthWord word = readLengthWord(reply);
        show(SensorType, word.typeCode);
        show(Stroke, printed("%01.0f", word.strokeMm));
        break;
    }
    case 'U':
        show(Gradient, printed("%04.02f", readU(reply)));
        break;
    case 'P':
        show(ProductionCode, reply);
        break;
    case 'A':
        // A fills no row. Its resolution is used to decode N and to build the S and N data.
        resolutionMm_ = readResolutionMm(reply);
        break;
    case 'N':
        show(Offset, printed("%01.03f", readOffsetMm(reply, resolutionMm_)));
        break;
    case 'M':
        // Only the last two characters are shown, so "0A3F" shows "3F". A shorter reply is shown
        // whole.
        show(MSetting, reply.size() >= 2 ? reply.substr(reply.size() - 2) : reply);
        break;
    case 'J':
        show(J, reply);
        break;
    case 'O':
        show(O, reply);
        break;
    default:
        break;
    }
}

void FactoryParamsPage::readingComplete() {
    // Apply stays off after a read until an edit is committed.
    apply_->setEnabled(false);
    readComplete_ = true;
}

// ---- Writing ----

std::string FactoryParamsPage::row(int row) const {
    return list_->value(row).toStdString();
}

// Refuses in this order: writing not offered (244), read not finished (245), an empty editable row
// (181, with that row selected). Then, only when all 10 rows are editable, row J is checked: its
// truncated value must lie from 0 to kLargestJ, so "2.7" passes and "3" is refused with 243.
bool FactoryParamsPage::validate() {
    auto refuse = [this](int stringNumber, int row) {
        outside::showMessage(localText(stringNumber).toStdString());
        if (row >= 0) list_->selectRow(row);
        return false;
    };
    if (!writingOffered()) return refuse(244, -1);
    if (!readComplete_) return refuse(245, -1);
    for (int r = 0; r < editableRows_; ++r)
        if (list_->value(r).isEmpty()) return refuse(181, r);
    if (editableRows_ > 8) {
        const double whole = std::trunc(number(row(J)));
        if (whole < 0 || whole > kLargestJ) return refuse(243, J);
    }
    return true;
}

void FactoryParamsPage::apply() {
    closeEditor();
    if (!validate()) return;
    // The values that S, Z and M derive from are those of this write.
    strokeMm_ = number(row(Stroke));
    uValue_ = number(row(Gradient));
    startWriting(kWriteCodes);
}

// The reverse of the multiplier mapping in decode. Any other text gives 0.
uint8_t FactoryParamsPage::highBitsOfRow() const {
    const std::string text = row(Multiplier);
    if (text == "8") return 0xC0;
    if (text == "4") return 0x80;
    if (text == "2") return 0x40;
    return 0;
}

std::string FactoryParamsPage::setData(char code) {
    switch (code) {
    case 'F':
        return formatText(row(SerialNumber));
    case 'L':
        return formatLengthWord(row(SensorType), row(Stroke));
    case 'U':
        return formatU(uValue_);
    case 'S':
        return formatS(uValue_, resolutionMm_);
    case 'Z':
        return formatZ(strokeMm_);
    case 'P':
        return formatText(row(ProductionCode));
    case 'D':
        // Joins the low flags from reading with the high bits from the Multiplier row, so 0x05 and
        // "4" give 0x85.
        return formatOutputWordWithTail(lowFlags_ | highBitsOfRow(), outputWordTail_);
    case 'N':
        return formatOffset(number(row(Offset)), resolutionMm_, highBitsOfRow());
    case 'M':
        return formatM(strokeMm_, hexNumber(row(MSetting)));
    case 'J':
        return formatHexNumber(hexNumber(row(J)));
    case 'O':
        return formatHexNumber(hexNumber(row(O)));
    default:
        // A code not listed gets empty data.
        return {};
    }
}

void FactoryParamsPage::writingComplete() {
    // readComplete_ stays true, so further edits can be applied without reading again.
    apply_->setEnabled(false);
}

} // namespace quenta
