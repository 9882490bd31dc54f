#pragma once
// The node service library, loaded by name at run time and bound by its exports' names.
// One lock serialises every call into it (the library itself locks nothing); a synchronous
// request keeps the lock while it waits for its own answer, so the confirmation callbacks
// always run under that lock, on whichever thread is inside the library.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"

namespace tarvex {

// Receives the library's three confirmations. Called under the library lock; must not call
// into the library.
class NodeConfirmations {
  public:
    virtual ~NodeConfirmations() = default;
    virtual void OnReadCon(std::int32_t sequenceNumber, std::uint8_t node, std::uint16_t index,
                           std::uint8_t subindex, std::int32_t datatype, std::int32_t result,
                           const std::uint8_t* data) = 0;
    virtual void OnWriteCon(std::int32_t sequenceNumber, std::uint8_t node, std::uint16_t index,
                            std::uint8_t subindex, std::int32_t datatype, std::int32_t result) = 0;
    virtual void OnNmtCon(std::int32_t sequenceNumber, std::uint8_t node, std::int32_t result) = 0;
};

class NodeServiceApi {
  public:
    // Returned by every call made while the export is not bound.
    static constexpr std::int32_t kNotBound = -100;
    static constexpr std::uint32_t kSensorNetwork = 0xC0A86400; // 192.168.100.0
    static constexpr std::int32_t kDatatypeU8 = 1;
    static constexpr std::int32_t kDatatypeU32 = 4;
    static constexpr std::int32_t kNodeBusy = 5; // a request is already outstanding for the node

    NodeServiceApi() = default;
    NodeServiceApi(const NodeServiceApi&) = delete;
    NodeServiceApi& operator=(const NodeServiceApi&) = delete;

    // Where the library is looked for: beside the program first, then the system's search.
    static std::vector<std::string> defaultLocations();

    // Loads the first loadable location and binds the exports it has. The library stays loaded
    // for the life of the process.
    bool load(const std::vector<std::string>& locations);
    bool loaded() const { return loaded_; }
    bool initBound() const { return init_ != nullptr; }

    // kelvarnInit, the sensor network, time-outs for `node`, and the three confirmations, which
    // go to `receiver` (one per process).
    void initialise(std::uint8_t node, NodeConfirmations* receiver);
    // The same without kelvarnInit and without the NMT confirmation (Reset Communication).
    void reinitialise(std::uint8_t node);

    // Asynchronous requests; the drawn sequence number is stored in *sequence under the lock,
    // so a confirmation can never be seen before it.
    std::int32_t read(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::uint16_t index,
                      std::uint8_t subindex, std::int32_t datatype = kDatatypeU32);
    std::int32_t write(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::uint16_t index,
                       std::uint8_t subindex, std::int32_t datatype, const void* value);
    std::int32_t sendNmt(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::int32_t form,
                         std::uint8_t command);

    // Synchronous requests: the request, then the wait for its own sequence number, under one
    // hold of the lock. A node busy with an earlier request is waited for first. Returns the
    // request's code (1 when accepted).
    std::int32_t readAndWait(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::uint16_t index,
                             std::uint8_t subindex, std::int32_t datatype = kDatatypeU32);
    std::int32_t writeAndWait(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::uint16_t index,
                              std::uint8_t subindex, std::int32_t datatype, const void* value);

    std::int32_t checkForNewAnswer();
    std::int32_t setSdoTimeout(std::uint8_t node, std::int32_t milliseconds);
    std::int32_t setSdoCloseTimeout(std::int32_t milliseconds);

  private:
    using InitFn = std::int32_t (*)();
    using RegConFn = std::int32_t (*)(std::int32_t, void (*)());
    using ReadFn = std::int32_t (*)(std::int32_t*, std::uint8_t, std::uint16_t, std::uint8_t, std::int32_t);
    using WriteFn = std::int32_t (*)(std::int32_t*, std::uint8_t, std::uint16_t, std::uint8_t, std::int32_t,
                                     const void*);
    using WaitSeqFn = std::int32_t (*)(std::int32_t);
    using WaitNodeFn = std::int32_t (*)(std::uint8_t);
    using PollFn = std::int32_t (*)();
    using NetworkFn = std::int32_t (*)(std::uint32_t);
    using SdoToutFn = std::int32_t (*)(std::uint8_t, std::int32_t);
    using CloseToutFn = std::int32_t (*)(std::int32_t);
    using ShutdownFn = std::int32_t (*)();
    using NmtFn = std::int32_t (*)(std::int32_t*, std::uint8_t, std::int32_t, std::uint8_t);

    std::int32_t readLocked(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::uint16_t index,
                            std::uint8_t subindex, std::int32_t datatype);
    std::int32_t writeLocked(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::uint16_t index,
                             std::uint8_t subindex, std::int32_t datatype, const void* value);
    void registerConfirmations(bool withNmt);

    std::mutex lock_;
    platform::DynamicLibrary library_;
    bool loaded_ = false;
    // The twelve bound exports; an export the library lacks stays empty and its calls are skipped.
    InitFn init_ = nullptr;
    RegConFn regConFunc_ = nullptr;
    ReadFn read_ = nullptr;
    WriteFn write_ = nullptr;
    WaitSeqFn waitSeqNr_ = nullptr;
    WaitNodeFn waitNode_ = nullptr;
    PollFn checkForNewAnswer_ = nullptr;
    NetworkFn setNetwork_ = nullptr;
    SdoToutFn setSdoTout_ = nullptr;
    CloseToutFn setSdoCloseTout_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
    NmtFn sendNmtCmd_ = nullptr;
    // The latest request's sequence number, as the library reports it.
    std::int32_t lastSequenceNumber_ = 0;
};

} // namespace tarvex
