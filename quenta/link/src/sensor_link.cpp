/*
 * Carries out SensorLink's requests on one worker thread. The user-interface thread queues a
 * request under requestMutex_ and signals. The worker takes the first non-empty slot, exchanges
 * frames on the serial line and posts one LinkOutcome through the notify target. A frame is code,
 * 'A' or 'N', any data, then CR; a get reads its reply one byte per call. Identification pulses
 * RTS, writes a burst of wake-up frames and then gets 'V'. Separate mutexes guard the line, the
 * request slots, the notify target, the results and the log, so log() and reply() never wait for a
 * serial read.
 */
#include "link/sensor_link.h"

#include "codes/parameter_codes.h"
#include "link/firmware_bounds.h"
#include "outside/text_format.h"

#include <cerrno>
#include <system_error>

namespace quenta {
namespace {

constexpr char kCR = '\r';
const std::string kWakeUpFrame = "PROG\r";
// One byte more than the longest valid reply, so an overlong reply is read far enough to be
// rejected by its size rather than accepted cut short.
constexpr std::size_t kMaxReplyBytes = 10;
constexpr std::size_t kMinReplyBytes = 7; // 6 data characters and CR
// A valid reply is 7 to 9 bytes including its CR, that is 6 to 8 data characters.
constexpr std::size_t kMaxValidReplyBytes = 9;

const char* const kLineDefinition = "4800,N,8,1";

// A read ends when 100 ms pass between bytes or after 500 ms plus 1 ms per requested byte;
// a write may take 1000 ms plus 1 ms per byte.
platform::SerialTimeouts linkTimeouts() {
    // With these values a one-byte read that gets nothing returns after about 501 ms, and that
    // silence ends readReply.
    platform::SerialTimeouts t;
    t.readIntervalMs = 100;
    t.readTotalMultiplierMs = 1;
    t.readTotalConstantMs = 500;
    t.writeTotalMultiplierMs = 1;
    t.writeTotalConstantMs = 1000;
    return t;
}

using outside::printed;

// Used only when LinkServices::text is empty. The placeholders take failOpen's arguments in order:
// the port name then the error, or only the error for 105.
std::string builtInText(int stringNumber) {
    switch (stringNumber) {
    case 101:
        return "Unable to open %s. Error = %d";
    case 102:
        return "Unable to configure %s. Error = %d";
    case 103:
        return "Unable to set the time-outs of %s. Error = %d";
    case 105:
        return "Unable to start the communication thread. Error = %d";
    default:
        return "String " + std::to_string(stringNumber);
    }
}

// A log line of a frame: "TX: " or "RX: " then every byte, the second as "[Get]" for 'A' and
// "[Set]" for 'N', any other CR as "[TERM]", the rest as "[%02X]".
std::string frameLogLine(const char* prefix, const std::string& bytes) {
    // For example, "DA\r" logs as "TX: [44][Get][TERM]", and the reply "000519\r" logs as "RX:
    // [30][30][30][35][31][39][TERM]".
    std::string line = prefix;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        // Only position 1 is read as the command, so an 'A' or 'N' inside data is shown in hex.
        if (i == 1 && byte == 'A') {
            line += "[Get]";
        } else if (i == 1 && byte == 'N') {
            line += "[Set]";
        } else if (byte == kCR) {
            line += "[TERM]";
        } else {
            line += printed("[%02X]", byte);
        }
    }
    return line;
}

// The worker's slots in priority order: identify, get, set (then stop).
RequestKind requestKindOf(int slot) {
    // Slot 3 (stop) ends the worker without an outcome, so it needs no kind of its own.
    return slot == 0 ? RequestKind::Identify : slot == 1 ? RequestKind::Get : RequestKind::Set;
}

} // namespace

// The line object is made at once, but no port is opened until open().
SensorLink::SensorLink(LinkServices services) : services_(std::move(services)), line_(services_.makeLine()) {}

// close() joins the worker before the log is emptied, so no exchange can append to it afterwards.
SensorLink::~SensorLink() {
    close();
    clearLog();
}

// ---- Open and close (user-interface thread) ----

