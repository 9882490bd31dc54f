// Session, device, settings, buffer and step exports.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "bounded_text.h"
#include "callback_relay.h"
#include "export_guard.h"
#include "morvane.h"
#include "step_codes.h"

using namespace zentiq;

namespace {

Session& session() {
    return Session::instance();
}

// The device names the loaded family driver offers for Vexel instruments.
bool loadDeviceNames(char* (&names)[MOR_DEVICE_LIST_CAPACITY]) {
    // Zeroing means entries the driver leaves unwritten read as null, and the forced null at the
    // end makes every loop that stops at the first null end inside the array.
    std::memset(names, 0, sizeof names);
    if (!MOR_GetDeviceList(names, VXL_INSTRUMENT_TYPE)) return false;
    names[MOR_DEVICE_LIST_CAPACITY - 1] = nullptr;
    return true;
}

bool loadFamilies(char* (&families)[MOR_FAMILY_LIST_CAPACITY]) {
    std::memset(families, 0, sizeof families);
    // Same null-ended guarantee as for the device names.
    if (!MOR_GetFamilyList(families)) return false;
    families[MOR_FAMILY_LIST_CAPACITY - 1] = nullptr;
    return true;
}

// The default step list of the selected device, always ended by the end mark.
bool loadDefaultSteps(StepList& steps) {
    // Pre-filled with end marks, so any entry the driver leaves unwritten ends the list; the last
    // entry is forced to an end mark so a scan for it never runs past the array.
    for (VxlStepPair& pair : steps)
        pair = {VXL_STEP_LIST_END, 0};
    if (!MOR_GetStepsList(VXL_STEP_LIST_DEFAULT, steps.data())) return false;
    steps.back() = {VXL_STEP_LIST_END, 0};
    return true;
}

} // namespace

extern "C" {

ZEN_API int32_t ZEN_GetError(char* text) {
    return guarded([&] {
        std::string pending;
        // A pending error of this library comes first; only when none is pending is the driver's
        // own message passed through, with the driver's return value.
        if (!session().error.take(pending)) return MOR_GetErrorMessage(text);
        std::memcpy(text, pending.c_str(), pending.size() + 1);
        // The count includes the terminating null: a 12-character text returns 13.
        return static_cast<int32_t>(pending.size() + 1);
    });
}

ZEN_API int32_t ZEN_StartSession(void) {
    return guarded([&] {
        if (session().has(kSessionStarted)) {
            session().error.set(text::kConfigurationError, text::kSessionAlreadyStarted);
            return 0;
        }
        // A failed driver init leaves the flags untouched, so starting can be tried again.
        if (!MOR_Init()) return 0;
        // Assigned rather than combined, so no flag from an earlier session survives.
        session().flags = kSessionStarted;
        return 1;
    });
}

ZEN_API int32_t ZEN_EndSession(void) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireSession()) return 0;
        // Workers end first (also those of a configuration that failed part way): they close
        // their instrument ports through the driver, which must still be loaded, and no driver
        // call may still be running when the driver goes.
        s.retireWorkers(0);
        // Cleared before the driver calls, so if closing fails below, the session stays started
        // with its device but without instruments.
        s.flags &= ~kInstrumentsConfigured;
        s.callback = nullptr;
        // Only a selected device has a driver session and a loaded family driver; otherwise both
        // closes are skipped.
        if (s.has(kDeviceSelected)) {
            if (!MOR_CloseSession()) return 0;
            if (!MOR_CloseFamilyDriver()) return 0;
        }
        s.flags = 0;
        return 1;
    });
}

