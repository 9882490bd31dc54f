/*
 * Maps the steps of a sensor read cycle to the objects they read and chooses the step that follows
 * each one. ReadCycle keeps a run count and the current step in one atomic word. start begins a
 * new run, and advance moves on only from the step it expects.
 */
#include "tarvex/read_cycle.h"

namespace tarvex {

std::optional<StepObject> objectOfStep(int step) {
    static const StepObject parameters[] = {{0x2006, 0}, {0x2108, 0}, {0x2101, 0}, {0x2102, 0}, {0x2007, 0},
                                            {0x2003, 0}, {0x2010, 0}, {0x2004, 0}, {0x2008, 0}, {0x2001, 0},
                                            {0x2005, 0}, {0x210E, 0}, {0x2002, 0}, {0x210D, 0}, {0x1000, 0}};
    if (step >= kFirstProcessStep && step <= kLastProcessStep) {
        // Process steps come in pairs per magnet: step kFirstProcessStep+3 gives offset 3, which
        // is magnet 2 with 0x6030, while offset 2 is magnet 2 with 0x6020.
        const auto magnet = static_cast<std::uint8_t>((step - kFirstProcessStep) / 2 + 1);
        const bool position = (step - kFirstProcessStep) % 2 == 0;
        return StepObject{static_cast<std::uint16_t>(position ? 0x6020 : 0x6030), magnet};
    }
    if (step >= kFirstListStep && step <= kDeviceTypeStep) return parameters[step - kFirstListStep];
    return std::nullopt;
}

// Linear search over [first, last]. 0 means no step in the range reads that object.
int stepReading(std::uint16_t index, std::uint8_t subindex, int first, int last) {
    for (int step = first; step <= last; ++step) {
        const auto object = objectOfStep(step);
        if (object && object->index == index && object->subindex == subindex) return step;
    }
    return 0;
}

int stepAfter(int step, int magnets, bool autoUpdate) {
    // Process steps cycle over 2 × magnets steps. With magnets 2, the step at kFirstProcessStep+3
    // (or any later process step) wraps back to the first.
    const int lastMagnetVelocity = kFirstProcessStep + 2 * magnets - 1;
    if (step >= kFirstProcessStep && step <= kLastProcessStep)
        return step >= lastMagnetVelocity ? kFirstProcessStep : step + 1;
    // The parameter list starts over only when auto update is on. Otherwise the cycle stops at 0.
    if (step == kLastListStep) return autoUpdate ? kFirstListStep : 0;
    if (step >= kFirstListStep && step < kLastListStep) return step + 1;
    return 0;
}

void ReadCycle::start(int step) {
    std::uint32_t word = word_.load();
    // Bumping the run count lets a reply from an earlier run be told apart, even when it names the
    // same step.
    while (!word_.compare_exchange_weak(word, pack(unpack(word).run + 1, step))) {
    }
}

std::optional<ReadCycle::Position> ReadCycle::advance(int step, int next) {
    if (step == 0) return std::nullopt;
    std::uint32_t word = word_.load();
    const Position at = unpack(word);
    // Fails if the cycle is at another step or the word changed after it was loaded. A late or
    // competing reply is then dropped.
    if (at.step != step || !word_.compare_exchange_strong(word, pack(at.run, next))) return std::nullopt;
    return Position{at.run, next};
}

} // namespace tarvex