bool SensorLink::open(int portNumber) {
    const std::string portName = "COM" + std::to_string(portNumber);
    bool workerRunning;
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        // Read under requestMutex_ because the worker sets workerEnded_ as it exits.
        workerRunning = worker_.joinable() && !workerEnded_;
    }
    {
        std::unique_lock<std::mutex> lock(lineMutex_);
        // Switching ports, for example from COM4 to COM5: close() takes lineMutex_ itself and
        // joins a worker that may be waiting for it, so the lock is released around the call.
        if (line_->isOpen() && portNumber != portNumber_.load()) {
            lock.unlock();
            close();
            workerRunning = false;
            lock.lock();
        }
        // When the same port is already open it is not reopened, only configured again below.
        if (!line_->isOpen() && !line_->open(services_.devicePath(portNumber)))
            return failOpen(101, portName, line_->lastError());

        platform::SerialSettings settings;
        platform::parseSerialDefinition(kLineDefinition, settings);
        if (!line_->configure(settings)) {
            // lastError is taken before close(), so the message reports the configuration failure.
            const int error = line_->lastError();
            line_->close();
            return failOpen(102, portName, error);
        }
        if (!line_->setTimeouts(linkTimeouts())) {
            const int error = line_->lastError();
            line_->close();
            return failOpen(103, portName, error);
        }
        // The 128-byte driver queues of the original have no counterpart in termios: the
        // driver sizes its own queues, so there is nothing to set (and no failure 104).
    }
    if (!workerRunning) {
        if (worker_.joinable()) worker_.join(); // a worker that ended on its own
        {
            std::lock_guard<std::mutex> lock(requestMutex_);
            // Cleared before the thread starts, so signal() accepts requests at once and the new
            // worker can set the flag again when it ends.
            workerEnded_ = false;
        }
        try {
            // A thread that cannot start is reported as std::system_error, and its code becomes
            // the error in text 105.
            worker_ = std::thread(&SensorLink::runWorker, this);
        } catch (const std::system_error& e) {
            return failOpen(105, portName, e.code().value());
        }
    }
    // Stored only after success, so a failed open leaves portNumber() unchanged.
    portNumber_.store(portNumber);
    return true;
}

bool SensorLink::failOpen(int stringNumber, const std::string& portName, int error) {
    std::vector<std::string> arguments;
    // Text 105 has no port placeholder; a failed open(4) for 101 passes {"COM4", error} instead.
    if (stringNumber != 105) arguments.push_back(portName);
    arguments.push_back(std::to_string(error));
    const std::string message = outside::fillText(text(stringNumber), arguments);
    appendLog(message);
    if (services_.showMessage) services_.showMessage(message);
    return false;
}

std::string SensorLink::text(int stringNumber) const {
    return services_.text ? services_.text(stringNumber) : builtInText(stringNumber);
}

void SensorLink::close() {
    if (worker_.joinable()) {
        std::unique_lock<std::mutex> lock(requestMutex_);
        // Stop sits in the last slot, so requests already queued are served first. From now on
        // signal() refuses new requests because this slot is not empty.
        pending_[Stop].push_back({});
        requestSignalled_.notify_all();
        // After stopWait, abandon_ cuts short a pause or a reception and makes the worker leave
        // before it notifies.
        if (!requestSignalled_.wait_for(lock, services_.timing.stopWait, [this] { return workerEnded_; })) {
            abandon_.store(true);
            requestSignalled_.notify_all();
        }
        lock.unlock();
        worker_.join();
        lock.lock();
        // Requests left behind by an abandoned worker are dropped here, so the next open() starts
        // with empty slots and cleared flags.
        for (auto& slot : pending_)
            slot.clear();
        workerEnded_ = false;
        abandon_.store(false);
    }
    // Closed only after the worker has been joined, so no exchange is still using the line.
    std::lock_guard<std::mutex> lock(lineMutex_);
    line_->close();
}

// ---- Requests (user-interface thread) ----

std::uint64_t SensorLink::requestIdentify() {
    // An identification carries code 'V', the parameter its exchange reads.
    return signal(Identify, {0, 'V', {}});
}
std::uint64_t SensorLink::requestGet(char code) {
    return signal(Get, {0, code, {}});
}
std::uint64_t SensorLink::requestSet(char code, const std::string& data) {
    return signal(Set, {0, code, data});
}

