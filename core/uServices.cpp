/*
 * One process-wide TServices, created on first call, every pointer null.
 */
#include "core/uServices.h"

namespace cv {

TServices& Services() {
    static TServices services;
    return services;
}

} // namespace cv
