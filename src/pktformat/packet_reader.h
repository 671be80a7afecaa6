// Reading a FidoNet type-2 packet (FTS-0001) from any writer into a
// structure, with a report of where the packet is damaged.
//
// packet        ::= header:58 bytes packedMessage* terminator:00 00
// packedMessage ::= 02 00 origNode destNode origNet destNet attribute cost  (u16le words)
//                   dateTime:20 bytes toName NUL fromName NUL subject NUL text NUL
//
// The last 20 bytes of the header are read as an ordinary type-2 header
// whatever the writer put there (type 2+ writers keep a capability word,
// product codes and an aux net in them); only the basic fields are taken.
// Reading never fails and never reads past the bytes given: a packet that
// breaks the layout comes back with valid false and its damage described.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The packet header's fields as stored (the date as the writer filled it in:
// FTS-0001 counts months from 0, Tarsier and others from 1).
struct PacketHeaderView {
  uint16_t origNode = 0, destNode = 0;
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint16_t baud = 0;
  uint16_t packetType = 0;
  uint16_t origNet = 0, destNet = 0;
  uint8_t productCode = 0;
  uint8_t serialNumber = 0;
  std::string password;  // the 8 bytes as stored
  uint16_t origZone = 0, destZone = 0;
  // The capability word of a type 2+ header, 0 when its swapped copy does not match.
  uint16_t capabilityWord = 0;
  // The points and the aux net of a type 2+ header; 0 without a capability word.
  uint16_t origPoint = 0, destPoint = 0, auxNet = 0;

  // True when the password holds anything but zero bytes.
  bool hasPassword() const;
};

// The fields of a packed message in file order. A message cut short stops at
// the field in which the file ended.
enum class MessageField {
  kMessageType,
  kOrigNode,
  kDestNode,
  kOrigNet,
  kDestNet,
  kAttribute,
  kCost,
  kDateTime,
  kToName,
  kFromName,
  kSubject,
  kText,
  kComplete,  // every field read
};

// The field's name as a report writes it ("destination net", "subject").
std::string_view messageFieldName(MessageField field);

struct MessageView {
  size_t number = 0;  // 1 for the first message in the file
  size_t offset = 0;  // of its 02 00
  // The first field not read in full; kComplete for a whole message. The
  // fields after it are empty; the field itself holds what the file had.
  MessageField reached = MessageField::kMessageType;
  uint16_t messageType = 0;
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  std::string dateTime;  // the date field up to its first NUL (all 20 bytes when it has none)
  std::string toName, fromName, subject;
  std::string text;                     // the text as stored, without its NUL
  // True when the reader's limits left out the end of the text (or of a
  // name or the subject): the field in the file is longer than it holds.
  bool textCut = false;
  bool headerFieldCut = false;
  std::vector<std::string> kludges;     // lines starting with byte 1, without the 1 and the CR
  std::vector<std::string> textLines;   // every other line, without its CR

  bool complete() const { return reached == MessageField::kComplete; }
};

enum class DamageKind {
  kShortHeader,         // the file is shorter than the packet header
  kNotType2,            // the header's packet type is not 2
  kBadMessageStart,     // a message where 02 00 should be holds other bytes
  kTruncatedMessage,    // the file ends inside a message
  kMissingTerminator,   // the file ends after a message without 00 00
  kTrailingBytes,       // bytes after the terminator
};

struct Damage {
  DamageKind kind;
  size_t offset;            // where in the file the damage is
  std::string description;  // for the sysop: what is wrong and where
};

struct PacketView {
  size_t size = 0;           // bytes in the file
  bool headerComplete = false;
  PacketHeaderView header;
  std::vector<MessageView> messages;  // a message cut short comes last, incomplete
  std::vector<Damage> damages;        // in file order; empty for a valid packet
  bool valid = false;
  std::string damage;  // the damages' descriptions joined with "; ", empty when valid
};

class File;

// The most bytes of each text field a reader keeps; the rest of a longer
// field is passed over up to its NUL, so that memory stays within the
// limits whatever the file holds. npos: no limit.
struct FieldLimits {
  size_t name = std::string::npos;     // to-name and from-name
  size_t subject = std::string::npos;
  size_t text = std::string::npos;
  bool lines = true;  // false: the text is taken whole, not split into textLines and kludges
};

