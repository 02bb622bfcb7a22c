// The installation check's own reading of a CUPS server's answer: the HTTP answer, streamed in
// pieces from a script on a clock of the test's, and the IPP body in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/cups/ipp_client.h"

namespace {

using platform::host::AnswerSource;
using platform::host::IppAnswer;
using platform::host::IppPost;
using platform::host::kMaxAnswerBody;
using platform::host::kMaxHeaderLine;
using platform::host::kMaxHeaderLines;
using platform::host::kMaxInterimAnswers;
using platform::host::ParseIppAnswer;
using platform::host::ReadHttpAnswer;

// `bytes` in pieces of `piece` bytes, then `repeated` again and again without end, or the end
// of the stream where it is empty. Each receive moves the clock on by `step_ms`. Like a server
// that keeps sending, it gives bytes whatever the deadline.
class ScriptSource : public AnswerSource {
 public:
  // With the default step_ms of 0 the clock stands still, so no deadline above 0 can be reached
  // and the outcome rests on the bytes alone. piece must be above 0: with 0, Receive would report
  // success without adding a byte or moving on.
  ScriptSource(std::string bytes, size_t piece, int64_t step_ms = 0, std::string repeated = "")
      : bytes_(std::move(bytes)),
        piece_(piece),
        step_ms_(step_ms),
        repeated_(std::move(repeated)) {}
  // Appends to buffer and leaves what is already there. The deadline parameter has no name because
  // it is ignored on purpose: stopping in time is left to the reader under test, which has to look
  // at Now() itself.
  bool Receive(std::string& buffer, int64_t) override {
    // Checked before a piece is taken, so false means the script is used up, and such a call
    // neither counts as a receive nor moves the clock. An empty script with a repeated part goes
    // straight to that part.
    if (at_ == bytes_.size()) {
      if (repeated_.empty()) return false;
      // From here on bytes_ holds the repeated part, and each time it runs out it is copied in
      // again. A piece never spans the seam between two rounds.
      bytes_ = repeated_;
      at_ = 0;
    }
    ++receives_;
    now_ += step_ms_;
    // The last piece may be shorter. The 77 bytes of WithLength("ipp body") in pieces of 7 come as
    // 11 full pieces, while a piece of 4096 gives them all at once.
    const size_t n = std::min(piece_, bytes_.size() - at_);
    buffer.append(bytes_, at_, n);
    at_ += n;
    return true;
  }
  int64_t Now() override { return now_; }
  int receives() const { return receives_; }

