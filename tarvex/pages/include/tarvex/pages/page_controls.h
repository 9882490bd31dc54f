#pragma once
// Control ids of the factory pages (found with findControl on the page) and the step message
// each page posts to itself between two objects of a run.
#include "tarvex/window_messages.h"

namespace tarvex {

constexpr int WM_MEASUREMENT_STEP = WM_USER + 3;
constexpr int WM_TRIMMING_STEP = WM_USER + 4;
constexpr int WM_OFFSETS_STEP = WM_USER + 5;
constexpr int WM_MISC_STEP = WM_USER + 6;
constexpr int WM_THRESHOLDS_STEP = WM_USER + 14;
constexpr int WM_DIAGNOSTICS_STEP = WM_USER + 15;

namespace control {
// Every page
constexpr int kGet = 1050;
constexpr int kSend = 1051;
// Diagnostics
constexpr int kDiagnosticsList = 1200;
// Measurement
constexpr int kLength = 1201;
constexpr int kGradient = 1202;
constexpr int kResolution = 1203;
constexpr int kCalc = 1204;
constexpr int kScaleFactor = 1205;
constexpr int kCycleTime = 1206;
constexpr int kDelayTime = 1207;
constexpr int kMeasurementUnits = 1208;
constexpr int kLengthUnit = 1209;
constexpr int kGradientUnit = 1210;
// Thresholds: the seven fields in the order of thresholdObjects(), then the six flags in the
// order of thresholdFlags()
constexpr int kFirstThreshold = 1211;
constexpr int kFirstThresholdFlag = 1218;
// Trimming
constexpr int kTrimMode = 1224;
constexpr int kUpperLimit = 1225;
constexpr int kStartValue = 1226;
constexpr int kInterval = 1227;
constexpr int kAdjustment = 1228;
// Offsets: the three command buttons in the order of offsetCommands()
constexpr int kDirection = 1229;
constexpr int kFactoryOffset = 1230;
constexpr int kReverseOffset = 1231;
constexpr int kFirstOffsetCommand = 1232;
// Misc
constexpr int kTemperature = 1235;
constexpr int kChargePump = 1236;
constexpr int kManufactureDate = 1237;
constexpr int kSetManufactureDate = 1238;
constexpr int kSerialNumber = 1239;
constexpr int kVelocityWindow = 1240;
constexpr int kMacAddress = 1241;
constexpr int kMacAddressText = 1242;
constexpr int kMaximumPosition = 1243;
constexpr int kMinimumPosition = 1244;
constexpr int kMailboxUpdateTime = 1245;
constexpr int kIoDataSize = 1246;
constexpr int kMagnetCount = 1247;
constexpr int kMoreMagnetsAllowed = 1248;
constexpr int kResetSensor = 1249;
} // namespace control

} // namespace tarvex
