// What the export batch and the recovery of a stopped batch share: the
// journal file, the marks taken from its entries, and the batch's last
// steps. Implemented with the batch (export_batch.cpp).
#pragma once

#include <vector>

#include "common/file_system.h"
#include "msgbase/export_mark.h"
#include "packet/export_journal.h"

// The journal file (TARSIER.JNL), opened on first use and kept open for the
// run; closeBatchFiles closes it.
File& journalFile();

// The marks taken from the journal's message entries. They are written
// kMarksAtOnce at a time, so that a long batch never holds all of them.
class JournalMarks {
 public:
  JournalMarks();
  void take(const JournalMessage& message);

 private:
  friend void endBatchWithMarks(JournalMarks& marks);
  std::vector<PendingMark> marks_;
};

// A batch's last steps, whether this run's or a stopped run's: the marks
// not yet written, the message base put on disk, and the batch ended in
// the journal (a zero over its first byte, put on disk).
void endBatchWithMarks(JournalMarks& marks);

// Marks taken from the journal and written at a time.
inline constexpr size_t kMarksAtOnce = 512;
