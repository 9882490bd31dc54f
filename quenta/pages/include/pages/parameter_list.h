#pragma once
// The list of parameters that the information and factory pages show: grid lines, whole rows
// selected, three columns (parameter, value, unit) sized 30 %, 40 % and 30 % of its width.
// The parameter and unit of each row are string numbers; the values are the page's.
#include <QTableWidget>

#include <vector>

namespace quenta {

class ParameterList : public QTableWidget {
    Q_OBJECT
  public:
    struct Row {
        int label = 0; // string numbers; 0 for none
        int unit = 0;
    };

    ParameterList(std::vector<Row> rows, QWidget* parent = nullptr);

    void setValue(int row, const QString& value);
    QString value(int row) const;
    void clearValues();
    // The headers, labels and units in the current language.
    void translate();
    // The rectangle of a value cell, in the coordinates of the viewport.
    QRect valueRect(int row) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void sizeColumns();

    std::vector<Row> rows_;
};

} // namespace quenta
