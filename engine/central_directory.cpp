// The central directory's records taken apart, on the layouts of zip_records.h.
#include "engine/central_directory.h"

#include "engine/zip_records.h"

// Recognizes and decodes ZIP directory records from bytes the caller already holds. Signature
// tests and unpackers trust their pointer and check no length, so the caller must first ensure the
// fixed bytes are there. FindEndRecordInTail and ParseCentralRecord take a size and do that check
// themselves. Nothing is allocated or kept between calls.
static bool HasSignature(const uint8_t* p, uint8_t third, uint8_t fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

bool HasEndSignature(const uint8_t* p) {
    return HasSignature(p, kSigEnd3, kSigEnd4);
}

// The scan runs backward, as the engine's does, so a listing and the engine take the same record when
// a comment itself holds the signature: the one nearest the end.
int FindEndRecordInTail(const uint8_t* tail, unsigned size) {
    // Without this test the unsigned subtraction below would wrap for a short tail.
    if (size < kEndRecordSize) {
        return -1;
    }
    // The decrement happens in the test, so offset 0 is still tried and p never wraps inside the
    // body: size 30 tries 8 down to 0.
    for (unsigned p = size - kEndRecordSize + 1; p-- > 0;) {
        if (HasEndSignature(tail + p)) {
            return (int)p;
        }
    }
    return -1;
}

void UnpackEndRecord(const uint8_t* e, EndRecord* r) {
    r->diskNumber = GetU16(e + kEndDiskNumber);
    r->directoryDisk = GetU16(e + kEndDirectoryDisk);
    r->entriesOnDisk = GetU16(e + kEndEntriesOnDisk);
    r->totalEntries = GetU16(e + kEndTotalEntries);
    r->directorySize = GetU32(e + kEndDirectorySize);
    r->directoryOffset = GetU32(e + kEndDirectoryOffset);
    r->commentLength = GetU16(e + kEndCommentLength);
}

bool HasCentralSignature(const uint8_t* p) {
    return HasSignature(p, kSigCentral3, kSigCentral4);
}

void UnpackCentralHeader(const uint8_t* h, CentralHeader* c) {
    c->madeByVersion = h[kCentralMadeByVersion];
    c->madeByHost = h[kCentralMadeByHost];
    c->neededVersion = h[kCentralNeededVersion];
    c->neededHost = h[kCentralNeededHost];
    c->flags = GetU16(h + kCentralFlags);
    c->method = GetU16(h + kCentralMethod);
    c->dosDateTime = GetU32(h + kCentralDosDateTime);
    c->crc32 = GetU32(h + kCentralCrc);
    c->compressedSize = GetU32(h + kCentralCompressedSize);
    c->uncompressedSize = GetU32(h + kCentralUncompressedSize);
    c->nameLength = GetU16(h + kCentralNameLength);
    c->extraLength = GetU16(h + kCentralExtraLength);
    c->commentLength = GetU16(h + kCentralCommentLength);
    c->diskStart = GetU16(h + kCentralDiskStart);
    c->internalAttributes = GetU16(h + kCentralInternalAttributes);
    c->externalAttributes = GetU32(h + kCentralExternalAttributes);
    c->localHeaderOffset = GetU32(h + kCentralLocalOffset);
}

unsigned CentralVariableLengthAt(const uint8_t* h) {
    // Three 16-bit lengths add up to at most 196,605, so the sum cannot overflow.
    return (unsigned)GetU16(h + kCentralNameLength) + GetU16(h + kCentralExtraLength) +
           GetU16(h + kCentralCommentLength);
}

CentralRecordStatus ParseCentralRecord(const uint8_t* bytes, size_t available, CentralRecord* record) {
    // The size test comes first because the signature test reads four bytes.
    if (available < kCentralHeaderSize || !HasCentralSignature(bytes)) {
        return kRecordMissing;
    }
    UnpackCentralHeader(bytes, &record->header);
    // With 60 bytes available, 14 follow the header; lengths of 10, 5 and 0 need 15, giving
    // kRecordCut with only the header filled in.
    if (available - kCentralHeaderSize < CentralVariableLength(record->header)) {
        return kRecordCut;
    }
    // The fields point into the caller's bytes, without terminators, and last only as long as
    // those do.
    record->name = bytes + kCentralHeaderSize;
    record->extra = record->name + record->header.nameLength;
    record->comment = record->extra + record->header.extraLength;
    record->length = kCentralHeaderSize + CentralVariableLength(record->header);
    return kRecordOk;
}
