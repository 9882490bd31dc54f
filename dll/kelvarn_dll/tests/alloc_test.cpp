// "No heap allocation after kelvarnInit returns": this executable replaces malloc and friends (the
// library's and libstdc++'s allocations come here too) and counts the calls made while a library
// call runs, through a whole request life: set-up, read, write, NMT, time-outs, close delay.
#include "test_support.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers supply their own malloc, so the replacements below are left out under them and
// the test skips.
#define KELVARN_ALLOC_COUNTING 0
#else
#define KELVARN_ALLOC_COUNTING 1
#endif

namespace {
// Set only inside counted(), so allocations made by the test harness outside library calls are not
// counted.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace

#if KELVARN_ALLOC_COUNTING
extern "C" {
// glibc's internal allocators: the replacements forward to them so memory still comes from the C
// library without calling back into these replacements.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

// Each replacement counts one call while counting is on, whatever the size, then forwards.
void* malloc(size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    return __libc_realloc(p, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : 12;
}
void* aligned_alloc(size_t alignment, size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    return __libc_memalign(alignment, n);
}
// Frees are not counted; the test checks allocations only.
void free(void* p) {
    __libc_free(p);
}
}
#endif

namespace kelvarn_test {
namespace {

int g_confirmed = 0;
int32_t g_lastResult = 0;
// These callbacks only bump plain counters, so they add no allocations of their own.
void quietRead(int32_t, uint8_t, uint16_t, uint8_t, int32_t, int32_t result, const uint8_t*) {
    ++g_confirmed;
    g_lastResult = result;
}
void quietWrite(int32_t, uint8_t, uint16_t, uint8_t, int32_t, int32_t result) {
    ++g_confirmed;
    g_lastResult = result;
}
void quietNmt(int32_t, uint8_t, int32_t result) {
    ++g_confirmed;
    g_lastResult = result;
}

// Counting covers only f's run. f must return a value, because its result is stored in r, which is
// why the lambdas here return 0 or a call result.
template <class F> auto counted(F f) {
    g_counting.store(true);
    auto r = f();
    g_counting.store(false);
    return r;
}

class NoHeap : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        plRegConFunc(1, reinterpret_cast<KelvarnConFunc>(&quietRead));
        plRegConFunc(2, reinterpret_cast<KelvarnConFunc>(&quietWrite));
        plRegConFunc(3, reinterpret_cast<KelvarnConFunc>(&quietNmt));
    }
    // Up to 2000 rounds of one counted library pass followed by a 200 µs pause; returns the first
    // frame the peer receives, or nothing.
    std::optional<Bytes> await(PeerServer& node, bool command) {
        for (int i = 0; i < 2000; ++i) {
            counted([] { return checkForNewAnswer(); });
            if (auto f = node.peer().tryReceive()) {
                if (command && f->size() >= 6) {
                    // keep the peer's idea of the library's number
                }
                return f;
            }
            std::this_thread::sleep_for(200us);
        }
        return std::nullopt;
    }
    // Runs counted library passes until the callbacks have fired `confirmed` times, giving up
    // after 10000 rounds of 200 µs.
    void pumpUntil(int confirmed) {
        for (int i = 0; i < 10000 && g_confirmed < confirmed; ++i) {
            counted([] { return checkForNewAnswer(); });
            std::this_thread::sleep_for(200us);
        }
    }
};

TEST_F(NoHeap, AWholeRequestLifeAllocatesNothing) {
#if !KELVARN_ALLOC_COUNTING
    GTEST_SKIP() << "the sanitizers own malloc";
#else
    // The volatile store keeps the compiler from removing the malloc/free pair, so the self-check
    // really reaches the replacement.
    static void* volatile sink;
    counted([] {
        sink = std::malloc(16);
        std::free(sink);
        return 0;
    });
    // Exactly one: the malloc is counted and the free is not.
    ASSERT_EQ(g_allocations.load(), 1) << "the counting itself works";
    g_allocations.store(0);
    PeerServer node(block, 5);
    ASSERT_EQ(counted([] { return plSdoRead(nullptr, 5, 0x1000, 0, KELVARN_DT_U32); }), 1);
    auto init = await(node, false);
    ASSERT_TRUE(init);
    // Answers each set-up step by keeping the upper six bits of the library's byte 5 and setting
    // the low two to 1, then to 2 for the second step.
    node.send(sdoFrame(0, uint8_t(((*init)[5] >> 2) << 2 | 1), 0x01));
    auto second = await(node, false);
    ASSERT_TRUE(second);
    node.send(sdoFrame(0, uint8_t(((*second)[5] >> 2) << 2 | 2), 0x02));
    auto cmd = await(node, true);
    ASSERT_TRUE(cmd);
    node.send(commandFrame(uint8_t(((*cmd)[5] >> 2) << 2 | 2), 0x06, (*cmd)[9], 0x80, 2, le32(1)));
    pumpUntil(1);
    ASSERT_EQ(g_confirmed, 1);
    const uint32_t value = 7;
    ASSERT_EQ(counted([&] { return plSdoWrite(nullptr, 5, 0x2000, 0, KELVARN_DT_U32, &value); }), 1);
    cmd = await(node, true);
    ASSERT_TRUE(cmd);
    node.send(commandFrame(uint8_t(((*cmd)[5] >> 2) << 2 | 2), 0x0A, (*cmd)[9], 0x80, 1, {}));
    pumpUntil(2);
    ASSERT_EQ(g_confirmed, 2);
    // A command that times out (abort sent), an NMT request frame, a string write, then the close delay.
    plSetSdoTout(5, 100);
    // Node 5's peer never answers this command, so with the 100 set just above it ends in the -1
    // confirmation checked next.
    ASSERT_EQ(counted([] { return plSendNmtCmd(nullptr, 5, 1, 0x2A); }), 1);
    pumpUntil(3);
    ASSERT_EQ(g_lastResult, -1);
    // Form 0 sends its frame and finishes at once, returning 0 with nothing left to confirm.
    ASSERT_EQ(counted([] { return plSendNmtCmd(nullptr, 9, 0, 0x21); }), 0);
    int32_t result = 0;
    // No one answers this string write either, so the blocking call runs rounds until it times
    // out.
    EXPECT_EQ(counted([&] { return plSdoWriteBlock(5, 0x2001, 0, KELVARN_DT_VS, "a string", &result); }),
              KELVARN_E_TIMEOUT);
    counted([] { return waitForNewAnswerSeqNr(1); });
    // Pumping for 1.5 s lets the idle connection's close delay run out, so the close frame is sent
    // while counting is on.
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
        counted([] { return checkForNewAnswer(); });
        std::this_thread::sleep_for(1ms);
    }
    // Shutdown is counted too; the total since the reset must then be zero.
    counted([] { return kelvarnShutdown(); });
    EXPECT_EQ(g_allocations.load(), 0);
#endif
}

} // namespace
} // namespace kelvarn_test
