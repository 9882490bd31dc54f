#pragma once
// The first page: reads every parameter of the sensor and shows it, decoded, in one list.
// The page never writes.
#include <map>
#include <set>

#include "pages/sensor_page.h"

namespace quenta {

class ParameterList;

class SensorInfoPage : public SensorPage {
    Q_OBJECT
  public:
    static constexpr int kListId = 1000;
    static constexpr int kRowCount = 18;

    explicit SensorInfoPage(QWidget* parent = nullptr);

    void translate() override;
    ParameterList* list() const { return list_; }

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;
    std::vector<char> readCodes() const override;
    void clearValues() override;
    void decode(int step, char code, const std::string& reply) override;
    bool readingEndsAfter(int step) const override;

  private:
    int lastStep() const;
    void showValues();
    QString valueOfRow(int row) const;

    ParameterList* list_;
    std::map<char, std::string> replies_; // of the reading shown
    std::set<char> unavailable_;          // codes this sensor's type does not have
};

} // namespace quenta
