/*
 * Keeps entries in one ordered map keyed by the index shifted eight bits left plus the sub-index,
 * so all sub-indices of an index sit next to each other in order. The refusal methods return an
 * abort code, or 0 for allowed, so callers can check address, access and length before
 * rangeRefusal checks the value itself. persistentValues and loadPersistentValues copy the values
 * of persistent entries to and from an image that uses the same keys.
 */
#include "object_dictionary.h"

#include "frame.h"

namespace sim::powerlink {

void ObjectDictionary::define(std::uint16_t index, std::uint8_t subindex, ObjectEntry entry) {
    // Replaces any entry already defined at this address.
    entries_[key(index, subindex)] = std::move(entry);
}

ObjectEntry* ObjectDictionary::find(std::uint16_t index, std::uint8_t subindex) {
    auto it = entries_.find(key(index, subindex));
    return it == entries_.end() ? nullptr : &it->second;
}

const ObjectEntry* ObjectDictionary::find(std::uint16_t index, std::uint8_t subindex) const {
    auto it = entries_.find(key(index, subindex));
    return it == entries_.end() ? nullptr : &it->second;
}

bool ObjectDictionary::hasIndex(std::uint16_t index) const {
    // The lower bound for sub-index 0 is the first entry of this index if one exists. Comparing
    // its key shifted right by 8 with the index rejects a hit on the next index up.
    auto it = entries_.lower_bound(key(index, 0));
    return it != entries_.end() && (it->first >> 8) == index;
}

std::uint32_t ObjectDictionary::readRefusal(std::uint16_t index, std::uint8_t subindex) const {
    const ObjectEntry* entry = find(index, subindex);
    // A missing sub-index of an existing index is reported differently from an index that does not
    // exist at all.
    if (!entry) return hasIndex(index) ? abort_code::kSubindexDoesNotExist : abort_code::kObjectDoesNotExist;
    if (entry->access == Access::WriteOnly) return abort_code::kWriteOnly;
    return 0;
}

std::uint32_t ObjectDictionary::writeRefusal(std::uint16_t index, std::uint8_t subindex,
                                             std::size_t length) const {
    const ObjectEntry* entry = find(index, subindex);
    if (!entry) return hasIndex(index) ? abort_code::kSubindexDoesNotExist : abort_code::kObjectDoesNotExist;
    if (entry->access == Access::ReadOnly) return abort_code::kReadOnly;
    // A fixed-length entry needs exactly its current size, so a 4-byte entry refuses a 2-byte
    // write. A variable entry accepts anything up to maxLength, zero bytes included.
    const bool lengthFits = entry->fixedLength ? length == entry->value.size() : length <= entry->maxLength;
    if (!lengthFits) return abort_code::kLengthMismatch;
    return 0;
}

std::uint32_t ObjectDictionary::rangeRefusal(const ObjectEntry& entry,
                                             const std::vector<std::uint8_t>& value) {
    // Only entries with at least one limit are checked, and values that are neither 1 nor 4 bytes
    // long pass unchecked.
    if (!entry.minimum && !entry.maximum) return 0;
    std::int64_t number = 0;
    if (value.size() == 4) {
        const std::uint32_t raw = frame::getU32(value.data());
        // Widening to 64 bits lets an unsigned 0xFFFFFFFF compare as 4294967295, while the same
        // bytes in a signed entry compare as -1.
        number = entry.isSigned ? static_cast<std::int32_t>(raw) : static_cast<std::int64_t>(raw);
    } else if (value.size() == 1) {
        number = entry.isSigned ? static_cast<std::int8_t>(value[0]) : value[0];
    } else {
        return 0;
    }
    if (entry.minimum && number < *entry.minimum) return abort_code::kValueTooLow;
    if (entry.maximum && number > *entry.maximum) return abort_code::kValueTooHigh;
    return 0;
}

std::map<std::uint32_t, std::vector<std::uint8_t>> ObjectDictionary::persistentValues() const {
    std::map<std::uint32_t, std::vector<std::uint8_t>> image;
    for (const auto& [k, entry] : entries_)
        if (entry.persistent) image[k] = entry.value;
    return image;
}

void ObjectDictionary::loadPersistentValues(const std::map<std::uint32_t, std::vector<std::uint8_t>>& image,
                                            std::uint16_t fromIndex, std::uint16_t toIndex) {
    for (const auto& [k, value] : image) {
        const auto index = static_cast<std::uint16_t>(k >> 8);
        // Only entries within the index range are restored. Keys that have no matching persistent
        // entry are skipped, so an image never adds entries.
        if (index < fromIndex || index > toIndex) continue;
        auto it = entries_.find(k);
        if (it != entries_.end() && it->second.persistent) it->second.value = value;
    }
}

} // namespace sim::powerlink
