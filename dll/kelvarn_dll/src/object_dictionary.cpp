/*
 * Holds a fixed table of 22 dictionary entries and serves byte-level reads and writes of their
 * subindex values from one shared byte store. Each entry lists subindex descriptors carrying type,
 * access flags, capacity and start-up value; on first use these are laid out back to back in the
 * store, each getting a slot with an offset and a current length. Remote access goes through
 * checkWrite and write, which enforce access and length and then run a per-index side effect,
 * undoing the store if it fails. Local helpers read and store numbers little-endian with no
 * checks. reset loads every start-up value and then fills the interface entry, so that fill is not
 * cleared.
 */
#include "object_dictionary.h"

#include "frame.h"
#include "nmt.h"
#include "timer.h"

#include <cstring>

namespace kelvarn {
namespace od {
namespace {

// POWERLINK data type codes.
constexpr uint16_t kBool = 0x0001;
constexpr uint16_t kU8 = 0x0005;
constexpr uint16_t kU16 = 0x0006;
constexpr uint16_t kU32 = 0x0007;
constexpr uint16_t kVString = 0x0009;
constexpr uint16_t kOString = 0x000A;
constexpr uint16_t kMac = 0x0401;
constexpr uint16_t kIp = 0x0402;

// Shorthand access masks for the tables; every one includes kReadable, and the D forms mark values
// that reloadCommunication restores and that checkWrite accepts only at full size.
constexpr uint8_t RO = kReadable;
constexpr uint8_t RW = kReadable | kWritable;
constexpr uint8_t ROD = kReadable | kHasDefault;
constexpr uint8_t RWD = kReadable | kWritable | kHasDefault;

// Describes one subindex: for numeric types the low bytes of number, up to four, are the start-up
// value; text, when set, is copied instead.
struct SubDescriptor {
    uint8_t subindex;
    uint16_t type;
    uint8_t access;
    uint16_t size;    // capacity in bytes
    uint32_t number;  // start-up value of numeric entries
    const char* text; // start-up value of strings (nullptr: zeros)
};

struct Entry {
    uint16_t index;
    uint8_t subindexCount;
    const SubDescriptor* subs;
};

// Values live in one store; each subindex has an offset and a current length.
constexpr SubDescriptor k1000[] = {{0, kU32, ROD, 4, 0x00000000, nullptr}};
constexpr SubDescriptor k1001[] = {{0, kU8, RO, 1, 0, nullptr}};
constexpr SubDescriptor k1006[] = {{0, kU32, RWD, 4, 0, nullptr}};
constexpr SubDescriptor k1018[] = {{0, kU8, ROD, 1, 4, nullptr},
                                   {1, kU32, ROD, 4, 0x00000000, nullptr},
                                   {2, kU32, ROD, 4, 0, nullptr},
                                   {3, kU32, ROD, 4, 0x00010000, nullptr},
                                   {4, kU32, ROD, 4, 0, nullptr}};
constexpr SubDescriptor k1020[] = {{0, kU8, ROD, 1, 4, nullptr},
                                   {1, kU32, RWD, 4, 0, nullptr},
                                   {2, kU32, RWD, 4, 0, nullptr},
                                   {3, kU32, RWD, 4, 0, nullptr},
                                   {4, kU32, RWD, 4, 0, nullptr}};
constexpr SubDescriptor k1030[] = {{0, kU8, ROD, 1, 9, nullptr},      {1, kU16, RO, 2, 0, nullptr},
                                   {2, kVString, RO, 32, 0, nullptr}, {3, kU8, RO, 1, 0, nullptr},
                                   {4, kU16, RO, 2, 0, nullptr},      {5, kMac, RO, 6, 0, nullptr},
                                   {6, kVString, RO, 32, 0, nullptr}, {7, kU8, RO, 1, 0, nullptr},
                                   {8, kU8, RW, 1, 0, nullptr},       {9, kBool, RO, 1, 1, nullptr}};
constexpr SubDescriptor k1300[] = {{0, kU32, RWD, 4, 15000, nullptr}};
constexpr SubDescriptor k1C0B[] = {{0, kU8, ROD, 1, 3, nullptr},
                                   {1, kU32, RW, 4, 0, nullptr},
                                   {2, kU32, RW, 4, 0, nullptr},
                                   {3, kU32, RWD, 4, 15, nullptr}};
constexpr SubDescriptor k1C0F[] = {{0, kU8, ROD, 1, 3, nullptr},
                                   {1, kU32, RW, 4, 0, nullptr},
                                   {2, kU32, RW, 4, 0, nullptr},
                                   {3, kU32, RWD, 4, 15, nullptr}};
constexpr SubDescriptor k1C14[] = {{0, kU32, RWD, 4, 100000000, nullptr}};
constexpr SubDescriptor k1C80[] = {{0, kOString, RWD, 32, 0, nullptr}};
constexpr SubDescriptor k1C81[] = {{0, kOString, RWD, 32, 0, nullptr}};
constexpr SubDescriptor k1E40[] = {{0, kU8, ROD, 1, 5, nullptr},     {1, kU16, ROD, 2, 1, nullptr},
                                   {2, kIp, RWD, 4, 0, nullptr},     {3, kIp, RWD, 4, 0xFFFFFF00, nullptr},
                                   {4, kU16, ROD, 2, 1500, nullptr}, {5, kIp, RWD, 4, 0, nullptr}};
constexpr SubDescriptor k1E4A[] = {{0, kU8, ROD, 1, 3, nullptr},
                                   {1, kBool, RWD, 1, 0, nullptr},
                                   {2, kU16, RWD, 2, 64, nullptr},
                                   {3, kU16, RWD, 2, 0, nullptr}};
constexpr SubDescriptor k1F82[] = {{0, kU32, ROD, 4, 0x00000045, nullptr}};
constexpr SubDescriptor k1F83[] = {{0, kU8, ROD, 1, 0x20, nullptr}};
constexpr SubDescriptor k1F8C[] = {{0, kU8, RO, 1, 0, nullptr}};
constexpr SubDescriptor k1F93[] = {{0, kU8, ROD, 1, 3, nullptr},
                                   {1, kU8, RO, 1, 0, nullptr},
                                   {2, kBool, ROD, 1, 0, nullptr},
                                   {3, kU8, RWD, 1, 0, nullptr}};
constexpr SubDescriptor k1F98[] = {{0, kU8, ROD, 1, 9, nullptr},      {1, kU16, ROD, 2, 1490, nullptr},
                                   {2, kU16, ROD, 2, 1490, nullptr},  {3, kU32, ROD, 4, 2000, nullptr},
                                   {4, kU16, RWD, 2, 36, nullptr},    {5, kU16, RWD, 2, 36, nullptr},
                                   {6, kU32, ROD, 4, 25000, nullptr}, {7, kU8, RWD, 1, 0, nullptr},
                                   {8, kU16, RWD, 2, 300, nullptr},   {9, kU16, RWD, 2, 2, nullptr}};
constexpr SubDescriptor k1F99[] = {{0, kU32, RWD, 4, 5000000, nullptr}};
constexpr SubDescriptor k1F9A[] = {{0, kVString, RW, 32, 0, "Halvex's Linux EPL example"}};
constexpr SubDescriptor k1F9E[] = {{0, kU8, RW, 1, 255, nullptr}};

// Deduces the subindex count from the array size, so subindexCount always matches its table.
template <std::size_t N> constexpr Entry entry(uint16_t index, const SubDescriptor (&subs)[N]) {
    return Entry{index, static_cast<uint8_t>(N), subs};
}

// findEntry uses binary search, so this table must stay sorted by ascending index; adding an entry
// out of order makes it unreachable.
constexpr Entry kEntries[kEntryCount] = {
    entry(0x1000, k1000), entry(0x1001, k1001), entry(0x1006, k1006), entry(0x1018, k1018),
    entry(0x1020, k1020), entry(0x1030, k1030), entry(0x1300, k1300), entry(0x1C0B, k1C0B),
    entry(0x1C0F, k1C0F), entry(0x1C14, k1C14), entry(0x1C80, k1C80), entry(0x1C81, k1C81),
    entry(0x1E40, k1E40), entry(0x1E4A, k1E4A), entry(0x1F82, k1F82), entry(0x1F83, k1F83),
    entry(0x1F8C, k1F8C), entry(0x1F93, k1F93), entry(0x1F98, k1F98), entry(0x1F99, k1F99),
    entry(0x1F9A, k1F9A), entry(0x1F9E, k1F9E),
};

// The tables use 65 slots and 312 store bytes, within these limits; reset stops at the first slot
// whose desc is still null.
constexpr int kMaxSubs = 96;
constexpr std::size_t kStoreSize = 1024;

// length is the value's current byte count: the full size for numeric and fixed records, the
// stored byte count for visible strings.
struct Slot {
    const SubDescriptor* desc;
    uint16_t offset;
    uint16_t length;
};

uint8_t g_store[kStoreSize];
uint8_t g_interfaceMac[6] = {}; // the described interface's hardware address (0x1030 sub 5)
Slot g_slots[kMaxSubs];
// Slot number of each entry's subindex 0, so an entry's subindexes are g_firstSlot[e] onward.
int g_firstSlot[kEntryCount];
bool g_layoutDone = false;

// Runs once, on first lookup. Offsets accumulate in table order: 0x1000 gets offset 0, 0x1001
// offset 4, 0x1006 offset 5, 0x1018 offset 9.
void layout() {
    if (g_layoutDone) return;
    int slot = 0;
    uint16_t offset = 0;
    for (int e = 0; e < kEntryCount; ++e) {
        g_firstSlot[e] = slot;
        for (int s = 0; s < kEntries[e].subindexCount; ++s) {
            g_slots[slot] = Slot{&kEntries[e].subs[s], offset, 0};
            offset = static_cast<uint16_t>(offset + kEntries[e].subs[s].size);
            ++slot;
        }
    }
    g_layoutDone = true;
}

const Entry* findEntry(uint16_t index, int* position) {
    int lo = 0, hi = kEntryCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (kEntries[mid].index == index) {
            *position = mid;
            return &kEntries[mid];
        }
        if (kEntries[mid].index < index)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Every public access goes through here, so the layout is always built first. A missing index and
// a missing subindex give different abort codes.
Slot* findSlot(uint16_t index, uint8_t subindex, uint32_t* abortCode) {
    layout();
    int position = 0;
    const Entry* e = findEntry(index, &position);
    if (!e) {
        *abortCode = kAbortObjectMissing;
        return nullptr;
    }
    for (int s = 0; s < e->subindexCount; ++s) {
        Slot& slot = g_slots[g_firstSlot[position] + s];
        // Matches on the descriptor's subindex field rather than the array position.
        if (slot.desc->subindex == subindex) return &slot;
    }
    *abortCode = kAbortSubindexMissing;
    return nullptr;
}

// MAC and IP types count as numeric here, so they get a fixed length of their full size.
bool isNumeric(uint16_t type) {
    return type != kVString && type != kOString;
}

// Clears the whole capacity first so shorter values leave no stale bytes. Numbers go in
// little-endian: 1500 in a 2-byte slot becomes 0xDC, 0x05. Only four bytes come from number, so
// the last two bytes of a 6-byte MAC start as zero.
void loadStartValue(Slot& slot) {
    uint8_t* p = g_store + slot.offset;
    std::memset(p, 0, slot.desc->size);
    if (slot.desc->text) {
        const std::size_t n = std::strlen(slot.desc->text);
        std::memcpy(p, slot.desc->text, n);
        slot.length = static_cast<uint16_t>(n);
    } else if (isNumeric(slot.desc->type)) {
        for (uint16_t i = 0; i < slot.desc->size && i < 4; ++i)
            p[i] = static_cast<uint8_t>(slot.desc->number >> (8 * i));
        slot.length = slot.desc->size;
    } else {
        slot.length = slot.desc->size; // fixed records (0x1C80, 0x1C81): cleared
    }
}

// Input longer than the capacity is cut to it, and the rest of the capacity is zeroed; an unknown
// index or subindex is ignored silently.
void storeBytes(uint16_t index, uint8_t subindex, const uint8_t* bytes, std::size_t n) {
    uint32_t code = 0;
    Slot* slot = findSlot(index, subindex, &code);
    if (!slot) return;
    if (n > slot->desc->size) n = slot->desc->size;
    std::memset(g_store + slot->offset, 0, slot->desc->size);
    std::memcpy(g_store + slot->offset, bytes, n);
    slot->length = static_cast<uint16_t>(n);
}

void storeText(uint16_t index, uint8_t subindex, const char* text) {
    storeBytes(index, subindex, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// Writes at most the low four bytes and sets the length to the full size. Unlike storeBytes it
// does not clear bytes beyond the fourth.
void storeNumber(uint16_t index, uint8_t subindex, uint32_t value) {
    uint32_t code = 0;
    Slot* slot = findSlot(index, subindex, &code);
    if (!slot) return;
    for (uint16_t i = 0; i < slot->desc->size && i < 4; ++i)
        g_store[slot->offset + i] = static_cast<uint8_t>(value >> (8 * i));
    slot->length = slot->desc->size;
}

// Returns 0 for a missing object too, so callers cannot tell absence from a stored zero.
uint32_t loadNumber(uint16_t index, uint8_t subindex) {
    uint32_t code = 0;
    const Slot* slot = findSlot(index, subindex, &code);
    if (!slot) return 0;
    uint32_t v = 0;
    for (uint16_t i = 0; i < slot->desc->size && i < 4; ++i)
        v |= static_cast<uint32_t>(g_store[slot->offset + i]) << (8 * i);
    return v;
}

// Side effects of writes to indexes up to 0x1FFF. Returns 0 or an abort code.
uint32_t sideEffect(uint16_t index, uint8_t subindex) {
    switch (index) {
    case 0x1030:
        // Any nonzero value is stored back as 1, and the link-state event makes the processing
        // round copy sub 8 into sub 7.
        if (subindex == 8) {
            const uint8_t enabled = loadNumber(0x1030, 8) ? 1 : 0;
            storeNumber(0x1030, 8, enabled);
            g_events.fetch_or(kEventLinkState, std::memory_order_acq_rel);
        }
        return 0;
    case 0x1C14: {
        const uint32_t v = loadNumber(0x1C14, 0);
        constexpr uint32_t kStep = 50000000;
        if (v == 0) return 0; // switched off
        // Rounds down to a multiple of 50000000: 120000000 is stored as 100000000; 30000000 is
        // refused and write restores the previous value.
        if (v >= kStep) {
            storeNumber(0x1C14, 0, v / kStep * kStep);
            return 0;
        }
        return kAbortValueTooLow;
    }
    case 0x1F9E: {
        const uint8_t command = static_cast<uint8_t>(loadNumber(0x1F9E, 0));
        // The stored command is replaced by 255 before the reset is posted; if the post is
        // refused, write's restore puts back the value from before the write.
        storeNumber(0x1F9E, 0, 255); // reads back 255
        return nmt::postLocalReset(command) ? 0 : kAbortValueRange;
    }
    default:
        return 0;
    }
}

} // namespace

// Start-up values are loaded before initialiseInterfaces, which then overwrites the interface
// subindexes and 0x1F93 sub 1.
void reset() {
    layout();
    for (int i = 0; i < kMaxSubs && g_slots[i].desc; ++i)
        loadStartValue(g_slots[i]);
    initialiseInterfaces();
}

// Only subindexes flagged kHasDefault are reloaded, so plain RO and RW values keep their current
// contents; 0x1F93 sub 1 is then set to the own node again.
void reloadCommunication() {
    layout();
    for (int e = 0; e < kEntryCount; ++e) {
        if (kEntries[e].index < 0x1000 || kEntries[e].index > 0x1FFF) continue;
        for (int s = 0; s < kEntries[e].subindexCount; ++s) {
            Slot& slot = g_slots[g_firstSlot[e] + s];
            if (slot.desc->access & kHasDefault) loadStartValue(slot);
        }
    }
    storeNumber(0x1F93, 1, kOwnNode);
}

// Uses the unchecked store helpers, so no side effect or link-state event fires here. The MAC is
// whatever setInterfaceMac last gave, or zeros before any call.
void initialiseInterfaces() {
    storeNumber(0x1030, 1, 1);
    storeText(0x1030, 2, "Ethernet Interface");
    storeNumber(0x1030, 3, 6);
    storeNumber(0x1030, 4, 1518);
    storeBytes(0x1030, 5, g_interfaceMac, sizeof g_interfaceMac);
    storeText(0x1030, 6, "eth0");
    storeNumber(0x1030, 8, 1);
    storeNumber(0x1030, 7, 1);
    storeNumber(0x1F93, 1, kOwnNode);
}

// mac must point to six bytes; the copy only reaches the dictionary at the next
// initialiseInterfaces.
void setInterfaceMac(const uint8_t* mac) {
    std::memcpy(g_interfaceMac, mac, sizeof g_interfaceMac);
}

// A value longer than capacity is returned truncated with no error; length receives the copied
// count, not the stored length.
uint32_t read(uint16_t index, uint8_t subindex, uint8_t* out, std::size_t capacity, std::size_t* length) {
    uint32_t code = 0;
    const Slot* slot = findSlot(index, subindex, &code);
    if (!slot) return code;
    if (!(slot->desc->access & kReadable)) return kAbortWriteOnly;
    std::size_t n = slot->length;
    if (n > capacity) n = capacity;
    std::memcpy(out, g_store + slot->offset, n);
    *length = n;
    return 0;
}

// Entries with a default need exactly their size: 0x1C14 takes only 4 bytes. Others take any
// length up to capacity, so 0x1F9A accepts 0 to 32 bytes.
uint32_t checkWrite(uint16_t index, uint8_t subindex, std::size_t length) {
    uint32_t code = 0;
    const Slot* slot = findSlot(index, subindex, &code);
    if (!slot) return code;
    if (!(slot->desc->access & kWritable)) return kAbortReadOnly;
    if (slot->desc->access & kHasDefault) {
        if (length != slot->desc->size) return kAbortLength;
    } else if (length > slot->desc->size) {
        return kAbortLength;
    }
    return 0;
}

// Runs checkWrite first, so the second findSlot cannot fail and length never exceeds the capacity.
uint32_t write(uint16_t index, uint8_t subindex, const uint8_t* value, std::size_t length) {
    const uint32_t code = checkWrite(index, subindex, length);
    if (code) return code;
    uint32_t ignored = 0;
    Slot* slot = findSlot(index, subindex, &ignored);
    // The largest capacity in the tables is 32 bytes, so the whole previous value fits here for a
    // restore.
    uint8_t old[32];
    const uint16_t oldLength = slot->length;
    std::memcpy(old, g_store + slot->offset, slot->desc->size);
    std::memset(g_store + slot->offset, 0, slot->desc->size);
    if (length) std::memcpy(g_store + slot->offset, value, length);
    // A shorter write to a numeric non-default subindex leaves the high bytes zero but reports the
    // full size: 2 bytes written to 0x1C0B sub 1 read back as 4 bytes.
    slot->length = isNumeric(slot->desc->type) ? slot->desc->size : static_cast<uint16_t>(length);
    if (index <= 0x1FFF) {
        const uint32_t effect = sideEffect(index, subindex);
        if (effect) {
            std::memcpy(g_store + slot->offset, old, slot->desc->size);
            slot->length = oldLength;
            return effect;
        }
    }
    return 0;
}

uint32_t getU32(uint16_t index, uint8_t subindex) {
    return loadNumber(index, subindex);
}
void setU32(uint16_t index, uint8_t subindex, uint32_t value) {
    storeNumber(index, subindex, value);
}
void setU8(uint16_t index, uint8_t subindex, uint8_t value) {
    storeNumber(index, subindex, value);
}
// Returns only the low byte of whatever number is stored.
uint8_t getU8(uint16_t index, uint8_t subindex) {
    return static_cast<uint8_t>(loadNumber(index, subindex));
}

int entryCount() {
    return kEntryCount;
}
// position is expected in 0..entryCount()-1 and follows the sorted table order.
uint16_t entryIndex(int position) {
    return kEntries[position].index;
}
bool exists(uint16_t index, uint8_t subindex) {
    uint32_t code = 0;
    return findSlot(index, subindex, &code) != nullptr;
}

} // namespace od
} // namespace kelvarn
