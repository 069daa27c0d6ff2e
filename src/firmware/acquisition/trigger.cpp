#include "acquisition/trigger.h"

#include <cstdint>

#include "acquisition/samples.h"
#include "app/settings.h"

namespace {

// 150 is the start so that x_pos 0 never reaches below sample 0.
constexpr int SEARCH_FIRST = 150;

}  // namespace

void trigger_search() {
    const std::int32_t band_low = static_cast<std::int32_t>(settings.vt) - settings.trig_sens;
    const std::int32_t band_high = static_cast<std::int32_t>(settings.vt) + settings.trig_sens;
    const bool rising = settings.trig_slope == 0;
    bool armed = acq.acq_state == ACQ_ARMED;

    acq.trig_pos = TRIGGER_SEARCH_END;
    acq.acq_state = ACQ_UNTRIGGERED;
    for (int i = SEARCH_FIRST; i < TRIGGER_SEARCH_END; ++i) {
        const std::int32_t r = to_raw_row(sample_buffer.s[i], settings.vdiv);
        // Arming is tested before firing on the same sample.
        if (rising) {
            if (!armed && r < band_low) armed = true;
            if (armed && r > band_high) {
                acq.trig_pos = static_cast<std::uint16_t>(i);
                acq.acq_state = ACQ_TRIGGERED;
                break;
            }
        } else {
            if (!armed && r > band_high) armed = true;
            if (armed && r < band_low) {
                acq.trig_pos = static_cast<std::uint16_t>(i);
                acq.acq_state = ACQ_TRIGGERED;
                break;
            }
        }
    }
    acq.scan_count = 0;
}
