#pragma once
// The main window's proportions, kept on every resize (w, h the client width and height, the
// status bar included in h):
//   page list    the left trunc(0.2 w), from the top down to the status bar;
//   page area    from there to the right edge, down to trunc(0.9 h);
//   Read button  the strip between the page area and the status bar, under the page area.
#include <QLayout>

#include <vector>

namespace quenta {

class MainAreaLayout : public QLayout {
  public:
    MainAreaLayout(QWidget* list, QWidget* pageArea, QWidget* button, const QWidget* statusBar,
                   QWidget* parent);
    ~MainAreaLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    QSize fitting(QSize list, QSize page, QSize button) const;
    int statusBarHeight() const;

    std::vector<QLayoutItem*> items_; // list, page area, button
    const QWidget* statusBar_;
};

} // namespace quenta
