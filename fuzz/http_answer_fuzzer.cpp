// Fuzzes the reading of a CUPS server's HTTP answer, streamed in pieces as a socket gives them.
// The first byte chooses the pieces' size, the second whether the rest is sent again and again
// without end and how far each receive moves the clock; the rest is the answer. However the
// answer goes, the reading must end (by a bound or at the deadline), keep no more than its
// bounds, and not depend on how the bytes were cut into pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/cups/ipp_client.h"

namespace {

using platform::host::AnswerSource;
using platform::host::IppPost;
using platform::host::kMaxAnswerBody;
using platform::host::kMaxHeaderLine;

class PieceSource : public AnswerSource {
 public:
  PieceSource(std::string_view bytes, size_t piece, bool repeat, int64_t step_ms)
      : bytes_(bytes), piece_(piece), repeat_(repeat && !bytes.empty()), step_ms_(step_ms) {}
  bool Receive(std::string& buffer, int64_t) override {
    // The reader's buffer, before this receive: what it keeps.
    largest_buffer_ = std::max(largest_buffer_, buffer.size());
    if (at_ == bytes_.size()) {
      if (!repeat_) return false;
      at_ = 0;
    }
    ++receives_;
    now_ += step_ms_;
    const size_t n = std::min(piece_, bytes_.size() - at_);
    buffer.append(bytes_.substr(at_, n));
    at_ += n;
    return true;
  }
  int64_t Now() override { return now_; }
  int64_t receives() const { return receives_; }
  size_t largest_buffer() const { return largest_buffer_; }

 private:
  std::string_view bytes_;
  size_t piece_;
  bool repeat_;
  int64_t step_ms_;
  size_t at_ = 0;
  int64_t now_ = 0;
  int64_t receives_ = 0;
  size_t largest_buffer_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = data[0] % 64 + 1;
  const bool repeat = (data[1] & 1) != 0;
  const int64_t step_ms = (data[1] >> 1) % 100 + 1;
  const std::string_view answer(reinterpret_cast<const char*>(data + 2), size - 2);
  constexpr int64_t kDeadline = 1000;

  PieceSource source(answer, piece, repeat, step_ms);
  std::string body;
  const IppPost post = platform::host::ReadHttpAnswer(source, kDeadline, body);
  // No receive is begun at or after the deadline.
  if (source.receives() > kDeadline / step_ms + 1) std::abort();
  if (source.largest_buffer() > std::max(kMaxAnswerBody, kMaxHeaderLine + 1) + piece) std::abort();
  if (post == IppPost::kAnswered && body.size() > kMaxAnswerBody) std::abort();

  if (!repeat) {
    // Given time enough, the answer read in pieces is the answer read whole.
    PieceSource in_pieces(answer, piece, false, 0);
    PieceSource whole(answer, answer.size() + 1, false, 0);
    std::string pieces_body;
    std::string whole_body;
    const IppPost pieces_post = platform::host::ReadHttpAnswer(in_pieces, kDeadline, pieces_body);
    const IppPost whole_post = platform::host::ReadHttpAnswer(whole, kDeadline, whole_body);
    if (pieces_post != whole_post) std::abort();
    if (pieces_post == IppPost::kAnswered && pieces_body != whole_body) std::abort();
  }
  return 0;
}
