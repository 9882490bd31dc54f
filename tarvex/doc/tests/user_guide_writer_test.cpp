/*
 * Tests the user-guide writer with GoogleTest. A global environment creates one QGuiApplication
 * before the tests and deletes it after them. The first test checks the project's built guide and
 * PDF, named by the TARVEX_GUIDE_SOURCE and TARVEX_HELP_DOCUMENT macros. The other two tests write
 * small guides into temporary folders and call writeUserGuide directly.
 */
#include "tarvex/user_guide_writer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GuiEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new QGuiApplication(argc_, argv_);
    }
    void TearDown() override { delete app_; }

  private:
    // argc_ and argv_ are members because QGuiApplication keeps references to them for as long as
    // it lives.
    int argc_ = 1;
    char name_[16] = "doc_tests";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication* app_ = nullptr;
};

// Registering during static initialisation puts the environment in place before the tests run;
// GoogleTest takes ownership of the object.
[[maybe_unused]] testing::Environment* const guiEnvironment =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

QByteArray contents(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which then fails the checks that use it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(UserGuide, TheBuiltHelpDocumentHoldsEveryPictureOfTheGuide) {
    const QByteArray guide = contents(TARVEX_GUIDE_SOURCE);
    const QByteArray pdf = contents(TARVEX_HELP_DOCUMENT);
    ASSERT_TRUE(pdf.startsWith("%PDF-")) << TARVEX_HELP_DOCUMENT;
    const int pictures =
        static_cast<int>(QString::fromUtf8(guide).count(QRegularExpression("!\\[[^]]*\\]\\(")));
    EXPECT_GE(pictures, 6) << "the guide shows the main states";
    EXPECT_GE(pdf.count("/Subtype /Image"), pictures);
    // A newline right after "/Type /Page" keeps "/Type /Pages" out of the count.
    EXPECT_GE(pdf.count("/Type /Page\n"), 6) << "a guide, not a leaflet";
}

TEST(UserGuide, APictureThatCannotBeReadStopsTheDocument) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile guide(folder.filePath("guide.md"));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("# Guide\n\nText.\n\n![The window](images/missing.png)\n");
    guide.close();
    const QString pdf = folder.filePath("guide.pdf");
    const auto outcome = tarvex::writeUserGuide(guide.fileName(), pdf);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains("images/missing.png")) << qPrintable(outcome.error);
    // No PDF may remain, because the picture check ends the run before the writer is created.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(UserGuide, TextAndPicturesMakeAPdf) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 1600 pixels is wider than the text width of about 643 units, so fitPictures must scale this
    // picture down.
    QImage picture(1600, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(folder.filePath("wide.png")));
    QFile guide(folder.filePath("guide.md"));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("# Guide\n\nA wide picture is scaled to the page.\n\n![Wide](wide.png)\n");
    guide.close();
    const auto outcome = tarvex::writeUserGuide(guide.fileName(), folder.filePath("guide.pdf"));
    ASSERT_TRUE(outcome.ok) << qPrintable(outcome.error);
    EXPECT_EQ(outcome.pictures, 1);
    const QByteArray pdf = contents(folder.filePath("guide.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pdf.count("/Subtype /Image"), 1);
}
