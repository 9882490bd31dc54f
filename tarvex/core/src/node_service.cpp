/*
 * Drives a sensor library loaded at run time. load finds the library and binds its functions.
 * initialise and reinitialise set its network and time-outs and register plain callbacks, which
 * forward to the service stored in g_service. send starts a request whose confirmation or time-out
 * later reaches the receiver through deliver. sendAndWait blocks in the library until its own
 * sequence is answered, and keeps that answer instead of delivering it. requests_ tracks accepted
 * requests with their deadlines; expireRequests, which the poll tick calls each run, turns overdue
 * ones into outcomes. lock_ serialises the calls into the library.
 */
#include "tarvex/node_service.h"

#include <atomic>
#include <cstring>

namespace tarvex {
namespace {

// The library calls plain functions; they forward to the one service of the process.
std::atomic<NodeServiceApi*> g_service{nullptr};

// Takes the first four bytes of the answer in memory order as the value; null data leaves 0. Node,
// index, sub-index and datatype are ignored here, because the sequence alone identifies the
// request.
void readConfirmation(std::int32_t seq, std::uint8_t, std::uint16_t, std::uint8_t, std::int32_t,
                      std::int32_t result, const std::uint8_t* data) {
    std::uint32_t value = 0;
    if (data) std::memcpy(&value, data, sizeof value);
    // With no service registered, the confirmation is dropped.
    if (auto* s = g_service.load()) s->confirmation(seq, result, value);
}

void writeConfirmation(std::int32_t seq, std::uint8_t, std::uint16_t, std::uint8_t, std::int32_t,
                       std::int32_t result) {
    if (auto* s = g_service.load()) s->confirmation(seq, result, 0);
}

void nmtConfirmation(std::int32_t seq, std::uint8_t, std::int32_t result) {
    if (auto* s = g_service.load()) s->confirmation(seq, result, 0);
}

// Each call site checks the bound member for null before calling it, and reports kNotBound when it
// is null.
template <class Fn> void bind(const platform::DynamicLibrary& library, const char* name, Fn& member) {
    member = reinterpret_cast<Fn>(library.symbol(name));
}

} // namespace

// The global is cleared only while it still points at this object, so a newer service stays
// registered.
NodeServiceApi::~NodeServiceApi() {
    NodeServiceApi* self = this;
    g_service.compare_exchange_strong(self, nullptr);
}

// The executable's folder is tried first, then the bare file name, which leaves the search to the
// platform's loader.
std::vector<std::string> NodeServiceApi::defaultLocations() {
    const std::string file = platform::DynamicLibrary::fileNameFor("kelvarn_dll");
    std::vector<std::string> locations;
    const std::string folder = platform::DynamicLibrary::executableDirectory();
    if (!folder.empty()) locations.push_back(folder + file);
    locations.push_back(file);
    return locations;
}

// The first location that loads wins; a later call returns true at once without binding again.
bool NodeServiceApi::load(const std::vector<std::string>& locations) {
    std::lock_guard<std::mutex> hold(lock_);
    if (loaded_) return true;
    for (const auto& location : locations) {
        if (!library_.load(location)) continue;
        loaded_ = true;
        break;
    }
    if (!loaded_) return false;
    bind(library_, "kelvarnInit", init_);
    bind(library_, "plRegConFunc", regConFunc_);
    bind(library_, "plSdoRead", read_);
    bind(library_, "plSdoWrite", write_);
    bind(library_, "waitForNewAnswerSeqNr", waitSeqNr_);
    bind(library_, "waitForNewAnswerNode", waitNode_);
    bind(library_, "checkForNewAnswer", checkForNewAnswer_);
    bind(library_, "plSetNetwork", setNetwork_);
    bind(library_, "plSetSdoTout", setSdoTout_);
    bind(library_, "plSetSdoCloseTout", setSdoCloseTout_);
    bind(library_, "kelvarnShutdown", shutdown_);
    bind(library_, "plSendNmtCmd", sendNmtCmd_);
    library_.release(); // never unloaded: callbacks and the library's timer live until the process ends
    return true;
}

// The read, write and NMT callbacks are registered under numbers 1, 2 and 3. reinitialise passes
// false, so the NMT callback registered by initialise is left as it is.
void NodeServiceApi::registerConfirmations(bool withNmt) {
    if (!regConFunc_) return;
    regConFunc_(1, reinterpret_cast<void (*)()>(&readConfirmation));
    regConFunc_(2, reinterpret_cast<void (*)()>(&writeConfirmation));
    if (withNmt) regConFunc_(3, reinterpret_cast<void (*)()>(&nmtConfirmation));
}

// The receiver and the global are set before the library is started, so confirmations can be
// forwarded from the start. Without init_ bound, nothing else is configured.
void NodeServiceApi::initialise(std::uint8_t node, RequestOutcomes* receiver) {
    std::lock_guard<std::mutex> hold(lock_);
    receiver_ = receiver;
    g_service.store(this);
    if (!init_) return;
    init_();
    if (setNetwork_) setNetwork_(kSensorNetwork);
    setSdoTimeoutLocked(node, 1000);
    if (setSdoCloseTout_) setSdoCloseTout_(1000);
    registerConfirmations(true);
}

// Neither restarts the library nor changes the receiver; it only reapplies the network, the
// time-outs and the callbacks.
void NodeServiceApi::reinitialise(std::uint8_t node) {
    std::lock_guard<std::mutex> hold(lock_);
    if (setNetwork_) setNetwork_(kSensorNetwork);
    setSdoTimeoutLocked(node, 1000);
    if (setSdoCloseTout_) setSdoCloseTout_(1000);
    registerConfirmations(false);
}

// The caller holds lock_.
std::int32_t NodeServiceApi::startLocked(const Request& r, std::int32_t* sequence,
                                         std::optional<RequestRegister::Clock::time_point> deadline) {
    // The earlier request's confirmation, taken in this wait, goes to its own owner.
    if (r.waitForNode && waitNode_) waitNode_(r.node);
    // The time-out is set before the deadline is worked out, so the deadline uses the new value.
    // Example: sdoTimeoutMs 100 with no answerWithin gives 200 ms + kDeadlineMargin.
    if (r.sdoTimeoutMs > 0) setSdoTimeoutLocked(r.node, r.sdoTimeoutMs);
    std::int32_t code = kNotBound;
    switch (r.kind) {
    case RequestKind::Read:
        if (read_) code = read_(sequence, r.node, r.index, r.subindex, r.datatype);
        break;
    case RequestKind::Write:
        if (!write_) break;
        // A U8 write hands the library one byte; every other datatype gets a 32-bit word.
        if (r.datatype == kDatatypeU8) {
            const std::uint8_t byte = static_cast<std::uint8_t>(r.value);
            code = write_(sequence, r.node, r.index, r.subindex, r.datatype, &byte);
        } else {
            const std::uint32_t word = r.value;
            code = write_(sequence, r.node, r.index, r.subindex, r.datatype, &word);
        }
        break;
    case RequestKind::Nmt:
        if (sendNmtCmd_) code = sendNmtCmd_(sequence, r.node, 1, static_cast<std::uint8_t>(r.value));
        break;
    }
    // A refused request is never registered, so it gets neither a deadline nor a confirmation
    // match.
    if (code != kAccepted) return code;
    if (!deadline) {
        const auto within = r.answerWithin.count() > 0
                                ? r.answerWithin
                                : 2 * std::chrono::milliseconds(sdoTimeoutMs_[r.node]) + kDeadlineMargin;
        deadline = RequestRegister::Clock::now() + within;
    }
    // Registered under the sequence number the library filled in, which is how confirmation and
    // expiry find it.
    requests_.accepted({r.owner, r.kind, r.node, r.index, r.subindex, *sequence}, *deadline);
    return code;
}

void NodeServiceApi::deliver(const RequestOutcome& outcome) {
    if (receiver_) receiver_->OnRequestOutcome(outcome);
}

// A refusal is delivered to the receiver and also returned, so the owner gets exactly one outcome
// either way.
std::int32_t NodeServiceApi::send(const Request& request) {
    std::lock_guard<std::mutex> hold(lock_);
    std::int32_t sequence = 0;
    const std::int32_t code = startLocked(request, &sequence, std::nullopt);
    if (code != kAccepted)
        deliver({{request.owner, request.kind, request.node, request.index, request.subindex, 0},
                 ObjectOutcome::refused(code)});
    return code;
}

RequestOutcome NodeServiceApi::sendAndWait(const Request& request) {
    std::lock_guard<std::mutex> hold(lock_);
    Request r = request;
    r.waitForNode = true;
    std::int32_t sequence = 0;
    // No deadline: the wait below ends with the library's own outcome of the request.
    const std::int32_t code = startLocked(r, &sequence, RequestRegister::Clock::time_point::max());
    const SensorRequest asked{r.owner, r.kind, r.node, r.index, r.subindex, code == kAccepted ? sequence : 0};
    if (code != kAccepted) return {asked, ObjectOutcome::refused(code)};
    // Setting the awaited sequence before the wait makes confirmation keep that answer rather than
    // deliver it. confirmation takes no lock, so it can store the answer while this method holds
    // lock_.
    waitingSequence_ = sequence;
    waitingOutcome_.reset();
    if (waitSeqNr_) waitSeqNr_(sequence);
    // Cleared at once, so that later confirmations go to deliver again.
    waitingSequence_.reset();
    if (waitingOutcome_) return *waitingOutcome_;
    // The library ended it without a confirmation (the node closed the connection, say).
    if (auto ended = requests_.ended(sequence)) return *ended;
    return {asked, ObjectOutcome::noAnswer()};
}

// requests_ returns an outcome only for a registered request, so late or duplicate confirmations
// are ignored.
void NodeServiceApi::confirmation(std::int32_t sequence, std::int32_t result, std::uint32_t value) {
    auto outcome = requests_.confirmed(sequence, result, value);
    if (!outcome) return; // nobody's: ended already, or never ours
    if (waitingSequence_ == sequence) {
        waitingOutcome_ = std::move(outcome);
        return;
    }
    deliver(*outcome);
}

// The empty check runs without the lock; the lock is taken only when there are outcomes to
// deliver.
void NodeServiceApi::expireRequests() {
    if (requests_.size() == 0) return;
    const auto due = requests_.expired(RequestRegister::Clock::now());
    if (due.empty()) return;
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& outcome : due)
        deliver(outcome);
}

