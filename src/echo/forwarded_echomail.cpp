#include "echo/forwarded_echomail.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/bytes.h"
#include "pktformat/packet_layout.h"

namespace {

constexpr std::string_view kSeenByPrefix = "SEEN-BY:";
constexpr std::string_view kPathPrefix = "\x01PATH:";

enum class LineKind { kSeenBy, kPath, kKludge, kEmpty, kOther };

// A line without its CR; a line feed after the CR before it (CR LF line
// ends) does not change its kind.
LineKind kindOf(std::string_view line) {
  if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
  if (line.empty()) return LineKind::kEmpty;
  if (line.starts_with(kSeenByPrefix)) return LineKind::kSeenBy;
  if (line.starts_with(kPathPrefix)) return LineKind::kPath;
  if (line.front() == '\x01') return LineKind::kKludge;
  return LineKind::kOther;
}

// What follows the SEEN-BY or PATH prefix of a line of that kind.
std::string_view entriesOf(std::string_view line, LineKind kind) {
  if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
  return line.substr(kind == LineKind::kSeenBy ? kSeenByPrefix.size() : kPathPrefix.size());
}

// Calls each(line, offset) for every line of text from offset from on,
// the line without its CR; the last line may have none.
template <typename Each>
void forEachLine(std::string_view text, size_t from, Each each) {
  while (from < text.size()) {
    size_t cr = text.find('\r', from);
    size_t end = cr == std::string_view::npos ? text.size() : cr;
    each(text.substr(from, end - from), from);
    from = end + 1;
  }
}

// Where the trailer begins: after the last line that is not SEEN-BY, a
// kludge or empty; text.size() when there is none.
size_t trailerStart(std::string_view text) {
  size_t start = 0;
  forEachLine(text, 0, [&](std::string_view line, size_t at) {
    if (kindOf(line) == LineKind::kOther) start = std::min(text.size(), at + line.size() + 1);
  });
  return start;
}

// The entries of the lines of one kind, read in order with the net carried
// from one to the next, the first `most` kept.
class EntryReader {
 public:
  explicit EntryReader(size_t most) : most_(most) {}

  void readLine(std::string_view entries) {
    lastOnLine_.reset();
    size_t at = 0;
    while (at < entries.size()) {
      size_t start = entries.find_first_not_of(" \t", at);
      if (start == std::string_view::npos) break;
      size_t end = std::min(entries.find_first_of(" \t", start), entries.size());
      take(entries.substr(start, end - start));
      at = end;
    }
  }

  std::vector<NetNode>& entries() { return entries_; }
  bool cut() const { return cut_; }
  // The last entry read, and the last entry of the last line read.
  std::optional<NetNode> last() const { return last_; }
  std::optional<NetNode> lastOnLine() const { return lastOnLine_; }

 private:
  void take(std::string_view word) {
    std::optional<uint16_t> first = takeAddressPart(word);
    if (!first) return;
    NetNode entry;
    if (word.empty()) {
      if (!net_) return;
      entry = {*net_, *first};
    } else {
      if (word.front() != '/') return;
      word.remove_prefix(1);
      std::optional<uint16_t> node = takeAddressPart(word);
      if (!node || !word.empty()) return;
      entry = {*first, *node};
    }
    net_ = entry.net;
    last_ = lastOnLine_ = entry;
    if (entries_.size() < most_) entries_.push_back(entry);
    else cut_ = true;
  }

  size_t most_;
  std::vector<NetNode> entries_;
  bool cut_ = false;
  std::optional<uint16_t> net_;
  std::optional<NetNode> last_, lastOnLine_;
};

// The trailer's SEEN-BY and PATH lines read, and where the last PATH line is.
struct TrailerRead {
  size_t start = 0;
  EntryReader seenBy{kMostSeenByEntries};
  EntryReader path{kMostPathEntries};
  size_t lastPathAt = std::string_view::npos;
  std::optional<NetNode> lastOnLastPath;
};

void readTrailer(std::string_view text, TrailerRead& read) {
  read.start = trailerStart(text);
  forEachLine(text, read.start, [&](std::string_view line, size_t at) {
    LineKind kind = kindOf(line);
    if (kind == LineKind::kSeenBy) read.seenBy.readLine(entriesOf(line, kind));
    if (kind != LineKind::kPath) return;
    read.path.readLine(entriesOf(line, kind));
    read.lastPathAt = at;
    read.lastOnLastPath = read.path.lastOnLine();
  });
}

bool sameNetNode(const FidoAddress& a, const FidoAddress& b) { return a.net == b.net && a.node == b.node; }

// The nodes the copy for link names in SEEN-BY.
std::vector<NetNode> copySeenBy(TrailerRead& read, const Forwarding& forwarding, const FidoAddress& link,
                                const FidoAddress& board) {
  std::vector<NetNode> nodes;
  if (link.zone == forwarding.arrival.zone) {
    nodes = std::move(read.seenBy.entries());
    nodes.push_back(netNodeOf(forwarding.arrival));
  }
  nodes.push_back(netNodeOf(board));
  for (const FidoAddress& other : forwarding.links)
    if (other.zone == link.zone) nodes.push_back(netNodeOf(other));
  return nodes;
}

// The last PATH line, without its CR, with the board after its last entry:
// on the line while it stays under 80 characters, else on a line of its
// own. Unchanged when the PATH ends with the board already.
void appendPathWithBoard(std::string& out, std::string_view line, const TrailerRead& read, const FidoAddress& board) {
  NetNode node = netNodeOf(board);
  out += line;
  if (read.path.last() == node) {
    out += '\r';
    return;
  }
  std::optional<uint16_t> lastNet;
  if (read.lastOnLastPath) lastNet = read.lastOnLastPath->net;
  std::string entry = entryAfter(node, lastNet);
  if (line.size() + entry.size() <= kMaxPathLineLength) {
    out += entry;
    out += '\r';
  } else {
    out += '\r';
    out += pathLine(board);
  }
}

void appendWithoutNul(std::string& out, std::string_view field) {
  for (size_t nul; (nul = field.find('\0')) != std::string_view::npos; field.remove_prefix(nul + 1))
    out.append(field.substr(0, nul));
  out.append(field);
}

// The field without NULs, cut to most bytes, then its NUL.
void appendField(std::string& out, std::string_view field, size_t most) {
  size_t before = out.size();
  appendWithoutNul(out, field);
  if (out.size() > before + most) out.resize(before + most);
  out += '\0';
}

}  // namespace

