#pragma once
// The behaviour of an SSI position sensor's programming interface, without any I/O: it takes
// the frames the host sends (CR already removed) and gives the bytes the sensor answers.
//
// The sensor sleeps until a "PROG" wake-up frame arrives; awake, it answers each get frame
// (code, 'A') with the parameter's 6 to 8 characters and CR, and takes each set frame
// (code, 'N', data) without answering. Sets change the working values; the family's store
// command (C for families 0 and 2, E for family 1) copies them into the stored (non-volatile)
// values. The other family's store command and the action Q change no value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ssi_sim {

// Sensor families and the firmware revisions that identify them in the simulation.
// A host that should recognise them needs these bounds in its firmware-revision table.
struct FamilyRevisions {
    int family;
    uint8_t low, high;
};
constexpr FamilyRevisions kFamilyRevisions[] = {{0, 0x10, 0x1F}, {1, 0x20, 0x2F}, {2, 0x30, 0x3F}};
// The family of a revision; revisions outside every range behave as family 2 (all codes).
int familyOfRevision(uint8_t revision);
// A revision inside the family's range.
uint8_t revisionOfFamily(int family);

// How replies go wrong, for tests of the host's checks.
enum class Fault {
    None,
    Silent,          // nothing is answered
    WrongTerminator, // the reply ends with LF instead of CR
    TooLong,         // 9 characters and CR: 10 bytes
    TooShort,        // 5 characters and CR: 6 bytes
};

class SensorModel {
  public:
    explicit SensorModel(uint8_t firmwareRevision);

    // Handles one frame (without its CR); returns the bytes to send back, if any.
    std::optional<std::string> handleFrame(const std::string& frame);

    int family() const { return family_; }
    // 'C' or 'E'.
    char storeCommand() const { return family_ == 1 ? 'E' : 'C'; }
    uint8_t firmwareRevision() const { return revision_; }
    bool awake() const { return awake_; }
    void setAwake(bool awake) { awake_ = awake; }
    void setFault(Fault fault) { fault_ = fault; }

    // Whether this family has the parameter (get and set); commands C, E, Q are not parameters.
    bool holds(char code) const { return working_.count(code) != 0; }
    // The working and the stored value of a parameter ("" when the family lacks it).
    std::string parameter(char code) const;
    std::string storedParameter(char code) const;
    // Sets a working value directly (test set-up); the code must be one the family holds.
    bool setParameter(char code, const std::string& value);

    int wakeUpFrames() const { return wakeUpFrames_; }
    int storeCommands() const { return storeCommands_; }
    // Every frame other than a wake-up frame, in order of arrival (without CR); the most recent
    // thousands only.
    const std::vector<std::string>& frames() const { return frames_; }
    void clearFrames() { frames_.clear(); }

  private:
    std::optional<std::string> reply(const std::string& value) const;

    uint8_t revision_;
    int family_;
    bool awake_ = false;
    Fault fault_ = Fault::None;
    std::map<char, std::string> working_;
    std::map<char, std::string> stored_;
    int wakeUpFrames_ = 0;
    int storeCommands_ = 0;
    std::vector<std::string> frames_;
};

} // namespace ssi_sim
