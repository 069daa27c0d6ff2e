/*
 * Packs a run's state (firmware core, virtual clock, probe signal and probe front) into one
 * checked file, and brings it back. Saving takes a snapshot, writes its fields in a fixed order,
 * compresses them and frames them with a head and a checksum. Reading undoes this layer by layer,
 * checking the frame before it inflates and each count before it allocates. The field order in the
 * writing and reading functions is the format itself, so a change on one side needs the same
 * change on the other. The file can also travel as base64 text in a JSON document, which is how it
 * is found inside a PNG.
 */
#include "host/common/files/state_file.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <utility>

#include "app/core.h"
#include "host/common/text/error_text.h"
#include "host/common/files/input_file.h"
#include "host/common/files/recording_csv.h"
#include "host/common/files/recording_wav.h"
#include "host/common/files/state_json.h"

namespace {

// A value's bits as another type of the same size (the web build's library has no bit_cast).
template <class To, class From>
To same_bits(const From& from) {
    // Copying the bytes avoids reading an object through a pointer of another type; a size
    // mismatch stops the build.
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// magic, version, payload size, stored size; the stored payload; the CRC-32 of all before it.
constexpr std::size_t HEAD_BYTES = STATE_MAGIC.size() + 2 + 4 + 4;
constexpr std::size_t CRC_BYTES = 4;

// Appends to a string it does not own, which must outlive it. Numbers go out low byte first
// whatever the machine's order, so a file moves between machines.
class ByteOut {
   public:
    explicit ByteOut(std::string& out) : out_(out) {}
    void u8(std::uint64_t v) { put(v, 1); }
    void u16(std::uint64_t v) { put(v, 2); }
    void u32(std::uint64_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void i64(std::int64_t v) { put(static_cast<std::uint64_t>(v), 8); }
    void real(double v) { put(same_bits<std::uint64_t>(v), 8); }
    // A 32-bit length, then the bytes with no terminator, so the text may hold any byte.
    void text(std::string_view s) {
        u32(s.size());
        out_.append(s);
    }
    void bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }

   private:
    // 0x0102 with width 2 is written as 02 01. Bits above the width are dropped without a sign, so
    // a value must fit the field chosen for it.
    void put(std::uint64_t v, unsigned width) {
        for (unsigned i = 0; i < width; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
    }
    std::string& out_;
};

// Reads what ByteOut wrote; past the end every read gives 0 and ok() turns false.
class ByteIn {
   public:
    explicit ByteIn(std::string_view in) : in_(in) {}
    std::uint64_t u8() { return get(1); }
    std::uint64_t u16() { return get(2); }
    std::uint64_t u32() { return get(4); }
    std::uint64_t u64() { return get(8); }
    std::int64_t i64() { return static_cast<std::int64_t>(get(8)); }
    double real() { return same_bits<double>(get(8)); }
    std::string text() {
        const std::uint64_t n = u32();
        // Compared with what is left rather than by adding to at_, so a huge length cannot wrap
        // around.
        if (n > in_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string s(in_.substr(at_, n));
        at_ += n;
        return s;
    }
    // Returns a view into the input, not a copy: it is valid only as long as the input's bytes
    // are.
    std::string_view bytes(std::size_t n) {
        if (n > in_.size() - at_) {
            ok_ = false;
            return {};
        }
        const std::string_view s = in_.substr(at_, n);
        at_ += n;
        return s;
    }
    // Once false it stays false, so a caller may read a run of fields and ask once, before it
    // relies on any of them.
    bool ok() const { return ok_; }
    // Also asks that nothing is left over, which catches a payload longer than its fields.
    bool done() const { return ok_ && at_ == in_.size(); }
    std::size_t left() const { return in_.size() - at_; }

   private:
    std::uint64_t get(unsigned width) {
        // A short read moves to the end, so the numbers after it read as 0 too: with 3 bytes left,
        // u32() gives 0 and left() becomes 0. at_ never passes the size, which keeps the
        // subtraction from wrapping.
        if (in_.size() - at_ < width) {
            ok_ = false;
            at_ = in_.size();
            return 0;
        }
        std::uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) {
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[at_ + i])) << (8 * i);
        }
        at_ += width;
        return v;
    }
    std::string_view in_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

std::uint32_t crc32_of(std::string_view bytes) {
    // The call with no data gives zlib's starting value; each piece then continues from the sum of
    // those before it.
    uLong crc = crc32(0L, Z_NULL, 0);
    // In pieces: zlib takes a length of 32 bits.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

// FNV-1a over the values' bits, little-endian: the same recording hashes the same on every
// machine.
std::uint64_t recording_hash(const std::vector<float>& volts) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const float v : volts) {
        const auto bits = same_bits<std::uint32_t>(v);
        // Bits are hashed, not values, so 0.0 and -0.0 count as different. The low byte goes
        // first, by shifts, which is what makes the result independent of the machine.
        for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001b3u;
    }
    return h;
}

// A presence byte comes first, and the recording's fields follow only for a probe of that kind.
// read_probe and read_recording must take the same fields in the same order.
void write_probe(ByteOut& out, const ProbeSignal* p, bool embed) {
    out.u8(p != nullptr ? 1 : 0);
    if (p == nullptr) return;
    out.u8(p->kind);
    for (const double v : {p->freq, p->vpp, p->offset, p->phase, p->duty, p->noise}) out.real(v);
    out.u32(p->seed);
    if (p->kind != PROBE_RECORDING) return;
    const Recording& r = p->recording;
    out.text(r.format);
    out.text(r.path);
    out.text(r.channel);
    out.real(r.full_scale);
    out.real(r.interval);
    out.real(r.start);
    out.real(r.loop);
    out.u8(r.hold_last ? 1 : 0);
    // Count and hash are written even when the values are not, so that a file read again on resume
    // can be told from one changed since.
    out.u32(r.volts.size());
    out.u64(recording_hash(r.volts));
    out.u8(embed ? 1 : 0);
    if (!embed) return;
    for (const float v : r.volts) out.u32(same_bits<std::uint32_t>(v));
}

// The recording as the state names it: its values from the state, or from its file again.
std::optional<std::string> read_recording(ByteIn& in, Recording& r) {
    r.format = in.text();
    r.path = in.text();
    r.channel = in.text();
    r.full_scale = in.real();
    r.interval = in.real();
    r.start = in.real();
    r.loop = in.real();
    const std::uint64_t hold_last = in.u8();
    r.hold_last = hold_last == 1;
    const std::uint64_t count = in.u32();
    const std::uint64_t hash = in.u64();
    const std::uint64_t embedded = in.u8();
    // One check for all the fields above. The negated comparison also refuses a loop of NaN, and
    // the loop, counted in samples, may not be longer than the recording.
    if (!in.ok() || embedded > 1 || hold_last > 1 || !(r.loop >= 0) ||
        r.loop > static_cast<double>(count) || (r.format != "csv" && r.format != "wav")) {
        return std::string("damaged");
    }
    if (embedded == 1) {
        // Checked before the resize, so a wrong count cannot ask for up to 16 GiB. Dividing what
        // is left avoids multiplying the count.
        if (in.left() / 4 < count) return std::string("damaged");
        r.volts.resize(count);
        for (float& v : r.volts) v = same_bits<float>(static_cast<std::uint32_t>(in.u32()));
    } else {
        Recording again;
        std::optional<std::string> err;
        if (r.format == "csv") {
            err = read_csv_recording(r.path, r.channel, again);
        } else {
            std::uint64_t channel = 0;
            // The WAV reader keeps the channel as decimal digits: "12" gives 1, then 1 * 10 + 2 =
            // 12.
            for (const char c : r.channel) channel = channel * 10 + static_cast<unsigned>(c - '0');
            err = read_wav_recording(r.path, static_cast<std::uint32_t>(channel), r.full_scale,
                                     again);
        }
        if (err) return "its probe's recording: " + *err;
        // Only the values come from the file; interval, start, loop and hold stay as the state
        // gave them, so a choice made before saving is kept.
        r.volts = std::move(again.volts);
    }
    // Applies to embedded values as well as to those read again. The match is bit for bit: one
    // changed sample refuses the state.
    if (r.volts.size() != count || recording_hash(r.volts) != hash) {
        return "its probe's recording " + quoted_path(r.path) +
               " is not the one the state was saved with";
    }
    return std::nullopt;
}

// Does not check for a short read itself: missing bytes read as 0, possibly as "no probe", and
// parse_payload finds ok() false afterwards.
std::optional<std::string> read_probe(ByteIn& in, std::shared_ptr<const ProbeSignal>& out) {
    const std::uint64_t present = in.u8();
    if (present == 0) {
        out = nullptr;
        return std::nullopt;
    }
    ProbeSignal p;
    const std::uint64_t kind = in.u8();
    // Checked before the cast to the enum. A kind numbered above PROBE_FOUT would need this bound
    // raised.
    if (present > 1 || kind > PROBE_FOUT) return std::string("damaged");
    p.kind = static_cast<ProbeKind>(kind);
    for (double* v : {&p.freq, &p.vpp, &p.offset, &p.phase, &p.duty, &p.noise}) *v = in.real();
    p.seed = static_cast<std::uint32_t>(in.u32());
    if (p.kind == PROBE_RECORDING) {
        if (auto err = read_recording(in, p.recording)) return err;
    }
    out = std::make_shared<const ProbeSignal>(std::move(p));
    return std::nullopt;
}

// Each list is preceded by its count, and the firmware goes last. embed decides only whether a
// recording's values are included; the other fields are written either way.
std::string payload_of(const SavedState& s, bool embed) {
    std::string payload;
    ByteOut out(payload);
    out.u64(s.passes);
    out.i64(s.clock.t0_seconds);
    out.u64(s.clock.virtual_ms);
    out.u8(s.clock.calendar_held ? 1 : 0);
    out.i64(s.clock.held_seconds);
    out.u32(s.clock.holds_ahead.size());
    for (const CalendarHoldAhead& h : s.clock.holds_ahead) {
        out.u32(h.after_reads);
        out.i64(h.seconds);
    }
    write_probe(out, s.probe.get(), embed);
    out.i64(s.probe_front.next_free_ns);
    out.u64(s.probe_front.capture_count);
    out.i64(s.probe_front.last_t0_ns);
    out.u32(s.probe_front.held_starts.size());
    for (const std::int64_t t : s.probe_front.held_starts) out.i64(t);
    out.u8(s.probe_front.over_range ? 1 : 0);
    out.u32(s.firmware.size());
    out.bytes(s.firmware.data(), s.firmware.size());
    return payload;
}

// The probe samples at the virtual clock in nanoseconds, 64 bits signed: no run sleeps longer
// than they hold (292 years), so a file that says it did is damaged.
constexpr std::uint64_t VIRTUAL_MS_MAX = std::numeric_limits<std::int64_t>::max() / 1'000'000;

// Fills s as it goes, so on an error s is partly written and must be dropped. The error is either
// the bare word "damaged" or a full phrase about the recording, and the caller words its message
// by that.
std::optional<std::string> parse_payload(std::string_view payload, SavedState& s) {
    ByteIn in(payload);
    const std::string damaged = "damaged";
    s.passes = in.u64();
    s.clock.t0_seconds = in.i64();
    s.clock.virtual_ms = in.u64();
    const std::uint64_t held = in.u8();
    s.clock.held_seconds = in.i64();
    const std::uint64_t holds = in.u32();
    // A hold takes 12 bytes, 4 for its reads and 8 for its seconds: with 30 bytes left, no more
    // than 2 can follow. A count beyond that is refused before the resize.
    if (!in.ok() || s.clock.virtual_ms > VIRTUAL_MS_MAX || held > 1 || holds > in.left() / 12) {
        return damaged;
    }
    s.clock.calendar_held = held == 1;
    s.clock.holds_ahead.resize(holds);
    for (CalendarHoldAhead& h : s.clock.holds_ahead) {
        h.after_reads = static_cast<std::uint32_t>(in.u32());
        h.seconds = in.i64();
    }
    if (auto err = read_probe(in, s.probe)) return err;
    s.probe_front.next_free_ns = in.i64();
    s.probe_front.capture_count = in.u64();
    s.probe_front.last_t0_ns = in.i64();
    const std::uint64_t starts = in.u32();
    // The same guard at 8 bytes a start.
    if (!in.ok() || starts > in.left() / 8) return damaged;
    s.probe_front.held_starts.resize(starts);
    for (std::int64_t& t : s.probe_front.held_starts) t = in.i64();
    const std::uint64_t over_range = in.u8();
    if (!in.ok() || over_range > 1) return damaged;
    s.probe_front.over_range = over_range == 1;
    const std::string_view firmware = in.bytes(in.u32());
    // The last check of the payload: it fails if any earlier read ran short or if bytes remain
    // after the firmware.
    if (!in.done()) return damaged;
    s.firmware.assign(firmware.begin(), firmware.end());
    return std::nullopt;
}

// The state file inside a PNG's state chunk, or an empty string when it holds none.
std::optional<std::string> file_in_png(std::string_view png, std::string& file) {
    struct Reader {
        std::string_view bytes;
        std::size_t at = 0;
    } reader{png, 0};
    // Errors jump back to the setjmp below instead of returning, and warnings are dropped.
    png_structp p = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp s, png_const_charp) { png_longjmp(s, 1); },
        [](png_structp, png_const_charp) {});
    if (p == nullptr) return std::string("cannot be read (out of memory)");
    png_infop info = png_create_info_struct(p);
    // A libpng error, or a short read in the callback, comes back here with a nonzero value. The
    // jump skips destructors, so no object that needs one may be made between here and the end of
    // png_read_info.
    if (info == nullptr || setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        return std::string("is a damaged PNG");
    }
    // libpng pulls its input through this, from the bytes in memory; running out of them counts as
    // an error.
    png_set_read_fn(p, &reader, [](png_structp s, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(s));
        if (r->bytes.size() - r->at < n) png_longjmp(s, 1);
        std::memcpy(out, r->bytes.data() + r->at, n);
        r->at += n;
    });
    // Reads the chunks up to the image data and decodes no pixels, so the state's text must stand
    // before the image.
    png_read_info(p, info);
    png_textp texts = nullptr;
    const int count = png_get_text(p, info, &texts, nullptr);
    std::string document;
    for (int i = 0; i < count; ++i) {
        // If several texts carry the key, the last one is used. The text belongs to info and is
        // copied before that is destroyed.
        if (std::strcmp(texts[i].key, STATE_PNG_KEY) == 0) {
            document.assign(texts[i].text, texts[i].text_length);
        }
    }
    png_destroy_read_struct(&p, &info, nullptr);

    // Must match, to the blank after the colon, what state_json_with_file writes: the document is
    // searched as text, not parsed.
    const std::string opening = json_quote(SAVED_STATE_MEMBER) + ": \"";
    const std::size_t from = document.find(opening);
    if (from == std::string::npos) return std::string("holds no saved state (--embed-state)");
    const std::size_t begin = from + opening.size();
    // The base64 alphabet has no quote, so the first one ends the value.
    const std::size_t end = document.find('"', begin);
    if (end == std::string::npos) return std::string("is damaged (its saved state)");
    // URL-safe base64 without padding.
    std::uint32_t bits = 0;
    // Bits waiting in the low end of bits. "QUI" is 16, 20, 8: after two characters 12 bits give
    // byte 65 ('A') and leave 4; the third makes 10, giving 66 ('B'). The last 2 are filler and
    // are dropped.
    int held = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = document[i];
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '-') v = 62;
        if (c == '_') v = 63;
        if (v < 0) return std::string("is damaged (its saved state)");
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            file.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return std::nullopt;
}

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The size is compared first, so that a short input is not read past its end.
bool starts_with(std::string_view bytes, const std::array<std::uint8_t, 8>& magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

SavedState saved_state_now(std::uint64_t passes) {
    SavedState s;
    s.firmware.resize(core_state_size());
    // Sized first for what the core asks, then cut to the size it returns.
    s.firmware.resize(core_save_state(s.firmware));
    s.passes = passes;
    s.clock = host_clock_virtual_state();
    // A copy, so later changes to the live probe do not reach the snapshot.
    if (const ProbeSignal* p = host_probe_signal()) s.probe = std::make_shared<ProbeSignal>(*p);
    s.probe_front = host_probe_front_state();
    return s;
}

std::string state_file_bytes(const SavedState& state, bool embed_recording) {
    const std::string payload = payload_of(state, embed_recording);
    // The most zlib can need for this payload. compress2 takes it as the room available and
    // replaces it with the length used, to which the buffer is then cut.
    uLongf stored_size = compressBound(static_cast<uLong>(payload.size()));
    std::string stored(stored_size, '\0');
    // The LCD frame is most of the payload and mostly runs of a few colours; the default
    // level packs it within a few per cent of the best in an eighth of the time.
    compress2(reinterpret_cast<Bytef*>(stored.data()), &stored_size,
              reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()),
              Z_DEFAULT_COMPRESSION);
    stored.resize(stored_size);
    std::string file;
    ByteOut out(file);
    out.bytes(STATE_MAGIC.data(), STATE_MAGIC.size());
    out.u16(STATE_FORMAT_VERSION);
    out.u32(payload.size());
    out.u32(stored.size());
    file += stored;
    // Covers head and stored payload, and is computed before its own 4 bytes are appended.
    out.u32(crc32_of(file));
    return file;
}

