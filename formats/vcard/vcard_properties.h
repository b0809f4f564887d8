// The properties of vCards (2.1, 3.0 and 4.0) as their lines give them, one
// at a time, for the reader of contact lists (vcard_reader.h):
//
//   [GROUP.]NAME[;PARAMETER...]:VALUE
//
// A line ends in LF or CR LF. A line that begins with a blank or a tab goes
// on the line before it, that one blank or tab left out (RFC 2425/6350
// unfolding, used for every version); in a quoted-printable value, a line
// that ends in "=" goes on with the whole next line (a soft line break of
// 2.1). Lines that hold nothing but blanks and tabs are passed over.
//
// Memory stays flat: a line's bytes beyond kLongestVcardProperty are read
// and dropped, and so is what its continuation lines would add.
#ifndef PVX_FORMATS_VCARD_VCARD_PROPERTIES_H_
#define PVX_FORMATS_VCARD_VCARD_PROPERTIES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_output.h"

namespace pvx {

// The most bytes of a property (its name, parameters and value) kept.
inline constexpr std::size_t kLongestVcardProperty = 8192;

// The rank of a property that says nothing of preference; lower ranks are
// preferred.
inline constexpr int kNotPreferred = 1000;

// What a property's parameters say that the reader uses.
struct VcardParameters {
  // ENCODING=QUOTED-PRINTABLE, or the bare QUOTED-PRINTABLE of 2.1.
  bool quoted_printable = false;
  // CHARSET=, in capitals; empty without one.
  std::string charset;
  // 4.0's PREF=n is n; TYPE=PREF (any case, also among TYPE=HOME,PREF or
  // TYPE="home,pref") and 2.1's bare PREF are 1; otherwise kNotPreferred.
  int preference = kNotPreferred;
};

// The parameters of `text`, the part of a line between the property's name
// and its value, without the first ';': "TYPE=HOME;CHARSET=UTF-8".
// Parameter names and the words above are read case-blind.
VcardParameters ParseVcardParameters(std::string_view text);

struct VcardProperty {
  std::string name;  // in capitals, without its group ("ADR" of "item1.adr")
  VcardParameters parameters;
  std::string value;       // as the lines hold it, unfolded: escapes and quoted-printable kept
  std::uint64_t line = 0;  // the line it begins on, from 1
  bool has_colon = false;  // false for a line that is no property: it holds no ':'
  bool cut = false;        // longer than kLongestVcardProperty, and cut to it
};

class VcardPropertyReader {
 public:
  // Reads `in`, whose first line is line `lines_before` + 1 of the file.
  explicit VcardPropertyReader(InputFile& in, std::uint64_t lines_before = 0);

  // Reads its input anew from where it now stands, whose first line is line
  // `lines_before` + 1 of the file; the buffer keeps its room.
  void Restart(std::uint64_t lines_before);

  // Reads the next property into `property`. Returns false at the end of
  // the input and when a read failed (error()).
  bool Next(VcardProperty& property);

  // The errno of a failed read, or 0.
  int error() const { return error_; }
  // The number of the last line read.
  std::uint64_t line() const { return line_number_; }

 private:
  // Reads the next line into pending_, without its line end; false at the
  // end of the input or on a failed read.
  bool ReadLine();
  // Makes pending_ the next line, read unless it is there already.
  bool PeekLine();
  // Appends the lines that go on the property's value; `head` is the bytes
  // of its line before the value.
  void AppendContinuations(VcardProperty& property, std::size_t head);
  // Takes the property's name, parameters and value from the line `line`;
  // returns the bytes before the value.
  static std::size_t TakeApart(std::string_view line, VcardProperty& property);
  // Takes the name and parameters of any line; returns where its first colon
  // outside double quotes is, npos without one.
  static std::size_t TakeNameAndParameters(std::string_view line, VcardProperty& property);
  bool Fill();

  InputFile& in_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // the bytes not read yet: [begin_, end_)
  std::size_t end_ = 0;
  bool ended_ = false;
  int error_ = 0;
  // A line read but not taken yet: in the buffer, or gathered_ when it
  // stood in more than one read or was cut. It holds until the next read.
  std::string_view pending_;
  std::string gathered_;
  bool pending_cut_ = false;
  bool has_pending_ = false;
  std::uint64_t line_number_ = 0;
};

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_VCARD_PROPERTIES_H_
