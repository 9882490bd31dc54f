#pragma once
// The fourth page: ten factory parameters in a list whose values are edited in place, written
// back all at once (F L U S Z P D N M J O) and stored. How many rows may be edited depends on
// the sensor's type: 7 for SsiType 0, 8 for 1, 10 for 2, none for an unknown sensor.
//
// Apply refuses to write until the page has been read completely: the write keeps the output
// word's other bits and the resolution from that reading.
#include <string>

#include "pages/sensor_page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quenta {

class ParameterList;

class FactoryParamsPage : public SensorPage {
    Q_OBJECT
  public:
    static constexpr int kListId = 1036;
    static constexpr int kApplyId = 1037;
    static constexpr int kEditorId = 5000;
    static constexpr int kNoteId = 1098;
    static constexpr int kRowCount = 10;

    explicit FactoryParamsPage(QWidget* parent = nullptr);

    void getCurrentValues() override;
    void setNewValues() override;
    void translate() override;

    ParameterList* list() const { return list_; }
    int editableRowCount() const { return editableRows_; }
    // Opens the in-place editor over the value of the row (when it may be edited).
    void editRow(int row);
    // Puts the editor's text into the cell it covers and enables Apply.
    void closeEditor();
    QLineEdit* editor() const { return editor_; }
    void apply();

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::vector<char> readCodes() const override;
    void clearValues() override;
    void decode(int step, char code, const std::string& reply) override;
    bool readingEndsAfter(int step) const override;
    void readingComplete() override;
    std::string setData(char code) override;
    void writingComplete() override;

  private:
    void discardEditor();
    bool validate();
    std::string row(int row) const;
    uint8_t highBitsOfRow() const;

    ParameterList* list_;
    QPushButton* apply_;
    QLabel* unknownSensorNote_;
    QLineEdit* editor_ = nullptr;
    int editRow_ = -1;

    int editableRows_ = 0;
    bool readComplete_ = false;
    double resolutionMm_ = 0;
    double strokeMm_ = 0;
    double uValue_ = 0;
    uint8_t lowFlags_ = 0;
    uint8_t highBits_ = 0;
    std::string outputWordTail_;
};

} // namespace quenta
