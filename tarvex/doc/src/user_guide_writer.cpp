/*
 * Turns a Markdown guide into an A4 PDF with Qt's rich-text engine. writeUserGuide reads the file
 * as UTF-8 and parses it with a 10-point default font. Then fitPictures resolves each picture
 * against the guide's folder, scales it to the text width and stores its absolute path. Then
 * ruleTables restyles the tables, and only after that is the document printed through QPdfWriter.
 * A picture that cannot be read ends the run before any PDF is created.
 */
#include "tarvex/user_guide_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextTable>

namespace tarvex {
namespace {

// The margin that QTextDocument::print leaves on every side of the page.
constexpr double kMarginMillimetres = 20.0;

// Text width of an A4 page between the margins, in the document's layout units (1/96 inch).
double textWidthOnA4() {
    const double millimetres = 210.0 - 2 * kMarginMillimetres;
    // This is 170 mm of text width: 170 / 25.4 * 96 ≈ 642.5 layout units.
    return millimetres / 25.4 * 96.0;
}

// Every picture at most as wide as the text; the error names the first one that cannot be read.
QString fitPictures(QTextDocument& document, const QDir& folder, int* pictures) {
    const double maximumWidth = textWidthOnA4();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Only image fragments are changed; every other fragment keeps its format.
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat picture = fragment.charFormat().toImageFormat();
            // Names from the Markdown are resolved against the guide's folder rather than the
            // working directory; QDir::filePath leaves absolute names as they are.
            const QString path = folder.filePath(picture.name());
            const QSize size = QImageReader(path).size();
            // QImageReader::size() reads only the image header. An invalid size means the file is
            // missing or unreadable, and the loop stops at the first such picture.
            if (!size.isValid()) return "cannot read the picture " + path;
            // Pictures are never enlarged, and the height keeps the aspect ratio. For example,
            // 1600×400 becomes about 642.5×160.6.
            const double width = std::min(maximumWidth, static_cast<double>(size.width()));
            picture.setWidth(width);
            picture.setHeight(width * size.height() / size.width());
            picture.setName(QFileInfo(path).absoluteFilePath());
            // The edited format is only a copy, so it has to be applied back over the fragment's
            // span through a cursor to change the document.
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(picture);
            ++*pictures;
        }
    }
    return QString();
}

// Tables with single thin rules instead of the default double frames.
void ruleTables(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextTable* table = QTextCursor(block).currentTable();
        // Every block inside a table reports that table. Acting only at the block that holds cell
        // (0,0)'s first position restyles each table once.
        if (!table || table->cellAt(0, 0).firstCursorPosition().block() != block) continue;
        QTextTableFormat format = table->format();
        // Collapsed borders with zero cell spacing draw a single shared 1-unit gray line between
        // cells.
        format.setBorderCollapse(true);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorder(1);
        format.setBorderBrush(Qt::gray);
        format.setCellPadding(3);
        format.setCellSpacing(0);
        table->setFormat(format);
    }
}

} // namespace

UserGuideOutcome writeUserGuide(const QString& markdownPath, const QString& pdfPath) {
    UserGuideOutcome outcome;
    QFile source(markdownPath);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        outcome.error = "cannot read " + markdownPath;
        return outcome;
    }
    QTextDocument document;
    QFont font("DejaVu Sans");
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    // On an unreadable picture, the error is returned before the PDF writer exists, so no file is
    // created.
    outcome.error = fitPictures(document, QFileInfo(markdownPath).absoluteDir(), &outcome.pictures);
    if (!outcome.error.isEmpty()) return outcome;
    ruleTables(document);

    {
        // The writer has its own scope so its destructor finishes the PDF before the file is
        // checked below.
        QPdfWriter pdf(pdfPath);
        pdf.setTitle("Tarvex Software document");
        pdf.setCreator("Tarvex");
        // The writer gets zero margins because print adds its own 20 mm margins, which
        // textWidthOnA4 already assumes.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        document.print(&pdf); // the page margins and numbers are print's own
    }
    // The writer reports no error here, so a missing or empty output file is taken as a failed
    // write.
    if (!QFileInfo(pdfPath).isFile() || QFileInfo(pdfPath).size() == 0) {
        outcome.error = "cannot write " + pdfPath;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace tarvex
