/*
 * Sets the fixed step, rounding seconds to whole nanoseconds: 0.02 becomes 20,000,000.
 */
#include "engine/core/Time.h"

#include <cmath>

namespace engine {

void Time::SetFixedDeltaTime(double seconds) {
    if (seconds > 0) fixedStepNs_ = static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

}  // namespace engine
