/*
 * Tests BaseDialog through a subclass that numbers its controls like a dialog template. Text is
 * translated from the loaded language when the dialog is first shown, and again by translate()
 * after a language switch. Setup runs once per dialog. Other tests cover finding numbered controls
 * (inside a group box but not inside a nested dialog), enabling them all, ending a modal dialog
 * with ok and Escape while a page ignores both, and the dirty flag and generic pointer.
 */
#include "outside/base_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "qt_test_app.h"

using outside::BaseDialog;

namespace {

// A dialog built like the offset calculation dialog: labels, an edit, a group, radios.
class OffsetLikeDialog : public BaseDialog {
  public:
    // The int constructor sets a template number. The second constructor ignores its flag and uses
    // the parent-only base constructor, whose templateNumber() the page test expects to be 0.
    explicit OffsetLikeDialog(QWidget* parent = nullptr) : BaseDialog(114, parent) { build(); }
    OffsetLikeDialog(QWidget* parent, bool /*asPage*/) : BaseDialog(parent) { build(); }

    std::vector<std::string> calls;

  protected:
    // Maps control numbers to string numbers. The test expects the control mapped to 9999 to keep
    // its own text, so an unknown string number leaves a control untouched.
    void setupTranslationMap() override {
        calls.push_back("setupTranslationMap");
        addToTranslationMap(1030, 186);  // SE Distance
        addToTranslationMap(1029, 184);  // read-only explanation
        addToTranslationMap(1015, 153);  // group
        addToTranslationMap(1018, 156);  // radio
        addToTranslationMap(1028, 180);  // button
        addToTranslationMap(1040, 9999); // a number no language has
        setCaptionString(185);
    }
    // Records its entry only after the base call, so the order in calls shows setupTranslationMap
    // ran first.
    void onInitDialog() override {
        BaseDialog::onInitDialog();
        calls.push_back("onInitDialog");
        translate();
    }

  private:
    void build() {
        auto* layout = new QVBoxLayout(this);
        // Numbers a control and adds it to the dialog's layout. The radio button is numbered
        // separately because it sits in the group box's own layout.
        auto add = [&](QWidget* control, int id) {
            setControlId(control, id);
            layout->addWidget(control);
        };
        add(new QLabel("template label"), 1030);
        auto* explanation = new QLineEdit;
        explanation->setReadOnly(true);
        add(explanation, 1029);
        auto* group = new QGroupBox("template group");
        auto* groupLayout = new QVBoxLayout(group);
        auto* radio = new QRadioButton("template radio");
        setControlId(radio, 1018);
        groupLayout->addWidget(radio);
        add(group, 1015);
        add(new QPushButton("template button"), 1028);
        add(new QLabel("keeps its text"), 1040);
        // A nested dialog's controls are its own, even with the same numbers.
        auto* nested = new BaseDialog(1, this);
        auto* nestedLabel = new QLabel("nested", nested);
        setControlId(nestedLabel, 1031);
    }
};

} // namespace

class BaseDialogTest : public QtLanguageTest {};

// Nothing runs at construction. show() triggers setup and init, and showing again after hide()
// does not repeat them.
TEST_F(BaseDialogTest, TranslatesControlsAndCaptionWhenFirstShown) {
    OffsetLikeDialog dialog;
    EXPECT_EQ(dialog.templateNumber(), 114);
    EXPECT_TRUE(dialog.calls.empty());
    dialog.show();
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"setupTranslationMap", "onInitDialog"}));
    EXPECT_EQ(dialog.windowTitle(), "Calculate Offset");
    EXPECT_EQ(dialog.getControl<QLabel>(1030)->text(), "SE Distance");
    // The expected text comes from BaseDialog::text(184), so this check does not depend on that
    // string's wording.
    EXPECT_EQ(dialog.getControl<QLineEdit>(1029)->text(), BaseDialog::text(184));
    EXPECT_EQ(dialog.getControl<QGroupBox>(1015)->title(), "Advanced Measurement Setup");
    EXPECT_EQ(dialog.getControl<QRadioButton>(1018)->text(), "2 Magnets");
    EXPECT_EQ(dialog.getControl<QPushButton>(1028)->text(), "Apply Changes");
    EXPECT_EQ(dialog.getControl<QLabel>(1040)->text(), "keeps its text");

    ASSERT_EQ(manager().loadLanguage(outside::LanguageManager::German), 1);
    dialog.translate();
    EXPECT_EQ(dialog.windowTitle(), "Versatz berechnen");
    EXPECT_EQ(dialog.getControl<QLabel>(1030)->text(), "SE-Abstand");
    EXPECT_EQ(dialog.getControl<QRadioButton>(1018)->text(), "2 Magnete");
    EXPECT_EQ(dialog.getControl<QPushButton>(1028)->text(), QString::fromUtf8("Änderungen übernehmen"));
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.calls.size(), 2u); // initialised once only
}

