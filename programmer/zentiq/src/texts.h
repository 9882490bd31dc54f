/*
 * Fixed message texts, kept as pointers to string literals in one namespace so that every caller
 * uses the same wording for each error and status.
 */
#pragma once
// Zentiq's own messages.

namespace zentiq::text {

constexpr const char* kCriticalThreadError = "Critical Thread Error";
constexpr const char* kConfigurationError = "Configuration Error";
constexpr const char* kUsbCommunicationError = "USB Communication Error";
constexpr const char* kSessionNotStarted = "Programming session not started.";
constexpr const char* kNoDeviceSelected = "No device selected.";
constexpr const char* kInstrumentsNotConfigured =
    "Instruments not configured (no association between serial numbers and logical IDs";
constexpr const char* kStepsNotDefined = "Programming steps not defined.";
constexpr const char* kBufferNotInitialized = "Programming buffer not initialized.";
constexpr const char* kSettingsNotSpecified = "Communication settings not specified.";
constexpr const char* kSessionAlreadyStarted = "Programming session already started.";
constexpr const char* kDeviceNotSupported = "Invalid instrument detected or device not supported.";
constexpr const char* kDeviceAlreadySpecified = "Device already specified.";
// This is a printf-style template, so the caller must supply exactly one int, the serial number,
// for the %d.
constexpr const char* kInstrumentNotConnected =
    "The instrument with serial number %d is not connected to the USB port.";
// The limit appears only inside this text, and no constant in this file is tied to it, so a new
// limit must be written here as well.
constexpr const char* kTooManyInstruments = "No more than 32 instruments can be used simultaneously.";
constexpr const char* kNoInstrumentConfigured = "At least one instrument must be configured.";
constexpr const char* kInvalidSerialNumber = "Invalid Serial Number";
// kNoErrors and kWorking are status texts for the normal case, not error messages.
constexpr const char* kNoErrors = "No Errors";
constexpr const char* kWorking = "Working...";
constexpr const char* kInternalThreadError = "Internal Thread Error";

} // namespace zentiq::text
