/*
 * Sorts a file dropped on a window into a probe recording, a saved state or a signal, in that
 * order. The name's ending decides first, and the opening bytes are looked at only when no known
 * ending matches. Success returns nullopt with the result in out; a reader's error is returned
 * before out is touched.
 */
#include "host/common/options/dropped_file.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "host/common/files/recording_csv.h"
#include "host/common/files/recording_wav.h"
#include "host/common/options/signal_option.h"

namespace {

// Only the path's characters are lowered, so ending must be given in lower case.
bool ends_with_any_case(const std::string& path, std::string_view ending) {
    // Keeps the unsigned subtraction below from wrapping on a path shorter than the ending.
    if (path.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c = path[path.size() - ending.size() + i];
        if (std::tolower(static_cast<unsigned char>(c)) != ending[i]) return false;
    }
    return true;
}

bool opens_with_state_magic(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::array<std::uint8_t, STATE_MAGIC.size()> head{};
    // A file shorter than the magic gives a short read and so counts as no match.
    const bool read = std::fread(head.data(), 1, head.size(), f) == head.size();
    std::fclose(f);
    return read && head == STATE_MAGIC;
}

}  // namespace

std::optional<std::string> read_dropped_file(const std::string& path, DroppedFile& out) {
    const bool csv = ends_with_any_case(path, ".csv");
    if (csv || ends_with_any_case(path, ".wav")) {
        // What --probe csv:PATH and wav:PATH start from: no offset, the first channel, a
        // full scale of 1 V. The path goes to the reader as it is, commas and all.
        ProbeSignal probe;
        probe.kind = PROBE_RECORDING;
        probe.offset = 0;
        const auto error = csv ? read_csv_recording(path, {}, probe.recording)
                               : read_wav_recording(path, 1, 1.0, probe.recording);
        if (error) return error;
        out.probe = std::make_shared<const ProbeSignal>(std::move(probe));
        out.state = false;
        return std::nullopt;
    }
    // Nothing is loaded here: out.state only marks the path as a state, and out.signal keeps its
    // earlier value.
    if (ends_with_any_case(path, ".png") || opens_with_state_magic(path)) {
        out.probe = nullptr;
        out.state = true;
        return std::nullopt;
    }
    SignalSource source;
    if (auto error = read_signal_file(path, source)) return error;
    out.probe = nullptr;
    out.state = false;
    out.signal = source;
    return std::nullopt;
}
