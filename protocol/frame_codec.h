#pragma once
// FrameCodec: wraps a serialised command into a frame for sending and cuts
// whole frames out of the received byte stream.
//
//   u32 marker 0xABCDEF00 | u8 mode | u32 payload length | payload
//
// Mode 0 is plain, 1 scrambled, 4 compressed (HuffmanCodec) then scrambled.
// Payloads of more than wire::kCompressThreshold bytes are compressed. The
// received bytes live in the caller's accumulator buffer; the codec keeps
// only what it learnt of the front frame's bytes (so that a large frame
// arriving in many pieces is searched once), the replies to the stall probes
// it was told of, and what it dropped since the caller last asked
// (TakeLosses).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/io_buffer.h"
#include "protocol/wire_constants.h"

// What the decoder dropped since it was last asked: frames it could not
// decode or that were cut short, and runs of bytes outside any frame. A peer
// never sends either, so each may have been somebody's reply.
struct FrameLosses {
  // A lost frame whose command header came far enough to name the command
  // and the request it answered (the bytes as they came: the reader checks
  // they make sense).
  struct Named {
    std::uint32_t commandId = 0;
    std::uint32_t requestId = 0;
  };
  // At most this many named losses are kept between two takes; further ones
  // count as unnamed, so a hostile stream cannot grow the list.
  static constexpr std::size_t kMaxNamed = 64;

  std::vector<Named> named;
  std::uint64_t unnamed = 0;  // losses that name no request
  // Frames of which nothing tells whether they were the server's, lost, or
  // content that looked like frames (both readings fit their bytes): a
  // waiter they name may have lost its answer, and may as well still get
  // it. Their names as far as kMaxNamed, the rest counted.
  std::vector<Named> doubtful;
  std::uint64_t doubtfulUnnamed = 0;

  bool empty() const { return total() == 0; }
  std::uint64_t total() const { return unnamed + named.size() + doubtful.size() + doubtfulUnnamed; }
};

class FrameCodec {
 public:
  FrameCodec() = default;

  // Frames a payload: prepares it (PreparePayload with mode 2), then writes
  // the header and the prepared bytes into a new buffer. Always releases
  // `payload`. Null (with a log line) when the payload is above the payload
  // limit or memory runs out.
  CIOBuffer* Encode(CIOBuffer* payload);

  // Cuts the next whole frame off the front of the accumulator and returns
  // its decoded payload, or null when no whole frame is there yet. Bytes in
  // front of a marker are dropped. A frame that cannot be decoded (unknown
  // mode, announced length above the limit, damaged compressed data) is
  // dropped with a log line and the next one is tried, so a bad frame never
  // reaches the caller and never stalls the stream. Call again until null.
  //
  // A frame's payload is content: part of it may be chosen by anyone (a
  // chat line, a nickname, a news story, a price's low bytes), and a short
  // payload is scrambled with a key its length alone decides, so whoever
  // writes a field knows the bytes it puts on the wire. Nothing inside a
  // frame therefore decides where it ends, and on a line that has shown no
  // fault nothing inside it costs anything either; only what the line did
  // decides:
  //  - A frame none of whose bytes could begin another frame (a marker with
  //    a header a peer could have sent) is delivered once its announced
  //    bytes came: had it been cut short, the next frame would begin inside.
  //  - A frame that holds such bytes is cut when a chain of frames from a
  //    start inside it reaches, before its announced end, the reply to a
  //    stall probe (ExpectProbe) or to a request of the caller's
  //    (SetOwnCheck): content cannot hold request ids nobody outside can
  //    know, and behind a whole frame such a reply comes after the frame's
  //    end. This holds whether or not the frame's announced bytes all came,
  //    and whether or not that chain ends exactly at the announced end.
  //    Decoding goes on where that chain begins.
  //  - Otherwise such a frame is delivered once what follows its announced
  //    end begins a frame, and cut when what follows does not (after a real
  //    cut the announced end lands inside a later frame). Until either is
  //    known the frame waits; the connection's stall probe brings the bytes
  //    that decide, and a frame still held after the probe had its time to
  //    be answered is decided as if a frame followed (DecideHeld). A frame
  //    whose bytes stopped while a stall probe was out is delivered only once
  //    that probe's answer came behind it.
  //  - Where a chain from inside ends exactly at the announced end, both
  //    readings fit the bytes: a whole frame whose tail is content that
  //    looks like frames, or a frame cut short whose gap the next frames
  //    filled exactly. A frame that does not read as a reply
  //    (SetReplyCheck) is none of the server's: it was cut. One that does
  //    is what its header says on a line that has shown no fault for
  //    kFaultMemoryMs (no bytes outside a frame, no cut, no frame of an
  //    unknown mode or that could not be read, no stall probe left
  //    unanswered): it is delivered. On a line that has (LineSuspect) it is
  //    not delivered, nor are the frames of that chain: each is reported
  //    as a doubtful loss (whoever waits under their names may have lost
  //    its answer, or may still get it), and decoding goes on at the
  //    announced end.
  //  - A frame of a mode no peer sends whose announced end meets the next
  //    frame is dropped whole: it came whole and only its mode byte is
  //    wrong, so the bytes inside it are content and never read as frames.
  //  - After a cut, decoding goes on at the first start inside the cut frame
  //    from which every following frame begins where the one before ended,
  //    as far as the announced end (a later frame cut short in its turn
  //    does not count against it); that frame is itself judged by the same
  //    rules before it is delivered.
  //  - On a suspect line a frame whose last one to three bytes could begin
  //    a marker waits for the next byte; on a sound one it is delivered, and
  //    should the bytes behind it then begin no frame while that tail and
  //    they make one, the frame was that many bytes short: the next frame
  //    is read from its true start.
  //
  // What judging a held frame costs grows with the bytes that arrived, not
  // with the reads they came in: the chains from the starts inside are
  // followed as their bytes come and merge where they meet.
  //
  // Every drop, of a frame or of bytes outside any frame, counts in
  // Dropped() and is reported once by TakeLosses().
  CIOBuffer* Decode(CIOBuffer* accumulator);

