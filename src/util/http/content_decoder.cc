#include "util/http/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/text/ascii.h"

namespace velk {
namespace {

// Decoded bytes go out in pieces no larger than this.
constexpr std::size_t kPieceBytes = 16 * 1024;
// A reply that stacks more codings than this is refused outright.
constexpr std::size_t kMaxCodings = 5;

Error DecodeError(std::string_view cause) { return Error{"error while decoding the body: " + std::string(cause)}; }
Error TrailingData() { return DecodeError("data after the end of the compressed stream"); }
Error CutStream() { return Error{"unexpected end of the compressed body"}; }

// gzip, and deflate with or without its zlib wrapper.
class ZlibDecoder : public ContentDecoder {
 public:
  explicit ZlibDecoder(bool gzip) : gzip_(gzip) {}
  ~ZlibDecoder() override { Close(); }

  Status Write(std::string_view in, const Output& out) override {
    // One stream after another: several gzip members make one body.
    while (!in.empty()) {
      auto left = WriteStream(in, out);
      if (!left) return Fail(left.error());
      in = in.substr(in.size() - *left);
    }
    return {};
  }

  Status Finish(const Output&) override { return ended_ || !open_ ? Status{} : Fail(CutStream()); }

 private:
  static constexpr std::size_t kRawTrailerBytes = 4;
  // No zlib header needs more than two bytes to be judged; this much more
  // covers a wrapped stream that fails before its first output, whatever
  // the pieces it came in.
  static constexpr std::size_t kWrapperProbeBytes = 64 * 1024;
  static constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};

  // Whether a deflate body may still turn out to lack its zlib wrapper.
  bool Undecided() const { return !gzip_ && !raw_ && !produced_ && probing_; }

  // Decodes `in` up to the end of the stream under way; gives the count of
  // bytes left after that end.
  Result<std::size_t> WriteStream(std::string_view in, const Output& out) {
    if (ended_) {
      if (!gzip_members_) {
        // A raw deflate stream may be followed by a short checksum of its own.
        extra_ += in.size();
        if (extra_ <= kRawTrailerBytes && raw_) return 0;
        return std::unexpected(TrailingData());
      }
      ended_ = false;
      magic_seen_ = 0;
      if (!Open(15 + 16)) return std::unexpected(DecodeError("out of memory"));
    }
    if (!open_ && !Open(gzip_ ? 15 + 32 : 15)) return std::unexpected(DecodeError("out of memory"));
    // After a member, anything but the start of another one is data after
    // the end, as it always was.
    for (std::size_t i = 0; gzip_members_ && magic_seen_ < sizeof kGzipMagic && i < in.size(); ++i) {
      if (static_cast<unsigned char>(in[i]) != kGzipMagic[magic_seen_++]) return std::unexpected(TrailingData());
    }
    if (first_byte_ < 0) first_byte_ = static_cast<unsigned char>(in.front());
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(piece_);
      z_.avail_out = sizeof piece_;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      const std::size_t produced = sizeof piece_ - z_.avail_out;
      if (produced > 0 && (rc == Z_OK || rc == Z_STREAM_END)) {
        if (!produced_) std::string().swap(fed_);
        produced_ = true;
        if (auto written = out(std::string_view(piece_, produced)); !written) return std::unexpected(written.error());
      }
      if (rc == Z_STREAM_END) {
        ended_ = true;
        gzip_members_ = gzip_ && first_byte_ == kGzipMagic[0];
        std::string().swap(fed_);
        const std::size_t rest = z_.avail_in;
        Close();
        return rest;
      }
      if (rc == Z_DATA_ERROR && Undecided()) {
        // Some servers send deflate without the zlib wrapper.
        Close();
        raw_ = true;
        if (!Open(-15)) return std::unexpected(DecodeError("out of memory"));
        std::string fed = std::move(fed_);
        std::string().swap(fed_);
        fed.append(in);
        if (auto again = Write(fed, out); !again) return std::unexpected(again.error());
        return 0;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return std::unexpected(DecodeError(z_.msg ? z_.msg : "invalid compressed data"));
      }
      // Z_BUF_ERROR: all input taken, nothing more to give yet.
      if (rc == Z_BUF_ERROR || (z_.avail_in == 0 && z_.avail_out != 0)) {
        Keep(in);
        return 0;
      }
    }
  }

