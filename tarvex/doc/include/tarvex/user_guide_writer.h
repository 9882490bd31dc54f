#pragma once
// Turns the user guide's Markdown source, with the pictures it names, into the PDF that Tarvex
// opens on F1.
#include <QString>

namespace tarvex {

struct UserGuideOutcome {
    bool ok = false;
    QString error; // what went wrong, when not ok
    int pictures = 0;
};

// Writes `markdownPath` as an A4 PDF to `pdfPath`. Pictures are named relative to the Markdown
// file; a picture that cannot be read is an error (the guide would show an empty frame). Needs
// a QGuiApplication.
UserGuideOutcome writeUserGuide(const QString& markdownPath, const QString& pdfPath);

} // namespace tarvex
