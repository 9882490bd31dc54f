#pragma once
// Tarvex in factory mode with its six factory pages, against the simulated sensor at node 5,
// inside the test's own network namespace.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "tarvex/control_id.h"
#include "tarvex/factory_pages.h"
#include "tarvex/pages/factory_page.h"
#include "tarvex/pages/page_controls.h"
#include "window_fixture.h"

namespace tarvex_test {

// Tab positions of the factory pages.
enum Tab { kThresholds = 2, kDiagnostics = 3, kMeasurement = 4, kTrimming = 5, kOffsets = 6, kMisc = 7 };

// One command the sensor served, as the tests compare them.
struct Served {
    bool write;
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint32_t value; // written or read value (reads of a failed command: 0)
    std::uint32_t abortCode;
    bool operator==(const Served& o) const {
        return write == o.write && index == o.index && subindex == o.subindex && value == o.value &&
               abortCode == o.abortCode;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Served& s) {
    char text[96];
    std::snprintf(text, sizeof text, "%s 0x%04X/%u = 0x%X (abort 0x%08X)", s.write ? "write" : "read",
                  s.index, s.subindex, s.value, s.abortCode);
    return out << text;
}

inline Served written(std::uint16_t index, std::uint32_t value, std::uint32_t abortCode = 0) {
    return {true, index, 0, value, abortCode};
}

class PagesTest : public WindowTest {
  protected:
    // The window with the real factory pages, once the first contact's parameter pass is over
    // (on a loaded machine it may end in its read error: the pages do not depend on it).
    void openFactoryWindow() {
        profile_->writeString("Settings", "NodeAddress", "5");
        profile_->writeString("Settings", "MeasurementCalcUnits", "Metric");
        startSensor(5);
        sim_.holdMagnets(0, {500000, 0, 0, 0});
        tarvex::SetupOptions options;
        options.profilePath = profile_->path();
        options.prompter = &prompter_;
        options.inputs = &inputs_;
        options.factoryOption = true;
        options.factoryPages = tarvex::factoryPageFactories();
        dlg_ = std::make_unique<tarvex::CSetupDlg>(options);
        dlg_->OnInitDialog();
        dlg_->show();
        ASSERT_TRUE(waitForFirstPass());
    }

    tarvex::FactoryPage* page(int tab) const { return dynamic_cast<tarvex::FactoryPage*>(dlg_->page(tab)); }

    template <class T = QWidget> T* on(int tab, int id) const {
        T* found = tarvex::findControl<T>(page(tab), id);
        EXPECT_NE(found, nullptr) << "no control " << id << " on tab " << tab;
        return found;
    }
    QString text(int tab, int id) const { return on<QLineEdit>(tab, id)->text(); }
    void setText(int tab, int id, const QString& value) const { on<QLineEdit>(tab, id)->setText(value); }
    QString choice(int tab, int id) const { return on<QComboBox>(tab, id)->currentText(); }

    bool waitIdle(int tab, int ms = 10000) const {
        return QTest::qWaitFor([&] { return page(tab)->run() == tarvex::FactoryPage::Run::None; }, ms);
    }
    // Shows the tab (which starts its read run; "Get" when it is shown already) and waits for the
    // run to end.
    void show(int tab) {
        if (control<QTabWidget>(1049)->currentIndex() == tab)
            click(tab, tarvex::control::kGet);
        else
            control<QTabWidget>(1049)->setCurrentIndex(tab);
        ASSERT_TRUE(waitIdle(tab)) << "the read run of tab " << tab << " did not end";
    }
    void click(int tab, int id) { on<QPushButton>(tab, id)->click(); }
    // "Send" and the end of the write run it starts.
    void send(int tab) {
        click(tab, tarvex::control::kSend);
        ASSERT_TRUE(waitIdle(tab)) << "the write run of tab " << tab << " did not end";
    }

    // Marks the sensor's command log; servedSince() returns what came after.
    std::uint64_t mark() const {
        const auto c = sim_.counters(0);
        return c.reads + c.writes;
    }
    std::vector<Served> servedSince(std::uint64_t mark, bool writesOnly = false) const {
        const auto all = sim_.servedCommands(0);
        std::vector<Served> tail;
        std::uint64_t wanted = this->mark() - mark;
        for (auto it = all.rbegin(); it != all.rend() && wanted > 0; ++it) {
            using Kind = sim::powerlink::ServedCommand::Kind;
            if (it->kind != Kind::Read && it->kind != Kind::Write) continue;
            --wanted;
            if (it->index == 0x1000) continue; // the window's link check
            if (writesOnly && it->kind != Kind::Write) continue;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < it->value.size() && i < 4; ++i)
                value |= static_cast<std::uint32_t>(it->value[i]) << (8 * i);
            tail.insert(tail.begin(),
                        {it->kind == Kind::Write, it->index, it->subindex, value, it->abortCode});
        }
        return tail;
    }
    std::uint32_t sensor(std::uint16_t index, std::uint8_t subindex = 0) const {
        return sim_.objectU32(0, index, subindex).value_or(0xDEADBEEF);
    }
};

} // namespace tarvex_test