 private:
  std::string bytes_;
  size_t piece_;
  int64_t step_ms_;
  std::string repeated_;
  // Index in bytes_ of the next byte to give. It never passes bytes_.size(), which keeps the
  // subtraction in Receive from wrapping.
  size_t at_ = 0;
  // Milliseconds since the source was made. Nothing but a successful Receive moves it, so a test's
  // timing is exact and needs no sleeping.
  int64_t now_ = 0;
  int receives_ = 0;
};

// Each line in headers must bring its own \r\n, since the \r\n added after them is the empty line
// that ends the header block. With no headers given, the answer says nothing about where its body
// ends.
std::string Ok(const std::string& headers, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n" + headers + "\r\n" + body;
}
// The length is counted from body, so it is right by construction. Rows that need a wrong length
// write the header themselves through Ok.
std::string WithLength(const std::string& body) {
  return Ok("Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}
// The caller writes the chunk framing itself: sizes in hex, line ends and the closing chunk of
// size 0. That lets rows pass broken framing, and an empty string gives the headers alone, ready
// for an endless script to follow.
std::string Chunked(const std::string& chunks) {
  return Ok("Transfer-Encoding: chunked\r\n", chunks);
}

TEST(HttpAnswer, TheAnswerIsReadInAnyPiecesAndEveryWrongOneFails) {
  // A status line and the empty line after it, without headers: the shortest complete interim
  // answer.
  const std::string continue_answer = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string continues_allowed;
  for (int i = 0; i < kMaxInterimAnswers; ++i) continues_allowed += continue_answer;
  // With Content-Type and Content-Length, as many header lines as are taken.
  std::string header_lines;
  // Written as i + 2 < kMaxHeaderLines, which leaves room for the two other lines and, unlike
  // kMaxHeaderLines - 2, cannot wrap below zero in unsigned arithmetic.
  for (size_t i = 0; i + 2 < kMaxHeaderLines; ++i) header_lines += "X-Line: 1\r\n";
  // Exactly at the bound and not one byte over. The row for Content-Length past the bound holds
  // the other side of that edge.
  const std::string whole_body(kMaxAnswerBody, 'b');
  struct Row {
    const char* name;
    std::string answer;
    IppPost post;
    std::string body;
  };
  // The oversized numbers are picked so that wrapped arithmetic would look valid.
  // 18446744073709551617 is 2^64 + 1 and would wrap to 1, the length of the body "x"; 4 +
  // FFFFFFFFFFFFFFFFh would wrap to 3. The cut at 70 falls after 69 bytes of headers, leaving one
  // byte of an 8-byte body. "X-Long: " takes 8 characters, so kMaxHeaderLine - 8 more make a line
  // of exactly the bound, its \r\n not counted.
  const Row rows[] = {
      {"Content-Length", WithLength("ipp body"), IppPost::kAnswered, "ipp body"},
      {"header names in any case", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc",
       IppPost::kAnswered, "abc"},
      {"an empty body of Content-Length 0", WithLength(""), IppPost::kAnswered, ""},
      {"a body of the largest size", WithLength(whole_body), IppPost::kAnswered, whole_body},
      {"no Content-Length: the end of the body cannot be told", Ok("", "ipp body"),
       IppPost::kFailed, ""},
      {"Content-Length past the body's bound",
       Ok("Content-Length: " + std::to_string(kMaxAnswerBody + 1) + "\r\n", "x"), IppPost::kFailed,
       ""},
      {"Content-Length past 64 bits", Ok("Content-Length: 18446744073709551617\r\n", "x"),
       IppPost::kFailed, ""},
      {"Content-Length -1", Ok("Content-Length: -1\r\n", "x"), IppPost::kFailed, ""},
      {"the body cut", WithLength("ipp body").substr(0, 70), IppPost::kFailed, ""},
      {"chunks, with an extension and a trailer",
       Chunked("3;name=value\r\nipp\r\n5\r\n body\r\n0\r\nX-Trailer: 1\r\n\r\n"),
       IppPost::kAnswered, "ipp body"},
      {"chunk sizes in hex, either case",
       Chunked("a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n"), IppPost::kAnswered,
       "0123456789abcdefghij"},
      {"chunks cut before the last", Chunked("3\r\nipp\r\n"), IppPost::kFailed, ""},
      {"a chunk cut", Chunked("8\r\nipp"), IppPost::kFailed, ""},
      {"a chunk longer than its size", Chunked("3\r\nipp body\r\n0\r\n\r\n"), IppPost::kFailed, ""},
      {"a chunk size that is no number", Chunked("zz\r\nipp\r\n0\r\n\r\n"), IppPost::kFailed, ""},
      {"a chunk of FFFFFFFFFFFFFFFFh bytes after a small one",
       Chunked("4\r\nabcd\r\nFFFFFFFFFFFFFFFF\r\n" + std::string(5000, 'x')), IppPost::kFailed, ""},
      {"a chunk size past 64 bits", Chunked("10000000000000001\r\n" + std::string(5000, 'x')),
       IppPost::kFailed, ""},
      {"chunks past the body's bound together",
       Chunked("80000\r\n" + std::string(0x80000, 'x') + "\r\n80001\r\n" +
               std::string(0x80001, 'x') + "\r\n0\r\n\r\n"),
       IppPost::kFailed, ""},
      {"interim answers, as many as are taken", continues_allowed + WithLength("ipp"),
       IppPost::kAnswered, "ipp"},
      {"one interim answer too many", continues_allowed + continue_answer + WithLength("ipp"),
       IppPost::kFailed, ""},
      {"the headers' lines, as many as are taken",
       Ok(header_lines + "Content-Length: 3\r\n", "ipp"), IppPost::kAnswered, "ipp"},
      {"one header line too many", Ok(header_lines + "X-Line: 1\r\nContent-Length: 3\r\n", "ipp"),
       IppPost::kFailed, ""},
      {"a header line of the longest length",
       Ok("X-Long: " + std::string(kMaxHeaderLine - 8, 'a') + "\r\nContent-Length: 3\r\n", "ipp"),
       IppPost::kAnswered, "ipp"},
      {"a header line one longer",
       Ok("X-Long: " + std::string(kMaxHeaderLine - 7, 'a') + "\r\nContent-Length: 3\r\n", "ipp"),
       IppPost::kFailed, ""},
      {"a password wanted", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
       IppPost::kRefused, ""},
      {"the headers cut", "HTTP/1.1 200 OK\r\nContent-Len", IppPost::kFailed, ""},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", IppPost::kFailed, ""},
      {"nothing at all", "", IppPost::kFailed, ""},
  };
  // Pieces of 1 split between each \r and \n and inside chunk sizes, 7 puts the cuts at shifting
  // places, and 4096 brings short answers whole, with headers and body in one receive.
  for (const Row& row : rows) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      SCOPED_TRACE(std::string(row.name) + ", in pieces of " + std::to_string(piece));
      // Large rows one way only: byte by byte they prove nothing more.
      if (row.answer.size() > 100000 && piece == 1) continue;
      ScriptSource source(row.answer, piece);
      // Filled beforehand so that a reader that appends to it, or leaves it alone when the
      // answer's body is empty, fails the comparison below.
      std::string body = "left from before";
      EXPECT_EQ(ReadHttpAnswer(source, 1000, body), row.post);
      // The body is compared for answered rows alone; the empty body in the other rows is a filler
      // and promises nothing about what a failed read leaves behind.
      if (row.post == IppPost::kAnswered) {
        EXPECT_EQ(body, row.body);
      }
    }
  }
}

// Answers that never end, from a script that repeats: each is given up on by a bound, or at the
// deadline, however fast the bytes come.
TEST(HttpAnswer, AnAnswerWithoutEndIsGivenUpOnAtABoundOrTheDeadline) {
  struct Row {
    const char* name;
    std::string head;
    std::string repeated;
  };
  // An empty head makes the script begin with the repeated part. The chunk size 1000 is hex for
  // 4096, so one chunk with its framing is 6 + 4096 + 2 = 4104 bytes and takes two receives, of
  // 4096 and 8 bytes.
  const Row rows[] = {
      {"100 Continue without end", "", "HTTP/1.1 100 Continue\r\n\r\n"},
      {"a status line without end", "", "HTTP/1.1 200 OK"},
      {"header lines without end", "HTTP/1.1 200 OK\r\n", "X-Flood: 1\r\n"},
      {"chunks without end", Chunked(""), "1000\r\n" + std::string(4096, 'x') + "\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The clock moves 1 ms a receive against a deadline of 1000000, so fewer than 1000 receives
    // means the reader stopped with the clock below 1000.
    ScriptSource source(row.head, 4096, 1, row.repeated);
    std::string body;
    EXPECT_EQ(ReadHttpAnswer(source, 1000000, body), IppPost::kFailed);
    // Holds for a failed read too: whatever was gathered before giving up must stay within the
    // bound, or endless chunks could fill memory.
    EXPECT_LE(body.size(), kMaxAnswerBody);
    EXPECT_LT(source.receives(), 1000);  // ended by a bound, well before the deadline
  }
}

// The deadline is kept while bytes keep coming: a good answer that comes a byte every 300 ms
// is given up on at the deadline of 1 s, after the four receives that fit before it.
TEST(HttpAnswer, TheDeadlineIsKeptWhileBytesKeepComing) {
  ScriptSource source(WithLength("ipp body"), 1, 300);
  std::string body;
  EXPECT_EQ(ReadHttpAnswer(source, 1000, body), IppPost::kFailed);
  // The receives begin at 0, 300, 600 and 900 ms, all before 1000. The fourth ends at 1200, past
  // the deadline, so a fifth must not begin.
  EXPECT_EQ(source.receives(), 4);
  EXPECT_LE(source.Now(), 1200);
  // The same answer in time is read.
  ScriptSource in_time(WithLength("ipp body"), 4096, 300);
  // One receive of up to 4096 bytes brings the whole answer at 300 ms. body is the string the
  // failed read was given, so this also shows that nothing left in it gets into the result.
  EXPECT_EQ(ReadHttpAnswer(in_time, 1000, body), IppPost::kAnswered);
  EXPECT_EQ(body, "ipp body");
}

// An IPP answer put together: version 2.0, the status, request id 1, then what follows.
class Ipp {
 public:
  explicit Ipp(uint16_t status = 0x0000) {
    // The length is passed because the text holds zero bytes; without it the string would end at
    // the first one. The same goes for the request id below. Together with the status this makes a
    // header of 8 bytes.
    bytes_ = std::string("\x02\x00", 2);
    Put16(status);
    bytes_ += std::string("\x00\x00\x00\x01", 4);
  }
  // A group is just its tag byte, with no length or closing mark: the attributes that follow
  // belong to it until the next group tag or the end tag.
  Ipp& Group(uint8_t tag) {
    bytes_ += static_cast<char>(tag);
    return *this;
  }
  // Writes tag, name length, name, value length, value. An empty name gives a name length of 0,
  // which is how IPP marks one more value of the attribute before it.
  Ipp& Attr(uint8_t tag, const std::string& name, const std::string& value) {
    bytes_ += static_cast<char>(tag);
    Put16(name.size());
    bytes_ += name;
    Put16(value.size());
    bytes_ += value;
    return *this;
  }
  // The operation group every answer starts with.
  Ipp& Operation() {
    return Group(0x01)
        .Attr(0x47, "attributes-charset", "utf-8")
        .Attr(0x48, "attributes-natural-language", "en");
  }
  // The end tag goes on a copy, so the builder itself stays open. The result is returned by value,
  // which lets a row keep it after the temporary Ipp of the chain is gone.
  std::string End() const { return bytes_ + '\x03'; }
  std::string Cut() const { return bytes_; }

 private:
  // High byte first, as IPP sends its integers: 0x0406 becomes 04 06. Sizes above 65535 do not fit
  // and would lose their upper bits, so names and values must stay shorter.
  void Put16(size_t value) {
    bytes_ += static_cast<char>((value >> 8) & 0xFF);
    bytes_ += static_cast<char>(value & 0xFF);
  }
  std::string bytes_;
};

// nameWithLanguage's value: the language's length and text, then the name's.
std::string WithLanguage(const std::string& language, const std::string& name) {
  std::string out;
  out += static_cast<char>(language.size() >> 8);
  out += static_cast<char>(language.size() & 0xFF);
  out += language;
  out += static_cast<char>(name.size() >> 8);
  out += static_cast<char>(name.size() & 0xFF);
  out += name;
  return out;
}

// kPrinter and kJob are group tags for Group; kName, kNameLang and kKeyword are value tags for
// Attr.
constexpr uint8_t kPrinter = 0x04;
constexpr uint8_t kJob = 0x02;
constexpr uint8_t kName = 0x42;
constexpr uint8_t kNameLang = 0x36;
constexpr uint8_t kKeyword = 0x44;

TEST(IppAnswerParse, ThePrinterNameIsTheFirstOneOfThePrinterGroup) {
  struct Row {
    const char* name;
    std::string body;
    bool ok;
    uint16_t status;
    std::optional<std::string> printer_name;
  };
  // ok tells whether the body is well formed, not whether the printer was found: an answer with
  // status 0x0406 and no printer group still parses, with no name. In rows where ok is false, the
  // status and the name are fillers.
  const Row rows[] = {
      {"the printer group's printer-name",
       Ipp().Operation().Group(kPrinter).Attr(kName, "printer-name", "office").End(), true, 0,
       "office"},
      {"no printer group", Ipp(0x0406).Operation().End(), true, 0x0406, std::nullopt},
      {"the first printer-name wins",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(kName, "printer-name", "first")
           .Group(kPrinter)
           .Attr(kName, "printer-name", "second")
           .End(),
       true, 0, "first"},
      {"an extra value of printer-name is not another name",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(kName, "printer-name", "first")
           .Attr(kName, "", "second")
           .End(),
       true, 0, "first"},
      {"an extra value belongs to the attribute before it",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(0x13, "printer-name", "")  // no-value
           .Attr(kName, "", "office")
           .End(),
       true, 0, "office"},
      {"an extra value of another attribute is not printer-name",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(kName, "printer-info", "info")
           .Attr(kName, "", "not a name")
           .Attr(kName, "printer-name", "office")
           .End(),
       true, 0, "office"},
      {"nameWithLanguage",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(kNameLang, "printer-name", WithLanguage("en-gb", "office"))
           .End(),
       true, 0, "office"},
      {"nameWithLanguage whose name is cut",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(kNameLang, "printer-name", WithLanguage("en", "office").substr(0, 7))
           .End(),
       false, 0, std::nullopt},
      {"nameWithLanguage whose language is cut",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(kNameLang, "printer-name", std::string("\x00\x09", 2) + "en")
           .End(),
       false, 0, std::nullopt},
      {"tag 10h is a value (unsupported), not a group",
       Ipp()
           .Operation()
           .Group(kPrinter)
           .Attr(0x10, "printer-state-message", "")
           .Attr(kName, "printer-name", "office")
           .End(),
       true, 0, "office"},
      {"printer-name in another group is not the printer's",
       Ipp()
           .Operation()
           .Attr(kName, "printer-name", "operation")
           .Group(kJob)
           .Attr(kName, "printer-name", "job")
           .Group(kPrinter)
           .Attr(kName, "printer-name", "office")
           .End(),
       true, 0, "office"},
      {"printer-name as a keyword is not a name",
       Ipp().Operation().Group(kPrinter).Attr(kKeyword, "printer-name", "office").End(), true, 0,
       std::nullopt},
      {"no end-of-attributes tag: the answer was cut",
       Ipp().Operation().Group(kPrinter).Attr(kName, "printer-name", "office").Cut(), false, 0,
       std::nullopt},
      {"shorter than a header", std::string("\x02\x00\x00", 3), false, 0, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IppAnswer answer;
    // Set beforehand so that rows expecting no name show that the parser clears an old one and
    // does not merely leave the field alone.
    answer.printer_name = "left from before";
    // An ASSERT, since the checks below mean nothing if the parse went the wrong way. It ends the
    // test at that row, so later rows are not run.
    ASSERT_EQ(ParseIppAnswer(row.body, answer), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.printer_name, row.printer_name);
  }
}

// An answer cut anywhere, inside an attribute's tag, lengths, name or value, is refused.
TEST(IppAnswerParse, AnAnswerCutAnywhereIsRefused) {
  // The list holds std::string values that live as long as the loop, so whole stays valid
  // throughout. The second answer adds cuts inside the two inner lengths of a nameWithLanguage.
  for (const std::string& whole : {
           Ipp().Operation().Group(kPrinter).Attr(kName, "printer-name", "office").End(),
           Ipp()
               .Operation()
               .Group(kPrinter)
               .Attr(kNameLang, "printer-name", WithLanguage("en", "office"))
               .End(),
       }) {
    IppAnswer answer;
    // The whole answer must parse first; otherwise the refusals below could come from a mistake in
    // the answer and not from the cut.
    ASSERT_TRUE(ParseIppAnswer(whole, answer));
    // Runs from the empty body up to whole.size() - 1, where nothing but the end tag is missing
    // and all attributes are complete.
    for (size_t size = 0; size < whole.size(); ++size) {
      EXPECT_FALSE(ParseIppAnswer(whole.substr(0, size), answer)) << "cut at " << size;
    }
  }
}

}  // namespace
