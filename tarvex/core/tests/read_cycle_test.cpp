// The read cycle's steps and the moves an answer may make.
#include "tarvex/read_cycle.h"

#include <gtest/gtest.h>

using namespace tarvex;

TEST(ReadCycleSteps, EachStepReadsItsObjectAndIsFoundByIt) {
    const struct {
        int step;
        std::uint16_t index;
        std::uint8_t subindex;
    } cases[] = {{7, 0x6020, 1},  {8, 0x6030, 1},  {9, 0x6020, 2},  {14, 0x6030, 4},
                 {15, 0x2006, 0}, {19, 0x2007, 0}, {28, 0x210D, 0}, {29, 0x1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const auto object = objectOfStep(c.step);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->index, c.index);
        EXPECT_EQ(object->subindex, c.subindex);
        EXPECT_EQ(stepReading(c.index, c.subindex, 7, 29), c.step);
    }
    for (int nothing : {0, 6, 30, -1})
        EXPECT_FALSE(objectOfStep(nothing)) << nothing;
    EXPECT_EQ(stepReading(0x6020, 1, kFirstListStep, kLastListStep), 0) << "not a parameter row";
    EXPECT_EQ(stepReading(0x1000, 0, kFirstListStep, kLastListStep), 0) << "the link check is no row";
}

TEST(ReadCycleSteps, AnAnswerLeadsToTheNextStep) {
    // Process data runs position, velocity per magnet and starts again; a four-magnet step whose
    // answer comes after the switch to one magnet also leads back to the start. A pass ends after
    // its last row, or starts again with "Auto update".
    const struct {
        int step, magnets;
        bool autoUpdate;
        int next;
    } cases[] = {{7, 1, false, 8},  {8, 1, false, 7},  {8, 4, false, 9},   {13, 4, false, 14},
                 {14, 4, false, 7}, {11, 1, false, 7}, {15, 1, false, 16}, {27, 1, false, 28},
                 {28, 1, false, 0}, {28, 4, true, 15}, {0, 1, false, 0},   {29, 1, false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(stepAfter(c.step, c.magnets, c.autoUpdate), c.next)
            << "step " << c.step << ", " << c.magnets << " magnets, auto update " << c.autoUpdate;
}

TEST(ReadCycle, OnlyAnAnswerToTheCurrentStepMovesTheCycle) {
    ReadCycle cycle;
    EXPECT_FALSE(cycle.advance(0, 7)) << "a stopped cycle stays stopped";
    cycle.start(7);
    const std::uint32_t run = cycle.position().run;
    EXPECT_FALSE(cycle.advance(8, 9)) << "an answer of another step";
    const auto moved = cycle.advance(7, 8);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->run, run);
    EXPECT_EQ(moved->step, 8);
    EXPECT_FALSE(cycle.advance(7, 8)) << "the same answer twice";

    cycle.start(7); // started anew: a late answer to step 8 of the run before moves nothing
    EXPECT_NE(cycle.position().run, run);
    EXPECT_FALSE(cycle.advance(8, 7));
    EXPECT_EQ(cycle.step(), 7);
}
