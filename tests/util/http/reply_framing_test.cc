/*
 * Checks how the framing fields of a reply head settle the way its body ends. Each Content-Length
 * or Transfer-Encoding field is noted into one Framing in the order it arrives, and ProofOfEnd,
 * given the status, then picks a body end of length, chunked, close, stream or none, or refuses
 * the reply with an error. NoteContentLength can refuse a field as it is noted, while the refusal
 * of a transfer coding comes only from ProofOfEnd.
 */
#include "util/http/reply_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::http {
namespace {

// Each Content-Length field of a head, in order, and what the head comes to.
TEST(ReplyFraming, OneLengthStatedAnyNumberOfTimesIsOneLength) {
  struct Case {
    std::vector<std::string> fields;
    std::string judged;  // the length, "none", or the error
  };
  // Equal values collapse to one length whether they sit in one field or in several, and the first
  // differing pair is named. 9223372036854775807 is the largest signed 64-bit value, so one more
  // is invalid, and the error quotes the whole field text.
  for (const Case& c : std::vector<Case>{
           {{"100"}, "100"},
           {{"100, 100"}, "100"},
           {{" 100 ,100 , 100 "}, "100"},
           {{"100", "100"}, "100"},
           {{"0"}, "0"},
           {{"100, 200"}, "differing Content-Length values \"100\" and \"200\""},
           {{"200", "100"}, "differing Content-Length values \"200\" and \"100\""},
           {{"100", "100, 101"}, "differing Content-Length values \"100\" and \"101\""},
           {{"9223372036854775807"}, "9223372036854775807"},
           {{"9223372036854775808"}, "invalid Content-Length \"9223372036854775808\""},
           {{"100, 9223372036854775808"}, "invalid Content-Length \"100, 9223372036854775808\""},
           // What is no length at all libcurl refuses itself.
           {{"abc"}, "none"},
       }) {
    Framing framing;
    std::string judged;
    for (const std::string& field : c.fields) {
      // Only the last refusal is kept, and ProofOfEnd is asked only when no field was refused.
      if (auto noted = NoteContentLength(framing, field); !noted) judged = noted.error().text;
    }
    if (judged.empty()) {
      auto end = ProofOfEnd(framing, 200);
      if (!end) {
        judged = end.error().text;
      } else {
        // With a length the body ends there; without one, an HTTP/1 reply with status 200 runs
        // until the close.
        EXPECT_EQ(*end, framing.content_length ? BodyEnd::kLength : BodyEnd::kClose) << c.fields.front();
        judged = framing.content_length ? std::to_string(*framing.content_length) : "none";
      }
    }
    EXPECT_EQ(judged, c.judged) << c.fields.front();
  }
}

TEST(ReplyFraming, OnlyChunkedIsATransferCodingTheClientTakes) {
  struct Case {
    std::vector<std::string> codings;
    std::string refused;  // empty when the body ends with its last chunk
  };
  // Names are matched regardless of case and surrounding spaces, and several fields join with ", "
  // into one list. Only a list of exactly one chunked passes, so chunked twice or chunked followed
  // by identity is refused.
  for (const Case& c : std::vector<Case>{
           {{"chunked"}, ""},
           {{"Chunked"}, ""},
           {{" CHUNKED "}, ""},
           {{"gzip, chunked"}, "unsupported transfer encoding: \"gzip, chunked\""},
           {{"gzip", "chunked"}, "unsupported transfer encoding: \"gzip, chunked\""},
           {{"chunked", "chunked"}, "unsupported transfer encoding: \"chunked, chunked\""},
           {{"chunked, identity"}, "unsupported transfer encoding: \"chunked, identity\""},
           {{"gzip"}, "unsupported transfer encoding: \"gzip\""},
           {{"identity"}, "unsupported transfer encoding: \"identity\""},
           {{""}, "unsupported transfer encoding: \"\""},
       }) {
    Framing framing;
    // The result of NoteTransferCoding goes unchecked, because the refusal text is produced by
    // ProofOfEnd.
    for (const std::string& coding : c.codings) NoteTransferCoding(framing, coding);
    auto end = ProofOfEnd(framing, 200);
    if (c.refused.empty()) {
      ASSERT_TRUE(end) << c.codings.front() << ": " << end.error().text;
      EXPECT_EQ(*end, BodyEnd::kChunked) << c.codings.front();
    } else {
      ASSERT_FALSE(end) << c.codings.front();
      EXPECT_EQ(end.error().text, c.refused);
    }
  }
}

// 204 and 304 have no body whatever their head says; HTTP/2 ends its
// stream; HTTP/1 without a length or chunks ends at the close.
TEST(ReplyFraming, EachReplyHasItsOwnProofOfEnd) {
  Framing bare;
  EXPECT_EQ(ProofOfEnd(bare, 200), BodyEnd::kClose);
  EXPECT_EQ(ProofOfEnd(bare, 500), BodyEnd::kClose);
  Framing stated;
  ASSERT_TRUE(NoteContentLength(stated, "100"));
  EXPECT_EQ(ProofOfEnd(stated, 304), BodyEnd::kNone);
  EXPECT_EQ(ProofOfEnd(stated, 204), BodyEnd::kNone);
  // Copies keep the noted length of 100, so each variant starts from that stated length.
  Framing odd = stated;
  NoteTransferCoding(odd, "gzip");
  // A no-body status wins even over an unsupported coding, which is refused here only for a 200.
  EXPECT_EQ(ProofOfEnd(odd, 304), BodyEnd::kNone);
  EXPECT_FALSE(ProofOfEnd(odd, 200));
  Framing chunked_and_stated = stated;
  NoteTransferCoding(chunked_and_stated, "chunked");
  // Chunked wins over a stated length.
  EXPECT_EQ(ProofOfEnd(chunked_and_stated, 200), BodyEnd::kChunked);
  Framing http2{.http2 = true};
  EXPECT_EQ(ProofOfEnd(http2, 200), BodyEnd::kStream);
  // On HTTP/2, differing values are accepted when noted and refused later by ProofOfEnd.
  ASSERT_TRUE(NoteContentLength(http2, "5, 6"));
  EXPECT_FALSE(ProofOfEnd(http2, 200));
}

}  // namespace
}  // namespace velk::http
