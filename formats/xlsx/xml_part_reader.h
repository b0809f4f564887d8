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
#include <vector>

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
  // with `input_malformed` (if not null) not empty. With `declaring_depth`
  // above 0 its names are read as they stand, without expat's namespaces,
  // which is faster: each name's local part is given, the namespaces
  // declared on the elements open at depths up to `declaring_depth` (whose
  // declarations are not among their attributes); a name of another prefix
  // than those and "xml" (a prefix declared deeper among them), and two
  // attributes of one element with the same local name fail the parse, as
  // what the namespaces might read otherwise. A default namespace declared
  // deeper is given as the attribute "xmlns", and changes no local name.
  XmlPartReader(InputFile& input, const std::string* input_malformed, std::string_view part_name,
                XmlHandler& handler, int declaring_depth = 0);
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
  // Expat's callbacks of a parse without namespaces.
  static void XMLCALL OnPlainStart(void* data, const char* name, const char** attributes);
  static void XMLCALL OnPlainEnd(void* data, const char* name);
  // The local part of `name`, read without namespaces; failed when its prefix is not declared.
  std::string_view PlainName(std::string_view name);
  // The attributes of an element at a declaring depth, its declarations kept as prefixes.
  const char** Declare(const char** attributes);
  bool SameLocalNames(const char** attributes);
  static constexpr std::size_t kChunkSize = 256 * 1024;

  InputFile& input_;
  const std::string* input_malformed_;
  std::string part_name_;
  XmlHandler& handler_;
  XML_Parser parser_;
  int declaring_depth_;
  int depth_ = 0;                      // of the elements open, without namespaces
  std::vector<std::string> prefixes_;  // declared, without namespaces
  std::vector<const char*> declared_;  // the attributes of an element that declares
  bool suspended_ = false;
  bool finished_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::string malformed_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_XML_PART_READER_H_
