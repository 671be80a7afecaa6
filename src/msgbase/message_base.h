// The RBBS-PC message base: record access and the checkpoint record.
// The file is shared with the board and other programs, with no lock, so
// every record is written to the file itself, one at a time, and read from
// it when it is needed; the one exception is the header scan, which reads
// ahead of itself in larger pieces (a header found there is read again
// before its export mark goes over it).
#pragma once

#include <cstdint>
#include <string>

// The 128-byte record buffer that readRecord fills and writeRecord writes.
extern std::string recordBuffer;

// The checkpoint step: opens the file named by MSGBASE (created empty when
// missing) into fileSlots.configOrMessageBase, reads the checkpoint record
// into runState.currentRecord and runState.endRecord, and shows the
// multitasking warning on row 3 when more than one task shares the file.
// Fails with 6 when a record number does not fit into 16 bits.
void openMessageBase();

// Fills recordBuffer with record n; the part past the end of the file reads
// as NUL bytes. Fails with 63 when n is below 1.
void readRecord(int16_t n);

// Records n to n + count - 1 in one read, as readRecord would give them one
// by one. Fails with 63 when n is below 1.
std::string readRecords(int16_t n, int16_t count);

// readRecord, and readRecords appended to out, for the header scan and the
// message text: records come from a piece of the file read ahead, which a
// write to the file or a new opening drops.
void readRecordAhead(int16_t n);
void appendRecordsAhead(std::string& out, int16_t n, int16_t count);

// Writes recordBuffer as record n. Fails with 63 when n is below 1.
void writeRecord(int16_t n);
