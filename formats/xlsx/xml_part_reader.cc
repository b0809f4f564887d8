#include "formats/xlsx/xml_part_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pvx {
namespace {

// Between a name's namespace and its local name; no URI holds a blank.
constexpr char kNamespaceSeparator = ' ';

std::string_view LocalName(const char* name) {
  const std::string_view whole(name);
  const std::size_t separator = whole.rfind(kNamespaceSeparator);
  return separator == std::string_view::npos ? whole : whole.substr(separator + 1);
}

void XMLCALL OnStart(void* data, const char* name, const char** attributes) {
  static_cast<XmlHandler*>(data)->Start(LocalName(name), attributes);
}

void XMLCALL OnEnd(void* data, const char* name) {
  static_cast<XmlHandler*>(data)->End(LocalName(name));
}

void XMLCALL OnText(void* data, const char* text, int length) {
  static_cast<XmlHandler*>(data)->Text({text, static_cast<std::size_t>(length)});
}

}  // namespace

void XmlHandler::Pause() { reader_->Pause(); }
void XmlHandler::Fail(std::string_view why) { reader_->Fail(why); }
std::string_view XmlHandler::EventBytes() const { return reader_->EventBytes(); }
std::string_view XmlHandler::BytesAfterEvent() const { return reader_->BytesAfterEvent(); }

const char* Attribute(const char** attributes, std::string_view name) {
  for (; attributes[0] != nullptr; attributes += 2) {
    if (LocalName(attributes[0]) == name) return attributes[1];
  }
  return nullptr;
}

XmlPartReader::XmlPartReader(InputFile& input, const std::string* input_malformed,
                             std::string_view part_name, XmlHandler& handler)
    : input_(input),
      input_malformed_(input_malformed),
      part_name_(part_name),
      handler_(handler),
      parser_(XML_ParserCreateNS("UTF-8", kNamespaceSeparator)) {
  handler_.reader_ = this;
  if (parser_ == nullptr) return;
  XML_SetUserData(parser_, &handler_);
  XML_SetElementHandler(parser_, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser_, OnText);
}

XmlPartReader::~XmlPartReader() {
  if (parser_ != nullptr) XML_ParserFree(parser_);
}

void XmlPartReader::Pause() { XML_StopParser(parser_, XML_TRUE); }

void XmlPartReader::Fail(std::string_view why) {
  if (failed_) return;
  failed_ = true;
  malformed_ = Place() + std::string(why);
  XML_StopParser(parser_, XML_FALSE);
}

std::string XmlPartReader::Place() const {
  return part_name_ + ": line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ": ";
}

std::string_view XmlPartReader::EventBytes() const {
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(parser_, &offset, &size);
  const int count = XML_GetCurrentByteCount(parser_);
  if (context == nullptr || count <= 0) return {};
  return {context + offset, static_cast<std::size_t>(count)};
}

std::string_view XmlPartReader::BytesAfterEvent() const {
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(parser_, &offset, &size);
  const int after = offset + std::max(XML_GetCurrentByteCount(parser_), 0);
  if (context == nullptr || after > size) return {};
  return {context + after, static_cast<std::size_t>(size - after)};
}

XmlPartReader::Status XmlPartReader::Run() {
  if (parser_ == nullptr) error_ = ENOMEM;
  while (error_ == 0 && malformed_.empty()) {
    XML_Status status;
    if (suspended_) {
      suspended_ = false;
      status = XML_ResumeParser(parser_);
    } else {
      if (finished_) return Status::kEnded;
      void* buffer = XML_GetBuffer(parser_, kChunkSize);
      if (buffer == nullptr) {
        error_ = ENOMEM;
        break;
      }
      const ReadResult read = input_.Read({static_cast<std::uint8_t*>(buffer), kChunkSize});
      error_ = read.error;
      if (input_malformed_ != nullptr) malformed_ = *input_malformed_;
      if (error_ != 0 || !malformed_.empty()) break;
      finished_ = read.count == 0;
      status = XML_ParseBuffer(parser_, static_cast<int>(read.count), finished_);
    }
    if (status == XML_STATUS_SUSPENDED) {
      suspended_ = true;
      return Status::kPaused;
    }
    if (status == XML_STATUS_ERROR && !failed_) {
      const XML_Error code = XML_GetErrorCode(parser_);
      if (code == XML_ERROR_NO_MEMORY) {
        error_ = ENOMEM;
      } else {
        malformed_ = Place() + XML_ErrorString(code);
      }
    }
  }
  return Status::kFailed;
}

}  // namespace pvx
