/*
 * Returns the six factory page makers in a fixed order, from thresholds to misc.
 */
#include "tarvex/factory_pages.h"

#include "pages.h"

namespace tarvex {

std::array<PageFactory, 6> factoryPageFactories() {
    return {makeThresholdsPage, makeDiagnosticsPage, makeMeasurementPage,
            makeTrimmingPage,   makeOffsetsPage,     makeMiscPage};
}

} // namespace tarvex
