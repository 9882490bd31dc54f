#pragma once
// The factory pages, each made by its own source file.
#include <QWidget>

#include "tarvex/setup_page.h"

namespace tarvex {

SetupPage* makeThresholdsPage(CSetupDlg* dlg, QWidget* parent);
SetupPage* makeDiagnosticsPage(CSetupDlg* dlg, QWidget* parent);
SetupPage* makeMeasurementPage(CSetupDlg* dlg, QWidget* parent);
SetupPage* makeTrimmingPage(CSetupDlg* dlg, QWidget* parent);
SetupPage* makeOffsetsPage(CSetupDlg* dlg, QWidget* parent);
SetupPage* makeMiscPage(CSetupDlg* dlg, QWidget* parent);

} // namespace tarvex