  // Until the wrapper is settled, what earlier pieces fed is kept for a
  // fresh start without it: the first pieces may be a byte or two.
  void Keep(std::string_view in) {
    if (!Undecided()) return;
    if (fed_.size() + in.size() > kWrapperProbeBytes) {
      probing_ = false;
      std::string().swap(fed_);
    } else {
      fed_.append(in);
    }
  }

  bool Open(int window_bits) {
    z_ = {};
    open_ = inflateInit2(&z_, window_bits) == Z_OK;
    return open_;
  }
  void Close() {
    if (open_) inflateEnd(&z_);
    open_ = false;
  }

  const bool gzip_;
  bool raw_ = false;
  bool open_ = false;
  bool ended_ = false;
  bool produced_ = false;
  bool probing_ = true;
  bool gzip_members_ = false;
  int first_byte_ = -1;
  std::size_t magic_seen_ = 0;
  std::size_t extra_ = 0;
  std::string fed_;
  z_stream z_{};
  char piece_[kPieceBytes];
};

class BrotliDecoder : public ContentDecoder {
 public:
  BrotliDecoder() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~BrotliDecoder() override {
    if (state_) BrotliDecoderDestroyInstance(state_);
  }

  Status Write(std::string_view in, const Output& out) override {
    if (in.empty()) return {};
    if (ended_) return Fail(TrailingData());
    if (!state_) return Fail(DecodeError("out of memory"));
    started_ = true;
    std::size_t available_in = in.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    for (;;) {
      std::size_t available_out = sizeof piece_;
      auto* next_out = reinterpret_cast<std::uint8_t*>(piece_);
      const auto rc =
          BrotliDecoderDecompressStream(state_, &available_in, &next_in, &available_out, &next_out, nullptr);
      if (rc == BROTLI_DECODER_RESULT_ERROR) {
        return Fail(DecodeError(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_))));
      }
      if (const std::size_t produced = sizeof piece_ - available_out; produced > 0) {
        if (auto written = out(std::string_view(piece_, produced)); !written) return written;
      }
      if (rc == BROTLI_DECODER_RESULT_SUCCESS) {
        ended_ = true;
        return available_in == 0 ? Status{} : Fail(TrailingData());
      }
      if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return {};
    }
  }

  Status Finish(const Output&) override { return ended_ || !started_ ? Status{} : Fail(CutStream()); }

 private:
  BrotliDecoderState* state_;
  bool started_ = false;
  bool ended_ = false;
  char piece_[kPieceBytes];
};

// One frame after another, each of which must be whole.
class ZstdDecoder : public ContentDecoder {
 public:
  ZstdDecoder() : stream_(ZSTD_createDStream()) {
    if (stream_) ZSTD_initDStream(stream_);
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

  Status Write(std::string_view in, const Output& out) override {
    if (in.empty()) return {};
    if (!stream_) return Fail(DecodeError("out of memory"));
    started_ = true;
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    for (;;) {
      ZSTD_outBuffer output{piece_, sizeof piece_, 0};
      const std::size_t rc = ZSTD_decompressStream(stream_, &output, &input);
      if (ZSTD_isError(rc)) return Fail(DecodeError(ZSTD_getErrorName(rc)));
      frame_ended_ = rc == 0;
      if (output.pos > 0) {
        if (auto written = out(std::string_view(piece_, output.pos)); !written) return written;
      }
      // A frame that ended as the piece filled is done: one more call would
      // only report that the next frame has not begun.
      if (input.pos == input.size && (output.pos < output.size || frame_ended_)) return {};
    }
  }

  Status Finish(const Output&) override { return frame_ended_ || !started_ ? Status{} : Fail(CutStream()); }

 private:
  ZSTD_DStream* stream_;
  bool started_ = false;
  bool frame_ended_ = false;
  char piece_[kPieceBytes];
};

// A coding the client does not know: its body cannot be read.
class UnknownDecoder : public ContentDecoder {
 public:
  explicit UnknownDecoder(std::string name) : name_(std::move(name)) {}
  Status Write(std::string_view in, const Output&) override {
    if (in.empty()) return {};
    return Fail("unsupported content encoding \"" + name_ + "\"");
  }
  Status Finish(const Output&) override { return {}; }

