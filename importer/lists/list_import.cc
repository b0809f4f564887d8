#include "importer/lists/list_import.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/ordered_ring.h"
#include "importer/lists/listed_record.h"

namespace pvx {
namespace {

// The contacts in a slot of the ring: enough that a hand-over costs little
// beside them, few enough that the ring's memory stays small.
constexpr std::size_t kChunkContacts = 1024;

// What the report tells of a contact: what its reader and the making of its
// record mended.
struct ContactNotes {
  std::string start;  // where the contact begins
  std::vector<std::string> contact_notes;
  std::vector<ListedNote> notes;

  bool empty() const { return contact_notes.empty() && notes.empty(); }
};

// A chunk of the list read, and its records once made, with the notes of
// the few contacts that have any. The vectors keep their room from one chunk
// to the next, so that memory stays the same.
struct ListChunk {
  struct Noted {
    std::size_t at;  // the contact's place in the chunk
    ContactNotes notes;
  };
  ContactChunk chunk;
  std::vector<ContactRecord> records = std::vector<ContactRecord>(kChunkContacts);
  std::size_t count = 0;  // the records made of the chunk
  std::vector<Noted> noted;
  std::size_t noted_count = 0;  // of `noted`, those of this chunk
};

// Appends `record`, made with `notes`, as the next record of `result`; false
// when the append failed (the result tells).
bool Append(const ContactRecord& record, const ContactNotes& notes, BufferedWriter& records,
            ProgressRow& progress, LabelReport* report, ImportResult& result) {
  if (const int error = records.Append(record); error != 0) {
    result.status = ImportStatus::kWriteFailed;
    result.error = error;
    return false;
  }
  ++result.record_number;
  result.marked.CountRecords(record);
  if (!notes.empty()) ++result.noted;
  if (report) {
    report->CountRecords(record);
    for (const std::string& words : notes.contact_notes) {
      report->NoteAt(notes.start, result.record_number, words);
    }
    for (const ListedNote& note : notes.notes) {
      report->NoteAt(note.where, result.record_number, note.words);
    }
  }
  progress.Show(static_cast<std::uint64_t>(result.record_number));
  return true;
}

void ReadContactsOneByOne(ContactListReader& list, const StateTable& states,
                          BufferedWriter& records, ProgressRow& progress, LabelReport* report,
                          ImportResult& result) {
  ListedContact contact;
  ContactRecord record;
  ContactNotes notes;
  while (list.Next(contact)) {
    notes.notes.clear();
    BuildListedRecord(contact, states, record, notes.notes);
    notes.start.swap(contact.start);
    notes.contact_notes.swap(contact.notes);
    if (!Append(record, notes, records, progress, report, result)) return;
  }
}

using ChunkRing = OrderedWorkerRing<ListChunk>;

// Reads `list` into the ring's chunks, in order, until it ends.
void ReadChunks(ChunkedContactList& list, ChunkRing& ring) {
  while (ListChunk* const slot = ring.AwaitFree()) {
    if (!list.ReadChunk(slot->chunk, kChunkContacts)) return ring.EndFilling();
    ring.Filled();
  }
}

// What a worker holds while it makes a chunk's records.
struct ChunkMaker {
  std::unique_ptr<ChunkContacts> contacts;
  ListedContact contact;
  std::vector<ListedNote> notes;
};

void MakeRecords(ListChunk& slot, ChunkMaker& maker, const StateTable& states) {
  maker.contacts->Begin(slot.chunk);
  slot.count = 0;
  slot.noted_count = 0;
  while (slot.count < kChunkContacts) {
    // A record its list made straight has no notes.
    if (maker.contacts->NextRecord(slot.records[slot.count])) {
      ++slot.count;
      continue;
    }
    if (!maker.contacts->Next(maker.contact)) break;
    maker.notes.clear();
    BuildListedRecord(maker.contact, states, slot.records[slot.count], maker.notes);
    if (!maker.notes.empty() || !maker.contact.notes.empty()) {
      if (slot.noted_count == slot.noted.size()) slot.noted.emplace_back();
      ListChunk::Noted& noted = slot.noted[slot.noted_count++];
      noted.at = slot.count;
      noted.notes.start = maker.contact.start;
      noted.notes.contact_notes.swap(maker.contact.notes);
      noted.notes.notes.swap(maker.notes);
    }
    ++slot.count;
  }
  maker.contacts->End();
}

void WriteChunks(ChunkRing& ring, ChunkedContactList& list, BufferedWriter& records,
                 ProgressRow& progress, LabelReport* report, ImportResult& result) {
  static const ContactNotes kNoNotes;
  while (ListChunk* const slot = ring.AwaitProcessed()) {
    std::size_t noted = 0;
    for (std::size_t at = 0; at < slot->count; ++at) {
      const bool has_notes = noted < slot->noted_count && slot->noted[noted].at == at;
      const ContactNotes& notes = has_notes ? slot->noted[noted++].notes : kNoNotes;
      if (!Append(slot->records[at], notes, records, progress, report, result)) return;
    }
    list.CountPassedOver(slot->chunk);
    ring.Consumed();
  }
}

// The list read in chunks on a thread of its own, their contacts and records
// made on ListWorkersFor(cpus) threads and written on this one; nothing when
// no thread started.
void ReadContactsInChunks(ChunkedContactList& list, const StateTable& states, int cpus,
                          BufferedWriter& records, ProgressRow& progress, LabelReport* report,
                          ImportResult& result) {
  const int workers = ListWorkersFor(cpus);
  std::vector<ChunkMaker> makers(static_cast<std::size_t>(workers));
  for (ChunkMaker& maker : makers) maker.contacts = list.ChunkReader();
  // A chunk for each worker, one being read and one being written.
  // Threads spin before they sleep only when each has a CPU of its own.
  ChunkRing ring(static_cast<std::size_t>(workers) + 2, cpus >= workers + 2);
  const std::size_t started = ring.StartWorkers(
      static_cast<std::size_t>(workers),
      [&](ListChunk& slot, std::size_t worker) { MakeRecords(slot, makers[worker], states); });
  std::optional<std::thread> reader;
  try {
    if (started > 0) reader.emplace([&] { ring.Guarded([&] { ReadChunks(list, ring); }); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (!reader) return;
  ring.Guarded([&] { WriteChunks(ring, list, records, progress, report, result); });
  ring.Stop();
  reader->join();
  ring.End();
}

}  // namespace

int ListWorkersFor(int cpus) { return cpus > 1 ? std::min(cpus, kMostListWorkers) : 0; }

ImportResult ImportList(ContactListReader& list, const StateTable& states,
                        std::int64_t whole_records, BufferedWriter& records, ProgressRow& progress,
                        LabelReport* report, int cpus) {
  ImportResult result{ImportStatus::kDone, 0, whole_records};
  ChunkedContactList* const chunked = list.chunked();
  if (ListWorkersFor(cpus) > 0 && chunked != nullptr) {
    ReadContactsInChunks(*chunked, states, cpus, records, progress, report, result);
  }
  if (result.status == ImportStatus::kWriteFailed) return result;
  // What the chunks left, or the whole list without them.
  ReadContactsOneByOne(list, states, records, progress, report, result);
  if (result.status == ImportStatus::kWriteFailed) return result;
  // A stop keeps every contact read whole.
  if (list.error() != 0 && list.error() != kReadingStopped) {
    result.status = ImportStatus::kReadFailed;
    result.error = list.error();
  } else if (!list.malformed().empty()) {
    result.status = ImportStatus::kListMalformed;
  }
  return result;
}

}  // namespace pvx
