/*
 * Gives the end-to-end tests a scratch folder holding a generated firmware image and a simulated
 * bus description, and points the bus variable at that description. The folder is removed when the
 * Workbench is destroyed. EventRecorder keeps the application callback's events, under one mutex
 * and condition variable that the delivering thread and the test thread share. The test thread can
 * wait for operation ends, or hold operation-started callbacks until it releases them. The free
 * helpers drive a Zentiq session: they set it up, number the instruments from 1, and poll a
 * logical ID's status until it leaves Working.
 */
#include "zentiq_test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <ftw.h>
#include <unistd.h>

#include "programmer/simulated_bus.h"
#include "usb_sim/usb_sim.h"

namespace zentiq_test {
namespace {

// With kImageAddress at 0x4000 this is 0xC000 bytes, so the image fills addresses 0x4000 to
// 0xFFFF.
constexpr size_t kImageSize = 0x10000 - kImageAddress; // the whole flash window

// nftw stops the walk at the first nonzero return, so the first entry that cannot be removed ends
// the clean-up.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

} // namespace

Workbench::Workbench() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a string
    // literal.
    char pattern[] = "/tmp/zentiq-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    busPath_ = folder_ + "/bus.txt";
    imagePath_ = folder_ + "/firmware.bin";
    image_.resize(kImageSize);
    // Byte i is (31*i + i/256) mod 256; the i/256 term shifts each 256-byte block, so block 0
    // starts at 0 and block 1 starts at 1. Example: i=257 gives 7967+1 = 7968, and 7968 mod 256 =
    // 32.
    for (size_t i = 0; i < image_.size(); ++i)
        image_[i] = static_cast<uint8_t>((i * 31 + i / 256) & 0xFF);
    std::ofstream(imagePath_, std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()), image_.size());
    // An empty description is written before the variable names it, so the bus file exists from
    // the first access.
    plug({});
    // processBus picks its backend once per process, so this variable has to be set before
    // anything first touches the bus.
    setenv(VXL_SIMULATED_BUS_VARIABLE, busPath_.c_str(), 1);
}

Workbench::~Workbench() {
    // FTW_DEPTH visits a folder's entries before the folder itself, so each folder is empty when
    // it is removed. FTW_PHYS does not follow symbolic links. Any failure is ignored here.
    nftw(folder_.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

void Workbench::plug(const std::vector<SimulatedInstrument>& instruments) {
    // The temporary lies beside the real file, so the rename stays within one file system.
    const std::string temporary = busPath_ + ".new";
    {
        // The inner scope closes the stream, so everything is flushed before the rename.
        std::ofstream file(temporary);
        for (const auto& instrument : instruments)
            file << "serial=" << instrument.serialNumber << "; held=" << (instrument.held ? 1 : 0)
                 << "; target=" << instrument.target << "; latency_us=" << instrument.latencyMicroseconds
                 << "\n";
    }
    // Replaced in one step, so the bus never reads half a description.
    std::rename(temporary.c_str(), busPath_.c_str());
}

std::vector<uint8_t> Workbench::targetMemory(int32_t serialNumber, size_t count) const {
    std::vector<uint8_t> memory(count);
    const std::string serial = std::to_string(serialNumber);
    // A failed read returns an empty vector rather than zeros, so a comparison with the image
    // cannot pass by chance.
    if (!usb_sim_read_target(serial.c_str(), kImageAddress, memory.data(), static_cast<int32_t>(count)))
        memory.clear();
    return memory;
}

// The callback is a plain function pointer with no context argument, so it reaches the recorder
// through this function-local static.
EventRecorder& EventRecorder::instance() {
    static EventRecorder recorder;
    return recorder;
}

void EventRecorder::callback(int32_t logicalId, int32_t type, int32_t* data) {
    EventRecorder& self = instance();
    // stepCode and percent stay -1 for every event except progress.
    Event event{logicalId, type, -1, -1, {}};
    if (type == ZEN_EVENT_PROGRESS) {
        // Progress data is read as two ints: the step code, then the percent.
        event.stepCode = data[0];
        event.percent = data[1];
    } else if (type == ZEN_EVENT_ERROR && data) {
        // Error data is NUL-terminated text passed through the int pointer, and it is copied here.
        event.text = reinterpret_cast<const char*>(data);
    }
    // A unique_lock is needed because the hold below waits on the condition variable.
    std::unique_lock<std::mutex> lock(self.mutex_);
    self.events_.push_back(event);
    // Only the end of a run is waited for; waking the waiter on every progress event would
    // load the machine that the benchmark measures.
    if (type == ZEN_EVENT_OPERATION_ENDED) {
        ++self.ends_;
        self.changed_.notify_all();
    }
    // The delivering thread blocks inside the library's callback. It first raises heldCallbacks_
    // to wake waitUntilHeld, then waits, which releases the mutex so other events and release()
    // can proceed.
    if (type == ZEN_EVENT_OPERATION_STARTED && self.holding_) {
        ++self.heldCallbacks_;
        self.changed_.notify_all();
        self.changed_.wait(lock, [&] { return !self.holding_; });
        --self.heldCallbacks_;
    }
}

// Only the events and the end count are reset; holding_ and heldCallbacks_ are left unchanged.
void EventRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    ends_ = 0;
}

// A copy is returned under the lock, so the caller can iterate while callbacks keep arriving.
std::vector<Event> EventRecorder::events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// ends_ counts from the last clear(), so after clear() and a run on two instruments the call is
// waitForEnds(2, ...).
bool EventRecorder::waitForEnds(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ends_ >= count; });
}