 private:
  std::string name_;
};

// Codings applied one over the other: the last one listed is undone first.
//
// What an inner stage produces is itself a compressed stream, which no sound
// encoder makes much larger than what it decodes to: framing costs a few
// bytes a block or a flush, deflate's fixed codes 9/8 at worst, so even a
// stream flushed after every byte stays under 8 times its decoded size. An
// inner stage may therefore produce at most kInnerPerDecoded (twice that)
// times what the whole chain has decoded, plus kInnerSlack for headers and
// for what later stages hold back (a zstd block, at most 128 KiB). A reply past that would
// only be work, in the worst case many gigabytes of empty deflate blocks
// that decode to nothing; the bound keeps the work in proportion to the
// bytes received and decoded.
class ChainDecoder : public ContentDecoder {
 public:
  explicit ChainDecoder(std::vector<std::unique_ptr<ContentDecoder>> stages)
      : stages_(std::move(stages)), fed_(stages_.size(), 0) {}

  Status Write(std::string_view in, const Output& out) override { return WriteFrom(0, in, out); }

  Status Finish(const Output& out) override {
    for (std::size_t i = 0; i < stages_.size(); ++i) {
      auto finished =
          stages_[i]->Finish([&](std::string_view piece) -> Status { return WriteFrom(i + 1, piece, out); });
      if (!finished) return finished;
    }
    return {};
  }

 private:
  static constexpr std::uint64_t kInnerPerDecoded = 16;
  static constexpr std::uint64_t kInnerSlack = 1 << 20;

  Status WriteFrom(std::size_t i, std::string_view in, const Output& out) {
    if (i == stages_.size()) {
      decoded_ += in.size();
      return out(in);
    }
    if (i > 0) {
      fed_[i] += in.size();
      if (fed_[i] > kInnerPerDecoded * decoded_ + kInnerSlack) {
        return Fail(DecodeError("the stacked content encodings hold far more than they decode to"));
      }
    }
    return stages_[i]->Write(in, [&](std::string_view piece) -> Status { return WriteFrom(i + 1, piece, out); });
  }

  std::vector<std::unique_ptr<ContentDecoder>> stages_;
  // What each stage has been fed by the one before it, and what the last
  // one has given out.
  std::vector<std::uint64_t> fed_;
  std::uint64_t decoded_ = 0;
};

}  // namespace

Result<std::unique_ptr<ContentDecoder>> ContentDecoder::For(std::string_view codings) {
  std::vector<std::unique_ptr<ContentDecoder>> stages;  // in the order they are undone
  std::size_t listed = 0;
  while (!codings.empty()) {
    const auto comma = codings.find(',');
    const std::string_view name = TrimBlanks(codings.substr(0, comma));
    codings = comma == std::string_view::npos ? std::string_view() : codings.substr(comma + 1);
    if (name.empty()) continue;
    if (++listed > kMaxCodings) return Fail("more than " + std::to_string(kMaxCodings) + " content encodings");
    const std::string lower = AsciiLower(name);
    std::unique_ptr<ContentDecoder> stage;
    if (lower == "identity" || lower == "none") continue;
    if (lower == "gzip" || lower == "x-gzip") {
      stage = std::make_unique<ZlibDecoder>(true);
    } else if (lower == "deflate") {
      stage = std::make_unique<ZlibDecoder>(false);
    } else if (lower == "br") {
      stage = std::make_unique<BrotliDecoder>();
    } else if (lower == "zstd") {
      stage = std::make_unique<ZstdDecoder>();
    } else {
      stage = std::make_unique<UnknownDecoder>(std::string(name));
    }
    stages.insert(stages.begin(), std::move(stage));
  }
  if (stages.empty()) return nullptr;
  if (stages.size() == 1) return std::move(stages.front());
  return std::make_unique<ChainDecoder>(std::move(stages));
}

}  // namespace velk
