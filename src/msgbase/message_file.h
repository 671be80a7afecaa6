// One RBBS-PC message file (MAINM.DEF, or a conference's NAMEM.DEF): its
// 128-byte records, its checkpoint record, the appending of a message and
// the count of its active messages. The record layouts are in
// msgbase/record_layout.h and msgbase/message_header.h.
//
// The file is shared with the board and other programs, with no lock, so
// every record is written to the file itself, one at a time, and read from
// it when it is needed; the one exception is reading ahead, for a scan that
// walks the headers in order: it reads larger pieces, which any write
// through this object drops (a header read ahead is read again before a
// mark goes over it). Each MessageFile is its own: any number of them may
// be open at once, each with its own file and its own piece read ahead.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "msgbase/new_message.h"
#include "msgbase/record_layout.h"

// The highest message number a message file holds (four columns of the
// header): a file whose checkpoint reached it takes no more.
inline constexpr int kHighestMessageNumber = 9999;

// The checkpoint record (record 1) as read: its 128 bytes, the part past
// the end of the file as NULs. Its fields are decimal text, which each
// reader takes in its own way (CheckpointLayout).
struct CheckpointRecord {
  std::array<char, kRecordSize> bytes{};

  // The record as read, the part past the end of the file (what record
  // lacks of 128 bytes) as NULs.
  static CheckpointRecord of(std::string_view record);
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
  std::string_view field(const RecordField& layout) const { return layout.in(view()); }
  // Puts text into a field, fitted to its width (cut, or padded with blanks).
  void put(const RecordField& layout, std::string_view text);
  // Puts a number into a field as the board writes it: a blank, the digits.
  void putNumber(const RecordField& layout, int value);
};

// Whether an append puts its writes on disk itself.
enum class AppendSync {
  // The records written and synced, then the checkpoint written and synced:
  // a crash half-way leaves an unlisted message, never a listed one of
  // blank records.
  kInOrder,
  // Nothing synced: the caller calls sync() (once for several appends). The
  // writes are made in the same order, but until that sync the disk may
  // hold any of them.
  kLeftToCaller,
};

// How one message is appended.
struct Appending {
  // The active messages in the file, checked against the checkpoint's
  // maximum number of messages; negative: not checked.
  int activeMessages = -1;
  // Called with where the message will go and its records once that is
  // known and before anything is written (tarsier-toss journals it first).
  std::function<void(const PostedMessage&, std::string_view records)> beforeWriting;
  AppendSync sync = AppendSync::kInOrder;
  // The checkpoint record as the caller has just read it (tarsier-toss,
  // with the node records); none: read here. With kLeftToCaller it is also
  // the one the checkpoint's update goes into, as only the records' write
  // comes between.
  const CheckpointRecord* checkpointAsRead = nullptr;
};

// Messages laid out for appending one after another (planAppend): where
// each goes, all their records in order, and the checkpoint they go into.
struct PlannedAppend {
  std::vector<PostedMessage> posted;
  std::string records;                  // the posted messages' records, in order
  CheckpointRecord checkpoint;          // as read for the plan
  std::optional<AppendRefusal> full;    // why the message after the last planned was refused
};

class MessageFile {
 public:
  // The message file at path, opened for reading and writing; it must exist
  // (53 when it does not). Fails as the file system fails.
  static std::unique_ptr<MessageFile> open(const std::string& path);

  MessageFile(std::string path, std::unique_ptr<File> file);

  const std::string& path() const { return path_; }

  // Record 1. Fails as the file system fails.
  CheckpointRecord readCheckpoint();
  // Writes the checkpoint record (its 128 bytes) as record 1.
  void writeCheckpoint(const CheckpointRecord& checkpoint);

  // Record n; the part past the end of the file reads as NUL bytes. Fails
  // with 63 when n is below 1.
  std::string readRecord(int n);
  // Record n when the file holds all of it; nothing when the file ends
  // before its last byte. Fails with 63 when n is below 1.
  std::optional<std::string> readWholeRecord(int n);
  // Records n to n + count - 1 in one read into records (what it held
  // replaced, its room kept), as readRecord would give them one by one.
  // Fails with 63 when n is below 1.
  void readRecords(int n, int count, std::string& records);
  // Records n to n + count - 1 read from the file now, as readRecords gives
  // them, into a buffer of this object's; the view lasts until the next
  // reading or writing through it. Fails as readRecords does.
  std::string_view readRecordsNow(int n, int count);
  // Writes the 128 bytes of record as record n. Fails with 63 when n is
  // below 1.
  void writeRecord(int n, std::string_view record);

  // Record n, and records n to n + count - 1 appended to out, as readRecord
  // gives them, from a piece of the file read ahead; the view lasts until
  // the next reading or writing through this object.
  std::string_view recordAhead(int n);
  void appendRecordsAhead(std::string& out, int n, int count);

  // Appends the message the way the board posts one: the checkpoint read,
  // the message given the next message number and laid out at the next
  // available record, its records written, then the checkpoint read again
  // (so that columns the board changed meanwhile stay as it left them) and
  // written with the highest message number and the next available record
  // moved on; synced as appending.sync says. Fails with AppendRefusal,
  // having written nothing, when number 9999 has been reached, the maximum
  // number of messages is reached, the message has more records than a
  // header can count or does not fit below the last record (full), or the
  // checkpoint gives no next available record or holds a number beyond 16
  // bits (unusable); otherwise as the file system fails.
  PostedMessage append(const NewMessage& message, const Appending& appending = {});

  // The messages laid out as append lays out each, one after another, as
  // far as the file takes them: the first one refused as full ends the plan,
  // with why in full (the messages before it planned). Writes nothing;
  // appending.beforeWriting is not called. Fails with AppendRefusal as
  // append does for every other refusal, and as the file system fails.
  PlannedAppend planAppend(std::span<const NewMessage> messages, const Appending& appending = {});
  // Writes the planned messages as append writes one: all their records in
  // one write, then the checkpoint (read again unless the plan's was the
  // caller's own, as append reads it) in one, moved on past the last;
  // synced as appending.sync says. Nothing when none is planned.
  void writePlanned(const PlannedAppend& plan, const Appending& appending = {});

  // The active messages, counted by walking the headers from the
  // checkpoint's first message record to its next available record; a
  // header that counts no records, or the end of the file, ends the walk.
  // Fails with 6 on a number beyond 16 bits, and as the file system fails.
  int countActiveMessages();

  // Puts every write on the disk.
  void sync();
  // Closes the file; a failure of the close is reported. Closing twice does
  // nothing.
  void close();

 private:
  bool withinReadAhead(int n, int count) const;
  std::string_view recordsAhead(int n, int count);
  void forgetReadAhead();

  std::string path_;
  std::unique_ptr<File> file_;
  std::string ahead_;  // aheadCount_ records from aheadFirst_
  std::string now_;    // the records readRecordsNow read last
  int aheadFirst_ = 0;
  int aheadCount_ = 0;
};
