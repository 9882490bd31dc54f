/*
 * Forwards each family-driver event to the application's callback, if one is set. The callback
 * pointer is loaded atomically, and the instrument's serial becomes its logical ID. Start, end and
 * error events pass their data through unchanged.
 */
#include "callback_relay.h"

#include "programmer/vexel_records.h"
#include "session.h"
#include "step_codes.h"

namespace zentiq {

void relayDriverEvent(int32_t instrumentSerialNumber, int32_t event, int32_t* data) {
    Session& session = Session::instance();
    const ZEN_CallBack callback = session.callback.load();
    if (!callback) return;
    const int32_t logicalId = session.logicalIdOfSerial(instrumentSerialNumber);
    switch (event) {
    case VXL_EVENT_START:
        callback(logicalId, ZEN_EVENT_OPERATION_STARTED, data);
        break;
    case VXL_EVENT_END:
        callback(logicalId, ZEN_EVENT_OPERATION_ENDED, data);
        break;
    case VXL_EVENT_PROGRESS: {
        // Progress gets a local copy with the step translated, so the driver's array is never
        // changed.
        int32_t progress[2] = {stepCodeOrNotSupported(data[0]), data[1]};
        callback(logicalId, ZEN_EVENT_PROGRESS, progress);
        break;
    }
    case VXL_EVENT_ERROR:
        callback(logicalId, ZEN_EVENT_ERROR, data);
        break;
    default:
        break;
    }
}

} // namespace zentiq
