#pragma once
// The user-interface texts of Quenta, addressed by string number, in the language the
// user chose. Each language is a module file "<application>_<code>.lang" in the folder
// "languages" of the install path (the application name in lower case), UTF-8 text with
// one "number=text" line per string; see languages/quenta_1.lang.
//
// A text missing from the chosen language comes from English (code 1). So does a text
// whose printf conversions (%d, %s ...) differ from the English one: callers format the
// texts, and a translation that asked for other arguments would break that.
//
// Safe to read from any thread; loading a language is done by the user-interface thread.
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace outside {

class LanguageManager {
  public:
    // The language codes, one bit each, as getAvailLanguages reports them.
    enum LanguageCode { English = 1, German = 2, French = 4, Spanish = 8, Italian = 16 };
    static constexpr int kLanguageCodes[] = {English, German, French, Spanish, Italian};

    // Results of displayHelpFile.
    enum HelpResult {
        HelpShown = 0,
        NoHelpFile = 1,      // no help file set for the language
        HelpFileMissing = 2, // error: the system error number
        NoViewer = 3,        // no document opener installed
        ViewerFailed = 4,    // error: what the opener reported
    };

    // Opens a document with the desktop's viewer; false with a system error number on failure.
    using DocumentOpener = std::function<bool(const std::string& path, int& error)>;

    static LanguageManager& instance();

    // Finds the modules of the application. Returns 1 when at least one was found.
    int init(const std::string& installPath, const std::string& applicationName);
    // Makes the language current. Returns 1 on success; on failure the current language stays.
    int loadLanguage(int code);
    // Mask of the codes whose module is present.
    int getAvailLanguages() const;
    // The current language code, 0 while none is loaded.
    int getCurrentLanguage() const;

    // The text of a string number in the current language (UTF-8), or "" when no module has it.
    std::string getString(int number) const;
    bool hasString(int number) const;

    // A relative help path is taken from the install path.
    void setHelpFile(int code, const std::string& path);
    int displayHelpFile(int code, int& error) const;
    void setDocumentOpener(DocumentOpener opener);

    // Forgets the modules and help files (the document opener stays).
    void shutDown();

    // The module file of a language, as init found the folder ("" before init).
    std::string moduleFile(int code) const;

  private:
    LanguageManager() = default;
    std::string resolvedHelpPath(const std::string& path) const;

    mutable std::mutex mutex_;
    std::string installFolder_; // with a trailing '/'
    std::string moduleStem_;    // e.g. "<install>/languages/quenta_"
    int available_ = 0;
    int current_ = 0;
    std::map<int, std::string> texts_;    // current language, checked against English
    std::map<int, std::string> fallback_; // English
    std::map<int, std::string> helpFiles_;
    DocumentOpener opener_;
};

// A module file's entries; none when the file cannot be read.
bool readLanguageModule(const std::string& path, std::map<int, std::string>& texts);

// The printf conversions of a text, in order, e.g. "s,d" for "Unable to open %s. Error = %d".
std::string formatSignature(const std::string& text);

} // namespace outside
