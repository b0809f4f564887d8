// A part of a ZIP archive parsed as XML by expat, a stream of its elements'
// starts and ends and their text, one buffer of fixed size at a time. Names
// are given without their namespace ("row" for <x:row> and <row> alike), as
// every producer of workbooks puts its parts in the namespaces the format
// names. The parse can be paused from a handler, so that a reader takes one
// element (a sheet's row) at a time whatever the size of the part.
#ifndef PVX_FORMATS_XLSX_XML_PART_READER_H_
#define PVX_FORMATS_XLSX_XML_PART_READER_H_

#include <expat.h>

#include <string>
#include <string_view>

#include "formats/xlsx/zip_part_reader.h"

namespace pvx {

class XmlPartReader;

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `attributes` holds names and values in turn, ended by nullptr (Attribute()).
  virtual void Start(std::string_view name, const char** attributes) = 0;
  virtual void End(std::string_view name) = 0;
  // Text of the element open last, in UTF-8, in as many pieces as expat gives.
  virtual void Text(std::string_view text) = 0;

 protected:
  // From a callback: XmlPartReader::Pause() and Fail() of the reader that calls it.
  void Pause();
  void Fail(std::string_view why);
  // From a callback: XmlPartReader::EventBytes() and BytesAfterEvent().
  std::string_view EventBytes() const;
  std::string_view BytesAfterEvent() const;

 private:
  friend class XmlPartReader;
  XmlPartReader* reader_ = nullptr;
};

// The value of the attribute `name` (without its namespace) among
// `attributes`, or nullptr.
const char* Attribute(const char** attributes, std::string_view name);

class XmlPartReader {
 public:
  // Parses `part` (which must outlive the reader) and calls `handler`, which
  // must not be given to another reader while this one lives.
  XmlPartReader(ZipPartReader& part, std::string_view part_name, XmlHandler& handler)
      : XmlPartReader(part, &part.malformed(), part_name, handler) {}
  // Parses the bytes of `input`, which fails as malformed when its read ends
  // with `input_malformed` (if not null) not empty.
  XmlPartReader(InputFile& input, const std::string* input_malformed, std::string_view part_name,
                XmlHandler& handler);
  ~XmlPartReader();
  XmlPartReader(const XmlPartReader&) = delete;
  XmlPartReader& operator=(const XmlPartReader&) = delete;

  enum class Status { kPaused, kEnded, kFailed };
  // Parses until a handler calls Pause(), the part ends, or it fails: then
  // error() or malformed() says why.
  Status Run();

  // From a handler: Run() returns kPaused once the handler returns.
  void Pause();
  // From a handler: the part cannot be read, for the reason `why`; Run()
  // returns kFailed with malformed() telling where and why.
  void Fail(std::string_view why);

  // From a handler: the bytes of the start or end tag it is called for.
  std::string_view EventBytes() const;
  // From a handler: the bytes given to expat after that tag, not parsed yet.
  std::string_view BytesAfterEvent() const;

  int error() const { return error_; }
  const std::string& malformed() const { return malformed_; }

 private:
  // The place expat is at, "xl/workbook.xml: line 2, column 7: ".
  std::string Place() const;
  static constexpr std::size_t kChunkSize = 256 * 1024;

  InputFile& input_;
  const std::string* input_malformed_;
  std::string part_name_;
  XmlHandler& handler_;
  XML_Parser parser_;
  bool suspended_ = false;
  bool finished_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::string malformed_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_XML_PART_READER_H_
