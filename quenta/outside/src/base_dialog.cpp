/*
 * Controls are found by a number kept as a widget property, and the texts are applied through a
 * map from control number to string number. A flag makes onInitDialog run once: from makeDialog
 * for a page, or from the first showEvent for a modal dialog. QDialog's accept and reject pass
 * through the virtual ok and cancel, which end the dialog only when it is not a page. Lookups walk
 * the child widgets depth-first but skip any nested QDialog and all that lies under it.
 */
#include "outside/base_dialog.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "outside/qt_services.h"

namespace outside {
namespace {

// The name under which setControlId stores the number and controlId reads it back.
const char* const kControlIdProperty = "controlId";

// Depth-first over the widgets that belong to this dialog, not into dialogs inside it.
template <class Visit> bool visitOwnControls(const QWidget* dialog, Visit visit) {
    // A parent is visited before its children, and a visit returning true ends the whole walk and
    // makes it return true.
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || qobject_cast<QDialog*>(widget)) continue;
        if (visit(widget) || visitOwnControls(widget, visit)) return true;
    }
    return false;
}

// Any other kind of widget is left unchanged.
void showText(QWidget* control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->setPlainText(text);
}

} // namespace

BaseDialog::BaseDialog(int templateNumber, QWidget* parent)
    : QDialog(parent), templateNumber_(templateNumber) {}

BaseDialog::BaseDialog(QWidget* parent) : QDialog(parent) {}

void BaseDialog::setControlId(QWidget* control, int id) {
    control->setProperty(kControlIdProperty, id);
    // An object name that was already set is kept.
    if (control->objectName().isEmpty()) control->setObjectName(QString::number(id));
}

int BaseDialog::controlId(const QWidget* control) {
    const QVariant id = control->property(kControlIdProperty);
    // A control without the property reads as 0, so enableAllControls skips it.
    return id.isValid() ? id.toInt() : 0;
}

QWidget* BaseDialog::getControl(int id) const {
    QWidget* found = nullptr;
    // If two controls share a number, the first in depth-first order wins.
    visitOwnControls(this, [&](QWidget* widget) {
        if (controlId(widget) != id) return false;
        found = widget;
        return true;
    });
    return found;
}

QString BaseDialog::text(int stringNumber) {
    return languageText(stringNumber);
}

bool BaseDialog::makeDialog(QWidget* parent) {
    // Qt::Widget turns the dialog from a window into a child widget. page_ is set before
    // initialising, so onInitDialog overrides already see isPage true.
    setParent(parent, Qt::Widget);
    page_ = true;
    ensureInitialised();
    return true;
}

void BaseDialog::losingFocus() {}
void BaseDialog::gainingFocus() {}
void BaseDialog::getCurrentValues() {}
void BaseDialog::setNewValues() {}

void* BaseDialog::getGenericPointer() const {
    return genericPointer_;
}
void BaseDialog::setGenericPointer(void* pointer) {
    genericPointer_ = pointer;
}

void BaseDialog::translate() {
    // The map is ordered, so controls are translated in rising number order; a missing control or
    // an empty text is skipped.
    for (const auto& [control, stringNumber] : translationMap_) {
        QWidget* widget = getControl(control);
        const QString translated = text(stringNumber);
        if (widget && !translated.isEmpty()) showText(widget, translated);
    }
    if (captionString_ != 0) {
        const QString caption = text(captionString_);
        if (!caption.isEmpty()) setWindowTitle(caption);
    }
}

bool BaseDialog::isDirty() const {
    return dirty_;
}
void BaseDialog::makeDirty(bool dirty) {
    dirty_ = dirty;
}

void BaseDialog::enableAllControls(bool enable) {
    visitOwnControls(this, [&](QWidget* widget) {
        // Returning false keeps the walk going over every control.
        if (controlId(widget) != 0) widget->setEnabled(enable);
        return false;
    });
}

void BaseDialog::setupTranslationMap() {}

void BaseDialog::ok() {
    if (!page_) QDialog::accept();
}

void BaseDialog::cancel() {
    if (!page_) QDialog::reject();
}

// Buttons, Return and Esc reach ok and cancel through these, so a subclass's ok override also runs
// for them.
void BaseDialog::accept() {
    ok();
}
void BaseDialog::reject() {
    cancel();
}

void BaseDialog::ensureInitialised() {
    if (initialised_) return;
    // The flag is set before the call, so a show or makeDialog made from inside onInitDialog does
    // not run it again.
    initialised_ = true;
    onInitDialog();
}

void BaseDialog::onInitDialog() {
    setupTranslationMap();
}

void BaseDialog::addToTranslationMap(int controlId, int stringNumber) {
    translationMap_[controlId] = stringNumber;
}

void BaseDialog::setCaptionString(int stringNumber) {
    captionString_ = stringNumber;
}

void BaseDialog::showEvent(QShowEvent* event) {
    // Initialising before the base handler lets the translated texts be in place when the dialog
    // first appears.
    ensureInitialised();
    QDialog::showEvent(event);
}

} // namespace outside
