#include "util/http/content_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compress.h"
#include "support/download_answers.h"
#include "support/gzip.h"
#include "support/repeated_body.h"

namespace velk {
namespace {

// Decodes `coded` fed in the pieces that `cuts` (ascending offsets) mark.
Result<std::string> Decode(std::string_view codings, std::string_view coded,
                           const std::vector<std::size_t>& cuts = {}) {
  auto decoder = ContentDecoder::For(codings);
  if (!decoder) return std::unexpected(decoder.error());
  if (!*decoder) return std::string(coded);
  std::string decoded;
  const ContentDecoder::Output collect = [&](std::string_view piece) -> Status {
    decoded.append(piece);
    return {};
  };
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    if (auto written = (*decoder)->Write(coded.substr(from, cut - from), collect); !written) {
      return std::unexpected(written.error());
    }
    from = cut;
  }
  if (auto written = (*decoder)->Write(coded.substr(from), collect); !written) return std::unexpected(written.error());
  if (auto finished = (*decoder)->Finish(collect); !finished) return std::unexpected(finished.error());
  return decoded;
}

std::vector<std::size_t> EveryByte(std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < size; ++i) cuts.push_back(i);
  return cuts;
}

struct Coding {
  std::string name;  // as the reply lists it
  std::string (*encode)(std::string_view);
};

std::string TwoGzipMembers(std::string_view data) {
  return test::Gzip(data.substr(0, data.size() / 2)) + test::Gzip(data.substr(data.size() / 2));
}
std::string TwoZstdFrames(std::string_view data) {
  return test::Zstd(data.substr(0, data.size() / 3)) + test::Zstd(data.substr(data.size() / 3));
}
std::string GzipThenBrotli(std::string_view data) { return test::Brotli(test::Gzip(data)); }
std::string ZstdThenDeflate(std::string_view data) { return test::Deflate(test::Zstd(data)); }
std::string RawDeflateTwice(std::string_view data) { return test::RawDeflate(test::Deflate(data)); }

const std::vector<Coding>& Codings() {
  static const std::vector<Coding> codings = {
      {"gzip", test::Gzip},
      {"gzip", TwoGzipMembers},
      {"deflate", test::Deflate},
      {"deflate", test::RawDeflate},
      {"br", test::Brotli},
      {"zstd", test::Zstd},
      {"zstd", TwoZstdFrames},
      {"gzip, br", GzipThenBrotli},
      {"zstd, deflate", ZstdThenDeflate},
      {"deflate, deflate", RawDeflateTwice},
  };
  return codings;
}

// Every valid stream decodes whole, whatever its pieces: whole, a byte at a
// time, and cut in two anywhere near the start or around 16 KiB, with
// decoded sizes on either side of 16 KiB and its multiples.
TEST(ContentDecoder, EveryValidStreamDecodesWholeWhateverItsPieces) {
  for (std::size_t size : {1, 1000, 16383, 16384, 16385, 32768, 65536}) {
    for (bool random : {true, false}) {
      const std::string body = random ? test::RandomBytes(size) : std::string(size, 'q');
      for (std::size_t c = 0; c < Codings().size(); ++c) {
        const Coding& coding = Codings()[c];
        const std::string coded = coding.encode(body);
        const std::string name = coding.name + " #" + std::to_string(c) + ", " + std::to_string(size) +
                                 (random ? " random" : " alike") + " bytes, " + std::to_string(coded.size()) + " coded";
        auto expect_body = [&](const Result<std::string>& decoded, const std::string& pieces) {
          if (!decoded) {
            ADD_FAILURE() << name << ", " << pieces << ": " << decoded.error().text;
          } else {
            EXPECT_TRUE(*decoded == body) << name << ", " << pieces << ": " << decoded->size() << " bytes";
          }
        };
        expect_body(Decode(coding.name, coded), "whole");
        expect_body(Decode(coding.name, coded, EveryByte(coded.size())), "byte by byte");
        std::vector<std::size_t> splits = {1, 2, 3, 5, 10, coded.size() - 1};
        for (std::size_t s = 16384 - 8; s <= 16384 + 8; ++s) splits.push_back(s);
        for (std::size_t split : splits) {
          if (split == 0 || split >= coded.size()) continue;
          expect_body(Decode(coding.name, coded, {split}), "split at " + std::to_string(split));
        }
      }
    }
  }
}

// A stream cut at any byte fails, whether the cut falls in a header, the
// data or a checksum; a cut between two members or frames leaves a whole
// stream, as gzip itself would read it.
TEST(ContentDecoder, AStreamCutAtAnyByteFails) {
  const std::string body = test::RandomBytes(1500) + std::string(3000, 'z') + test::RandomBytes(500);
  for (std::size_t c = 0; c < Codings().size(); ++c) {
    const Coding& coding = Codings()[c];
    const std::string coded = coding.encode(body);
    std::size_t whole_prefix = 0;  // a cut that leaves whole members or frames
    if (coding.encode == TwoGzipMembers)
      whole_prefix = test::Gzip(std::string_view(body).substr(0, body.size() / 2)).size();
    if (coding.encode == TwoZstdFrames)
      whole_prefix = test::Zstd(std::string_view(body).substr(0, body.size() / 3)).size();
    for (std::size_t cut = 1; cut < coded.size(); ++cut) {
      if (cut == whole_prefix) continue;
      auto decoded = Decode(coding.name, std::string_view(coded).substr(0, cut));
      EXPECT_FALSE(decoded) << coding.name << " #" << c << " cut at " << cut << " of " << coded.size();
    }
  }
}

