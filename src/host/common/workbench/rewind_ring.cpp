#include "host/common/workbench/rewind_ring.h"

#include <zlib.h>

#include <algorithm>

namespace {

// What an entry costs besides its packed bytes: the deque's slot, the tag's heap parts.
std::size_t entry_overhead(const RewindTag& tag) {
    return 96 + sizeof(RewindTag) + tag.probe_front.held_starts.capacity() * 8 +
           tag.recording.accepted.capacity() * sizeof(KeyCode);
}

}  // namespace

void RewindRing::push(std::span<const std::uint8_t> state, const RewindTag& tag,
                      std::int64_t now_ms) {
    if (primed_) {
        // The older state becomes an entry: its difference from the new one. Both are padded
        // with zeros to the longer (a signal table of another length changes the size).
        const std::size_t n = std::max(newest_.size(), state.size());
        scratch_.assign(n, 0);
        std::copy(newest_.begin(), newest_.end(), scratch_.begin());
        for (std::size_t i = 0; i < state.size(); ++i) scratch_[i] ^= state[i];
        Entry entry;
        uLongf packed = compressBound(static_cast<uLong>(n));
        entry.packed.resize(packed);
        // The fastest level: the difference is mostly zeros, which every level packs alike.
        compress2(entry.packed.data(), &packed, scratch_.data(), static_cast<uLong>(n), 1);
        entry.packed.resize(packed);
        entry.packed.shrink_to_fit();
        entry.size = newest_.size();
        entry.tag = std::move(newest_tag_);
        entry.at_ms = newest_ms_;
        packed_bytes_ += entry.packed.size() + entry_overhead(entry.tag);
        entries_.push_back(std::move(entry));
    }
    newest_.assign(state.begin(), state.end());
    newest_tag_ = tag;
    newest_ms_ = now_ms;
    primed_ = true;
    drop_old(now_ms);
}

bool RewindRing::step_back(std::vector<std::uint8_t>& state, RewindTag& tag) {
    if (entries_.empty()) return false;
    Entry& entry = entries_.back();
    const std::size_t n = std::max(newest_.size(), entry.size);
    scratch_.assign(n, 0);
    uLongf unpacked = static_cast<uLongf>(n);
    if (uncompress(scratch_.data(), &unpacked, entry.packed.data(),
                   static_cast<uLong>(entry.packed.size())) != Z_OK ||
        unpacked != n) {
        return false;
    }
    for (std::size_t i = 0; i < newest_.size(); ++i) scratch_[i] ^= newest_[i];
    scratch_.resize(entry.size);
    newest_.swap(scratch_);
    newest_tag_ = std::move(entry.tag);
    newest_ms_ = entry.at_ms;
    packed_bytes_ -= entry.packed.size() + entry_overhead(newest_tag_);
    entries_.pop_back();
    state = newest_;
    tag = newest_tag_;
    return true;
}

void RewindRing::clear() {
    entries_.clear();
    newest_.clear();
    newest_tag_ = {};
    primed_ = false;
    packed_bytes_ = 0;
}

std::size_t RewindRing::bytes() const {
    return packed_bytes_ + newest_.capacity() + scratch_.capacity();
}

void RewindRing::drop_old(std::int64_t now_ms) {
    while (!entries_.empty() && (now_ms - entries_.front().at_ms > limits_.keep_ms ||
                                 bytes() > limits_.max_bytes)) {
        packed_bytes_ -= entries_.front().packed.size() + entry_overhead(entries_.front().tag);
        entries_.pop_front();
    }
}
