/*
 * Shared test helpers for the link. OutcomeRecorder stores outcomes that the link posts from its
 * worker under a mutex, and hands them out in arrival order, blocking until one arrives.
 * RegistryFile writes a registry.ini in a fresh temporary folder; it can be rewritten and is
 * deleted with the folder on destruction. kBoundsSection is the section header for revision
 * bounds, and logContains looks for an exact log line.
 */
#pragma once
// What the link tests share: a notify target that records outcomes, and a private registry file.
#include "link/sensor_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class OutcomeRecorder : public quenta::LinkNotifyTarget {
  public:
    void postMessage(int message, const quenta::LinkOutcome& outcome) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every post must use the message id the tests register with setNotifyTarget.
        EXPECT_EQ(message, quenta::UM_LINK_REPLY);
        outcomes_.push_back(outcome);
        arrived_.notify_all();
    }
    // Waits for the next outcome; result -1 when none comes within the time.
    quenta::LinkOutcome nextOutcome(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        // taken_ marks how far outcomes have been handed out. Outcomes that arrive earlier are
        // queued, not lost.
        if (!arrived_.wait_for(lock, timeout, [&] { return taken_ < outcomes_.size(); })) {
            quenta::LinkOutcome none;
            none.result = -1;
            return none;
        }
        return outcomes_[taken_++];
    }
    int next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return nextOutcome(timeout).result;
    }
    // Counts every outcome posted, including those already taken.
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return outcomes_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<quenta::LinkOutcome> outcomes_;
    std::size_t taken_ = 0;
};

// A registry file in a private temporary folder, removed afterwards.
class RegistryFile {
  public:
    explicit RegistryFile(const std::string& text) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenta-link-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and creates the folder.
        if (::mkdtemp(pattern.data())) folder_ = pattern;
        path_ = folder_ + "/registry.ini";
        rewrite(text);
    }
    // Copies are deleted because each copy would remove the same folder when destroyed.
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;
    ~RegistryFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }
    // Truncates, so the file holds only the new text.
    void rewrite(const std::string& text) { std::ofstream(path_, std::ios::trunc) << text; }

  private:
    std::string folder_, path_;
};

inline const char* kBoundsSection = "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Firmware Rev Bounds]\n";

inline bool logContains(const std::vector<std::string>& log, const std::string& line) {
    for (const auto& l : log)
        if (l == line) return true;
    return false;
}
