#pragma once
// The node service library, loaded by name at run time and bound by its exports' names.
// One lock serialises every call into it (the library itself locks nothing); a synchronous
// request keeps the lock while it waits for its own answer, so the confirmations always run
// under that lock, on whichever thread is inside the library.
//
// Every request is recorded in the request register when the library accepts it, and has exactly
// one outcome, which goes to its owner only: the refusal at once when the library does not take
// it, the confirmation that carries its sequence number, or "no answer" when the library ends it
// without a confirmation or its deadline passes.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "tarvex/request_register.h"

namespace tarvex {

// Receives the outcome of every asynchronous request. Called under the library lock, on whichever
// thread holds it; must not call into the library.
class RequestOutcomes {
  public:
    virtual ~RequestOutcomes() = default;
    virtual void OnRequestOutcome(const RequestOutcome& outcome) = 0;
};

class NodeServiceApi {
  public:
    // Returned by every call made while the export is not bound.
    static constexpr std::int32_t kNotBound = -100;
    static constexpr std::int32_t kAccepted = 1;
    static constexpr std::int32_t kNodeBusy = 5; // a request is already outstanding for the node
    static constexpr std::uint32_t kSensorNetwork = 0xC0A86400; // 192.168.100.0
    static constexpr std::int32_t kDatatypeU8 = 1;
    static constexpr std::int32_t kDatatypeU32 = 4;
    static constexpr std::int32_t kDefaultSdoTimeoutMs = 500; // the library's own until set
    // Beyond the library's longest wait (connection set-up and command, each within the node's
    // SDO time-out, counted in 50 ms ticks) before a request counts as unanswered.
    static constexpr std::chrono::milliseconds kDeadlineMargin{500};

    struct Request {
        RequestOwner owner = RequestOwner::Page;
        RequestKind kind = RequestKind::Read;
        std::uint8_t node = 0;
        std::uint16_t index = 0;
        std::uint8_t subindex = 0;
        std::int32_t datatype = kDatatypeU32;
        std::uint32_t value = 0; // a write's value (its low byte for datatype 1); an NMT command
        // Wait for the node's earlier request to end instead of being refused as busy.
        bool waitForNode = false;
        // Set the node's SDO time-out to this first (0: leave it), after any wait for the node.
        std::int32_t sdoTimeoutMs = 0;
        // How long after acceptance the outcome may take (0: twice the node's SDO time-out, for
        // connection set-up and command, plus the margin).
        std::chrono::milliseconds answerWithin{0};
    };

    NodeServiceApi() = default;
    ~NodeServiceApi();
    NodeServiceApi(const NodeServiceApi&) = delete;
    NodeServiceApi& operator=(const NodeServiceApi&) = delete;

    // Where the library is looked for: beside the program first, then the system's search.
    static std::vector<std::string> defaultLocations();

    // Loads the first loadable location and binds the exports it has. The library stays loaded
    // for the life of the process.
    bool load(const std::vector<std::string>& locations);
    bool loaded() const { return loaded_; }
    bool initBound() const { return init_ != nullptr; }

    // kelvarnInit, the sensor network, time-outs for `node`, and the three confirmations; the
    // outcomes of asynchronous requests go to `receiver` (one service per process).
    void initialise(std::uint8_t node, RequestOutcomes* receiver);
    // The same without kelvarnInit and without the NMT confirmation (Reset Communication).
    void reinitialise(std::uint8_t node);

    // Sends an asynchronous request. Its outcome goes to the receiver: at once (on this thread)
    // when the library refuses it, else from its confirmation or at its deadline. Returns the
    // library's start result (kAccepted when taken).
    std::int32_t send(const Request& request);
    // Sends a request and waits for its outcome, which is returned and goes nowhere else. A node
    // busy with an earlier request is waited for first (that request's outcome takes its own route).
    RequestOutcome sendAndWait(const Request& request);
    // Gives each request whose deadline has passed its "no answer" outcome.
    void expireRequests();
    // Whether a request of this owner waits for its outcome.
    bool outstanding(RequestOwner owner) const { return requests_.outstanding(owner); }

    std::int32_t checkForNewAnswer();
    std::int32_t setSdoTimeout(std::uint8_t node, std::int32_t milliseconds);
    std::int32_t setSdoCloseTimeout(std::int32_t milliseconds);

    // The library's confirmations (plain callbacks forward here, under the lock).
    void confirmation(std::int32_t sequence, std::int32_t result, std::uint32_t value);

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

    // Under the lock: the optional wait and time-out, then the request; an accepted one is
    // recorded with `deadline` (none: answerWithin or the node's time-out decides).
    std::int32_t startLocked(const Request& request, std::int32_t* sequence,
                             std::optional<RequestRegister::Clock::time_point> deadline);
    std::int32_t setSdoTimeoutLocked(std::uint8_t node, std::int32_t milliseconds);
    void deliver(const RequestOutcome& outcome);
    void registerConfirmations(bool withNmt);

    mutable std::mutex lock_;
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

    RequestRegister requests_;
    RequestOutcomes* receiver_ = nullptr;
    std::array<std::int32_t, 256> sdoTimeoutMs_ = [] {
        std::array<std::int32_t, 256> t{};
        t.fill(kDefaultSdoTimeoutMs);
        return t;
    }();
    // The synchronous request that waits now (under the lock), and its outcome once confirmed.
    std::optional<std::int32_t> waitingSequence_;
    std::optional<RequestOutcome> waitingOutcome_;
};

} // namespace tarvex
