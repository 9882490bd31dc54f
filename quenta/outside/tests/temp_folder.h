/*
 * Makes a uniquely named folder under the system temporary directory with mkdtemp. It hands out
 * paths inside that folder and writes or reads whole files in binary mode.
 */
#pragma once
// A private temporary folder per test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenta-outside-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself. On failure path_ stays empty, and the
        // destructor then removes nothing.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // Without copies, two objects can never remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& text) const {
        const std::string target = file(name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(target, std::ios::binary) << text;
        return target;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable file yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};
