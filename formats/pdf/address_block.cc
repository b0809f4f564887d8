#include "formats/pdf/address_block.h"

#include <initializer_list>
#include <string_view>

namespace pvx {

void AddressBlockLines(ContactText& text, std::vector<std::string>& lines) {
  std::size_t used = 0;
  // Starts the next line, and appends each word that is not blank, a blank between two.
  const auto add_line = [&](std::initializer_list<ColumnIndex> words, std::string_view zip4) {
    if (lines.size() == used) lines.emplace_back();
    std::string& line = lines[used];
    line.clear();
    for (const ColumnIndex word : words) {
      if (text.IsBlank(word)) continue;
      if (!line.empty()) line += ' ';
      line += text.Text(word);
    }
    // ZIP+4 follows the ZIP code with a dash, or stands as a word of its own without one.
    if (!zip4.empty() && !line.empty()) line += text.IsBlank(kOutZipCode) ? ' ' : '-';
    line += zip4;
    if (!line.empty()) ++used;
  };
  add_line({kOutFirstName, kOutLastName}, "");
  add_line({kOutCompany}, "");
  add_line({kOutNotes}, "");
  add_line({kOutStreet}, "");
  std::string zip4(text.Text(kOutZip4));
  add_line({kOutCity, kOutState, kOutZipCode}, zip4);
  lines.resize(used);
}

}  // namespace pvx