// getControl searches below the dialog but not into nested dialogs. The typed form gives null for
// a control of another class. Each control carries its number as its objectName.
TEST_F(BaseDialogTest, FindsOnlyItsOwnNumberedControls) {
    OffsetLikeDialog dialog;
    EXPECT_NE(dialog.getControl(1018), nullptr); // inside a group box
    EXPECT_EQ(dialog.getControl(1031), nullptr); // belongs to the nested dialog
    EXPECT_EQ(dialog.getControl(4711), nullptr);
    EXPECT_EQ(dialog.getControl<QPushButton>(1030), nullptr); // a label, not a button
    EXPECT_EQ(BaseDialog::controlId(dialog.getControl(1028)), 1028);
    EXPECT_EQ(dialog.getControl(1028)->objectName(), "1028");

    dialog.enableAllControls(false);
    EXPECT_FALSE(dialog.getControl(1028)->isEnabled());
    EXPECT_FALSE(dialog.getControl(1018)->isEnabled());
    dialog.enableAllControls(true);
    EXPECT_TRUE(dialog.getControl(1018)->isEnabled());
}

// A zero-delay single-shot timer fires once exec() has started its event loop, so ok() and the
// Escape key act on the running modal dialog.
TEST_F(BaseDialogTest, ModalDialogsEndWithOkAndCancelWhilePagesStay) {
    OffsetLikeDialog modal;
    QTimer::singleShot(0, &modal, [&] { modal.ok(); });
    EXPECT_EQ(modal.exec(), QDialog::Accepted);
    QTimer::singleShot(0, &modal, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&modal, &escape);
    });
    EXPECT_EQ(modal.exec(), QDialog::Rejected);

    QWidget window;
    // makeDialog makes a page a child of the host widget rather than a window, and initialises it
    // at once without showing it.
    OffsetLikeDialog page(nullptr, true);
    EXPECT_EQ(page.templateNumber(), 0);
    ASSERT_TRUE(page.makeDialog(&window));
    EXPECT_TRUE(page.isPage());
    EXPECT_EQ(page.parentWidget(), &window);
    EXPECT_FALSE(page.isWindow());
    EXPECT_EQ(page.getControl<QLabel>(1030)->text(), "SE Distance"); // initialised by makeDialog
    window.show();
    page.show();
    // Escape, cancel() and ok() must all leave a page visible.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&page, &escape);
    page.cancel();
    page.ok();
    EXPECT_TRUE(page.isVisible());
}

TEST_F(BaseDialogTest, KeepsDirtyFlagAndGenericPointer) {
    OffsetLikeDialog dialog;
    EXPECT_FALSE(dialog.isDirty());
    dialog.makeDirty();
    EXPECT_TRUE(dialog.isDirty());
    dialog.makeDirty(false);
    EXPECT_FALSE(dialog.isDirty());
    int owner = 0;
    EXPECT_EQ(dialog.getGenericPointer(), nullptr);
    dialog.setGenericPointer(&owner);
    EXPECT_EQ(dialog.getGenericPointer(), &owner);
}
