#include "common/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "common/error_output.h"
#include "common/version.h"

namespace pvx {
namespace {

// getopt_long's value for the n-th long option: above every byte, so that no
// option's letter is taken for it.
constexpr int kFirstLongValue = 0x100;
// The help's lines stay shorter than a terminal of 80 columns.
constexpr std::size_t kHelpWidth = 79;

void Write(OutputFile& out, const std::string& text) {
  out.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// "  -y, --yes", "      --codepage=N" or "      --report[=FORM]".
std::string OptionForm(const Option& option) {
  std::string form = option.letter != 0 ? std::string("  -") + option.letter + ", " : "      ";
  form += "--" + option.name;
  if (!option.argument.empty()) {
    form += option.argument_optional ? "[=" + option.argument + "]" : "=" + option.argument;
  }
  return form;
}

// `text` from `column` on, its words wrapped before kHelpWidth and every
// line after the first indented to `column`.
std::string Wrapped(const std::string& text, std::size_t column) {
  std::string lines;
  std::size_t line_length = column;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = std::min(text.find(' ', start), text.size());
    const std::size_t length = stop - start;
    if (line_length > column && line_length + 1 + length > kHelpWidth) {
      lines += '\n';
      lines.append(column, ' ');
      line_length = column;
    } else if (line_length > column) {
      lines += ' ';
      ++line_length;
    }
    lines.append(text, start, length);
    line_length += length;
    start = stop + 1;
  }
  return lines;
}

// The options with --help and --version, one block each, their help set in one column.
std::string OptionList(const std::vector<Option>& all) {
  std::size_t column = 0;
  for (const Option& option : all) column = std::max(column, OptionForm(option).size() + 2);
  std::string list;
  for (const Option& option : all) {
    std::string form = OptionForm(option);
    form.resize(column, ' ');
    list += form + Wrapped(option.help, column) + "\n";
  }
  return list;
}

// "Exit status:" and each status's number, its meaning in one column beside the widest number.
std::string ExitStatusList(std::span<const ExitStatus> statuses) {
  std::size_t column = 0;
  for (const ExitStatus& status : statuses) {
    column = std::max(column, std::to_string(status.number).size() + 4);
  }
  std::string list = "Exit status:\n";
  for (const ExitStatus& status : statuses) {
    std::string number = "  " + std::to_string(status.number);
    number.resize(column, ' ');
    list += number + Wrapped(std::string(status.meaning), column) + "\n";
  }
  return list;
}

std::string HelpText(const ProgramText& program, std::vector<Option> options) {
  options.push_back({"help", 0, "", "print this help and exit", {}});
  options.push_back({"version", 0, "", "print the program's name and version and exit", {}});
  return "Usage: " + std::string(program.name) + " " + std::string(program.usage) + "\n" +
         std::string(program.about) + "\nOptions:\n" + OptionList(options) + "\n" +
         std::string(program.epilogue) + ExitStatusList(program.exit_statuses);
}

// The options as getopt_long takes them: the table of long options, ended by
// a zeroed one, and the string of letters, each followed by ':' when it takes
// an argument. The options' names are borrowed, not copied.
struct GetoptTables {
  std::vector<struct option> long_options;
  std::string letters;
  int help_value;
  int version_value;
};

GetoptTables TablesFor(const std::vector<Option>& options) {
  GetoptTables tables;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& option = options[i];
    const int has_arg = option.argument.empty()    ? no_argument
                        : option.argument_optional ? optional_argument
                                                   : required_argument;
    tables.long_options.push_back(
        {option.name.c_str(), has_arg, nullptr, kFirstLongValue + static_cast<int>(i)});
    if (option.letter != 0) {
      tables.letters += option.letter;
      if (has_arg != no_argument) tables.letters += has_arg == optional_argument ? "::" : ":";
    }
  }
  tables.help_value = kFirstLongValue + static_cast<int>(options.size());
  tables.version_value = tables.help_value + 1;
  tables.long_options.push_back({"help", no_argument, nullptr, tables.help_value});
  tables.long_options.push_back({"version", no_argument, nullptr, tables.version_value});
  tables.long_options.push_back({});
  return tables;
}

// The option that getopt_long's `value` stands for; nullptr for the '?' of a
// refusal, which getopt_long has explained.
const Option* OptionOf(int value, const std::vector<Option>& options) {
  if (value >= kFirstLongValue && value < kFirstLongValue + static_cast<int>(options.size())) {
    return &options[static_cast<std::size_t>(value - kFirstLongValue)];
  }
  for (const Option& option : options) {
    if (option.letter != 0 && option.letter == value) return &option;
  }
  return nullptr;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args, const ProgramText& program,
                            const std::vector<Option>& options, OutputFile& out,
                            OutputFile& errors) {
  const GetoptTables tables = TablesFor(options);
  // getopt_long names the program in its messages by argv[0], and reorders argv.
  std::string name(program.name);
  std::vector<std::string> words = args;
  std::vector<char*> argv{name.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;
  optind = 0;  // glibc starts afresh, also when a command line was read before
  opterr = 1;
  int value;
  while ((value = getopt_long(argc, argv.data(), tables.letters.c_str(), tables.long_options.data(),
                              nullptr)) != -1) {
    if (value == tables.help_value || value == tables.version_value) {
      Write(out, value == tables.help_value
                     ? HelpText(program, options)
                     : name + " " + kVersion + "\n" + std::string(program.version_details));
      return {0, {}};
    }
    const Option* option = OptionOf(value, options);
    if (option == nullptr) {
      WriteHelpPointer(errors, name);
      return {kExitUsage, {}};
    }
    const std::string argument = optarg != nullptr ? optarg : "";
    if (const std::string reason = option->take(argument); !reason.empty()) {
      RefuseCommandLine(errors, name, "--" + option->name + "=" + argument, reason);
      return {kExitUsage, {}};
    }
  }
  CommandLine command_line;
  for (int i = optind; i < argc; ++i)
    command_line.names.emplace_back(argv[static_cast<std::size_t>(i)]);
  return command_line;
}

void RefuseCommandLine(OutputFile& errors, std::string_view program, std::string_view name,
                       std::string_view reason) {
  WriteErrorLine(errors, program, name, reason);
  WriteHelpPointer(errors, program);
}

bool RefuseDashAsOutput(OutputFile& errors, std::string_view program, std::string_view name,
                        std::string_view what) {
  if (name != kStandardInputName) return false;
  RefuseCommandLine(errors, program, name,
                    std::string(what) +
                        " cannot be standard output, which shows the run; ./- names a file "
                        "called -");
  return true;
}

}  // namespace pvx
