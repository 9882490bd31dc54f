#pragma once
// Test helper: a simulated bus description in a private temporary folder, made the process's bus
// through VXL_SIMULATED_BUS. The folder and everything in it go with the object.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace usb_sim {

class SimulatedBusFile {
  public:
    SimulatedBusFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "usb_sim_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        path_ = directory_ + "/bus.txt";
        describe("");
        setenv("VXL_SIMULATED_BUS", path_.c_str(), 1);
    }
    ~SimulatedBusFile() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    SimulatedBusFile(const SimulatedBusFile&) = delete;
    SimulatedBusFile& operator=(const SimulatedBusFile&) = delete;

    // Replaces the description: one device per line, "key=value; ..." (see usb_sim.h).
    void describe(const std::string& lines) {
        const std::string temporary = path_ + ".new";
        std::ofstream(temporary) << lines;
        std::filesystem::rename(temporary, path_);
    }

    const std::string& directory() const { return directory_; }
    const std::string& path() const { return path_; }

  private:
    std::string directory_;
    std::string path_;
};

} // namespace usb_sim
