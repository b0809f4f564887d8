// The contact records of a whole file as vCards 3.0 (RFC 2426) in UTF-8,
// one card per record in file order:
//
//   BEGIN:VCARD
//   VERSION:3.0
//   N:LAST;FIRST;;;
//   FN:FIRST LAST            (the company when both are blank, "Record N" when that is too)
//   ORG:COMPANY
//   NOTE:NOTES
//   ADR:;;STREET;CITY;STATE;ZIP-ZIP4;   ("ZIP" or "-ZIP4" when the other is blank)
//   TEL:617-555-1234
//   CATEGORIES:MAIL_LIST     (one category: its commas are escaped)
//   UID:urn:uuid:UUID        (ContactUid: the same for the same record at the same place)
//   END:VCARD
//
// with each field as ContactText gives it. ORG, NOTE, ADR, TEL and CATEGORIES are left
// out when their fields are blank; N and FN, which every card must have,
// never are. In text a backslash, comma and semicolon are escaped with a
// backslash and a line break is written \n; other control characters but
// the tab have no place in a card and are left out. Lines end in CR LF and
// are folded before they would grow past 75 octets, never inside a UTF-8
// character or an escape: the next line goes on after a blank.
#ifndef PVX_FORMATS_VCARD_VCARD_FILE_H_
#define PVX_FORMATS_VCARD_VCARD_FILE_H_

#include <cstdint>

#include "common/console.h"
#include "common/input_output.h"
#include "formats/record_conversion.h"
#include "formats/record_text_chunks.h"

namespace pvx {

// The longest line of a card in octets, its CR LF not counted.
inline constexpr std::size_t kVcardLineOctets = 75;

// Reads `count` contact records from `in`, whose text is in `code_page` (one
// of kCodePages), and writes their cards to `out`. Each record's number is
// shown on `progress` once it has been read. Fails as ConvertTable does, and
// with a write failure when the system cannot convert from the code page;
// `end` is as for ConvertTable. Made on the calling thread, record after
// record: the reference.
ConvertResult ConvertVcards(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                            ProgressRow& progress, RecordsEnd end = RecordsEnd::kAtCount);
// The same bytes, made on `options.workers` threads (ConvertTextInChunks), or
// as above without any.
ConvertResult ConvertVcardsInChunks(InputFile& in, OutputFile& out, std::uint32_t count,
                                    int code_page, ProgressRow& progress, RecordsEnd end,
                                    const TextOptions& options);

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_VCARD_FILE_H_
