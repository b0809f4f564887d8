// Label sheets as a PDF document, drawn by cairo's PDF surface: one label
// per record, on the next label of the sheet in reading order (left to
// right, then top to bottom), a new page once a page is full. A label holds
// the record's address block (address_block.h) in kLabelFontFamily, left
// aligned and centred in the label's height, inside a small padding; the
// font size is the largest up to kLargestFontSize at which the block fits,
// never below kSmallestFontSize, and a line that is too wide even then is
// cut (FitLines). Every letter of the text is drawn: the font's subset in the
// document grows with the distinct letters only. The document is written to
// its output as it goes, page by page.
#ifndef PVX_FORMATS_PDF_PDF_LABELS_H_
#define PVX_FORMATS_PDF_PDF_LABELS_H_

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "common/input_output.h"
#include "formats/contact_text.h"
#include "formats/pdf/label_fit.h"
#include "formats/pdf/label_sheets.h"
#include "formats/record_conversion.h"

namespace pvx {

inline constexpr double kLargestFontSize = 12;
inline constexpr double kSmallestFontSize = 6;
// The padding between a label's edges and its text, in points.
inline constexpr double kLabelSidePadding = 6;
inline constexpr double kLabelTopPadding = 4;

// Takes records one by one, in the order they are to be printed.
class PdfLabels {
 public:
  // Writes the document to `out` on `sheet`, the text converted from
  // `code_page` (one of kCodePages), in `font` (FindLabelFont), which it
  // holds a reference to, dated `created` ("2027-01-04T00:00:00", ISO 8601;
  // the day alone, so that the same records give the same bytes all day).
  // error() tells whether it can be written.
  PdfLabels(const LabelSheet& sheet, int code_page, cairo_font_face_t* font, OutputFile& out,
            const std::string& created);
  ~PdfLabels();
  PdfLabels(const PdfLabels&) = delete;
  PdfLabels& operator=(const PdfLabels&) = delete;

  // Prints `record` on the next label.
  void Add(ContactRecordBytes record);
  // Ends the document and writes the rest of it to `out`; nothing may be
  // added after it. Returns error().
  int Flush();
  // The errno of the first failure, ENOMEM where cairo ran out of memory; 0 when there is none.
  int error() const;
  // How many labels had a line cut to fit.
  std::uint32_t labels_cut() const { return labels_cut_; }

 private:
  static cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int length);
  // A text's width at 1 point.
  double WidthOf(std::string_view text);
  void Draw(const PageBox& box, double font_size);

  const LabelSheet& sheet_;
  ContactText text_;
  BufferedWriter writer_;
  bool discarding_ = false;  // a document given up: what cairo still writes is dropped
  cairo_surface_t* surface_;
  cairo_t* cairo_;
  LabelRoom room_;
  double ascent_ = 0;  // in ems
  std::vector<std::string> lines_;
  std::string measured_;  // the text WidthOf() measures, with its terminator
  std::uint64_t labels_ = 0;
  std::uint32_t labels_cut_ = 0;
};

// Reads `count` contact records from `in` as ConvertCsv() does and prints
// them in file order on `sheet` into `out`, in PdfLabels dated `created`.
// Fails as ConvertCsv does, and with a write failure ENOENT when the font is
// not installed; sets `labels_cut` to the number of labels that had a line cut.
ConvertResult ConvertPdf(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                         const LabelSheet& sheet, const std::string& created, ProgressRow& progress,
                         RecordsEnd end, std::uint32_t& labels_cut);

}  // namespace pvx

#endif  // PVX_FORMATS_PDF_PDF_LABELS_H_
