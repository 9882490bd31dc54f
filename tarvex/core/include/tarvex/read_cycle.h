#pragma once
// The read cycle's steps: which object each step reads, which step follows an answer, and where
// the cycle stands. The window starts a cycle; each answer moves it on, on whichever thread
// received the answer, so that the tick can send the next read in the same period.
#include <atomic>
#include <cstdint>
#include <optional>

namespace tarvex {

struct StepObject {
    std::uint16_t index;
    std::uint8_t subindex;
};

constexpr int kFirstProcessStep = 7; // position 1; 8 to 14 velocity 1, position 2 ... velocity 4
constexpr int kLastProcessStep = 14;
constexpr int kFirstListStep = 15;  // parameter row 0
constexpr int kLastListStep = 28;   // parameter row 13
constexpr int kDeviceTypeStep = 29; // the link check's object

// The object read at `step`; none for a step that reads nothing.
std::optional<StepObject> objectOfStep(int step);
// The step from `first` to `last` that reads this object; 0 when none does.
int stepReading(std::uint16_t index, std::uint8_t subindex, int first, int last);
// The step after the answer to `step`: process data wraps after the last magnet's velocity; a
// parameter pass ends (0) after its last row, or starts again with "Auto update" on.
int stepAfter(int step, int magnets, bool autoUpdate);

class ReadCycle {
  public:
    struct Position {
        std::uint32_t run; // each start is a new run
        int step;          // the step whose read is next or under way; 0: none
    };

    // A new run from `step` (0: stopped). Answers to reads of an earlier run no longer move it.
    void start(int step);
    Position position() const { return unpack(word_.load()); }
    int step() const { return position().step; }
    // The answer to `step` moves the cycle on to `next`, provided it still stands at `step`:
    // the position it moved to, or none when that answer is not the cycle's any more.
    std::optional<Position> advance(int step, int next);

  private:
    // Run and step in one word, so that an answer checks and moves both at once.
    static std::uint32_t pack(std::uint32_t run, int step) {
        return run << 8 | static_cast<std::uint8_t>(step);
    }
    static Position unpack(std::uint32_t word) { return {word >> 8, static_cast<int>(word & 0xFF)}; }

    std::atomic<std::uint32_t> word_{0};
};

} // namespace tarvex