std::uint64_t SensorLink::signal(Kind kind, Request request) {
    LinkOutcome refused;
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        // Every request is numbered, even one that is refused, and the first number is 1, so no
        // request gets 0 and no two requests share a number.
        request.number = ++lastRequestNumber_;
        // Refused when no worker runs, when it has ended, or once close() has queued a stop.
        const bool accepting = worker_.joinable() && !workerEnded_ && pending_[Stop].empty();
        if (accepting) {
            const std::uint64_t number = request.number;
            pending_[kind].push_back(std::move(request));
            requestSignalled_.notify_all();
            return number;
        }
        refused.request = request.number;
        refused.kind = requestKindOf(kind);
        refused.code = request.code;
    }
    // Logged and notified after requestMutex_ is released, on the caller's thread.
    appendLog("Request refused: the port is not open");
    notify(refused);
    return refused.request;
}

void SensorLink::setNotifyTarget(LinkNotifyTarget* target, int message) {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    notifyTarget_ = target;
    notifyMessage_ = message;
}

void SensorLink::setRts(bool asserted) {
    assertRts(asserted);
}

std::string SensorLink::reply() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return reply_;
}

std::string SensorLink::identification() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return identification_;
}

std::vector<std::string> SensorLink::log() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

void SensorLink::clearLog() {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.clear();
}

void SensorLink::appendLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(line);
}

void SensorLink::notify(const LinkOutcome& outcome) {
    // Under the lock, so that a target that has been replaced is never called again.
    std::lock_guard<std::mutex> lock(notifyMutex_);
    if (notifyTarget_ && notifyMessage_ != 0) notifyTarget_->postMessage(notifyMessage_, outcome);
}

// ---- The worker ----

void SensorLink::runWorker() {
    for (;;) {
        Kind kind = Stop;
        Request request;
        {
            std::unique_lock<std::mutex> lock(requestMutex_);
            // abandon_ wakes the worker even when every slot is empty.
            requestSignalled_.wait(lock, [this] {
                if (abandon_.load()) return true;
                for (const auto& slot : pending_)
                    if (!slot.empty()) return true;
                return false;
            });
            if (abandon_.load()) break;
            // When several are signalled the lowest one wins.
            for (int k = Identify; k <= Stop; ++k) {
                if (!pending_[k].empty()) {
                    kind = Kind(k);
                    request = std::move(pending_[k].front());
                    pending_[k].pop_front();
                    break;
                }
            }
        }
        // Because stop is served last, every request queued before close() has been carried out
        // and notified by the time the loop ends here.
        if (kind == Stop) break;
        LinkOutcome outcome;
        outcome.request = request.number;
        outcome.kind = requestKindOf(kind);
        outcome.code = request.code;
        switch (kind) {
        case Identify:
            outcome.result = identify(outcome.reply);
            break;
        case Get:
            outcome.result = get(request.code, outcome.reply);
            break;
        default:
            outcome.result = set(request.code, request.data);
            break;
        }
        if (abandon_.load()) break;
        notify(outcome);
    }
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        // close() waits for this flag under the same mutex, and the notify below wakes it.
        workerEnded_ = true;
    }
    requestSignalled_.notify_all();
}

bool SensorLink::pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(requestMutex_);
    // False when close() sets abandon_ during the wait, so identify() gives up at once instead of
    // sitting out the RTS pause.
    return !requestSignalled_.wait_for(lock, duration, [this] { return abandon_.load(); });
}

int SensorLink::identify(std::string& identification) {
    identification.clear();
    {
        std::lock_guard<std::mutex> lock(resultMutex_);
        identification_.clear();
    }
    bool answered = false;
    // At most two attempts, each of which is an RTS pulse, the wake-up frames and a get of 'V'.
    // With the defaults an attempt writes 101 frames after 500 ms of RTS.
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
        assertRts(true);
        if (!pause(services_.timing.rtsPause)) return 0;
        assertRts(false);
        // Only the first wake-up frame purges, and the rest follow back to back. writeFrame skips
        // frames starting "PR" in the log, so the burst leaves no TX lines.
        writeFrame(kWakeUpFrame, true);
        for (int i = 0; i < services_.timing.extraWakeUpFrames && !abandon_.load(); ++i)
            writeFrame(kWakeUpFrame, false);
        answered = get('V', identification) == 1;
    }
    if (!answered) return 0;

    {
        std::lock_guard<std::mutex> lock(resultMutex_);
        // Kept even when the revision turns out to be unknown, so identification() shows what the
        // sensor answered.
        identification_ = identification;
    }
    if (identification.size() < 2) return 0;

    const uint8_t revision = readFirmwareRevision(identification);
    // The bounds are loaded again on each identification, and ssiType_ is stored even when the
    // type is unknown (3).
    const int type = ssiTypeOfRevision(revision, loadFirmwareRevisionBounds(services_.registryFile));
    ssiType_.store(type);
    if (type == kUnknownSsiType) {
        appendLog("SSY Type: Unknown");
        return 0;
    }
    appendLog(printed("SSI Type: %d", type));
    return 1;
}