// Returns kNotBound when the library function is not bound.
std::int32_t NodeServiceApi::checkForNewAnswer() {
    std::lock_guard<std::mutex> hold(lock_);
    return checkForNewAnswer_ ? checkForNewAnswer_() : kNotBound;
}

std::int32_t NodeServiceApi::setSdoTimeoutLocked(std::uint8_t node, std::int32_t milliseconds) {
    if (!setSdoTout_) return kNotBound;
    const std::int32_t code = setSdoTout_(node, milliseconds);
    // The stored time-out changes only when the library accepts it, so deadlines follow the value
    // actually in force.
    if (code == kAccepted) sdoTimeoutMs_[node] = milliseconds;
    return code;
}

std::int32_t NodeServiceApi::setSdoTimeout(std::uint8_t node, std::int32_t milliseconds) {
    std::lock_guard<std::mutex> hold(lock_);
    return setSdoTimeoutLocked(node, milliseconds);
}

// Unlike the SDO time-out, the close time-out is not stored.
std::int32_t NodeServiceApi::setSdoCloseTimeout(std::int32_t milliseconds) {
    std::lock_guard<std::mutex> hold(lock_);
    return setSdoCloseTout_ ? setSdoCloseTout_(milliseconds) : kNotBound;
}

} // namespace tarvex