// A gzip body of several members decodes as gzip -d reads it: all of them,
// empty ones too; what follows a member must be another whole one.
TEST(ContentDecoder, GzipMembersFollowOneAnother) {
  const std::string a = test::RandomBytes(20000), b(50000, 'b');
  const std::string members = test::Gzip(a) + test::Gzip("") + test::Gzip(b) + test::Gzip("c");
  auto decoded = Decode("gzip", members);
  ASSERT_TRUE(decoded) << decoded.error().text;
  EXPECT_TRUE(*decoded == a + b + "c");
  auto bytewise = Decode("x-gzip", members, EveryByte(members.size()));
  ASSERT_TRUE(bytewise) << bytewise.error().text;
  EXPECT_TRUE(*bytewise == a + b + "c");

  // A zlib stream is no gzip member, and a member may not follow one.
  const std::string zlib = test::Deflate(b);
  for (const std::string& coded : {test::Gzip(a) + zlib, zlib + test::Gzip(a)}) {
    auto refused = Decode("gzip", coded);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "error while decoding the body: data after the end of the compressed stream");
  }
}

// Any byte after a gzip or brotli stream, one to five of them, fails: the
// start of another member left without its end too.
TEST(ContentDecoder, StrayBytesAfterTheEndFail) {
  const std::string body = test::RandomBytes(3000);
  for (const std::string coding : {"gzip", "br"}) {
    const std::string coded = coding == "gzip" ? test::Gzip(body) : test::Brotli(body);
    for (const std::string& stray :
         std::vector<std::string>{"x", "xy", "xyz", "wxyz", "extra", std::string(1, '\0'), std::string(4, '\0'), "\x1f",
                                  "\x1f\x8b", "\x1f\x8b\x08", std::string("\x1f\x8b\x08\0", 4)}) {
      for (const auto& cuts : {std::vector<std::size_t>{}, std::vector<std::size_t>{coded.size()}}) {
        auto decoded = Decode(coding, coded + stray, cuts);
        EXPECT_FALSE(decoded) << coding << " + " << stray.size() << " stray bytes, pieces " << cuts.size() + 1;
      }
    }
  }
}

TEST(ContentDecoder, NoneAndIdentityAreNoCoding) {
  for (const char* codings : {"", "identity", "none", "IDENTITY", "None", "identity, none", " , identity"}) {
    auto decoder = ContentDecoder::For(codings);
    ASSERT_TRUE(decoder) << codings;
    EXPECT_EQ(*decoder, nullptr) << codings;
  }
  auto decoded = Decode("none, gzip, identity", test::Gzip("abc"));
  ASSERT_TRUE(decoded) << decoded.error().text;
  EXPECT_EQ(*decoded, "abc");
}

// Five codings stacked are read; a sixth is refused before any byte.
TEST(ContentDecoder, StackedCodingsUpToTheLimit) {
  const std::string body = test::RandomBytes(5000) + std::string(20000, 'a');
  std::string coded = body;
  std::string codings;
  for (int n = 1; n <= 6; ++n) {
    coded = n % 2 ? test::Gzip(coded) : test::Deflate(coded);
    codings += std::string(codings.empty() ? "" : ", ") + (n % 2 ? "gzip" : "deflate");
    auto decoded = Decode(codings, coded);
    if (n <= 5) {
      ASSERT_TRUE(decoded) << codings << ": " << decoded.error().text;
      EXPECT_TRUE(*decoded == body) << codings;
    } else {
      ASSERT_FALSE(decoded) << codings;
      EXPECT_EQ(decoded.error().text, "more than 5 content encodings");
    }
  }
}

// An inner stage may give out no more than its bound, 1 MiB here, where
// the chain decodes nearly nothing: empty stored blocks just within it are
// read, just past it refused with the bound's own text.
TEST(ContentDecoder, InnerStagesProduceInProportionToTheDecodedBody) {
  struct Case {
    std::uint64_t empty_blocks;  // five bytes each
    bool read;
  };
  for (const Case& c : {Case{std::uint64_t{3} << 16, true}, Case{std::uint64_t{7} << 15, false}}) {
    for (int layers : {2, 3}) {
      std::string codings = "deflate";
      for (int i = 1; i < layers; ++i) codings += ", deflate";
      const std::string coded = test::StackedEmptyBlocks("done", layers, c.empty_blocks);
      auto decoded = Decode(codings, coded);
      if (c.read) {
        ASSERT_TRUE(decoded) << codings << ", " << c.empty_blocks << ": " << decoded.error().text;
        EXPECT_EQ(*decoded, "done");
      } else {
        ASSERT_FALSE(decoded) << codings << ", " << c.empty_blocks;
        EXPECT_EQ(decoded.error().text,
                  "error while decoding the body: the stacked content encodings hold far more than they decode to");
      }
    }
  }
}

}  // namespace
}  // namespace velk