int SensorLink::get(char code, std::string& reply) {
    reply.clear();
    {
        std::lock_guard<std::mutex> lock(resultMutex_);
        reply_.clear();
    }
    // For code 'D' this writes "DA\r"; the purge drops stale input so that the bytes read are this
    // request's reply.
    writeFrame(std::string{code, 'A', kCR}, true);
    const std::string bytes = readReply();
    // For example, "000519\r" is 7 bytes and passes, while six bytes or ten bytes fail.
    if (bytes.size() < kMinReplyBytes || bytes.size() > kMaxValidReplyBytes) {
        appendLog(printed("Invalid input byte count of %d", int(bytes.size())));
        return 0;
    }
    if (bytes.back() != kCR) {
        appendLog(
            printed("Invalid message terminator received ($%02X)", static_cast<unsigned char>(bytes.back())));
        return 0;
    }
    // The CR is dropped, so "000519\r" gives the reply "000519".
    reply = bytes.substr(0, bytes.size() - 1);
    std::lock_guard<std::mutex> lock(resultMutex_);
    reply_ = reply;
    return 1;
}

// Nothing is read back: a set reports success whatever happens, as hosts rely on; the log shows
// what was written, or why it was not.
int SensorLink::set(char code, const std::string& data) {
    // For example, code 'D' with data "000600" writes "DN000600\r".
    writeFrame(std::string{code, 'N'} + data + kCR, true);
    return 1;
}

bool SensorLink::writeFrame(const std::string& frame, bool purge) {
    std::lock_guard<std::mutex> lock(lineMutex_);
    // A failed purge is only logged, and the write still goes ahead.
    if (purge && !line_->purge()) appendLog(printed("Error in PurgeComm. Error = %d", line_->lastError()));
    const long written = line_->write(frame.data(), frame.size());
    if (written < 0) {
        appendLog(printed("Error in WriteFile. Error = %d", line_->lastError()));
        return false;
    }
    if (std::size_t(written) != frame.size()) {
        appendLog(printed("Byte count mismatch in WriteFile. Wrote = %d, Correct = %d,Error = %d",
                          int(written), int(frame.size()), line_->lastError()));
        return false;
    }
    if (frame.compare(0, 2, "PR") != 0) appendLog(frameLogLine("TX: ", frame));
    return true;
}

// One byte per call: a CR ends the reply, so does a call that brings nothing (about 501 ms of
// silence) or the tenth byte.
std::string SensorLink::readReply() {
    std::string bytes;
    int failedReads = 0;
    // abandon_ is checked before each read, so close() ends a reception within one read time-out.
    while (bytes.size() < kMaxReplyBytes && !abandon_.load()) {
        char byte = 0;
        long count;
        int error;
        {
            std::lock_guard<std::mutex> lock(lineMutex_);
            count = line_->read(&byte, 1);
            // lastError is taken under the same lock as the read, so it belongs to that call.
            error = line_->lastError();
        }
        if (count < 0) {
            appendLog(printed("Error in ReadFile. Error = %d", error));
            // Only consecutive errors count, since any read that returns resets the count below.
            if (++failedReads >= kMaxFailedReads) break;
            continue;
        }
        failedReads = 0;
        // Zero bytes means the read time-out passed in silence; whatever arrived so far is
        // returned and judged by get().
        if (count == 0) break;
        bytes += byte;
        if (byte == kCR) break;
    }
    // Logged even when nothing arrived, as "RX: " alone.
    appendLog(frameLogLine("RX: ", bytes));
    return bytes;
}

void SensorLink::assertRts(bool asserted) {
    std::lock_guard<std::mutex> lock(lineMutex_);
    // Only a failure to set RTS is logged.
    if (line_->setRts(asserted)) return;
    appendLog(printed(asserted ? "Error in EscapeCommFunction SETRTS. Error = %d"
                               : "Error in EscapeCommFunction CLRRTS. Error = %d",
                      line_->lastError()));
}

} // namespace quenta
