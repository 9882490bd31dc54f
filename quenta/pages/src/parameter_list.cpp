/*
 * A read-only three-column table that shows a translated label, a value and a translated unit on
 * each row. The constructor creates every cell item up front, so setValue, value and valueRect
 * dereference item() without null checks. translate refills the headers, labels and units, and
 * every resize splits the viewport width 30/40/30 between the columns.
 */
#include "pages/parameter_list.h"

#include <QHeaderView>

#include "pages/translated_text.h"

namespace quenta {
namespace {

constexpr int kValueColumn = 1;
// String numbers for the three header cells, in column order; kAlignments likewise gives each
// column's alignment for its header and its cells.
const int kHeaderStrings[] = {111, 112, 113};
const Qt::Alignment kAlignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter};

} // namespace

ParameterList::ParameterList(std::vector<Row> rows, QWidget* parent)
    : QTableWidget(int(rows.size()), 3, parent), rows_(std::move(rows)) {
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int column = 0; column < 3; ++column) {
        auto* header = new QTableWidgetItem;
        header->setTextAlignment(kAlignments[column]);
        setHorizontalHeaderItem(column, header);
        // Every cell gets an item here, and the other methods rely on that, so rows added later
        // would need items of their own.
        for (int row = 0; row < rowCount(); ++row) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(kAlignments[column]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setItem(row, column, item);
        }
    }
    translate();
}

// row must lie within rowCount; nothing checks it.
void ParameterList::setValue(int row, const QString& value) {
    item(row, kValueColumn)->setText(value);
}

QString ParameterList::value(int row) const {
    return item(row, kValueColumn)->text();
}

void ParameterList::clearValues() {
    for (int row = 0; row < rowCount(); ++row)
        setValue(row, QString());
}

void ParameterList::translate() {
    for (int column = 0; column < 3; ++column)
        horizontalHeaderItem(column)->setText(localText(kHeaderStrings[column]));
    for (int row = 0; row < rowCount(); ++row) {
        const Row& r = rows_[std::size_t(row)];
        // A label or unit of 0 leaves the cell empty instead of looking up string 0.
        item(row, 0)->setText(r.label ? localText(r.label) : QString());
        item(row, 2)->setText(r.unit ? localText(r.unit) : QString());
    }
}

QRect ParameterList::valueRect(int row) const {
    return visualItemRect(item(row, kValueColumn));
}

void ParameterList::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, then the columns are set, because the Fixed header mode leaves
    // their widths to this code.
    QTableWidget::resizeEvent(event);
    sizeColumns();
}

void ParameterList::sizeColumns() {
    const int width = viewport()->width();
    // Integer percentages with the remainder going to the unit: a 503-pixel viewport gives 150 for
    // the label, 201 for the value and 152 for the unit, so rounding down never leaves a gap.
    const int label = width * 30 / 100;
    const int value = width * 40 / 100;
    setColumnWidth(0, label);
    setColumnWidth(1, value);
    setColumnWidth(2, width - label - value);
}

} // namespace quenta