  // The request id of a stall probe just sent on this stream (the last few
  // are kept): its reply decides a frame held for want of evidence (above).
  // `stalled`: sent because the front frame's bytes stopped coming; that
  // frame is then delivered only once the answer came behind it.
  void ExpectProbe(std::uint32_t requestId, bool stalled = false);
  // The front frame's bytes stopped coming and the stall probe sent for it
  // went unanswered: the line is at fault. The request the frame's header
  // names (when it came that far) is reported as a doubtful loss, once; the
  // frame stays in front for its rest, unless chains of frames from inside
  // it hold over every byte that came, which shows it cut.
  void DecideStalled();
  // The caller saw the line fail where the decoder could not: a frame that
  // came whole but could not be read, a probe left unanswered.
  void NoteLineFault();
  // The line showed a fault within the last kFaultMemoryMs.
  bool LineSuspect() const;
  // Milliseconds of a steady clock, for the fault memory (a test's own).
  using Clock = std::function<std::uint64_t()>;
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // How long a fault keeps the line suspect.
  static constexpr std::uint64_t kFaultMemoryMs = 60000;
  // Non-zero while the front frame is held because bytes inside it could
  // begin another frame and nothing yet decides; the same number for as
  // long as the same front frame is held, so that the caller can probe once
  // when it stays so.
  std::uint64_t UndecidedFrame() const { return m_undecided ? m_frontSerial : 0; }
  // The held front frame's announced bytes all came and nothing came behind
  // them: it waits for evidence, not for its rest, so a silence after it is
  // no stall of its bytes.
  bool UndecidedWhole() const { return m_undecided && m_heldWhole; }
  // Decides the held front frame `serial` (UndecidedFrame) without the
  // evidence it waits for, once the probe that was to bring it went
  // unanswered: all its bytes came, so it is judged as if a frame began
  // behind it. A frame whose own bytes are still coming keeps waiting,
  // unless frames from inside hold over every byte that came and one of
  // them is a reply the caller could get: a header that announced far more
  // than was sent, cut where those frames begin.
  void DecideHeld(std::uint64_t serial) { m_decideSerial = serial; }
  // Decides the rare frame that both readings fit: true when a payload
  // naming this command and request id is a reply the caller could get (a
  // stream's push, or the reply to a request id it gave out). Unset: any
  // command a server replies with, to a stream or a request id above 2.
  using ReplyCheck = std::function<bool(std::uint32_t commandId, std::uint32_t requestId)>;
  void SetReplyCheck(ReplyCheck check) { m_replyCheck = std::move(check); }
  // True when a payload naming this command and request id answers a
  // request whose id the caller drew so that nobody outside can know it:
  // such a frame inside another proves that other cut, as a probe's answer
  // does. Unset: only the probes' answers prove.
  void SetOwnCheck(ReplyCheck check) { m_ownCheck = std::move(check); }

