#pragma once
// The base of every Quenta dialog and page.
//
// Controls carry the number their dialog template gave them (setControlId), which is
// how code, translations and tests find them. A subclass builds its controls, names the
// texts they show in setupTranslationMap() (control number -> string number, plus the
// caption's string number) and calls translate() last in its onInitDialog() override,
// after calling the base version first.
//
// A modal dialog is constructed with its template number and a parent and run with
// exec(); its onInitDialog runs before it is first shown. A page is constructed by
// default and placed into its parent by makeDialog(), which also initialises it.
#include <QDialog>
#include <QString>

#include <map>

class QShowEvent;

namespace outside {

class BaseDialog : public QDialog {
    Q_OBJECT
  public:
    BaseDialog(int templateNumber, QWidget* parent);
    explicit BaseDialog(QWidget* parent = nullptr);

    int templateNumber() const { return templateNumber_; }
    // True once makeDialog has made this a page inside another window.
    bool isPage() const { return page_; }

    // Gives a control its number (a property, and its object name when it has none).
    static void setControlId(QWidget* control, int id);
    // The control's number, 0 when it has none.
    static int controlId(const QWidget* control);
    // The control of this dialog with the number, or nullptr; controls of dialogs
    // nested inside this one are not this dialog's. In place of lending a control to a
    // temporary window object, the control itself is returned: it stays owned here.
    QWidget* getControl(int id) const;
    template <class Control> Control* getControl(int id) const {
        return qobject_cast<Control*>(getControl(id));
    }

    // The text of a string number in the current language (empty when there is none).
    static QString text(int stringNumber);

    // Places the page into the parent and initialises it. Returns true on success.
    virtual bool makeDialog(QWidget* parent);
    // The page is about to be left, or has just been entered.
    virtual void losingFocus();
    virtual void gainingFocus();
    // The page starts reading its values, or hands its values on when it is left.
    virtual void getCurrentValues();
    virtual void setNewValues();
    // A pointer that the owner keeps with the dialog (not owned).
    virtual void* getGenericPointer() const;
    virtual void setGenericPointer(void* pointer);
    // Gives the mapped controls and the caption the texts of the current language;
    // a string number the language lacks keeps the text the control has.
    virtual void translate();
    virtual bool isDirty() const;
    virtual void makeDirty(bool dirty = true);
    // Enables or disables every numbered control of this dialog.
    virtual void enableAllControls(bool enable);
    // Overrides call addToTranslationMap and setCaptionString; run once by onInitDialog.
    virtual void setupTranslationMap();
    // The OK and Cancel of a modal dialog end it; a page ignores them (Return and Esc
    // in a page must not close it).
    virtual void ok();
    virtual void cancel();

    // QDialog's own accept and reject (buttons, Return, Esc) lead to ok and cancel.
    void accept() override;
    void reject() override;

    // Runs onInitDialog unless it ran already.
    void ensureInitialised();

  protected:
    virtual void onInitDialog();
    void addToTranslationMap(int controlId, int stringNumber);
    void setCaptionString(int stringNumber);
    void showEvent(QShowEvent* event) override;

  private:
    int templateNumber_ = 0;
    bool page_ = false;
    bool initialised_ = false;
    bool dirty_ = false;
    void* genericPointer_ = nullptr;
    int captionString_ = 0;
    std::map<int, int> translationMap_; // control number -> string number
};

} // namespace outside
