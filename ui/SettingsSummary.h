#pragma once
#include <vector>

#include "task/qvxReelwrightType.h"
#include "ui/ConversionDriver.h"

namespace rwt {

// The read-only summary of a task: the source facts and every target
// setting, one row a value ('[File Size] = 10240 Bytes'), under the groups
// "Source File Information" and "Target Settings" (bold) with its three
// groups General, Video and Audio Settings.
std::vector<SummaryRow> SettingsSummaryRows(const TqvxReelwrightSettings& settings);

}  // namespace rwt
