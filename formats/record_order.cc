#include "formats/record_order.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/buffered_io.h"
#include "common/contact_record.h"
#include "common/option_names.h"

namespace pvx {
namespace {

constexpr std::string_view kSortNames[] = {"none", "zip", "name"};

// A record's sort key, as its bytes compare, and its number.
template <std::size_t kWidth>
struct KeyedRecord {
  std::array<std::uint8_t, kWidth> key;
  std::uint32_t number;
};

void CopyField(ContactRecordBytes record, Field field, std::uint8_t* to) {
  std::memcpy(to, record.data() + field.offset, field.width);
}

struct ZipKey {
  static constexpr std::size_t kWidth = kZipCode.width + kZip4.width;
  static void Make(ContactRecordBytes record, std::uint8_t* key) {
    CopyField(record, kZipCode, key);
    CopyField(record, kZip4, key + kZipCode.width);
  }
};

struct NameKey {
  static constexpr std::size_t kWidth = kLastName.width + kFirstName.width;
  static void Make(ContactRecordBytes record, std::uint8_t* key) {
    CopyField(record, kLastName, key);
    CopyField(record, kFirstName, key + kLastName.width);
    for (std::size_t i = 0; i < kWidth; ++i) {
      if (key[i] >= 'a' && key[i] <= 'z') key[i] = static_cast<std::uint8_t>(key[i] - 'a' + 'A');
    }
  }
};

// No key: the numbers alone keep the file order.
struct FileOrder {
  static constexpr std::size_t kWidth = 0;
  static void Make(ContactRecordBytes, std::uint8_t*) {}
};

template <typename Key>
ConvertResult SortBy(InputFile& in, std::uint32_t count, RecordsEnd end,
                     std::vector<std::uint32_t>& order) {
  std::vector<KeyedRecord<Key::kWidth>> keyed;
  // A stream's count is only the most it may hold.
  if (end == RecordsEnd::kAtCount) keyed.reserve(count);
  BufferedReader reader(in, kConvertBufferSize);
  ContactRecord record;
  std::uint64_t number = 0;
  for (; number < count; ++number) {
    bool at_end = false;
    if (const std::optional<ConvertResult> failed = ReadNextRecord(reader, record, end, &at_end)) {
      return *failed;
    }
    if (at_end) break;
    KeyedRecord<Key::kWidth>& entry = keyed.emplace_back();
    Key::Make(record, entry.key.data());
    entry.number = static_cast<std::uint32_t>(number);
  }
  if (const std::optional<ConvertResult> failed = RecordsEndFailure(reader, number, count, end)) {
    return *failed;
  }
  // The numbers decide between equal keys, so the order is stable.
  std::ranges::sort(keyed, [](const auto& a, const auto& b) {
    const int by_key = std::memcmp(a.key.data(), b.key.data(), Key::kWidth);
    return by_key < 0 || (by_key == 0 && a.number < b.number);
  });
  order.resize(keyed.size());
  std::ranges::transform(keyed, order.begin(), [](const auto& entry) { return entry.number; });
  return {ConvertStatus::kComplete, 0, static_cast<std::uint32_t>(number)};
}

}  // namespace

std::optional<RecordSort> RecordSortNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kSortNames); ++i) {
    if (IsNameInAnyCase(name, kSortNames[i])) return static_cast<RecordSort>(i);
  }
  return std::nullopt;
}

std::string RecordSortNames() { return JoinedNames(kSortNames); }

ConvertResult SortRecords(InputFile& in, std::uint32_t count, RecordsEnd end, RecordSort sort,
                          std::vector<std::uint32_t>& order) {
  order.clear();
  ConvertResult result;
  switch (sort) {
    case RecordSort::kZip:
      result = SortBy<ZipKey>(in, count, end, order);
      break;
    case RecordSort::kName:
      result = SortBy<NameKey>(in, count, end, order);
      break;
    case RecordSort::kNone:
      result = SortBy<FileOrder>(in, count, end, order);
      break;
  }
  if (result.status != ConvertStatus::kComplete) order.clear();
  return result;
}

ReadResult RecordsInOrder::Read(std::span<std::uint8_t> buffer) {
  std::size_t given = 0;
  while (given < buffer.size() && next_ < order_.size()) {
    // The records from next_ on that follow each other in the file, as many as the buffer takes.
    std::size_t run = 1;
    const std::size_t room = buffer.size() - given + within_;
    while (next_ + run < order_.size() && (run + 1) * kRecordSize <= room &&
           order_[next_ + run] == order_[next_] + run) {
      ++run;
    }
    const std::size_t length = std::min(run * kRecordSize - within_, buffer.size() - given);
    const off_t at = static_cast<off_t>(order_[next_]) * static_cast<off_t>(kRecordSize) +
                     static_cast<off_t>(within_);
    const ReadResult read = files_.ReadAt(file_, buffer.subspan(given, length), at);
    // The bytes before a failure are given first; the failure comes again with the next read.
    if (read.error != 0) return given > 0 ? ReadResult{given, 0} : ReadResult{0, read.error};
    given += read.count;
    within_ += read.count;
    next_ += within_ / kRecordSize;
    within_ %= kRecordSize;
    // A file that has become shorter ends here.
    if (read.count < length) break;
  }
  return {given, 0};
}

}  // namespace pvx