// The bytes of a packet as the reader takes them: a whole packet in
// memory, or a packet file read through the file system a piece at a time,
// of which only the bytes from the message being read on are held. Offsets
// count from the start of the file.
class PacketBytes {
 public:
  explicit PacketBytes(const std::string& bytes) : held_(bytes.data()), heldSize_(bytes.size()), size_(bytes.size()) {}
  // Fails as the file system does when the size cannot be read.
  PacketBytes(File& file, size_t pieceSize);

  size_t size() const { return size_; }
  // The byte at offset, which lies below size().
  char at(size_t offset);
  uint16_t word(size_t offset);
  // Up to count bytes from offset, fewer at the end of the file: a view of
  // the bytes held, valid until the next call.
  std::string_view view(size_t offset, size_t count);
  // Up to count bytes from offset as view gives them, but ending before
  // the first NUL among them, whose offset goes into nul (npos: none).
  std::string_view viewBeforeNul(size_t offset, size_t count, size_t& nul);
  // The offset of the first NUL at or after offset; npos when none follows.
  // Passing over (dropping) the bytes searched, the held bytes stay within
  // a piece however far the NUL is.
  size_t findNul(size_t offset, bool passOver = false);
  // The bytes before offset are not asked for again (they are dropped).
  void release(size_t offset);

 private:
  size_t heldEnd() const { return heldStart_ + heldSize_; }
  // Makes the held bytes reach at least up to end (or the end of the file).
  void holdUpTo(size_t end);
  // Room behind the held bytes for count more: the bytes dropped in front
  // given up, the room grown when that is not enough; where they go.
  char* makeRoom(size_t count);

  // The held bytes: the file's from heldStart_ on, heldSize_ of them; in
  // the room, or the whole packet in memory.
  const char* held_ = nullptr;
  size_t heldSize_ = 0;
  size_t heldStart_ = 0;
  size_t size_ = 0;
  File* file_ = nullptr;
  size_t pieceSize_ = 0;
  std::unique_ptr<char[]> room_;  // roomSize_ bytes for a file's held bytes
  size_t roomSize_ = 0;
};

// Reads a packet message by message, for a program that handles each one
// as it comes (a tosser): the header on construction, then nextMessage
// until it gives nothing. The bytes must outlive the reader.
class PacketReader {
 public:
  explicit PacketReader(const std::string& bytes);
  // Reads the open packet file a piece of pieceSize bytes at a time,
  // holding no more than the message being read and a piece: memory does
  // not grow with the file. Reading then fails as the file system does.
  explicit PacketReader(File& file, size_t pieceSize = 64 * 1024);
  // As above, keeping of each message's text fields no more than limits says.
  PacketReader(File& file, FieldLimits limits, size_t pieceSize = 64 * 1024);

  // False when the file is shorter than the header (then no message follows).
  bool headerComplete() const { return headerComplete_; }
  const PacketHeaderView& header() const { return header_; }
  // The next packed message; nothing at the terminator or where the layout
  // breaks. A message cut short by the end of the file comes back
  // incomplete, and is the last.
  std::optional<MessageView> nextMessage();
  // What is wrong with the packet so far, in file order; after nextMessage
  // has given nothing, empty for a valid packet.
  const std::vector<Damage>& damages() const { return damages_; }

 private:
  uint16_t word(size_t offset);
  void damage(DamageKind kind, size_t offset, std::string description);
  void readHeader();
  // Reads the message at the reader's offset and moves the offset past it.
  // False when the file ends inside it (the damage is then recorded).
  bool readMessage(MessageView& m, size_t number);
  static void splitText(MessageView& m);

  void start();

  PacketBytes bytes_;
  FieldLimits limits_;
  size_t offset_ = 0;
  size_t messagesRead_ = 0;
  bool headerComplete_ = false;
  bool done_ = false;
  PacketHeaderView header_;
  std::vector<Damage> damages_;
};

// Reads a whole packet from its bytes. Never fails.
PacketView readPacket(const std::string& bytes);

// Reads the file through the file system in use; fails as the file system
// does when the file cannot be opened or read.
PacketView readPacketFile(const std::string& path);

// The names of the attribute bits set in the word, lowest bit first
// ("Private", "Crash", ...).
std::vector<std::string_view> attributeNames(uint16_t attribute);
