#pragma once
// Quenta's only path to the sensor: the serial port, a worker thread that carries out one
// request at a time, and the communication log.
//
// The user-interface thread never touches the port: it stores a request and signals the
// worker, which answers through the notify target. Requests wait in four slots that the
// worker serves in priority order: identify, get, set, stop.
//
// Decisions beyond the sensor protocol itself:
// - A request made while another is outstanding is queued behind it, never dropped or
//   overwritten: every request ends with exactly one notify message. Kinds are served in the
//   order above, requests of one kind in their order of arrival.
// - A request made while no worker runs (the port is closed) fails at once: it is logged and
//   notified with result 0 from the caller's thread.
// - A reception ends after kMaxFailedReads consecutive failed read calls, so that a port that
//   failed for good cannot hold the worker.
// - A port whose configuration failed is closed again, so that a retry starts afresh and the
//   device is not kept locked against other programs.
// - open() on another port number while a port is open closes the old one first.
// - close() waits for the worker as long as `stopWait` (5 s); a worker still busy then is told
//   to abandon its exchange at once (its outcome and any queued requests are not notified).
#include "platform/serial_line.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quenta {

// The window message that carries a link outcome (WM_USER + 10).
constexpr int UM_LINK_REPLY = 0x0400 + 10;

enum class RequestKind { Identify, Get, Set };

// The one outcome of one request. It names the request it ends and carries that request's own
// reply, so that a receiver never mistakes another request's answer for its own.
struct LinkOutcome {
    std::uint64_t request = 0; // the number the request was given when it was made
    RequestKind kind = RequestKind::Get;
    char code = 0;  // the parameter code; 'V' for an identification
    int result = 0; // 1 success, 0 failure
    // Get: the data received (empty after a failure). Identify: the identification reply.
    std::string reply;
};

// Where outcomes go, as a posted window message. Called on the worker thread (or the caller's,
// for a refused request); the window posts itself an event from here. It must not block or
// call back into the link.
class LinkNotifyTarget {
  public:
    virtual ~LinkNotifyTarget() = default;
    virtual void postMessage(int message, const LinkOutcome& outcome) = 0;
};

// The protocol's pauses and counts. The defaults are the sensor's; tests may shorten the pause.
struct LinkTiming {
    std::chrono::milliseconds rtsPause{500}; // RTS asserted before the wake-up frames
    int extraWakeUpFrames = 100;             // written without purge after the first
    std::chrono::milliseconds stopWait{5000};
};

// What the link needs from its surroundings; every member has a working default.
struct LinkServices {
    // The serial line (a recording fake in tests).
    std::function<std::unique_ptr<platform::SerialLine>()> makeLine = platform::createSerialLine;
    // The device behind "COM<n>".
    std::function<std::string(int)> devicePath = platform::comPortDevicePath;
    // The text of a string number in the current language (101 to 105 here); built-in English
    // texts when empty.
    std::function<std::string(int)> text;
    // A message box for port problems at open; without one they only reach the log.
    std::function<void(const std::string&)> showMessage;
    // The registry store with the firmware-revision bounds; the configured store when empty.
    std::optional<std::string> registryFile;
    LinkTiming timing;
};

class SensorLink {
  public:
    static constexpr int kMaxFailedReads = 3;
    static constexpr int kUnknownSsiType = 3;

    explicit SensorLink(LinkServices services = {});
    ~SensorLink();
    SensorLink(const SensorLink&) = delete;
    SensorLink& operator=(const SensorLink&) = delete;

    // Opens "COM<portNumber>" and starts the worker. False after a message (log, message box).
    bool open(int portNumber);
    void close();

    // Each returns the number that the request's outcome will carry (never 0).
    std::uint64_t requestIdentify();
    std::uint64_t requestGet(char code);
    std::uint64_t requestSet(char code, const std::string& data);

    // No target (nullptr) or message 0 drops outcomes. Once this returns, the previous target
    // receives nothing more.
    void setNotifyTarget(LinkNotifyTarget* target, int message);
    void setRts(bool asserted);

    int portNumber() const { return portNumber_.load(); }
    // 0, 1, 2 = sensor family; 3 = not recognised; 0 before the first identification.
    int ssiType() const { return ssiType_.load(); }
    // Data of the last get; empty after a failed get. A receiver of outcomes reads the reply
    // that its outcome carries instead: by the time it looks, this may be another get's.
    std::string reply() const;
    // Reply of the last successful identification.
    std::string identification() const;

    // The communication log: a snapshot of its lines, and emptying it.
    std::vector<std::string> log() const;
    void clearLog();

  private:
    enum Kind { Identify = 0, Get = 1, Set = 2, Stop = 3 };
    struct Request {
        std::uint64_t number = 0;
        char code = 0;
        std::string data;
    };

    std::uint64_t signal(Kind kind, Request request);
    void runWorker();
    int identify(std::string& identification);
    int get(char code, std::string& reply);
    int set(char code, const std::string& data);
    bool writeFrame(const std::string& frame, bool purge);
    std::string readReply();
    void assertRts(bool asserted);
    bool pause(std::chrono::milliseconds duration);
    void notify(const LinkOutcome& outcome);
    void appendLog(const std::string& line);
    std::string text(int stringNumber) const;
    bool failOpen(int stringNumber, const std::string& portName, int error);

    LinkServices services_;
    std::unique_ptr<platform::SerialLine> line_;
    mutable std::mutex lineMutex_;

    std::thread worker_;
    std::mutex requestMutex_;
    std::condition_variable requestSignalled_;
    std::array<std::deque<Request>, 4> pending_; // one slot per event, in priority order
    bool workerEnded_ = false;
    std::uint64_t lastRequestNumber_ = 0;
    std::atomic<bool> abandon_{false};

    mutable std::mutex notifyMutex_;
    LinkNotifyTarget* notifyTarget_ = nullptr;
    int notifyMessage_ = 0;

    std::atomic<int> portNumber_{1};
    std::atomic<int> ssiType_{0};
    mutable std::mutex resultMutex_;
    std::string reply_;
    std::string identification_;

    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};

} // namespace quenta
