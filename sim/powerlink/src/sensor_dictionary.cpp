#include "sensor_dictionary.h"

#include "frame.h"

#include <cstring>
#include <string>

namespace sim::powerlink {
namespace {

std::vector<std::uint8_t> bytesOf(std::uint32_t value, std::size_t width) {
    std::vector<std::uint8_t> bytes(width);
    for (std::size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

ObjectEntry constant(std::uint32_t value, std::size_t width = 4) {
    ObjectEntry e;
    e.access = Access::ReadOnly;
    e.value = bytesOf(value, width);
    return e;
}

ObjectEntry text(const std::string& s) {
    ObjectEntry e;
    e.access = Access::ReadOnly;
    e.value.assign(s.begin(), s.end());
    e.fixedLength = false;
    e.maxLength = s.size();
    return e;
}

// A setting the user may change (kept by an EEPROM store).
ObjectEntry setting(std::uint32_t value, std::int64_t minimum, std::int64_t maximum, bool isSigned = false) {
    ObjectEntry e;
    e.access = Access::ReadWrite;
    e.value = bytesOf(value, 4);
    e.persistent = true;
    e.isSigned = isSigned;
    e.minimum = minimum;
    e.maximum = maximum;
    return e;
}

// A factory setting: writable only after the write-enable code.
ObjectEntry factorySetting(std::uint32_t value, std::int64_t minimum = 0, std::int64_t maximum = 0xFFFFFFFF,
                           bool isSigned = false) {
    ObjectEntry e = setting(value, minimum, maximum, isSigned);
    e.factoryLocked = true;
    return e;
}

ObjectEntry live(LiveValue kind) {
    ObjectEntry e = constant(0);
    e.live = kind;
    e.isSigned = true;
    return e;
}

} // namespace

ObjectDictionary makeSensorDictionary(const NodeOptions& options, std::uint8_t nodeId) {
    using namespace object;
    ObjectDictionary d;
    const std::uint32_t strokeMm = static_cast<std::uint32_t>(options.strokeMicrometres / 1000);
    const std::uint32_t factoryOffset = 0;

    // Communication profile.
    d.define(kDeviceType, 0, constant(0x00020196));
    d.define(0x1001, 0, constant(0, 1)); // error register
    d.define(0x1008, 0, text("Linear Position Sensor"));
    d.define(0x1009, 0, text("B2"));
    d.define(0x100A, 0, text("2.15"));
    d.define(kStoreParameters, 0, constant(4, 1));
    for (std::uint8_t sub = 1; sub <= 4; ++sub) {
        ObjectEntry store = constant(1); // reads 1: the device saves on command
        store.access = Access::ReadWrite;
        d.define(kStoreParameters, sub, store);
    }
    d.define(kIdentity, 0, constant(4, 1));
    d.define(kIdentity, 1, constant(0x00004B7A)); // vendor
    d.define(kIdentity, 2, constant(0x00000E41)); // product code
    d.define(kIdentity, 3, constant(0x00020015)); // revision
    d.define(kIdentity, 4, constant(options.serialNumber));
    ObjectEntry sequenceTimeout =
        setting(15000, 100, 0xFFFFFFFF); // ms without traffic before a connection is dropped
    d.define(kSdoSequenceTimeout, 0, sequenceTimeout);
    // Error counters: sub 1 cumulative, 2 threshold counter, 3 threshold.
    for (std::uint16_t index : {0x1C0A, 0x1C0B, 0x1C0C, 0x1C0D, 0x1C0E, 0x1C0F}) {
        d.define(index, 0, constant(3, 1));
        d.define(index, 1, constant(index == 0x1C0B ? 2 : 0));
        d.define(index, 2, constant(index == 0x1C0B ? 1 : 0));
        d.define(index, 3, setting(15, 0, 1000000));
    }
    d.define(kNmtState, 0, constant(0xFD, 1));
    d.define(kNodeIdRecord, 0, constant(3, 1));
    d.define(kNodeIdRecord, 1, constant(nodeId, 1));
    d.define(kNodeIdRecord, 2, constant(options.hardwareAddressSwitches ? 1 : 0, 1));
    ObjectEntry softwareNodeId = setting(0, 1, 239);
    softwareNodeId.value = bytesOf(nodeId, 1);
    d.define(kNodeIdRecord, 3, softwareNodeId);
    ObjectEntry resetCommand = constant(0xFF, 1); // reads back "no command"
    resetCommand.access = Access::ReadWrite;
    d.define(kNmtResetCommand, 0, resetCommand);

    // Manufacturer objects.
    d.define(kNumberOfMagnets, 0, factorySetting(static_cast<std::uint32_t>(options.magnets), 1, 4));
    d.define(kDirectionReversed, 0, setting(0, 0, 1));
    d.define(0x2002, 0, setting(10, 0, 0xFFFFFFFF)); // velocity window, cycles
    d.define(0x2003, 0, constant(2400000));          // supply voltage, 10 uV units: 24.000 V
    d.define(0x2004, 0, constant(410));              // SE threshold voltage, 3.173 mV units: 1.301 V
    d.define(0x2005, 0, setting(4, 0, 0xFFFFFFFF));  // prediction buffer size
    d.define(0x2006, 0, constant(215));              // firmware version 2.15
    d.define(kSensorStatus, 0, constant(options.hardwareAddressSwitches ? 0x2 : 0x0));
    d.define(kResolution, 0, setting(1, 0, 0xFFFFFFFF)); // microns (0 counts as 1)
    d.define(0x2009, 0, factorySetting(10));             // mailbox update time
    d.define(0x2010, 0, constant(662));                  // SE peak voltage: 2.100 V
    d.define(0x2100, 0, factorySetting(12 * static_cast<std::uint32_t>(options.magnets))); // IO data size
    d.define(0x2101, 0, factorySetting(options.serialNumber));
    d.define(0x2102, 0, factorySetting(strokeMm + 114)); // electrical length, mm
    d.define(0x2103, 0, factorySetting(0x2C3800));       // scale factor
    d.define(kReverseOffset, 0,
             factorySetting(static_cast<std::uint32_t>(options.strokeMicrometres) + factoryOffset));
    d.define(kFactoryOffset, 0, factorySetting(factoryOffset));
    d.define(0x2107, 0, factorySetting(1, 0, 2));  // charge pump stages: 0-2, by length
    d.define(0x2108, 0, factorySetting(20250314)); // manufacture date yyyymmdd
    d.define(0x2109, 0, factorySetting(0x716));    // cycle time
    d.define(0x210A, 0, factorySetting(283000));   // gradient, 0.01 m/s
    ObjectEntry offsetCommand = constant(0);
    offsetCommand.access = Access::WriteOnly;
    d.define(kOffsetCommand, 0, offsetCommand);
    d.define(0x210C, 0, factorySetting(0x25D));          // delay time
    d.define(0x210D, 0, constant(0));                    // diagnostics
    d.define(0x210E, 0, setting(0x0003, 0, 0xFFFFFFFF)); // configuration word
    d.define(0x210F, 0,
             factorySetting(0x010000 + (options.serialNumber & 0xFFFF), 10001, 0xFFFFFF)); // MAC low bytes
    d.define(0x2110, 0, factorySetting(22000000, 1, 22000000)); // maximum position, microns
    d.define(0x2111, 0, factorySetting(0, 0, 22000000));        // minimum position
    ObjectEntry writeEnable = constant(0);                      // reads 1 while factory writes are enabled
    writeEnable.access = Access::ReadWrite;
    d.define(kWriteEnable, 0, writeEnable);
    d.define(0x2115, 0, factorySetting(1, 0, 1));            // auto trim mode
    d.define(0x2116, 0, factorySetting(116, 0, 500));        // auto trim upper limit
    d.define(0x2117, 0, factorySetting(128, 1, 255));        // auto trim start value
    d.define(0x2118, 0, factorySetting(1000, 1));            // auto trim interval, ms
    d.define(0x2119, 0, factorySetting(0, -147, 147, true)); // trim adjustment for multiple magnets
    d.define(kTemperature, 0, live(LiveValue::Temperature));
    for (std::uint16_t index = 0x2124; index <= 0x212A; ++index)
        d.define(index, 0, factorySetting(index == 0x2129 ? 2000 : 15, 0, 1000000));   // thresholds
    const std::uint32_t diagnostics[] = {0, 0, 0xFD, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}; // 0x212B..0x2138
    for (std::uint16_t index = 0x212B; index <= 0x2138; ++index)
        d.define(index, 0, constant(diagnostics[index - 0x212B]));
    d.define(0x2139, 0, factorySetting(0, 0, 0x3F)); // disable threshold flags

    // Device profile: live positions and velocities of up to four magnets.
    d.define(kPositions, 0, constant(4, 1));
    d.define(kVelocities, 0, constant(4, 1));
    for (std::uint8_t sub = 1; sub <= 4; ++sub) {
        d.define(kPositions, sub, live(LiveValue::Position));
        d.define(kVelocities, sub, live(LiveValue::Velocity));
    }
    return d;
}

} // namespace sim::powerlink
