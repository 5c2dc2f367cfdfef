// The records' side of the skipped-updates list; the configuration keeps the list itself.
#include "core/uConfig.h"
#include "discovery/uProductInfo.h"

namespace cv {

bool IsSkipped(const TProductInfo& record) {
    return IsSkipped(record.UpgradeCode, record.Version);
}

void SkipUpdate(const TProductInfo& record) {
    SkipUpdate(record.UpgradeCode, record.Version);
}

} // namespace cv