std::optional<std::string> state_file_parse(std::string_view bytes, std::string_view name,
                                            SavedState& out) {
    const std::string who = "state file " + quoted_path(name);
    std::string from_png;
    if (starts_with(bytes, PNG_SIGNATURE)) {
        if (auto err = file_in_png(bytes, from_png))
            return "picture " + quoted_path(name) + " " + *err;
        // bytes now points into from_png, which is declared outside this block so that it lives
        // through the rest of the function.
        bytes = from_png;
    }
    if (!starts_with(bytes, STATE_MAGIC)) return who + " is not a state file";
    ByteIn head(bytes.substr(STATE_MAGIC.size()));
    const std::uint64_t version = head.u16();
    if (!head.ok()) return who + " is truncated";
    // Tested before the sizes and the checksum, so a file of another version is reported as such
    // and not as damaged.
    if (version != STATE_FORMAT_VERSION) {
        return who + " is of format version " + std::to_string(version) +
               "; this build reads version " + std::to_string(STATE_FORMAT_VERSION);
    }
    const std::uint64_t payload_size = head.u32();
    const std::uint64_t stored_size = head.u32();
    // The file's length must be exact. The magic is 8 bytes, so the head takes 18: 100 stored
    // bytes make a file of 122, with the checksum at byte 118.
    if (!head.ok() || bytes.size() < HEAD_BYTES + stored_size + CRC_BYTES)
        return who + " is truncated";
    if (bytes.size() > HEAD_BYTES + stored_size + CRC_BYTES) {
        return who + " is damaged (bytes after its end)";
    }
    const std::size_t crc_at = HEAD_BYTES + stored_size;
    ByteIn crc(bytes.substr(crc_at));
    if (crc.u32() != crc32_of(bytes.substr(0, crc_at))) return who + " is damaged (checksum)";
    // The size comes from the file, so it is bounded before that much memory is taken.
    if (payload_size > STATE_FILE_MAX_BYTES * 4) return who + " is damaged";
    std::string payload(payload_size, '\0');
    uLongf inflated = static_cast<uLongf>(payload_size);
    // inflated goes in as the room and comes out as the length; a payload shorter than the head
    // says is refused too.
    if (uncompress(reinterpret_cast<Bytef*>(payload.data()), &inflated,
                   reinterpret_cast<const Bytef*>(bytes.data() + HEAD_BYTES),
                   static_cast<uLong>(stored_size)) != Z_OK ||
        inflated != payload_size) {
        return who + " is damaged";
    }
    // Parsed into a local, so out is changed only on success.
    SavedState s;
    if (auto err = parse_payload(payload, s))
        return who + " " + (*err == "damaged" ? "is " : "") + *err;
    out = std::move(s);
    return std::nullopt;
}

