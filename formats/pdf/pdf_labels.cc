#include "formats/pdf/pdf_labels.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cerrno>

#include "formats/pdf/address_block.h"
#include "formats/pdf/label_font.h"

namespace pvx {
namespace {

// The size the font is measured at: widths at 1 point are this size's, divided.
constexpr double kMeasuringSize = 100;

// The smallest label of every sheet holds a full address block at the smallest size.
static_assert(std::ranges::all_of(kLabelSheets, [](const LabelSheet& sheet) {
  return sheet.label_height * sheet.unit - 2 * kLabelTopPadding >=
         kAddressBlockMostLines * kSmallestFontSize * 1.2;
}));

}  // namespace

PdfLabels::PdfLabels(const LabelSheet& sheet, int code_page, cairo_font_face_t* font,
                     OutputFile& out, const std::string& created)
    : sheet_(sheet),
      text_(code_page),
      writer_(out, kConvertBufferSize),
      surface_(cairo_pdf_surface_create_for_stream(&WriteOut, this, sheet.PageWidthPoints(),
                                                   sheet.PageHeightPoints())),
      cairo_(cairo_create(surface_)) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "pvxout");
  // In place of the moment the surface was made, which cairo writes otherwise.
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, created.c_str());
  cairo_set_font_face(cairo_, font);
  // Widths measured at one size hold at every other.
  cairo_font_options_t* const options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cairo_, options);
  cairo_font_options_destroy(options);
  cairo_set_font_size(cairo_, kMeasuringSize);
  cairo_font_extents_t extents;
  cairo_font_extents(cairo_, &extents);
  ascent_ = extents.ascent / kMeasuringSize;
  const double box_width = sheet.label_width * sheet.unit;
  const double box_height = sheet.label_height * sheet.unit;
  room_ = {box_width - 2 * kLabelSidePadding, box_height - 2 * kLabelTopPadding,
           (extents.ascent + extents.descent) / kMeasuringSize, kSmallestFontSize,
           kLargestFontSize};
  cairo_set_source_rgb(cairo_, 0, 0, 0);
}

PdfLabels::~PdfLabels() {
  // A document not flushed is given up; its end is not written.
  discarding_ = true;
  cairo_destroy(cairo_);
  cairo_surface_destroy(surface_);
}

cairo_status_t PdfLabels::WriteOut(void* closure, const unsigned char* data, unsigned int length) {
  PdfLabels& labels = *static_cast<PdfLabels*>(closure);
  if (labels.discarding_) return CAIRO_STATUS_SUCCESS;
  return labels.writer_.Append({data, length}) == 0 ? CAIRO_STATUS_SUCCESS
                                                    : CAIRO_STATUS_WRITE_ERROR;
}

double PdfLabels::WidthOf(std::string_view text) {
  measured_.assign(text);
  cairo_text_extents_t extents;
  cairo_text_extents(cairo_, measured_.c_str(), &extents);
  // The ink may reach beyond the advance: an italic's overhang, a mark on the last letter.
  return std::max(extents.x_advance, extents.x_bearing + extents.width) / kMeasuringSize;
}

void PdfLabels::Add(ContactRecordBytes record) {
  text_.Load(record);
  AddressBlockLines(text_, lines_);
  // Tabs and line breaks in a field are blanks on a label.
  for (std::string& line : lines_)
    std::ranges::replace_if(
        line, [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  const int place = static_cast<int>(labels_ % sheet_.LabelsPerPage());
  if (place == 0 && labels_ > 0) cairo_show_page(cairo_);
  ++labels_;
  cairo_set_font_size(cairo_, kMeasuringSize);
  const FittedLines fitted =
      FitLines(lines_, room_, [this](std::string_view text) { return WidthOf(text); });
  if (fitted.cut) ++labels_cut_;
  Draw(sheet_.LabelBox(place), fitted.font_size);
}

void PdfLabels::Draw(const PageBox& box, double font_size) {
  cairo_set_font_size(cairo_, font_size);
  const double line_height = room_.line_height * font_size;
  double baseline = box.y + (box.height - line_height * lines_.size()) / 2 + ascent_ * font_size;
  for (const std::string& line : lines_) {
    cairo_move_to(cairo_, box.x + kLabelSidePadding, baseline);
    cairo_show_text(cairo_, line.c_str());
    baseline += line_height;
  }
}

int PdfLabels::Flush() {
  cairo_surface_finish(surface_);
  if (const int failed = error(); failed != 0) return failed;
  return writer_.Flush();
}

int PdfLabels::error() const {
  if (text_.error() != 0) return text_.error();
  if (writer_.error() != 0) return writer_.error();
  cairo_status_t status = cairo_status(cairo_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS) return 0;
  return status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO;
}

ConvertResult ConvertPdf(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                         const LabelSheet& sheet, const std::string& created, ProgressRow& progress,
                         RecordsEnd end, std::uint32_t& labels_cut) {
  labels_cut = 0;
  cairo_font_face_t* const font = FindLabelFont();
  if (font == nullptr) return {ConvertStatus::kWriteFailed, ENOENT};
  PdfLabels labels(sheet, code_page, font, out, created);
  cairo_font_face_destroy(font);
  if (labels.error() != 0) return {ConvertStatus::kWriteFailed, labels.error()};
  const ConvertResult converted =
      ConvertEachRecord(in, labels, count, progress, end,
                        [&labels](ContactRecordBytes record, auto) { labels.Add(record); });
  labels_cut = labels.labels_cut();
  return converted;
}

}  // namespace pvx
