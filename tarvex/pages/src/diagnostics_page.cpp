// "Diagnostics": the sensor's communication counters, read only.
#include "pages.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tarvex/control_id.h"
#include "tarvex/pages/factory_page.h"
#include "tarvex/pages/page_controls.h"

namespace tarvex {
namespace {

// One counter row: the object read and the name shown in the Name column.
struct DiagnosticRow {
    ObjectAddress object;
    const char* name;
};

// In read order; the row of each value is its position here.
const DiagnosticRow kRows[] = {
    {{0x212B}, "MNT Status"},
    {{0x212C}, "MNT Error"},
    {{0x212D}, "Instrnal State"},
    {{0x212E}, "Incompatible Mapping Counter"},
    {{0x212F}, "Unexpected End of PDO Counter"},
    {{0x2130}, "State Changed Due to Loss of SoC"},
    {{0x2131}, "State Changed Due to Loss of SoC Jitter"},
    {{0x2132}, "State Changed Due to Loss of PReq"},
    {{0x2133}, "State Changed Due to Loss of SoA"},
    {{0x2134}, "State Changed Due to Loss of Collision"},
    {{0x2135}, "State Changed Due to Loss of CRC Error"},
    {{0x2136}, "State Changed Due to Loss of Bus Off"},
    {{0x2137}, "PRes Buffer Exchange Failures"},
    {{0x2138}, "Watchdog Errors Occured"},
    // Threshold counters (sub-index 2) of the error-counter records.
    {{0x1C0C, 2}, "SoA Threshold Counts"},
    {{0x1C0B, 2}, "SoC Threshold Counts"},
    {{0x1C0D, 2}, "PReq Threshold Counts"},
    {{0x1C0A, 2}, "Collision Threshold Counts"},
};

// Builds the read list from kRows in the same order and ends it with kEndOfList, which FactoryPage
// expects as the last entry.
std::vector<ObjectAddress> objectList() {
    std::vector<ObjectAddress> objects;
    for (const auto& row : kRows)
        objects.push_back(row.object);
    objects.push_back({kEndOfList});
    return objects;
}

class DiagnosticsPage : public FactoryPage {
  public:
    // Creates one row per kRows entry with an empty Data column, so showValue can address rows by
    // position; makeButtonRow(false) gives this page "Get" without "Send".
    DiagnosticsPage(CSetupDlg* dlg, QWidget* parent)
        : FactoryPage(dlg, parent, WM_DIAGNOSTICS_STEP, objectList()), list_(new QTreeWidget) {
        setControlId(list_, control::kDiagnosticsList);
        list_->setHeaderLabels({"Name", "Data"});
        list_->setRootIsDecorated(false);
        list_->setSelectionBehavior(QAbstractItemView::SelectRows);
        list_->setAllColumnsShowFocus(true);
        list_->header()->setStretchLastSection(false);
        list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        // With last-section stretch turned off, the Name column takes the spare width while Data
        // stays 160 pixels.
        list_->header()->resizeSection(1, 160);
        for (const auto& row : kRows)
            new QTreeWidgetItem(list_, {row.name, QString()});
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(list_);
        layout->addLayout(makeButtonRow(false));
    }

  protected:
    // Both index and subindex are compared because the 0x1C0A to 0x1C0D rows are read at sub-index
    // 2. The value is shown as decimal, so 7 read from 0x2138 shows "7"; an object not found in
    // kRows changes nothing.
    void showValue(const ObjectAddress& object, std::uint32_t value) override {
        for (std::size_t row = 0; row < std::size(kRows); ++row)
            if (kRows[row].object.index == object.index && kRows[row].object.subindex == object.subindex)
                list_->topLevelItem(static_cast<int>(row))->setText(1, QString::number(value));
    }

  private:
    QTreeWidget* list_;
};

} // namespace

// The page class lives in an anonymous namespace, so this function is the only way code outside
// this file can create the page.
SetupPage* makeDiagnosticsPage(CSetupDlg* dlg, QWidget* parent) {
    return new DiagnosticsPage(dlg, parent);
}

} // namespace tarvex
