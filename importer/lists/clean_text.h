// A listed part's text made fit for a contact record, which holds no line
// ends and no control characters: a line end (CR LF, CR or LF) becomes a
// blank, any other control character but the tab (bytes 0x00 to 0x1F, and
// 0x7F) is left out, and trailing blanks are taken off.
#ifndef PVX_IMPORTER_LISTS_CLEAN_TEXT_H_
#define PVX_IMPORTER_LISTS_CLEAN_TEXT_H_

#include <string>
#include <string_view>

namespace pvx {

struct CleanedText {
  // The clean text: a view of the given text itself when it held no line end
  // and no control character (nearly always), else of the scratch string.
  std::string_view text;
  bool line_end = false;  // a line end became a blank
  bool control = false;   // a control character was left out
};

// The clean text of `given`, which must outlive the view; `scratch` holds it
// when it had to be built anew. Scans for control bytes a word at a time and
// builds nothing when there are none.
CleanedText CleanText(std::string_view given, std::string& scratch);

// The same, byte by byte: the reference CleanText() is held to.
CleanedText CleanTextPlain(std::string_view given, std::string& scratch);

}  // namespace pvx

#endif  // PVX_IMPORTER_LISTS_CLEAN_TEXT_H_
