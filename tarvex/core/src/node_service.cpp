#include "tarvex/node_service.h"

namespace tarvex {
namespace {

// The library calls plain functions; they forward to the one receiver of the process.
std::atomic<NodeConfirmations*> g_receiver{nullptr};

void readConfirmation(std::int32_t seq, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                      std::int32_t datatype, std::int32_t result, const std::uint8_t* data) {
    if (auto* r = g_receiver.load()) r->OnReadCon(seq, node, index, subindex, datatype, result, data);
}

void writeConfirmation(std::int32_t seq, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                       std::int32_t datatype, std::int32_t result) {
    if (auto* r = g_receiver.load()) r->OnWriteCon(seq, node, index, subindex, datatype, result);
}

void nmtConfirmation(std::int32_t seq, std::uint8_t node, std::int32_t result) {
    if (auto* r = g_receiver.load()) r->OnNmtCon(seq, node, result);
}

template <class Fn> void bind(const platform::DynamicLibrary& library, const char* name, Fn& member) {
    member = reinterpret_cast<Fn>(library.symbol(name));
}

} // namespace

std::vector<std::string> NodeServiceApi::defaultLocations() {
    const std::string file = platform::DynamicLibrary::fileNameFor("kelvarn_dll");
    std::vector<std::string> locations;
    const std::string folder = platform::DynamicLibrary::executableDirectory();
    if (!folder.empty()) locations.push_back(folder + file);
    locations.push_back(file);
    return locations;
}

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

void NodeServiceApi::registerConfirmations(bool withNmt) {
    if (!regConFunc_) return;
    regConFunc_(1, reinterpret_cast<void (*)()>(&readConfirmation));
    regConFunc_(2, reinterpret_cast<void (*)()>(&writeConfirmation));
    if (withNmt) regConFunc_(3, reinterpret_cast<void (*)()>(&nmtConfirmation));
}

void NodeServiceApi::initialise(std::uint8_t node, NodeConfirmations* receiver) {
    std::lock_guard<std::mutex> hold(lock_);
    g_receiver.store(receiver);
    if (!init_) return;
    init_();
    if (setNetwork_) setNetwork_(kSensorNetwork);
    if (setSdoTout_) setSdoTout_(node, 1000);
    if (setSdoCloseTout_) setSdoCloseTout_(1000);
    registerConfirmations(true);
}

void NodeServiceApi::reinitialise(std::uint8_t node) {
    std::lock_guard<std::mutex> hold(lock_);
    if (setNetwork_) setNetwork_(kSensorNetwork);
    if (setSdoTout_) setSdoTout_(node, 1000);
    if (setSdoCloseTout_) setSdoCloseTout_(1000);
    registerConfirmations(false);
}

std::int32_t NodeServiceApi::readLocked(std::atomic<std::int32_t>* sequence, std::uint8_t node,
                                        std::uint16_t index, std::uint8_t subindex, std::int32_t datatype) {
    if (!read_) return kNotBound;
    const std::int32_t code = read_(&lastSequenceNumber_, node, index, subindex, datatype);
    if (sequence) sequence->store(lastSequenceNumber_);
    return code;
}

std::int32_t NodeServiceApi::writeLocked(std::atomic<std::int32_t>* sequence, std::uint8_t node,
                                         std::uint16_t index, std::uint8_t subindex, std::int32_t datatype,
                                         const void* value) {
    if (!write_) return kNotBound;
    const std::int32_t code = write_(&lastSequenceNumber_, node, index, subindex, datatype, value);
    if (sequence) sequence->store(lastSequenceNumber_);
    return code;
}

std::int32_t NodeServiceApi::read(std::atomic<std::int32_t>* sequence, std::uint8_t node, std::uint16_t index,
                                  std::uint8_t subindex, std::int32_t datatype) {
    std::lock_guard<std::mutex> hold(lock_);
    return readLocked(sequence, node, index, subindex, datatype);
}

std::int32_t NodeServiceApi::write(std::atomic<std::int32_t>* sequence, std::uint8_t node,
                                   std::uint16_t index, std::uint8_t subindex, std::int32_t datatype,
                                   const void* value) {
    std::lock_guard<std::mutex> hold(lock_);
    return writeLocked(sequence, node, index, subindex, datatype, value);
}

std::int32_t NodeServiceApi::sendNmt(std::atomic<std::int32_t>* sequence, std::uint8_t node,
                                     std::int32_t form, std::uint8_t command) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!sendNmtCmd_) return kNotBound;
    const std::int32_t code = sendNmtCmd_(&lastSequenceNumber_, node, form, command);
    if (sequence) sequence->store(lastSequenceNumber_);
    return code;
}

std::int32_t NodeServiceApi::readAndWait(std::atomic<std::int32_t>* sequence, std::uint8_t node,
                                         std::uint16_t index, std::uint8_t subindex, std::int32_t datatype) {
    std::lock_guard<std::mutex> hold(lock_);
    std::int32_t code = readLocked(sequence, node, index, subindex, datatype);
    if (code == kNodeBusy && waitNode_) {
        // The program's own request (a link check, a poll read) holds the node: it ends within its
        // time-out, and its confirmation takes its own route.
        waitNode_(node);
        code = readLocked(sequence, node, index, subindex, datatype);
    }
    // A refused request draws no number: waiting would pick up an older request's.
    if (code == 1 && waitSeqNr_) waitSeqNr_(lastSequenceNumber_);
    return code;
}

std::int32_t NodeServiceApi::writeAndWait(std::atomic<std::int32_t>* sequence, std::uint8_t node,
                                          std::uint16_t index, std::uint8_t subindex, std::int32_t datatype,
                                          const void* value) {
    std::lock_guard<std::mutex> hold(lock_);
    std::int32_t code = writeLocked(sequence, node, index, subindex, datatype, value);
    if (code == kNodeBusy && waitNode_) {
        waitNode_(node);
        code = writeLocked(sequence, node, index, subindex, datatype, value);
    }
    if (code == 1 && waitSeqNr_) waitSeqNr_(lastSequenceNumber_);
    return code;
}

std::int32_t NodeServiceApi::checkForNewAnswer() {
    std::lock_guard<std::mutex> hold(lock_);
    return checkForNewAnswer_ ? checkForNewAnswer_() : kNotBound;
}

std::int32_t NodeServiceApi::setSdoTimeout(std::uint8_t node, std::int32_t milliseconds) {
    std::lock_guard<std::mutex> hold(lock_);
    return setSdoTout_ ? setSdoTout_(node, milliseconds) : kNotBound;
}

std::int32_t NodeServiceApi::setSdoCloseTimeout(std::int32_t milliseconds) {
    std::lock_guard<std::mutex> hold(lock_);
    return setSdoCloseTout_ ? setSdoCloseTout_(milliseconds) : kNotBound;
}

} // namespace tarvex