SeenByAndPath readSeenByAndPath(std::string_view text) {
  TrailerRead read;
  readTrailer(text, read);
  return {std::move(read.seenBy.entries()), std::move(read.path.entries()), read.seenBy.cut() || read.path.cut()};
}

Forwarding forwardingOf(const EchoArea& area, const FidoAddress& sender, std::string_view text) {
  Forwarding forwarding{sender, {}};
  auto arrival = std::find_if(area.links.begin(), area.links.end(), [&](const FidoAddress& link) {
    return sameNetNode(link, sender) && (sender.zone == 0 || sender.zone == link.zone);
  });
  if (arrival == area.links.end()) return forwarding;
  forwarding.arrival = *arrival;
  std::vector<NetNode> seen = readSeenByAndPath(text).seenBy;
  std::sort(seen.begin(), seen.end());
  for (const FidoAddress& link : area.links) {
    if (link == *arrival) continue;
    if (link.zone == arrival->zone && std::binary_search(seen.begin(), seen.end(), netNodeOf(link))) continue;
    forwarding.links.push_back(link);
  }
  return forwarding;
}

std::string forwardedText(std::string_view text, const Forwarding& forwarding, const FidoAddress& link,
                          const FidoAddress& board) {
  TrailerRead read;
  readTrailer(text, read);
  std::string seenBy = seenByLines(copySeenBy(read, forwarding, link, board));
  std::string out;
  out.reserve(text.size() + seenBy.size() + 32);
  out.append(text.substr(0, read.start));
  if (!out.empty() && out.back() != '\r') out += '\r';
  bool seenByWritten = false;
  auto writeSeenBy = [&] {
    if (!seenByWritten) out += seenBy;
    seenByWritten = true;
  };
  forEachLine(text, read.start, [&](std::string_view line, size_t at) {
    LineKind kind = kindOf(line);
    if (kind == LineKind::kSeenBy || kind == LineKind::kPath) writeSeenBy();
    if (kind == LineKind::kSeenBy) return;
    if (at == read.lastPathAt) {
      appendPathWithBoard(out, line, read, board);
    } else {
      out += line;
      out += '\r';
    }
  });
  writeSeenBy();
  if (read.lastPathAt == std::string_view::npos) out += pathLine(board);
  return out;
}

std::string forwardedMessageBytes(const ReceivedHeader& received, const FidoAddress& link,
                                  const FidoAddress& board, std::string_view text) {
  std::string out;
  out.reserve(PacketLayout::kMessageFixedSize + PacketLayout::kDateTimeSize + PacketLayout::kNameFieldSize * 2 +
              PacketLayout::kSubjectFieldSize + text.size() + 1 + PacketLayout::kTerminatorSize);
  putU16le(out, PacketLayout::kMessageType);
  putU16le(out, board.node);
  putU16le(out, link.node);
  putU16le(out, board.net);
  putU16le(out, link.net);
  putI16le(out, 0);
  putI16le(out, PacketLayout::kCost);
  size_t date = out.size();
  appendField(out, received.dateTime, PacketLayout::kDateTimeSize - 1);
  out.resize(date + PacketLayout::kDateTimeSize, '\0');
  appendField(out, received.toName, PacketLayout::kNameFieldSize - 1);
  appendField(out, received.fromName, PacketLayout::kNameFieldSize - 1);
  appendField(out, received.subject, PacketLayout::kSubjectFieldSize - 1);
  appendWithoutNul(out, text);
  out += '\0';
  out.append(PacketLayout::kTerminatorSize, '\0');
  return out;
}
