// The firmware's whole state as bytes, so that a host can keep it in a file or a rewind ring
// and later carry on from it to the same frames: every field that shapes a later pass, each
// written on its own in little-endian order into the caller's buffer (never a memory image
// of a structure, whose padding and byte order belong to one build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Walks the fields one by one, in the one order the save and the load share: counting their
// bytes, writing them, checking them, or reading them back. A load checks every field first
// and only then reads, so bytes that fail the check change nothing. The field list is
// firmware_state_fields (firmware_state.cpp) plus the modules' own hidden fields.
class StateIo {
   public:
    enum Mode : std::uint8_t { COUNT, WRITE, CHECK, READ };

    StateIo(Mode mode, std::uint8_t* bytes, std::size_t size)
        : mode_(mode), bytes_(bytes), size_(size) {}

    // Each returns the field's value as written or as found in the bytes, so that a count
    // read from the bytes can size what follows it even while checking. A value above max
    // fails the check. Only a READ stores into the field.
    std::uint64_t u8(std::uint8_t& field, std::uint64_t max = 0xFF) { return take(field, max); }
    std::uint64_t u16(std::uint16_t& field, std::uint64_t max = 0xFFFF) { return take(field, max); }
    std::uint64_t u32(std::uint32_t& field, std::uint64_t max = 0xFFFFFFFF) {
        return take(field, max);
    }
    std::uint64_t u64(std::uint64_t& field) { return take(field, ~0ull); }
    // Signed fields travel as their two's-complement bits.
    // max bounds the bits, so a small max refuses every negative value too.
    void i8(std::int8_t& field) { signed_take<std::uint8_t>(field, 0xFF); }
    void i32(std::int32_t& field, std::uint64_t max = 0xFFFFFFFF) {
        signed_take<std::uint32_t>(field, max);
    }
    void flag(bool& field) {
        const std::uint64_t v = next(field ? 1 : 0, 1, 1);
        if (mode_ == READ) field = v != 0;
    }
    void chars(char* text, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) signed_take<std::uint8_t>(text[i], 0xFF);
    }
    // Arrays in one step each: the sample memory and the frame are most of the state.
    void u8s(std::uint8_t* values, std::size_t count, std::uint64_t max = 0xFF) {
        std::uint8_t* p = block(count);
        if (p == nullptr) return;
        if (mode_ == WRITE) {
            for (std::size_t i = 0; i < count; ++i) p[i] = values[i];
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (p[i] > max) ok_ = false;
        }
        if (mode_ == READ && ok_) {
            for (std::size_t i = 0; i < count; ++i) values[i] = p[i];
        }
    }
    void u16s(std::uint16_t* values, std::size_t count) {
        std::uint8_t* p = block(2 * count);
        if (p == nullptr) return;
        if (mode_ == WRITE) {
            for (std::size_t i = 0; i < count; ++i) {
                p[2 * i] = static_cast<std::uint8_t>(values[i]);
                p[2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
            }
        } else if (mode_ == READ) {
            for (std::size_t i = 0; i < count; ++i) values[i] = u16_at(p + 2 * i);
        }
    }
    // The next n bytes of a READ, for a field that reads itself (the frame); null when they
    // are not there. Only for a READ: the other modes pass over the bytes.
    const std::uint8_t* bytes_in(std::size_t n) { return mode_ == READ ? block(n) : nullptr; }
    static std::uint16_t u16_at(const std::uint8_t* p) {
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }

    Mode mode() const { return mode_; }
    // Bytes counted, written or read so far.
    std::size_t used() const { return at_; }
    // False once a field did not fit the buffer or failed its check.
    bool ok() const { return ok_; }

   private:
    template <typename T>
    std::uint64_t take(T& field, std::uint64_t max) {
        const std::uint64_t v = next(field, sizeof(T), max);
        if (mode_ == READ) field = static_cast<T>(v);
        return v;
    }
    template <typename Bits, typename T>
    void signed_take(T& field, std::uint64_t max) {
        Bits bits = static_cast<Bits>(field);
        take(bits, max);
        if (mode_ == READ) field = static_cast<T>(bits);
    }

    // The next n bytes of the buffer, or null once counting, past its end or past a failure.
    std::uint8_t* block(std::size_t n) {
        if (mode_ == COUNT || !ok_) {
            at_ += n;
            return nullptr;
        }
        if (size_ - at_ < n) {
            ok_ = false;
            return nullptr;
        }
        std::uint8_t* p = bytes_ + at_;
        at_ += n;
        return p;
    }

    // Counts, writes, or reads width bytes. Past the end of the buffer, or past a failed
    // check, nothing more is read or written.
    std::uint64_t next(std::uint64_t value, unsigned width, std::uint64_t max) {
        if (mode_ == COUNT || !ok_) {
            at_ += width;
            return value;
        }
        if (size_ - at_ < width) {
            ok_ = false;
            return value;
        }
        std::uint8_t* p = bytes_ + at_;
        at_ += width;
        if (mode_ == WRITE) {
            for (unsigned i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
            return value;
        }
        std::uint64_t found = 0;
        for (unsigned i = 0; i < width; ++i) found |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        if (found > max) ok_ = false;
        return ok_ ? found : value;
    }

    Mode mode_;
    std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The modules' hidden fields, in their own files next to the state they hold.
void trace_state_fields(StateIo& io);      // the whole-draw skip records
void menu_keys_state_fields(StateIo& io);  // whether F.SAVE has filled the file slot
void core_state_fields(StateIo& io);       // keys taken since power-on

// Every field, in file order, through io. A CHECK or READ over the LCD frame compares it
// with the frame there is: a READ mirrors the pixels that change to the host.
void firmware_state_fields(StateIo& io);

// The bytes firmware_state_save writes for the state there is now (the signal table's length
// is part of it).
std::size_t firmware_state_size();
// Writes the state into out; the bytes used, or 0 (nothing meaningful written) when out is
// too small. Between passes, on the firmware thread or while none runs.
std::size_t firmware_state_save(std::span<std::uint8_t> out);
// Puts back a state firmware_state_save wrote: true when bytes held exactly one whole state
// with every field in range, false with nothing changed otherwise. The pixels that differ
// from the frame there is reach the host, so its copy stays the frame's.
bool firmware_state_load(std::span<const std::uint8_t> bytes);
