#include "host/common/workbench/rewind_ring.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Equal bytes that end a run: fewer are kept inside it, as a run's header costs 8.
constexpr std::size_t RUN_GAP = 16;
constexpr std::size_t WORD = 8;
constexpr std::size_t BLOCK = 64;  // equal stretches are skipped a block at a time

bool words_differ(const std::uint8_t* a, const std::uint8_t* b, std::size_t at, std::size_t n) {
    if (at + WORD <= n) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + at, WORD);
        std::memcpy(&y, b + at, WORD);
        return x != y;
    }
    return std::memcmp(a + at, b + at, n - at) != 0;
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

// A run of the older state's bytes, at their offset.
void put_run(std::vector<std::uint8_t>& out, std::size_t offset, const std::uint8_t* bytes,
             std::size_t length) {
    put_u32(out, offset);
    put_u32(out, length);
    out.insert(out.end(), bytes, bytes + length);
}

std::uint32_t get_u32(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

}  // namespace

std::size_t RewindRing::cost(const Entry& entry) {
    // Besides the runs: the deque's slot and the tag's heap parts.
    return 96 + sizeof(Entry) + entry.runs.capacity() +
           entry.tag.probe_front.held_starts.capacity() * 8 +
           entry.tag.recording.accepted.capacity() * sizeof(KeyCode);
}

void RewindRing::push(std::span<const std::uint8_t> state, const RewindTag& tag,
                      std::int64_t now_ms) {
    if (!primed_) {
        newest_.assign(state.begin(), state.end());
    } else {
        // The older state becomes an entry: its bytes wherever the new one differs, while
        // the new one's are written over it, so newest_ ends as the new state.
        runs_.clear();
        std::uint8_t* old = newest_.data();
        const std::uint8_t* now = state.data();
        const std::size_t old_size = newest_.size();
        const std::size_t n = std::min(old_size, state.size());
        std::size_t i = 0;
        while (i < n) {
            if (i + BLOCK <= n && std::memcmp(old + i, now + i, BLOCK) == 0) {
                i += BLOCK;
                continue;
            }
            if (!words_differ(old, now, i, n)) {
                i += WORD;
                continue;
            }
            const std::size_t start = i;
            std::size_t end = std::min(i + WORD, n);
            i = end;
            while (i < n) {
                if (words_differ(old, now, i, n)) {
                    end = std::min(i + WORD, n);
                    i = end;
                } else if (i - end >= RUN_GAP) {
                    break;
                } else {
                    i += WORD;
                }
            }
            put_run(runs_, start, old + start, end - start);
            std::memcpy(old + start, now + start, end - start);
        }
        // A signal table of another length changes the size: what the older state had
        // beyond the new one's end is one more run.
        if (old_size > n) put_run(runs_, n, old + n, old_size - n);
        newest_.resize(state.size());
        if (state.size() > n)
            std::copy(state.begin() + static_cast<std::ptrdiff_t>(n), state.end(),
                      newest_.begin() + static_cast<std::ptrdiff_t>(n));
        Entry entry;
        if (!runs_.empty()) entry.runs.assign(runs_.begin(), runs_.end());
        entry.runs_size = runs_.size();
        entry.size = old_size;
        entry.tag = std::move(newest_tag_);
        entry.at_ms = newest_ms_;
        entry_bytes_ += cost(entry);
        entries_.push_back(std::move(entry));
    }
    newest_tag_ = tag;
    newest_ms_ = now_ms;
    primed_ = true;
    drop_old(now_ms);
}

bool RewindRing::step_back(std::vector<std::uint8_t>& state, RewindTag& tag) {
    if (entries_.empty()) return false;
    Entry& entry = entries_.back();
    const std::uint8_t* runs = entry.runs.data();
    if (entry.packed && entry.runs_size != entry.runs.size()) {
        scratch_.resize(entry.runs_size);
        uLongf unpacked = static_cast<uLongf>(entry.runs_size);
        if (uncompress(scratch_.data(), &unpacked, entry.runs.data(),
                       static_cast<uLong>(entry.runs.size())) != Z_OK ||
            unpacked != entry.runs_size) {
            return false;
        }
        runs = scratch_.data();
    }
    newest_.resize(entry.size);
    for (std::size_t at = 0; at < entry.runs_size;) {
        const std::uint32_t offset = get_u32(runs + at);
        const std::uint32_t length = get_u32(runs + at + 4);
        std::memcpy(newest_.data() + offset, runs + at + 8, length);
        at += 8 + length;
    }
    entry_bytes_ -= cost(entry);
    newest_tag_ = std::move(entry.tag);
    newest_ms_ = entry.at_ms;
    if (packed_count_ == entries_.size()) --packed_count_;
    entries_.pop_back();
    state = newest_;
    tag = newest_tag_;
    return true;
}

void RewindRing::clear() {
    entries_.clear();
    packed_count_ = 0;
    newest_.clear();
    newest_tag_ = {};
    primed_ = false;
    entry_bytes_ = 0;
}

std::size_t RewindRing::bytes() const {
    return entry_bytes_ + newest_.capacity() + runs_.capacity() + scratch_.capacity();
}

void RewindRing::pack(Entry& entry) {
    entry.packed = true;
    if (entry.runs.empty()) return;
    uLongf packed = compressBound(static_cast<uLong>(entry.runs.size()));
    std::vector<std::uint8_t> out(packed);
    // The fastest level: the runs hold trace samples and counters, which no level packs far.
    if (compress2(out.data(), &packed, entry.runs.data(), static_cast<uLong>(entry.runs.size()),
                  1) != Z_OK ||
        packed >= entry.runs.size()) {
        return;  // kept as it is; runs_size == runs.size() says so
    }
    out.resize(packed);
    out.shrink_to_fit();
    entry_bytes_ -= cost(entry);
    entry.runs.swap(out);
    entry_bytes_ += cost(entry);
}

void RewindRing::drop_old(std::int64_t now_ms) {
    while (!entries_.empty()) {
        if (now_ms - entries_.front().at_ms <= limits_.keep_ms && bytes() <= limits_.max_bytes) {
            return;
        }
        // Short of memory, the oldest entries are packed before any young one is dropped.
        if (now_ms - entries_.front().at_ms <= limits_.keep_ms && packed_count_ < entries_.size()) {
            pack(entries_[packed_count_++]);
            continue;
        }
        entry_bytes_ -= cost(entries_.front());
        entries_.pop_front();
        if (packed_count_ > 0) --packed_count_;
    }
}
