#pragma once
// The adapter hint: a yellow tip window above the adapter list that tells what to do next.
// It stays on the screen: where it does not fit above the list it goes below it.
#include <QLabel>
#include <QRect>

namespace tarvex {

class AdapterHint : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kGapToList = 50;
    static constexpr int kMaximumWidth = 1500;

    explicit AdapterHint(QWidget* parent);

    // Shows `text` next to `list` (centred above it where it fits).
    void showNear(const QString& text, const QWidget* list);
    // Places it again next to the list it was shown for (the window moved, say).
    void followList();

    // Where a hint of `size` goes for a list at `list` on a screen whose free area is `screen`
    // (all in global coordinates): centred 50 pixels above the list where that fits, else the
    // same distance below it, else against the screen's top; always inside the screen's width.
    static QRect place(QSize size, const QRect& list, const QRect& screen);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    const QWidget* list_ = nullptr;
};

} // namespace tarvex
