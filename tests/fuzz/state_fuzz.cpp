// Fuzz target for the firmware's state check. The input patches a state saved mid-session:
// each four bytes name an offset (three bytes, little-endian, taken modulo the state's size)
// and the byte to put there, so that small inputs reach every field of a state far larger
// than they are. The load must refuse the bytes or take them; a state it takes must then run
// on, keys and all, without storing off the frame or reading past a table (which the
// sanitizers catch), and save back to bytes it takes again.
#include <cstdint>
#include <iterator>
#include <vector>

#include "app/core.h"
#include "fuzz_harness.h"

namespace {

constexpr KeyCode KEYS[] = {KEY_RIGHT, KEY_PLUS, KEY_P, KEY_MINUS, KEY_M, KEY_LEFT, KEY_P};

std::vector<std::uint8_t> saved() {
    std::vector<std::uint8_t> bytes(core_state_size());
    bytes.resize(core_save_state(bytes));
    return bytes;
}

// A session some way in: a menu item moved, a range changed, HOLD and back.
const std::vector<std::uint8_t>& mid_session() {
    static const std::vector<std::uint8_t> bytes = [] {
        core_power_on({});
        for (int pass = 0; pass < 60; ++pass) {
            if (pass % 8 == 0) core_push_key(KEYS[(pass / 8) % std::size(KEYS)]);
            core_run_pass();
        }
        return saved();
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes = mid_session();
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::size_t at = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % bytes.size();
        bytes[at] = data[i + 3];
    }
    if (!core_load_state(bytes)) return 0;
    for (const KeyCode key : KEYS) {
        core_push_key(key);
        core_run_pass();
        core_run_pass();
    }
    fuzz_check(core_load_state(saved()), "a state the device ran on saves to bytes it takes");
    return 0;
}
