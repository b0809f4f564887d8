// Contact records for the exporter's tests, written field by field, and the
// conversions run on them in memory.
#ifndef PVX_TESTS_SUPPORT_TEST_CONTACTS_H_
#define PVX_TESTS_SUPPORT_TEST_CONTACTS_H_

#include <initializer_list>
#include <string>

#include "common/console.h"
#include "common/contact_record.h"
#include "common/memory_file.h"
#include "formats/dbf/dbf_writer.h"

namespace pvx {

// The text of each field, in bytes of the contact file's code page; a
// field's text is filled out with blanks, or cut, to its width.
struct TestContact {
  std::string last_name = "";
  std::string first_name = "";
  std::string company = "";
  std::string notes = "";
  std::string mail_list = "";
  std::string phone = "";
  std::string street = "";
  std::string city = "";
  std::string state = "";
  std::string zip_code = "";
  std::string zip4 = "";
};

// The bytes of a contact record file holding `contacts`, in this order.
inline std::string ContactFile(std::initializer_list<TestContact> contacts) {
  std::string file;
  for (const TestContact& c : contacts) {
    ContactRecord record;
    record[0] = 0x07;  // a lead word, which no output carries
    record[1] = 0x09;
    const std::pair<Field, const std::string&> fields[] = {
        {kLastName, c.last_name}, {kFirstName, c.first_name},
        {kCompany, c.company},    {kNotes, c.notes},
        {kMailList, c.mail_list}, {kPhone, c.phone},
        {kStreet, c.street},      {kCity, c.city},
        {kState, c.state},        {kZipCode, c.zip_code},
        {kZip4, c.zip4}};
    for (const auto& [field, text] : fields) StoreText(record, field, text);
    file.append(record.begin(), record.end());
  }
  return file;
}

// A small contact file whose fields hold what the text formats must escape
// or convert: a comma, a double quote, a semicolon, a backslash and letters
// beyond ASCII (code page 437: 0x81 u with umlaut, 0x94 o with umlaut, 0xE1
// sharp s), a full telephone number and a blank one, a record of blanks
// only, one with a company but no name, and notes that fill their width.
inline std::string SampleContactFile() {
  return ContactFile({
      {"O'Brien, Jr.", "Ann \"Nan\"", "Smith; Sons \\ Co", "M\x81ller's note", "XMAS", "6175551234",
       "1 Main St", "Z\x81rich", "MA", "02134", "1234"},
      {"M\x81ller", "J\x81rgen", "", std::string(59, '\x94') + "!", "", "",
       "Hauptstra\xE1"
       "e 5",
       "K\x94ln", "", "50667", ""},
      {},
      {"", "", "Acme, Inc.", "", "", "555 1234", "", "", "", "", ""},
  });
}

struct Conversion {
  ConvertResult result;
  std::string output;
  std::string transcript;  // of the progress row, the row's text before the number left out
};

// Runs `convert`, a call of ConvertTable, ConvertCsv or ConvertVcards that
// writes to `output`, with a progress row of its own.
template <typename Convert>
Conversion RunShowingProgress(const MemoryOutput& output, Convert convert) {
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 25, 26, "", "");
  Conversion conversion;
  conversion.result = convert(progress);
  progress.Finish();
  console.Flush();
  conversion.output = output.bytes();
  conversion.transcript = screen.bytes();
  return conversion;
}

// ConvertCsv or ConvertVcards.
using TextConverter = ConvertResult (*)(InputFile&, OutputFile&, std::uint32_t, int, ProgressRow&,
                                        RecordsEnd);

inline Conversion RunConverter(TextConverter convert, MemoryInput& input, MemoryOutput& output,
                               std::uint32_t count, int code_page) {
  return RunShowingProgress(output, [&](ProgressRow& progress) {
    return convert(input, output, count, code_page, progress, RecordsEnd::kAtCount);
  });
}

// Converts all records of `contacts`, read a few bytes at a time.
inline Conversion RunConverter(TextConverter convert, const std::string& contacts, int code_page) {
  MemoryInput input(contacts, 100);
  MemoryOutput output;
  return RunConverter(convert, input, output,
                      static_cast<std::uint32_t>(contacts.size() / kRecordSize), code_page);
}

}  // namespace pvx

#endif  // PVX_TESTS_SUPPORT_TEST_CONTACTS_H_
