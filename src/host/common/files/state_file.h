// Saved-state files: the whole device (the firmware's state bytes) with what the host adds to
// it (the pass count, the virtual clock and the calendar's replay, the probe attached and
// where its front end stands) in one small file of the project's own format, and the same
// file carried inside a PNG picture's state chunk. The layout is the table in
// docs/saved-states.md.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"

// The first eight bytes: a high byte first, so that a 7-bit transfer shows, and CR LF and
// ^Z after the name, so that a line-end conversion or a text reader shows too.
inline constexpr std::array<std::uint8_t, 8> STATE_MAGIC = {0x89, 'H',  'R',  'S',
                                                            'T',  '\r', '\n', 0x1A};
// Goes up whenever a field is added, changes meaning or goes away; a file of another version
// is refused by name rather than misread.
inline constexpr std::uint16_t STATE_FORMAT_VERSION = 1;
// The largest state file read (a recording's values embedded included).
inline constexpr std::size_t STATE_FILE_MAX_BYTES = 64u << 20;
// The member of the PNG state chunk's document that holds a state file, URL-safe base64.
inline constexpr std::string_view SAVED_STATE_MEMBER = "saved_state";

struct SavedState {
    std::vector<std::uint8_t> firmware;  // core_save_state's bytes
    std::uint64_t passes = 0;            // main-loop passes since power-on
    VirtualClockState clock;
    std::shared_ptr<const ProbeSignal> probe;  // null: none attached
    ProbeFrontState probe_front;
};

// The device and the host as they are now, with passes passes run since power-on. Firmware
// thread between passes, or while none runs; headless (the virtual clock).
SavedState saved_state_now(std::uint64_t passes);

// The file's bytes. A recording on the probe is named (format, path, channel) with its
// length and a hash of its values; embed_recording puts the values in as well.
std::string state_file_bytes(const SavedState& state, bool embed_recording);

// Reads a state file's bytes, or a PNG whose state chunk holds one, into out; a recording
// named but not embedded is read again from its file and must hash as it did. On failure a
// one-line message naming name (without the program prefix), and out is left as it was.
std::optional<std::string> state_file_parse(std::string_view bytes, std::string_view name,
                                            SavedState& out);
// The same from the file at path.
std::optional<std::string> state_file_read(const std::string& path, SavedState& out);

// Carries on from state instead of power-on: the firmware first, which refuses bytes that are
// not a whole state before anything changes, then the virtual clock and the probe, sampled on
// probe_clock. false, with nothing changed, when the firmware refused them.
bool saved_state_resume(const SavedState& state, ProbeClock probe_clock);

// The state document (state_json's text) with the state file added as its last member, for a
// PNG's state chunk.
std::string state_json_with_file(std::string_view document, std::string_view file_bytes);