ZEN_API int32_t ZEN_GetDeviceList(ZEN_DeviceEntry* list, int32_t capacity, int32_t* count) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireSession()) return 0;
        // Listing loads every family driver in turn, which would unload the selected device's.
        if (s.has(kDeviceSelected)) {
            s.error.set(text::kConfigurationError, text::kDeviceAlreadySpecified);
            return 0;
        }
        char* families[MOR_FAMILY_LIST_CAPACITY];
        if (!loadFamilies(families)) return 0;
        // Every name is counted, including those that don't fit, and only the first `capacity`
        // entries are written. For example, 3 families of 4 names with capacity 10 give count 12
        // and entries 0 to 9.
        int32_t total = 0;
        for (int f = 0; families[f]; ++f) {
            if (!MOR_LoadFamilyDriver(families[f])) return 0;
            char* names[MOR_DEVICE_LIST_CAPACITY];
            if (!loadDeviceNames(names)) {
                // The family is closed before the failed listing returns; the close result is not
                // checked because the call fails anyway.
                MOR_CloseFamilyDriver();
                return 0;
            }
            for (int n = 0; names[n]; ++n, ++total) {
                if (total >= capacity) continue;
                copyBounded(list[total].deviceName, names[n]);
                copyBounded(list[total].familyName, families[f]);
            }
            // Each family is closed before the next is loaded.
            if (!MOR_CloseFamilyDriver()) return 0;
        }
        // count may be null; the entries are still written.
        if (count) *count = total;
        return 1;
    });
}

ZEN_API int32_t ZEN_GetVersion(char* text) {
    return guarded([&] {
        const int length = std::sprintf(text, "%s=%s\r\n", "Zentiq.dll", "v. 1.01");
        // The driver's version text goes right after this library's line, over its terminating
        // null.
        MOR_GetVersion(text + length);
        return 1;
    });
}

ZEN_API int32_t ZEN_SetDevice(const char* deviceName) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireSession()) return 0;
        if (s.has(kDeviceSelected)) {
            s.error.set(text::kConfigurationError, text::kDeviceAlreadySpecified);
            return 0;
        }
        char* families[MOR_FAMILY_LIST_CAPACITY];
        if (!loadFamilies(families)) return 0;
        for (int f = 0; families[f]; ++f) {
            if (!MOR_LoadFamilyDriver(families[f])) return 0;
            char* names[MOR_DEVICE_LIST_CAPACITY];
            if (!loadDeviceNames(names)) {
                MOR_CloseFamilyDriver();
                return 0;
            }
            for (int n = 0; names[n]; ++n) {
                // Names are compared without regard to case; the session is opened with the
                // driver's own spelling.
                if (strcasecmp(names[n], deviceName) != 0) continue;
                if (!MOR_OpenSession(VXL_INSTRUMENT_TYPE, names[n])) {
                    MOR_CloseFamilyDriver();
                    return 0;
                }
                // On success the family driver stays loaded; ZEN_EndSession closes it.
                s.flags |= kDeviceSelected;
                return 1;
            }
            // A family without the device is closed before the next one is tried; the error below
            // is set only when no family has the name.
            if (!MOR_CloseFamilyDriver()) return 0;
        }
        s.error.set(text::kConfigurationError, text::kDeviceNotSupported);
        return 0;
    });
}

ZEN_API int32_t ZEN_SetCommunicationSetting(const char* settings, int32_t showDialog) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireDevice()) return 0;
        if (!showDialog) {
            if (!MOR_SetSettings(settings)) return 0;
        } else {
            // The dialog edits the settings in place: give it a copy with room to grow.
            char edited[4096];
            copyBounded(edited, settings);
            int32_t dialogResult = 0;
            // The edited settings are applied only when the dialog returns 1; any other dialog
            // result still marks the settings as given.
            if (MOR_OpenSettingsDialogBox(&dialogResult, edited) == 1 && !MOR_SetSettings(edited)) return 0;
        }
        s.flags |= kSettingsGiven;
        return 1;
    });
}

ZEN_API int32_t ZEN_LoadFileIntoBuffer(const char* path, int32_t argument1, int32_t argument2,
                                       int32_t argument3) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireDevice()) return 0;
        if (!MOR_LoadFileToSession(path, argument1, argument2, argument3)) return 0;
        // A loaded file, like a write, marks the buffer filled for requireReady.
        s.flags |= kBufferFilled;
        return 1;
    });
}

