#include "ssi_sim/sensor_model.h"

#include <cstdio>

namespace ssi_sim {
namespace {

constexpr char kCR = '\r';
constexpr std::size_t kMaxSetData = 9;
// A demo may run for hours: only the recent frames are kept.
constexpr std::size_t kMaxKeptFrames = 10000;

// Factory values of a sensor with a 1000 mm stroke, 5 um resolution and U = 25.40.
std::map<char, std::string> factoryValues(int family, uint8_t revision) {
    char identification[16];
    std::snprintf(identification, sizeof identification, "%02X0100", revision);
    std::map<char, std::string> values = {
        {'A', "00000005"},                      // resolution in micrometres
        {'D', "000519"},                        // flags 0, error skip 5, 25 data bits
        {'F', "SN004711"},                      // text
        {'L', "AB1000"},                        // type code AB, stroke 1000 mm
        {'N', "000000"},                        // offset counts
        {'P', "PN000042"},                      // text
        {'S', "000A28"},                        // computeS(25.4, 0.005) = 2600
        {'U', "002540"},                        // 25.40
        {'V', identification}, {'Z', "06A932"}, // computeZ(1000) = 1705, then "32"
    };
    if (family >= 1) values['M'] = "06A900"; // computeM(1000), byte 00
    if (family >= 2) {
        values['J'] = "000ABC";
        values['K'] = "000001"; // no extension, position output, one magnet
        values['O'] = "000000";
    }
    return values;
}

bool isCommand(const std::string& frame) {
    return frame.size() >= 2 && ((frame[1] == 'A' && frame.size() == 2) || frame[1] == 'N');
}

// A host that purges its queues right after the wake-up frames can cut the last one short, so
// the remains of a "PROG" may stand in front of the next command: the sensor skips them.
std::string withoutTornWakeUp(const std::string& frame) {
    if (isCommand(frame)) return frame;
    static const std::string wakeUp = "PROG";
    for (std::size_t torn = 1; torn < wakeUp.size() && torn < frame.size(); ++torn) {
        if (frame.compare(0, torn, wakeUp, 0, torn) != 0) break;
        if (isCommand(frame.substr(torn))) return frame.substr(torn);
    }
    return frame;
}

} // namespace

int familyOfRevision(uint8_t revision) {
    for (const FamilyRevisions& range : kFamilyRevisions) {
        if (revision >= range.low && revision <= range.high) return range.family;
    }
    return 2;
}

uint8_t revisionOfFamily(int family) {
    for (const FamilyRevisions& range : kFamilyRevisions) {
        if (range.family == family) return uint8_t(range.low + 2);
    }
    return 0xF0;
}

SensorModel::SensorModel(uint8_t firmwareRevision)
    : revision_(firmwareRevision), family_(familyOfRevision(firmwareRevision)),
      working_(factoryValues(family_, firmwareRevision)), stored_(working_) {}

std::optional<std::string> SensorModel::handleFrame(const std::string& received) {
    const std::string frame = withoutTornWakeUp(received);
    if (frame == "PROG") {
        ++wakeUpFrames_;
        awake_ = true;
        return std::nullopt;
    }
    frames_.push_back(frame);
    if (frames_.size() > kMaxKeptFrames) frames_.erase(frames_.begin(), frames_.begin() + kMaxKeptFrames / 2);
    if (!awake_ || !isCommand(frame)) return std::nullopt;

    const char code = frame[0];
    const char kind = frame[1];
    if (kind == 'A') {
        auto it = working_.find(code);
        if (it == working_.end()) return std::nullopt; // unknown codes are not answered
        return reply(it->second);
    }
    if (kind == 'N') {
        const std::string data = frame.substr(2);
        if (data.size() > kMaxSetData) return std::nullopt; // does not fit the sensor's buffer
        if (code == storeCommand()) {
            ++storeCommands_;
            stored_ = working_;
            return std::nullopt;
        }
        // A value must keep the reply's 6 to 8 characters; anything else is ignored.
        auto it = working_.find(code);
        if (it != working_.end() && code != 'V' && data.size() >= 6 && data.size() <= 8) it->second = data;
    }
    return std::nullopt;
}

std::optional<std::string> SensorModel::reply(const std::string& value) const {
    switch (fault_) {
    case Fault::None:
        return value + kCR;
    case Fault::Silent:
        return std::nullopt;
    case Fault::WrongTerminator:
        return value + '\n';
    case Fault::TooLong:
        return (value + "XXXXXXXXX").substr(0, 9) + kCR;
    case Fault::TooShort:
        return value.substr(0, 5) + kCR;
    }
    return std::nullopt;
}

std::string SensorModel::parameter(char code) const {
    auto it = working_.find(code);
    return it == working_.end() ? std::string() : it->second;
}

std::string SensorModel::storedParameter(char code) const {
    auto it = stored_.find(code);
    return it == stored_.end() ? std::string() : it->second;
}

bool SensorModel::setParameter(char code, const std::string& value) {
    auto it = working_.find(code);
    if (it == working_.end()) return false;
    it->second = value;
    return true;
}

} // namespace ssi_sim