void EventRecorder::holdAtStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

void EventRecorder::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    // notify_all wakes every held callback, and each one rechecks holding_.
    changed_.notify_all();
}

bool EventRecorder::waitUntilHeld(std::chrono::milliseconds timeout, int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // heldCallbacks_ counts the callbacks that are blocked right now; each one lowers it after
    // release().
    return changed_.wait_for(lock, timeout, [&] { return heldCallbacks_ >= count; });
}

std::string errorText() {
    // The buffer is zeroed, so the result is empty if nothing is written.
    char text[2048] = {};
    ZEN_GetError(text);
    return text;
}

ZEN_Status waitForResult(int32_t logicalId, std::chrono::milliseconds timeout) {
    ZEN_Status status{};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The do-while reads the status at least once, even with a zero timeout. On time-out the last
    // status, still Working, is returned.
    do {
        if (!ZEN_GetInstrumentStatus(logicalId, &status)) {
            // Code -1 marks a failed status call, and snprintf cuts the message to the size of the
            // text field.
            status.code = -1;
            std::snprintf(status.text, sizeof status.text, "status failed: %s", errorText().c_str());
            return status;
        }
        if (status.code != ZEN_STATUS_WORKING) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return status;
}

bool openProgrammingSession(const Workbench& bench) {
    // Evaluation stops at the first call that fails, leaving that call's error pending.
    if (!ZEN_StartSession() || !ZEN_SetDevice(kDevice) || !ZEN_SetCallBack(EventRecorder::callback) ||
        !ZEN_SetCommunicationSetting(kSettings, 0) ||
        !ZEN_LoadFileIntoBuffer(bench.imagePath().c_str(), 0, 0, kImageAddress))
        return false;
    int32_t count = 0;
    // The first call passes no buffer and only learns the count. The second call fills the codes
    // and sets count again.
    if (!ZEN_GetDefaultProgrammingSteps(nullptr, 0, &count)) return false;
    std::vector<int32_t> codes(static_cast<size_t>(count));
    if (!ZEN_GetDefaultProgrammingSteps(codes.data(), count, &count)) return false;
    return ZEN_SetProgrammingSteps(codes.data(), count) != 0;
}

bool configureInstruments(const std::vector<int32_t>& serialNumbers) {
    std::vector<ZEN_InstrumentConfiguration> list;
    for (size_t i = 0; i < serialNumbers.size(); ++i)
        list.push_back({serialNumbers[i], static_cast<int32_t>(i + 1)});
    return ZEN_SetInstrumentsConfiguration(list.data(), static_cast<int32_t>(list.size())) != 0;
}

} // namespace zentiq_test
