#include "formats/xlsx/xml_part_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace pvx {
namespace {

// Between a name's namespace and its local name; no URI holds a blank.
constexpr char kNamespaceSeparator = ' ';

// A name's local part, behind expat's namespace or, read without
// namespaces, behind its prefix: no local name holds either.
std::string_view LocalName(const char* name) {
  const std::string_view whole(name);
  std::size_t start = whole.size();
  while (start > 0 && whole[start - 1] != kNamespaceSeparator && whole[start - 1] != ':') --start;
  return whole.substr(start);
}

bool IsDeclaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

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
                             std::string_view part_name, XmlHandler& handler, int declaring_depth)
    : input_(input),
      input_malformed_(input_malformed),
      part_name_(part_name),
      handler_(handler),
      parser_(declaring_depth > 0 ? XML_ParserCreate("UTF-8")
                                  : XML_ParserCreateNS("UTF-8", kNamespaceSeparator)),
      declaring_depth_(declaring_depth) {
  handler_.reader_ = this;
  if (parser_ == nullptr) return;
  XML_SetUserData(parser_, &handler_);
  XML_SetCharacterDataHandler(parser_, OnText);
  if (declaring_depth > 0) {
    XML_SetElementHandler(parser_, OnPlainStart, OnPlainEnd);
  } else {
    XML_SetElementHandler(parser_, OnStart, OnEnd);
  }
}

void XMLCALL XmlPartReader::OnPlainStart(void* data, const char* name, const char** attributes) {
  XmlPartReader& reader = *static_cast<XmlHandler*>(data)->reader_;
  if (++reader.depth_ <= reader.declaring_depth_) attributes = reader.Declare(attributes);
  const std::string_view local = reader.PlainName(name);
  // A prefix declared deeper is caught too: "xmlns" is no prefix declared.
  for (const char** at = attributes; *at != nullptr; at += 2) reader.PlainName(*at);
  if (attributes[0] != nullptr && attributes[2] != nullptr && reader.SameLocalNames(attributes)) {
    reader.Fail("two attributes of one name");
  }
  if (!reader.failed_) reader.handler_.Start(local, attributes);
}

void XMLCALL XmlPartReader::OnPlainEnd(void* data, const char* name) {
  XmlPartReader& reader = *static_cast<XmlHandler*>(data)->reader_;
  --reader.depth_;
  if (!reader.failed_) reader.handler_.End(LocalName(name));
}

std::string_view XmlPartReader::PlainName(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return name;
  const std::string_view prefix = name.substr(0, colon);
  const std::string_view local = name.substr(colon + 1);
  if (local.find(':') != std::string_view::npos ||
      (prefix != "xml" && std::ranges::find(prefixes_, prefix) == prefixes_.end())) {
    Fail("a name of a prefix not declared");
  }
  return local;
}

const char** XmlPartReader::Declare(const char** attributes) {
  declared_.clear();
  for (; *attributes != nullptr; attributes += 2) {
    const std::string_view name = *attributes;
    if (!IsDeclaration(name)) {
      declared_.insert(declared_.end(), {attributes[0], attributes[1]});
    } else if (name.size() > 6) {
      prefixes_.emplace_back(name.substr(6));
    }
  }
  declared_.push_back(nullptr);
  return declared_.data();
}

bool XmlPartReader::SameLocalNames(const char** attributes) {
  for (const char** at = attributes; *at != nullptr; at += 2) {
    for (const char** other = at + 2; *other != nullptr; other += 2) {
      if (LocalName(*at) == LocalName(*other)) return true;
    }
  }
  return false;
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