ZEN_API int32_t ZEN_ReadDataFromBuffer(int32_t address, void* data, int32_t count) {
    return guarded([&] {
        if (!session().requireDevice()) return 0;
        // Passes the driver's result on as it is, not narrowed to 0 or 1.
        return MOR_ReadDataFromSession(address, data, count);
    });
}

ZEN_API int32_t ZEN_WriteDataToBuffer(int32_t address, const void* data, int32_t count) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireDevice()) return 0;
        if (!MOR_WriteDataToSession(address, data, count)) return 0;
        s.flags |= kBufferFilled;
        return 1;
    });
}

ZEN_API int32_t ZEN_GetBufferChecksum(int32_t* checksum) {
    return guarded([&] {
        *checksum = 0;
        if (!session().requireDevice()) return 0;
        uint32_t info[MOR_MEMORY_SPACE_INFO_WORDS] = {};
        if (!MOR_GetMemorySpaceInfo(0, info)) return 0;
        // The sum may pass 16 bits, and only the low 16 are returned: bytes summing to 0x12345
        // give 0x2345.
        uint32_t sum = 0;
        // Walks memory space 0 from info[0] to info[1], both included; the 64-bit counter keeps
        // the loop from wrapping when the end is the largest 32-bit address.
        for (uint64_t address = info[0]; address <= info[1]; ++address) {
            const auto at = static_cast<int32_t>(address);
            // Reserved addresses are skipped, not counted as zero.
            if (MOR_IsReservedAddress(0, at)) continue;
            uint8_t value = 0;
            if (!MOR_ReadDataFromSession(at, &value, 1)) return 0;
            sum += value;
        }
        *checksum = static_cast<int32_t>(sum & 0xFFFF);
        return 1;
    });
}

ZEN_API int32_t ZEN_GetDefaultProgrammingSteps(int32_t* codes, int32_t capacity, int32_t* count) {
    return guarded([&] {
        if (!session().requireDevice()) return 0;
        StepList steps;
        if (!loadDefaultSteps(steps)) return 0;
        int32_t entries = 0;
        // Counts the entries up to the end mark; an entry past capacity, or one whose step ID has
        // no code, is counted but leaves its place in codes unwritten.
        for (; steps[entries].stepId != VXL_STEP_LIST_END; ++entries) {
            int32_t code = 0;
            if (entries < capacity && stepCodeForStepId(steps[entries].stepId, code)) codes[entries] = code;
        }
        if (count) *count = entries;
        return 1;
    });
}

ZEN_API int32_t ZEN_SetProgrammingSteps(const int32_t* codes, int32_t n) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireDevice()) return 0;
        // Rebuilt from the device default on every call, so steps set by an earlier call do not
        // carry over.
        if (!loadDefaultSteps(s.steps)) return 0;
        for (VxlStepPair& step : s.steps) {
            if (step.stepId == VXL_STEP_LIST_END) break;
            const int32_t code = stepCodeOrNotSupported(step.stepId);
            step.enabled = 0;
            // A default step is enabled only when its code appears among the given codes;
            // duplicates change nothing, and codes that match no step are passed over.
            for (int32_t i = 0; i < n; ++i)
                if (codes[i] == code) step.enabled = 1;
        }
        // The steps count as defined even with n zero, which leaves every step disabled.
        s.flags |= kStepsDefined;
        return 1;
    });
}

ZEN_API int32_t ZEN_SetCallBack(ZEN_CallBack callback) {
    return guarded([&] {
        Session& s = session();
        if (!s.requireDevice()) return 0;
        // The callback is stored even if the driver call fails; the driver is given the relay
        // function, not the caller's callback.
        s.callback = callback;
        return MOR_SetCallBack(relayDriverEvent);
    });
}

} // extern "C"