std::optional<std::string> state_file_read(const std::string& path, SavedState& out) {
    std::string bytes;
    if (std::string reason; !read_bounded_file(path, STATE_FILE_MAX_BYTES, bytes, reason)) {
        return "cannot read state file " + quoted_path(path) + ": " + reason;
    }
    return state_file_parse(bytes, path, out);
}

// The core comes first because it can refuse: on false, neither the clock nor the probe has been
// resumed. The clock is set before the probe.
bool saved_state_resume(const SavedState& state, ProbeClock probe_clock) {
    if (!core_load_state(state.firmware)) return false;
    host_clock_resume_virtual(state.clock);
    host_probe_resume(state.probe, probe_clock, state.probe_front);
    return true;
}

// Adds the file as the document's last member. The member starts with a comma, so the document
// must already hold another one.
std::string state_json_with_file(std::string_view document, std::string_view file_bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve(file_bytes.size() * 4 / 3 + 4);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : file_bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        held += 8;
        // The reverse of the decoder in file_in_png: up to 5 bits wait here for the next byte.
        while (held >= 6) {
            held -= 6;
            text.push_back(ALPHABET[(bits >> held) & 63]);
        }
    }
    // Leftover bits are filled up with zeros on the right: the single byte 'A' (65) gives 16, then
    // (65 << 4) & 63 = 16, so "QQ". No padding is added.
    if (held > 0) text.push_back(ALPHABET[(bits << (6 - held)) & 63]);
    // The document ends in its closing brace and a line end: the member goes before them.
    std::string out(document);
    const std::size_t close = out.rfind('}');
    // Without a closing brace that has something before it, the document is returned unchanged.
    if (close == std::string::npos || close == 0) return out;
    std::size_t end = close;
    while (end > 0 && out[end - 1] == '\n') --end;
    out.insert(end, ",\n " + json_quote(SAVED_STATE_MEMBER) + ": \"" + text + "\"");
    return out;
}
