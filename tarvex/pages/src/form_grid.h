#pragma once
// Rows of caption, field and unit, as every factory page lays out its fields. Each caption is
// the buddy of its field, so the field is reached with the caption's shortcut and is named by it.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "tarvex/control_id.h"
#include "tarvex/pages/choice_list.h"

namespace tarvex {

class FormGrid {
  public:
    // Fills columns `column` to `column` + 2 of `grid`, from its first row down.
    FormGrid(QGridLayout* grid, int column = 0) : grid_(grid), column_(column) {}

    QLineEdit* edit(const QString& caption, int id, const QString& unit = QString()) {
        auto* field = new QLineEdit;
        field->setMinimumWidth(110);
        add(caption, field, id, unit);
        return field;
    }

    QComboBox* list(const QString& caption, int id, const ChoiceList& choices) {
        auto* field = new QComboBox;
        for (const Choice& choice : choices)
            field->addItem(QString::fromStdString(choice.text), choice.value);
        field->setCurrentIndex(-1);
        add(caption, field, id, QString());
        return field;
    }

    // A widget under the fields, across the field and unit columns.
    void below(QWidget* widget) { grid_->addWidget(widget, row_++, column_ + 1, 1, 2); }

    // The unit label of the last row.
    QLabel* lastUnit() const { return lastUnit_; }

  private:
    void add(const QString& caption, QWidget* field, int id, const QString& unit) {
        setControlId(field, id);
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        grid_->addWidget(label, row_, column_);
        grid_->addWidget(field, row_, column_ + 1);
        lastUnit_ = new QLabel(unit);
        grid_->addWidget(lastUnit_, row_, column_ + 2);
        ++row_;
    }

    QGridLayout* grid_;
    int column_;
    int row_ = 0;
    QLabel* lastUnit_ = nullptr;
};

} // namespace tarvex