  // Received frames and runs of bytes outside any frame dropped so far.
  std::uint64_t Dropped() const { return m_dropped; }
  // The losses since the last call (and forgets them). A cut frame of mode 0
  // or 1 of which at least 8 payload bytes came, and a frame of an unknown
  // mode read as mode 1, name the command and request of their header.
  FrameLosses TakeLosses();
  // Forgets what is known of the front frame: for a caller that starts a new
  // accumulator.
  void ResetReceive();

  // Scrambles (mode 1) or compresses and scrambles (mode 4) a payload for
  // sending. `mode` in: 2 to let the size decide; out: the mode chosen. A
  // buffer with a preset frame mode is returned as it is under that mode.
  // Releases `payload` unless it is returned; null when memory runs out.
  CIOBuffer* PreparePayload(CIOBuffer* payload, std::uint8_t& mode);

  // Reverses PreparePayload for a received payload of the given mode.
  // Releases `payload` unless it is returned; null (with a log line) for an
  // unknown mode or a damaged compressed payload.
  CIOBuffer* DecodePayload(CIOBuffer* payload, std::uint8_t mode);

  // XORs each whole pair of bytes with the two scrambling constants mixed
  // with the low 16 bits of the length; an odd last byte is left as it is.
  // Its own inverse.
  static void Scramble(std::uint8_t* bytes, std::uint32_t length);
  static void Unscramble(std::uint8_t* bytes, std::uint32_t length) { Scramble(bytes, length); }

  // The longest expansion accepted from a compressed block of one byte
  // value, which carries no code bits.
  static constexpr std::uint32_t kMaxOneValueExpansion = 64u << 10;

  // False (with the reason) when a compressed block announces more bytes
  // than its code bits can produce, so that a small hostile frame cannot
  // make the receiver allocate and fill megabytes. Checked before any
  // decoding; a block too short to say is left to the decoder to refuse.
  static bool ExpansionPossible(const std::uint8_t* block, std::size_t size, std::string* error = nullptr);

 private:
  static constexpr std::uint64_t kDropsLoggedInFull = 20;
  static constexpr std::uint64_t kDropCountEvery = 10000;

  enum class Verdict { kWait, kWhole, kCut, kNeither };
  // What judging the front frame decided: for kCut, where decoding goes on
  // (`at`, 0: nowhere inside the frame); for kNeither, where the chain that
  // lands at the end begins.
  struct Judgement {
    Verdict verdict = Verdict::kWait;
    std::uint32_t at = 0;
  };

  // A chain of frames from one start inside the front frame, each frame
  // beginning where the one before ended, followed as far as the bytes
  // that came reach.
  struct Chain {
    std::uint32_t from = 0;      // the start inside the front frame
    bool refused = false;        // a start it reached begins no frame
    std::uint64_t refusedAt = 0;  // that start
    bool merged = false;         // met a chain from an earlier start: follows it from there
    // One of its frames before the announced end answers a probe, or a
    // request the caller gave out (SetOwnCheck).
    bool answered = false;
    bool landed = false;         // one of its starts is the announced end
  };

