/*
 * Shows a sensor's read-only parameters in a ParameterList with one row per kRows entry. The base
 * page's step engine requests each code in kCodes in turn and hands every reply to decode, which
 * stores it by code. showValues then rebuilds each row from the reply for that row's code, using a
 * formatter chosen by row. Depending on the SSI type, reading can stop early, and the codes left
 * unread are shown as unavailable.
 */
#include "pages/sensor_info_page.h"

#include <QVBoxLayout>

#include <cctype>

#include "codes/parameter_codes.h"
#include "pages/parameter_list.h"

namespace quenta {
namespace {

// The read order: step n of the engine requests kCodes[n], and lastStep's numbers index this list.
const std::vector<char> kCodes = {'D', 'A', 'L', 'F', 'V', 'U', 'S', 'P', 'Z', 'N', 'M', 'J', 'K', 'O'};

struct RowSpec {
    int label;
    int unit;
    char code; // 0 for the empty row
};
// Each entry holds a label string, a unit string (0 for none) and the code whose reply fills the
// row; rows 0–2 and 5 all decode the same 'D' reply.
const RowSpec kRows[SensorInfoPage::kRowCount] = {
    {122, 0, 'D'},   {127, 0, 'D'},   {133, 0, 'D'},   {140, 141, 'A'}, {142, 141, 'L'}, {176, 146, 'D'},
    {0, 0, 0},       {138, 0, 'F'},   {139, 0, 'V'},   {143, 144, 'U'}, {145, 146, 'S'}, {147, 146, 'P'},
    {148, 146, 'Z'}, {149, 146, 'N'}, {150, 146, 'M'}, {151, 146, 'J'}, {153, 0, 'K'},   {154, 146, 'O'},
};

std::string upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Row 0: the code format and the data bits.
QString dataFormat(const OutputWord& word) {
    return localText(word.flags & kFlagFormat ? 124 : 125, {std::to_string(word.dataBits)});
}

// Row 1: the direction, then the mode.
QString measurementMode(const OutputWord& word) {
    // The mode flag takes precedence over the third-mode flag; with neither set, string 132 is
    // used.
    const int mode = word.flags & kFlagMode ? 130 : word.flags & kFlagThirdMode ? 131 : 132;
    return localText(word.flags & kFlagDirection ? 128 : 129) + ", " + localText(mode);
}

// Row 2: the two high bits.
QString countMultiplier(const OutputWord& word) {
    // Only 0xC0, 0x80 and 0x40 have their own strings; any other masked value, including no bits
    // set, falls to 137.
    switch (word.flags & kHighBitsMask) {
    case 0xC0:
        return localText(134);
    case 0x80:
        return localText(136);
    case 0x40:
        return localText(135);
    default:
        return localText(137);
    }
}

// Row 16: magnets, output mode, extension.
QString advancedSetup(const AdvancedWord& word) {
    // Out-of-range values fall back to a generic string: magnets other than 1 or 2 give 160, and
    // outputMode or extension outside 0–2 give 161 or 165. For example, outputMode 1 gives 158.
    const int magnets = word.magnets == 1 ? 155 : word.magnets == 2 ? 156 : 160;
    const int mode = word.outputMode >= 0 && word.outputMode <= 2 ? 157 + word.outputMode : 161;
    const int extension = word.extension >= 0 && word.extension <= 2 ? 162 + word.extension : 165;
    return localText(magnets) + ", " + localText(mode) + ", " + localText(extension);
}

QString gradient(const std::string& reply) {
    const double u = readU(reply);
    std::string shown = printed("%01.02f", u);
    // The bracketed figure is 25400 / u, so u = 12.7 prints "12.70 (2000.00000)"; it is left out
    // when u is not positive, which avoids a division by zero.
    if (u > 0) shown += printed(" (%01.05f)", 25400 / u);
    return QString::fromStdString(shown);
}

} // namespace

SensorInfoPage::SensorInfoPage(QWidget* parent) : SensorPage(parent) {
    setObjectName("DLG_QUENTA_SENSORINFO");
    std::vector<ParameterList::Row> rows;
    for (const RowSpec& row : kRows)
        rows.push_back({row.label, row.unit});
    list_ = new ParameterList(rows, this);
    setControlId(list_, kListId);
    list_->setAccessibleName(localText(110));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
}

void SensorInfoPage::setupTranslationMap() {
    setCaptionString(110);
}

void SensorInfoPage::onInitDialog() {
    SensorPage::onInitDialog();
    translate();
}

void SensorInfoPage::translate() {
    SensorPage::translate();
    list_->translate();
    list_->setAccessibleName(localText(110));
    // showValues runs again so that rows built from translated strings switch to the new language.
    showValues();
}

std::vector<char> SensorInfoPage::readCodes() const {
    return kCodes;
}

// The last step read for the sensor's type: N for SsiType 0, M for 1, all codes otherwise.
int SensorInfoPage::lastStep() const {
    switch (ssiType()) {
    case 0:
        return 9;
    case 1:
        return 10;
    default:
        return int(kCodes.size()) - 1;
    }
}

// The engine asks this after each decoded step, so reading ends at lastStep even though readCodes
// returns every code.
bool SensorInfoPage::readingEndsAfter(int step) const {
    return step >= lastStep();
}

void SensorInfoPage::clearValues() {
    replies_.clear();
    unavailable_.clear();
    showValues();
}

void SensorInfoPage::decode(int step, char code, const std::string& reply) {
    replies_[code] = reply;
    // When the last step for this SSI type arrives, every later code is marked unavailable. For
    // SSI type 0 the last step is 9 ('N'), so 'M', 'J', 'K' and 'O' show string 152 instead of
    // staying blank; for the default step 13 the range is empty.
    if (step == lastStep()) unavailable_.insert(kCodes.begin() + step + 1, kCodes.end());
    showValues();
}

void SensorInfoPage::showValues() {
    for (int row = 0; row < kRowCount; ++row)
        list_->setValue(row, valueOfRow(row));
}

QString SensorInfoPage::valueOfRow(int row) const {
    const char code = kRows[row].code;
    if (code == 0) return {};
    if (unavailable_.count(code)) return localText(152);
    const auto found = replies_.find(code);
    // A code with no reply yet leaves its row empty, so rows fill in as the reading progresses.
    if (found == replies_.end()) return {};
    const std::string& reply = found->second;
    switch (row) {
    case 0:
        return dataFormat(readOutputWord(reply));
    case 1:
        return measurementMode(readOutputWord(reply));
    case 2:
        return countMultiplier(readOutputWord(reply));
    case 3:
        return QString::fromStdString(printed("%01.03f", readResolutionMm(reply)));
    case 4:
        return QString::fromStdString(printed("%01.0f", readLengthWord(reply).strokeMm));
    case 5:
        // Takes two characters from offset 2. The min keeps substr from throwing on replies
        // shorter than two characters, which yield an empty or one-character result instead.
        return QString::fromStdString(reply.substr(std::min<std::size_t>(2, reply.size()), 2));
    case 7:
        return QString::fromStdString(reply);
    case 8:
        return QString::number(parseTrailingHex(reply));
    case 9:
        return gradient(reply);
    case 12:
    case 14:
        // Rows 12 and 14 show only the first four characters, upper-cased.
        return QString::fromStdString(upper(reply.substr(0, 4)));
    case 16:
        return advancedSetup(readAdvancedWord(reply));
    default:
        // All other rows with a code show the whole reply upper-cased.
        return QString::fromStdString(upper(reply));
    }
}

} // namespace quenta
