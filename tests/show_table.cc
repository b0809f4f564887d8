// show_table TABLE.DBF [ROWS]: prints a dBASE III table's header (date of the
// last update, record count, fields) and its first ROWS records (5 by
// default), each field with its trailing blanks cut. A viewer for the demo.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

unsigned Byte(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: show_table TABLE.DBF [ROWS]\n";
    return 2;
  }
  const long rows = argc > 2 ? std::atol(argv[2]) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  std::string head(32, '\0');
  if (!in.read(head.data(), 32)) {
    std::cerr << "show_table: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::uint32_t count = Byte(head, 4) | Byte(head, 5) << 8 | Byte(head, 6) << 16 |
                              static_cast<std::uint32_t>(Byte(head, 7)) << 24;
  const unsigned header_size = Byte(head, 8) | Byte(head, 9) << 8;
  const unsigned record_size = Byte(head, 10) | Byte(head, 11) << 8;
  // The year is kept as the years since 1900.
  std::cout << "updated " << 1900 + Byte(head, 1) << "-" << Byte(head, 2) << "-" << Byte(head, 3)
            << ", " << count << " records of " << record_size << " bytes\n";

  struct Column {
    std::string name;
    unsigned length;
  };
  std::vector<Column> columns;
  std::string descriptor(32, '\0');
  while (in.read(descriptor.data(), 1) && descriptor[0] != '\x0D' &&
         in.read(descriptor.data() + 1, 31)) {
    columns.push_back({descriptor.substr(0, descriptor.find('\0')), Byte(descriptor, 16)});
    std::cout << "  " << columns.back().name << " " << descriptor[11] << " "
              << columns.back().length << "\n";
  }

  in.seekg(header_size);
  std::string record(record_size, '\0');
  for (long row = 1; row <= rows && row <= static_cast<long>(count); ++row) {
    if (!in.read(record.data(), record_size)) break;
    std::cout << row << ":";
    std::size_t at = 1;  // after the deletion flag
    for (const Column& column : columns) {
      std::string value = record.substr(at, column.length);
      value.erase(value.find_last_not_of(' ') + 1);
      std::cout << (at == 1 ? " " : " | ") << value;
      at += column.length;
    }
    std::cout << "\n";
  }
  return 0;
}