  // The clock's milliseconds (SetClock), else the steady clock's.
  std::uint64_t NowMs() const;
  // Logs why a received frame was dropped, throttled, and records the loss
  // (`named`: the command and request its header named, if any; `doubtful`:
  // nothing tells whether it was lost or never a frame).
  void LogDrop(const std::string& what, const FrameLosses::Named* named = nullptr, bool doubtful = false);
  // Judges the front frame, announcing `length` bytes (see Decode).
  Judgement Judge(const CIOBuffer& accumulator, std::uint32_t length);
  // The same for a frame with a start of another inside it, at `inner`.
  Judgement JudgeHeld(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t inner);
  // A cut shown: decoding goes on at the first start whose chain was
  // refused nowhere up to `cover`.
  Judgement CutAt(std::uint64_t cover) const;
  // Whether the answer to the stall probe sent for the front frame came
  // behind its announced `end`, on the frames that begin there.
  bool StallAnsweredAfter(const CIOBuffer& accumulator, std::uint64_t end) const;
  // A sound line: the delivered frame's last bytes and the next bytes make
  // a frame the delivered one was short of. Puts those bytes back in front.
  bool RecoverShortTail(CIOBuffer& accumulator);
  // Finds the starts inside the front frame from `inner` on as their bytes
  // come (at most kMaxCandidates chains) and follows their chains as far as
  // the bytes that came reach.
  void FollowChains(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t inner);
  // Whether every frame of the chain from `from` up to the announced end
  // `end` reads as something the caller could get.
  bool ChainReadsAsReplies(const CIOBuffer& accumulator, std::uint64_t from, std::uint64_t end) const;
  // Whether a whole frame of the chain from `from`, within the `used` bytes
  // that came, reads as a reply the connection could get.
  bool ChainBroughtAReply(const CIOBuffer& accumulator, std::uint64_t from, std::uint64_t used) const;
  // Whether a payload naming this command and request is one the caller
  // could get (the reply check, or any reply to a stream or request id).
  bool Expected(std::uint32_t commandId, std::uint32_t requestId) const;
  // Forgets what was learnt of the front frame when `accumulator` and
  // `length` are no longer what it was learnt for.
  void CheckFront(const CIOBuffer& accumulator, std::uint32_t length);
  void ForgetFront();
  // The first offset of the front frame's bytes where another frame could
  // begin, searched once as the bytes come; 0 when none.
  std::uint32_t FirstInnerStart(const CIOBuffer& accumulator, std::uint32_t length);
  // True when the front frame's payload reads as a reply (the rare case
  // that both readings fit).
  bool ReadsAsReply(const CIOBuffer& accumulator, std::uint32_t length) const;
  // The frame at the front is gone (delivered or dropped): drops `n` bytes
  // and forgets what was learnt of it.
  void DropFront(CIOBuffer& accumulator, std::uint32_t n);

  // Stall probes whose replies are looked for; 0 is no probe.
  static constexpr std::size_t kProbesKept = 4;
  // Chains followed inside one frame: a hostile stream can plant many
  // starts, a line fault makes one.
  static constexpr std::size_t kMaxCandidates = 64;

  std::uint64_t m_dropped = 0;  // received frames and stray byte runs dropped so far
  FrameLosses m_losses;         // since the last TakeLosses
  // How far the front frame's bytes were searched for the start of another
  // frame, and the first such start found (0: none yet). Valid for the
  // accumulator and front frame they were found for.
  std::uint32_t m_scanned = 0;
  std::uint32_t m_innerStart = 0;
  const CIOBuffer* m_scanAccumulator = nullptr;
  std::uint32_t m_scanLength = 0;
  // The chains from the starts inside the front frame (by their start),
  // the open ones by the start they reach next, and how far the frame's
  // bytes were searched for further starts.
  std::vector<Chain> m_chains;
  std::map<std::uint64_t, std::size_t> m_frontiers;
  std::uint64_t m_candidatesSearched = 0;
  // The front frame is held for want of evidence; which front frame it is.
  bool m_undecided = false;
  bool m_heldWhole = false;  // the held frame's bytes all came, nothing behind (UndecidedWhole)
  std::uint64_t m_frontSerial = 1;
  std::uint64_t m_decideSerial = 0;  // the held frame to decide without evidence
  std::array<std::uint32_t, kProbesKept> m_probes{};
  std::size_t m_nextProbe = 0;
  // The stall probe sent while the front frame `m_stallFrame` was
  // unfinished; whether that frame was then told at fault (DecideStalled).
  std::uint64_t m_stallFrame = 0;
  std::uint32_t m_stallProbe = 0;
  bool m_stallDecided = false;
  bool m_stallTold = false;  // its request was reported as a doubtful loss
  // When the line last showed a fault (none yet: unset).
  Clock m_clock;
  std::optional<std::uint64_t> m_faultAtMs;
  // The last one to three bytes of the frame delivered last, when they
  // could begin a marker and nothing came behind them yet.
  std::array<std::uint8_t, 3> m_lastTail{};
  std::uint8_t m_lastTailSize = 0;
  ReplyCheck m_replyCheck;
  ReplyCheck m_ownCheck;
  std::uint32_t m_receiveMarker = wire::kFrameMarker;
  std::uint32_t m_sendMarker = wire::kFrameMarker;
};
