// The window's rewind: the firmware's state after every pass of the last minute, so that a
// held Backspace can step the session back pass by pass. Only the newest state is kept
// whole; each older one is kept as the runs of bytes where it differs from the state after
// it (most passes change a few hundred bytes: a blink, a clock tick, the trace), so a pass
// costs one comparison of the two states and no packing. A step back writes the newest
// entry's runs over the newest state, which gives the one before. Only when the ring would
// otherwise drop states younger than a minute are the oldest entries packed with zlib.
// What the host keeps beside the firmware (the probe and its front end, the recording's
// length) rides along in the same entry.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "host/common/seam/host_probe.h"
#include "host/common/workbench/session_record.h"

// What a step back puts back besides the firmware's bytes.
struct RewindTag {
    std::shared_ptr<const ProbeSignal> probe;  // null: none attached
    ProbeFrontState probe_front;
    SessionRecorder::Mark recording;
};

struct RewindLimits {
    std::int64_t keep_ms = 60'000;      // states older than this go
    std::size_t max_bytes = 32u << 20;  // and the oldest go while the ring holds more
};

class RewindRing {
   public:
    explicit RewindRing(RewindLimits limits = {}) : limits_(limits) {}

    // The state after a pass, at now_ms (steady milliseconds), with what the host keeps.
    void push(std::span<const std::uint8_t> state, const RewindTag& tag, std::int64_t now_ms);
    // The state before the newest one into state and tag, which becomes the newest; false,
    // with nothing changed, when there is none.
    bool step_back(std::vector<std::uint8_t>& state, RewindTag& tag);
    // Forgets every state (a state loaded from a file starts a new history).
    void clear();

    // The states a step back can still reach.
    std::size_t steps() const { return entries_.size(); }
    // What the ring holds: the entries' runs, the entries and the newest state whole.
    std::size_t bytes() const;
    // The entries kept packed (the oldest, once memory ran short).
    std::size_t packed_steps() const { return packed_count_; }

   private:
    struct Entry {
        // The runs where this state differs from the one after, each its offset and length
        // (4 bytes each, native order) and this state's bytes there; zlib once packed.
        std::vector<std::uint8_t> runs;
        std::size_t runs_size = 0;  // the runs' length unpacked
        bool packed = false;
        std::size_t size = 0;  // this state's own length
        RewindTag tag;
        std::int64_t at_ms = 0;
    };
    static std::size_t cost(const Entry& entry);
    void drop_old(std::int64_t now_ms);
    void pack(Entry& entry);

    RewindLimits limits_;
    std::deque<Entry> entries_;     // oldest first; the newest state is newest_, not an entry
    std::size_t packed_count_ = 0;  // the first entries_ that are packed (or tried to be)
    std::vector<std::uint8_t> newest_;
    RewindTag newest_tag_;
    std::int64_t newest_ms_ = 0;
    bool primed_ = false;
    std::size_t entry_bytes_ = 0;
    std::vector<std::uint8_t> runs_;     // the runs being gathered for the next entry
    std::vector<std::uint8_t> scratch_;  // a packed entry's runs unpacked
};
