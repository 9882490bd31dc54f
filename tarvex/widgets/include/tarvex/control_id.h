#pragma once
// Controls carry the numeric ids of the original dialogs, so that tests (and anything else
// that names a control by its id) can find them.
#include <QString>
#include <QWidget>

namespace tarvex {

inline void setControlId(QWidget* control, int id) {
    control->setObjectName(QString::number(id));
    control->setProperty("controlId", id);
}

template <class T = QWidget>
T* findControl(const QWidget* dialog, int id) {
    return dialog->findChild<T*>(QString::number(id));
}

} // namespace tarvex
