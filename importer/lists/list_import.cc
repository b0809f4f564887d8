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

// A chunk of the list read, and its contacts and records once made. Every
// vector keeps its size and its strings their room from one chunk to the next.
struct ListChunk {
  ContactChunk chunk;
  std::vector<ListedContact> contacts = std::vector<ListedContact>(kChunkContacts);
  std::vector<ContactRecord> records = std::vector<ContactRecord>(kChunkContacts);
  std::vector<std::vector<ListedNote>> notes = std::vector<std::vector<ListedNote>>(kChunkContacts);
  std::size_t count = 0;  // the contacts made of the chunk
};

// Appends `record`, made of `contact` with `notes`, as the next record of
// `result`; false when the append failed (the result tells).
bool Append(const ContactRecord& record, const ListedContact& contact,
            const std::vector<ListedNote>& notes, BufferedWriter& records, ProgressRow& progress,
            LabelReport* report, ImportResult& result) {
  if (const int error = records.Append(record); error != 0) {
    result.status = ImportStatus::kWriteFailed;
    result.error = error;
    return false;
  }
  ++result.record_number;
  result.marked.CountRecords(record);
  if (!notes.empty() || !contact.notes.empty()) ++result.noted;
  if (report) {
    report->CountRecords(record);
    for (const std::string& words : contact.notes) {
      report->NoteAt(contact.start, result.record_number, words);
    }
    for (const ListedNote& note : notes) {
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
  std::vector<ListedNote> notes;
  while (list.Next(contact)) {
    notes.clear();
    BuildListedRecord(contact, states, record, notes);
    if (!Append(record, contact, notes, records, progress, report, result)) return;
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

void MakeRecords(ListChunk& slot, ChunkContacts& contacts, const StateTable& states) {
  contacts.Begin(slot.chunk);
  slot.count = 0;
  while (slot.count < kChunkContacts && contacts.Next(slot.contacts[slot.count])) {
    std::vector<ListedNote>& notes = slot.notes[slot.count];
    notes.clear();
    BuildListedRecord(slot.contacts[slot.count], states, slot.records[slot.count], notes);
    ++slot.count;
  }
}

void WriteChunks(ChunkRing& ring, BufferedWriter& records, ProgressRow& progress,
                 LabelReport* report, ImportResult& result, ContactChunk& passed_over) {
  while (ListChunk* const slot = ring.AwaitProcessed()) {
    for (std::size_t at = 0; at < slot->count; ++at) {
      if (!Append(slot->records[at], slot->contacts[at], slot->notes[at], records, progress, report,
                  result)) {
        return;
      }
    }
    passed_over.skipped += slot->chunk.skipped;
    passed_over.deleted += slot->chunk.deleted;
    ring.Consumed();
  }
}

// The list read in chunks on a thread of its own, their contacts and records
// made on `workers` threads and written on this one; false when no thread
// started, before anything was read.
bool ReadContactsInChunks(ChunkedContactList& list, const StateTable& states, int cpus,
                          BufferedWriter& records, ProgressRow& progress, LabelReport* report,
                          ImportResult& result) {
  const int workers = ListWorkersFor(cpus);
  std::vector<std::unique_ptr<ChunkContacts>> makers;
  for (int worker = 0; worker < workers; ++worker) makers.push_back(list.ChunkReader());
  ContactChunk passed_over;
  {
    // A chunk for each worker, one being read and one being written.
    // Threads spin before they sleep only when each has a CPU of its own.
    ChunkRing ring(static_cast<std::size_t>(workers) + 2, cpus >= workers + 2);
    const std::size_t started = ring.StartWorkers(
        static_cast<std::size_t>(workers),
        [&](ListChunk& slot, std::size_t worker) { MakeRecords(slot, *makers[worker], states); });
    std::optional<std::thread> reader;
    try {
      if (started > 0) reader.emplace([&] { ring.Guarded([&] { ReadChunks(list, ring); }); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (!reader) return false;
    ring.Guarded([&] { WriteChunks(ring, records, progress, report, result, passed_over); });
    ring.Stop();
    reader->join();
    ring.End();
  }
  list.CountPassedOver(passed_over);
  return true;
}

}  // namespace

int ListWorkersFor(int cpus) { return cpus > 1 ? std::min(cpus, kMostListWorkers) : 0; }

ImportResult ImportList(ContactListReader& list, const StateTable& states,
                        std::int64_t whole_records, BufferedWriter& records, ProgressRow& progress,
                        LabelReport* report, int cpus) {
  ImportResult result{ImportStatus::kDone, 0, whole_records};
  ChunkedContactList* const chunked = list.chunked();
  if (ListWorkersFor(cpus) == 0 || chunked == nullptr ||
      !ReadContactsInChunks(*chunked, states, cpus, records, progress, report, result)) {
    ReadContactsOneByOne(list, states, records, progress, report, result);
  }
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
